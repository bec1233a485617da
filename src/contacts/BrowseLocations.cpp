/*
 * Runs the window that lists locations, lets the user sort, search and filter them, and opens the
 * location form on one of them. The constructor builds the controls and the list without opening a
 * file; init() opens the location file and hands the controls to the column sorter, and kill()
 * saves the sorter's state and closes the file. The buttons, the list's keys and a double click
 * all end in runForm(), which reloads the list when the form is done and highlights what was
 * stored.
 */
#include "BrowseLocations.h"
#include "runtime/CsvImportWindow.h"
#include "UpdateLocations.h"

#include "browsetools/ColumnSorter.h"
#include "browsetools/ResizeKeeper.h"
#include "dictionary/RelationManager.h"
#include "reportengine/BgrColor.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "runtime/HelpWindow.h"
#include "runtime/TwoLineLayout.h"
#include "runtime/WindowDesign.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QToolButton>

namespace tbx {

namespace {

QFont buttonFont(const QFont& base)
{
    QFont f(QStringLiteral("Arial"), base.pointSize());
    // Lets Qt pick another sans serif face where Arial is not installed.
    f.setStyleHint(QFont::SansSerif);
    return f;
}

} // namespace

BrowseLocations::BrowseLocations() : ProcedureWindow(QStringLiteral("BrowseLocations"))
{
    setWindowTitle(QStringLiteral("Cigar Dealers and Contacts"));
    setWindowIcon(QIcon(QStringLiteral(":/images/Cigar1.ico")));
    setHelpContext(QStringLiteral("BrowseLocations"));
    setResizable(true);
    WindowDesign::setWallpaper(this, QStringLiteral(":/images/woodback.gif"));
    buildControls();
}

BrowseLocations::~BrowseLocations() = default;

void BrowseLocations::buildControls()
{
    // The numbers given to place() are dialog units, turned into pixels for this window's font, so
    // the layout scales with the font.
    const DialogUnits du = DialogUnits::of(this);
    auto place = [&du](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(du.toPixels(QRect(x, y, width, height)));
    };
    auto iconButton = [this](const char* icon, const char* tip) {
        return WindowDesign::flatIconButton(this, QString::fromLatin1(icon), QString::fromLatin1(tip));
    };
    const QFont arial = buttonFont(font());
    auto button = [this, &arial](const char* text) {
        return WindowDesign::ballButton(this, QString::fromLatin1(text), arial);
    };

    // In the order of the design, which is also the Tab order.
    m_hygro = new QLabel(this);
    m_hygro->setPixmap(QPixmap(QStringLiteral(":/images/hygro.gif")));
    m_hygro->setScaledContents(true);
    place(m_hygro, 4, 3, 30, 30);
    m_clearSearch = iconButton("Clear.gif", "Clear Locator");
    place(m_clearSearch, 204, 20, 14, 13);
    m_searchPrompt = new QLabel(QStringLiteral("&Search:"), this);
    place(m_searchPrompt, 40, 22, 30, 10);
    m_clearQuery = iconButton("Clear.gif", "Clear filter");
    place(m_clearQuery, 329, 4, 14, 13);
    m_removeQuery = iconButton("Delete.gif", "Remove filter");
    place(m_removeQuery, 344, 4, 14, 13);
    m_store = new QCheckBox(this);
    m_store->setToolTip(QStringLiteral("Toggle store filter on/off."));
    place(m_store, 361, 5, 12, 11);
    m_queryPrompt = new QLabel(QStringLiteral("&Query:"), this);
    place(m_queryPrompt, 40, 6, 30, 10);
    m_search = new QLineEdit(this);
    m_search->setStatusTip(QStringLiteral("Enter search data and press tab..."));
    m_search->setMaxLength(30);
    place(m_search, 72, 20, 128, 13);
    // The buddy receives the focus when the prompt's Alt+S shortcut is pressed.
    m_searchPrompt->setBuddy(m_search);
    m_queryBox = new QComboBox(this);
    place(m_queryBox, 72, 4, 254, 13);
    m_queryPrompt->setBuddy(m_queryBox);
    buildList();
    place(m_list, 4, 38, 401, 160);
    m_insert = button("&Insert");
    place(m_insert, 4, 203, 47, 14);
    m_change = button("&Change");
    place(m_change, 55, 203, 47, 14);
    m_delete = button("&Delete");
    place(m_delete, 106, 203, 47, 14);
    m_close = button("Close");
    place(m_close, 307, 203, 47, 14);
    m_help = button("Help");
    place(m_help, 358, 203, 47, 14);
    // Icon buttons and prompts must not hide under the list.
    m_list->lower();
    m_hygro->lower();

    const QList<QWidget*> order = {m_clearSearch, m_clearQuery, m_removeQuery, m_store,  m_search, m_queryBox,
                                   m_list,        m_insert,     m_change,      m_delete, m_close,  m_help};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    setMinimumSize(du.toPixels(QSize(DesignWidth, DesignHeight)));
    // The window takes its design size before capture() below, which records the current size as
    // the design. Captured at another size, the list and buttons would be off by the difference
    // after each resize.
    resize(minimumSize());
    m_sizes = new ResizeKeeper(this, this);
    // The buttons under the list keep their distance from the bottom, Close and Help from the
    // right as well: the keeper sees that from their places.
    m_sizes->setGrowing(m_list);
    m_sizes->capture();

    setCancelButton(m_close);
    connect(m_close, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (HelpWindow* w = HelpWindow::instance())
            w->showContext(helpContext());
    });
    connect(m_insert, &QPushButton::clicked, this, [this] { runForm(InsertRecord); });
    connect(m_change, &QPushButton::clicked, this, [this] { runForm(ChangeRecord); });
    connect(m_delete, &QPushButton::clicked, this, [this] { runForm(DeleteRecord); });
}

void BrowseLocations::buildList()
{
    m_model = new BrowseModel(fileOf<Location>(), this);
    const TableDef& t = Location::tableDef();
    const struct
    {
        const char* header;
        const char* field;
        const char* picture;
        // Dialog units: a section's width is its column group's. The code's group is wider than
        // designed, to show five capitals in this font; the address and name groups are narrower to
        // make room, so that at the window's smallest size the groups fit beside the scroll bar.
        int width;
    } columns[ColumnCount] = {
        {"Name", "NAME", "s50", 139},
        {"Contact", "CONTACT", "s50", 80},
        {"Address 1", "ADDRESS1", "s50", 91},
        {"Address 2", "ADDRESS2", "s50", 84},
        {"City", "CITY", "s30", 80},
        {"ST", "ST", "s2", 20},
        {"Zip", "ZIP", "s10", 44},
        {"Country", "COUNTRY", "s10", 44},
        {"Internet", "INTERNET", "s255", 1020},
        {"CODE", "CODE", "s5", 32},
    };
    // The rows above stand in the order of the Column enum, because the colour, the two-line
    // layout and the sort keys address columns by those values.
    for (const auto& c : columns)
        m_model->addColumn(QString::fromLatin1(c.header), t.fieldIndex(QString::fromLatin1(c.field)),
                           QString::fromLatin1(c.picture), c.width, Qt::AlignLeft, 2);
    m_model->setFixedColors(ColName, colorFromBgr(NameColorValue));
    // The list's own order is the file's; the tool's column ordering is the only other.
    m_model->setOrder(KeyOrder::forKey(t, -1));

    m_list = new BrowseView(this);
    m_list->setObjectName(QStringLiteral("locations"));
    m_list->setMarkingByClicks(false);
    m_list->setModel(m_model);
    // Shops and contacts from a spreadsheet: every row checked as a typed location is.
    m_list->setImportable(CsvImportSetup{});
    m_list->table()->setStatusTip(QStringLiteral("Browsing Records"));
    // Each call puts the second column under the first one's group. City carries both ST and Zip,
    // 20 + 44 = 64 of its 80 units. The five first-line columns take 139 + 91 + 80 + 44 + 32 = 386
    // units of a list 401 wide, which leaves 15 for the scroll bar.
    TwoLineLayout lines;
    lines.addSecondLine(ColName, ColContact, 80);
    lines.addSecondLine(ColAddress1, ColAddress2, 84);
    lines.addSecondLine(ColCity, ColSt, 20);
    lines.addSecondLine(ColCity, ColZip, 44);
    lines.addSecondLine(ColCountry, ColInternet, 1020);
    m_list->setTwoLineLayout(lines);
}

// When the file can't be opened nothing else is set up: m_tools stays null and m_fileOpen false,
// and kill() tests both.
bool BrowseLocations::init()
{
    if (relationsOf<Location>().open() != 0)
        return false;
    m_fileOpen = true;

    m_tools = new ColumnSorter(procedure(), QStringLiteral("QUERY5.TPS"), m_model, m_list, this);
    m_tools->setSizes(m_sizes);
    m_tools->setColorValue(255);
    m_tools->setControls(
        {m_clearQuery, m_removeQuery, m_store, m_searchPrompt, m_search, m_queryPrompt, m_queryBox, m_clearSearch});
    // Indexed by Column: City, ST and Country, at 4, 5 and 7, share COUNTRYKEY.
    const char* const keys[ColumnCount] = {"NAMEKEY",    "", "",           "", "COUNTRYKEY",
                                           "COUNTRYKEY", "", "COUNTRYKEY", "", "CODEKEY"};
    for (int c = 0; c < ColumnCount; ++c)
        m_tools->addColumn(c, QString::fromLatin1(keys[c]));
    m_tools->setContextButtons({m_insert, m_change, m_delete, m_clearQuery, m_removeQuery});

    // Change and Delete depend on whether the list has rows, so they are checked again whenever
    // the model reports a new reading or a moved window.
    connect(m_model, &BrowseModel::reloaded, this, &BrowseLocations::updateButtons);
    connect(m_model, &BrowseModel::windowMoved, this, &BrowseLocations::updateButtons);
    connect(m_list, &BrowseView::rowDoubleClicked, this, [this](qint64) {
        // Goes through the button, so a double click does nothing while Change is disabled.
        if (m_change->isEnabled())
            m_change->click();
    });
    m_list->table()->installEventFilter(this);
    // Started only after the sizes, controls, columns and context buttons have been handed over.
    m_tools->start();
    updateButtons();
    m_list->setFocus(Qt::OtherFocusReason);
    return true;
}

void BrowseLocations::kill()
{
    // m_tools is null if init() failed. The state is saved while the file is still open.
    if (m_tools)
        m_tools->saveState();
    if (m_fileOpen)
        relationsOf<Location>().close();
    // Pairs one close with one successful open; a second call finds the flag cleared and closes
    // nothing.
    m_fileOpen = false;
}

bool BrowseLocations::eventFilter(QObject* watched, QEvent* event)
{
    if (m_list && watched == m_list->table() && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        // Insert, Delete and Enter on the number pad carry the keypad modifier; without removing
        // it they would fail the exact comparisons below. Other modifiers still count, so
        // Shift+Delete is not taken as Delete.
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        QPushButton* button = nullptr;
        if (k->key() == Qt::Key_Insert && mods == Qt::NoModifier)
            button = m_insert;
        else if (k->key() == Qt::Key_Delete && mods == Qt::NoModifier)
            button = m_delete;
        else if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::ControlModifier)
            button = m_change;
        if (button) {
            if (button->isEnabled())
                button->click();
            // The key is used up even when its button is disabled, so the table doesn't act on it
            // in its own way.
            return true;
        }
    }
    return ProcedureWindow::eventFilter(watched, event);
}

void BrowseLocations::updateButtons()
{
    const bool any = m_model && !m_model->isEmpty();
    m_change->setEnabled(any);
    m_delete->setEnabled(any);
}

void BrowseLocations::afterForm()
{
    updateButtons();
    m_list->setFocus(Qt::OtherFocusReason);
}

// Returns true once the form has been started; what the form did is dealt with in the callback
// given to runChild().
bool BrowseLocations::runForm(Request request)
{
    if (isBlocked())
        return false;
    Location record; // cleared: a new location starts empty
    // Inserting skips copyCurrent(), so it works on an empty list. Changing and deleting need a
    // current record to copy and give up without one.
    if (request != InsertRecord && !m_model->copyCurrent(record))
        return false;
    auto* form = new UpdateLocations;
    form->setRecord(record);
    // Shared by the two lambdas below, so the value lives as long as either of them, even after
    // this method has returned. It stays 0 unless the form reports a stored record.
    auto storedRowid = std::make_shared<qint64>(0);
    connect(form, &UpdateLocations::stored, this, [storedRowid](const Location& l) { *storedRowid = l.rowid; });
    runChild(form, request, [this, storedRowid](Response) {
        // Read again whatever the form did; the stored location is highlighted.
        m_model->reload();
        // Selected after the reload, so the highlight is set among the rows just read. With 0 no
        // row is asked for, and the highlight stays where the reload left it.
        if (*storedRowid > 0)
            m_model->selectRowid(*storedRowid);
        afterForm();
    });
    return true;
}

} // namespace tbx
