/*
 * Shows the cigar file as a sortable, filterable list and runs the form, print, query and
 * statistics actions on it. The constructor builds the controls and the list's model, init() opens
 * the files and attaches the sorter and the row marker, and kill() saves the sorter's state and
 * closes the files. The actions on a cigar share one buffer, m_cig, which is filled from the
 * highlighted row or cleared for an insert. Form, print and query end in afterButton(), which sets
 * the buttons again and returns the focus to the list.
 */
#include "BrowseCigars.h"
#include "runtime/WindowDesign.h"
#include "UpdateCigars.h"
#include "browsetools/ColumnSorter.h"
#include "browsetools/RowMarker.h"
#include "browsetools/ResizeKeeper.h"
#include "browsetools/QueryByExample.h"
#include "dictionary/RelationManager.h"
#include "reports/PrintDossierSheets.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "statistics/CollectionStatistics.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QToolButton>

namespace tbx {

namespace {

// The form gets a reference to the window's own buffer, not a record of its own; runForm() reads
// the rowid from that same record once the form has ended.
BrowseCigars::FormFactory defaultForm()
{
    return [](Cigar& buffer) -> ProcedureWindow* { return new UpdateCigars(buffer); };
}

BrowseCigars::PrintFunction defaultPrint()
{
    return [](qint32 uci, QWidget* caller, std::function<void(int)> done) {
        PrintDossierSheets(uci, caller, std::move(done));
    };
}

// Built on first use and shared by every dossier window of the process. Returning a reference lets
// setFormFactory() replace the function in place.
BrowseCigars::FormFactory& formFactory()
{
    static BrowseCigars::FormFactory f = defaultForm();
    return f;
}

BrowseCigars::PrintFunction& printFunction()
{
    static BrowseCigars::PrintFunction f = defaultPrint();
    return f;
}

QFont buttonFont(const QFont& base)
{
    QFont f(QStringLiteral("Arial"), base.pointSize());
    f.setStyleHint(QFont::SansSerif);
    return f;
}

} // namespace

// The factory is looked up at each runForm(), so a new one counts for windows that are already
// open too.
void BrowseCigars::setFormFactory(FormFactory factory)
{
    formFactory() = factory ? std::move(factory) : defaultForm();
}
void BrowseCigars::setPrintFunction(PrintFunction print)
{
    printFunction() = print ? std::move(print) : defaultPrint();
}

// Only builds the window; the files are opened in init(), so a window that is constructed but
// never run leaves them alone.
BrowseCigars::BrowseCigars() : ProcedureWindow(QStringLiteral("BrowseCigars"))
{
    setWindowTitle(QStringLiteral("Electronic Dossier"));
    setWindowIcon(QIcon(QStringLiteral(":/images/Cigar1.ico")));
    setHelpContext(QStringLiteral("~BrowseCigars"));
    setResizable(true);
    WindowDesign::setWallpaper(this, QStringLiteral(":/images/woodback.gif"));
    buildControls();
}

BrowseCigars::~BrowseCigars()
{
    // The tools watch the window's controls: they go first, so that no control's own destruction
    // (its entry losing the focus) reaches a tool whose control is half gone.
    delete m_marks;
    // A deleted child leaves its parent's list of children, so Qt does not delete it a second
    // time. The marker goes before the sorter, the reverse of the order in which init() made them.
    m_marks = nullptr;
    delete m_tools;
    m_tools = nullptr;
}

void BrowseCigars::buildControls()
{
    const DialogUnits du = DialogUnits::of(this);
    // Positions below are in dialog units of the design; this turns them into pixels for this
    // window.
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

    // In the order of the design; the tab order follows creation.
    m_hygro = new QLabel(this);
    m_hygro->setPixmap(QPixmap(QStringLiteral(":/images/Hygro.gif")));
    m_hygro->setScaledContents(true);
    place(m_hygro, 4, 3, 30, 30);
    m_clearQuery = iconButton("Clear.gif", "Clear filter");
    place(m_clearQuery, 329, 4, 14, 13);
    m_removeQuery = iconButton("Delete.gif", "Remove filter");
    place(m_removeQuery, 344, 4, 14, 13);
    m_store = new QCheckBox(this);
    m_store->setToolTip(QStringLiteral("Toggle store filter on/off."));
    place(m_store, 361, 5, 12, 11);
    // Creates m_list, so it has to run before the list is placed and its width is noted.
    buildList();
    place(m_list, 4, 38, 433, 134);
    // Kept for sizeHint(), which widens the window by what the columns need beyond this width.
    m_listDesignWidth = m_list->width();
    m_query = button("&Query");
    place(m_query, 4, 177, 47, 14);
    m_insert = button("&Insert");
    place(m_insert, 55, 177, 47, 14);
    m_change = button("&Change");
    place(m_change, 106, 177, 47, 14);
    m_delete = button("&Delete");
    place(m_delete, 157, 177, 47, 14);
    m_print = button("&Print");
    place(m_print, 208, 177, 47, 14);
    m_toolbox = button("&Toolbox");
    place(m_toolbox, 259, 177, 47, 14);
    // Hidden from the start and left out of the tab order below.
    m_toolbox->hide();
    m_queryPrompt = new QLabel(QStringLiteral("&Query:"), this);
    place(m_queryPrompt, 40, 6, 30, 10);
    m_clearSearch = iconButton("Clear.gif", "Clear Locator");
    place(m_clearSearch, 204, 20, 14, 13);
    m_searchPrompt = new QLabel(QStringLiteral("&Search:"), this);
    place(m_searchPrompt, 40, 22, 30, 10);
    m_queryBox = new QComboBox(this);
    place(m_queryBox, 72, 4, 254, 13);
    m_queryPrompt->setBuddy(m_queryBox);
    m_selectAll = new QCheckBox(QStringLiteral(" Select &all"), this);
    place(m_selectAll, 226, 21, 60, 11);
    m_search = new QLineEdit(this);
    m_search->setStatusTip(QStringLiteral("Enter search data and press tab..."));
    m_search->setMaxLength(30);
    place(m_search, 72, 20, 128, 13);
    m_searchPrompt->setBuddy(m_search);
    m_select = button(" &Select");
    place(m_select, 339, 177, 47, 14);
    m_close = button("&Close");
    place(m_close, 390, 177, 47, 14);
    // Icon buttons and prompts must not hide under the list: the list goes below them.
    m_list->lower();
    // Lowered after the list, so the picture ends up beneath everything else in the window.
    m_hygro->lower();

    // This chain replaces the order of creation: the query box is made after the list, yet it
    // comes first here. A new control that takes the focus needs its place in it.
    const QList<QWidget*> order = {m_queryBox,    m_clearQuery, m_removeQuery, m_store,  m_search,
                                   m_clearSearch, m_selectAll,  m_list,        m_query,  m_insert,
                                   m_change,      m_delete,     m_print,       m_select, m_close};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    setMinimumSize(du.toPixels(QSize(DesignWidth, DesignHeight)));
    resize(minimumSize());
    // Set up last, when every control has its place and the window has its design size. A control
    // placed after capture() would be missing from what was captured.
    m_sizes = new ResizeKeeper(this, this);
    m_sizes->setGrowing(m_list);
    m_sizes->capture();

    setCancelButton(m_close);
    connect(m_close, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(m_insert, &QPushButton::clicked, this, [this] { runForm(InsertRecord); });
    connect(m_change, &QPushButton::clicked, this, [this] { runForm(ChangeRecord); });
    connect(m_delete, &QPushButton::clicked, this, [this] { runForm(DeleteRecord); });
    connect(m_print, &QPushButton::clicked, this, &BrowseCigars::printSheet);
    connect(m_query, &QPushButton::clicked, this, &BrowseCigars::openQueryForm);
    // The highlighted cigar is copied before the window closes, so that the caller finds its
    // choice in buffer().
    connect(m_select, &QPushButton::clicked, this, [this] {
        m_model->copyCurrent(m_cig);
        closeWindow(RequestCompleted);
    });
}

// Adds up the columns, both frame edges, the row header if it shows and the scroll bar, and widens
// the minimum size by what the list lacks. With 900 pixels needed and a design width of 860, the
// hint is 40 wider than the minimum; with 800 needed it is the minimum itself.
QSize BrowseCigars::sizeHint() const
{
    const QTableView* t = m_list->table();
    const int needed = t->horizontalHeader()->length() + 2 * t->frameWidth() +
                       (t->verticalHeader()->isVisible() ? t->verticalHeader()->width() : 0) +
                       m_list->scrollBar()->sizeHint().width();
    return minimumSize() + QSize(qMax(0, needed - m_listDesignWidth), 0);
}

void BrowseCigars::buildList()
{
    FileManager& file = fileOf<Cigar>();
    m_model = new BrowseModel(file, this);
    const TableDef& t = Cigar::tableDef();
    // The rows must stand in the order of the Column enum, because init() assigns the sort keys by
    // the same index. A row too few would still compile and leave a column with null names. Two
    // columns are headed Wrapper: the third shows WRAPPERTYPE, the last one WRAPPER.
    const struct
    {
        const char* header;
        const char* field;
        const char* picture;
        int width;
        Qt::Alignment alignment;
    } columns[ColumnCount] = {
        {"Brand", "BRAND", "s30", 80, Qt::AlignLeft},
        {"Name", "NAME", "s20", 69, Qt::AlignLeft},
        {"Wrapper", "WRAPPERTYPE", "s30", 60, Qt::AlignLeft},
        {"Origin", "ORIGIN", "s30", 54, Qt::AlignLeft},
        {"Shape", "SIZE_SHAPE", "s30", 65, Qt::AlignLeft},
        {"Ranking", "RANKING", "N3", 28, Qt::AlignHCenter},
        {"Gauge", "GAUGE", "n-7", 28, Qt::AlignLeft},
        {"Length", "LENGTH", "n-6.3", 27, Qt::AlignLeft},
        {"Last Smoked", "LASTSMOKED", "D2", 47, Qt::AlignLeft},
        {"Total Singles", "TOTALSINGLES", "n8", 52, Qt::AlignLeft},
        {"Total Boxes", "TOTALBOXES", "n8", 44, Qt::AlignLeft},
        {"Filler 1", "FILLER1", "s30", 80, Qt::AlignLeft},
        {"Filler 2", "FILLER2", "s30", 80, Qt::AlignLeft},
        {"Filler 3", "FILLER3", "s30", 80, Qt::AlignLeft},
        {"Binder", "BINDER", "s30", 80, Qt::AlignLeft},
        {"Wrapper", "WRAPPER", "s30", 80, Qt::AlignLeft},
    };
    // Fields are found by name, so the table definition may order its fields differently from the
    // list.
    for (const auto& c : columns)
        m_model->addColumn(QString::fromLatin1(c.header), t.fieldIndex(QString::fromLatin1(c.field)),
                           QString::fromLatin1(c.picture), c.width, c.alignment, 2);
    m_list = new BrowseView(this);
    m_list->setModel(m_model);
    m_list->setStatusTip(QString());
}

CsvImportSetup BrowseCigars::importSetup()
{
    const TableDef& t = Cigar::tableDef();
    CsvImportSetup setup;
    // Ties each field to the table its values are looked up in. One table can serve several
    // fields: origin, fillers, binder and wrapper all use the countries.
    const std::pair<const char*, int> lookups[] = {
        {"BRAND", T_Brands},     {"NAME", T_BrandName},    {"WRAPPERTYPE", T_Wrappers}, {"ORIGIN", T_Countries},
        {"SIZE_SHAPE", T_Shape}, {"FILLER1", T_Countries}, {"FILLER2", T_Countries},    {"FILLER3", T_Countries},
        {"BINDER", T_Countries}, {"WRAPPER", T_Countries},
    };
    for (const auto& [field, table] : lookups)
        setup.lookups.push_back({t.fieldIndex(QLatin1String(field)), table});
    // The cast holds only for records of the cigar table, so this setup must not be used to import
    // into another one.
    setup.defaults = [](Record& r) { UpdateCigars::primeDefaults(static_cast<Cigar&>(r)); };
    return setup;
}

// When the files cannot be opened, it returns before any tool exists and with m_fileOpen still
// false, so kill() then has nothing to save or close.
bool BrowseCigars::init()
{
    if (relationsOf<Cigar>().open() != 0)
        return false;
    m_fileOpen = true;

    m_tools = new ColumnSorter(procedure(), QStringLiteral("QUERY.TPS"), m_model, m_list, this);
    m_tools->setSizes(m_sizes);
    m_tools->setColorValue(255);
    m_tools->setControls(
        {m_clearQuery, m_removeQuery, m_store, m_searchPrompt, m_search, m_queryPrompt, m_queryBox, m_clearSearch});
    // One key per column, by the index of the Column enum. Columns can share a key: brand, name,
    // wrapper type, gauge and length all name BRANDKEY.
    const char* const keys[ColumnCount] = {
        "BRANDKEY",  "BRANDKEY", "BRANDKEY", "ORIGINKEY",  "SHAPEKEY",   "RANKKEY",    "BRANDKEY",  "BRANDKEY",
        "SMOKEDKEY", "",         "",         "FILLER1KEY", "FILLER2KEY", "FILLER3KEY", "BINDERKEY", "WRAPPERKEY"};
    for (int c = 0; c < ColumnCount; ++c)
        m_tools->addColumn(c, QString::fromLatin1(keys[c]));
    m_tools->setContextButtons({m_query, m_insert, m_change, m_delete, m_print, m_clearQuery, m_removeQuery});
    auto* statistics = new QAction(QStringLiteral("Statistics"), this);
    connect(statistics, &QAction::triggered, this, &BrowseCigars::openStatistics);
    m_tools->addContextAction(statistics);
    m_list->setImportable(importSetup());
    m_marks = new RowMarker(m_model, m_list, m_selectAll, this);

    // The Select button shows only when the browse is used to select.
    m_select->setVisible(request() == SelectRecord);
    // Both signals can follow a change between an empty and a filled list, on which the row
    // buttons depend.
    connect(m_model, &BrowseModel::reloaded, this, &BrowseCigars::updateButtons);
    connect(m_model, &BrowseModel::windowMoved, this, &BrowseCigars::updateButtons);
    // Keeps the buffer on the highlighted row, so buffer() follows the highlight even when no
    // button is pressed.
    connect(m_model, &BrowseModel::currentChanged, this, [this] { m_model->copyCurrent(m_cig); });
    // Goes through the button, so a double click obeys the same enabled state and takes the same
    // path as Change.
    connect(m_list, &BrowseView::rowDoubleClicked, this, [this](qint64) {
        if (m_change->isEnabled())
            m_change->click();
    });
    // Started once the connections stand, so that signals of the first load are heard. The call
    // after it sets the buttons even if no signal came.
    m_tools->start();
    updateButtons();
    m_list->setFocus(Qt::OtherFocusReason);
    return true;
}

// The sorter's state is saved while the files are still open. The flag pairs each close with a
// successful open, so a second call does not close them again.
void BrowseCigars::kill()
{
    if (m_tools)
        m_tools->saveState();
    if (m_fileOpen)
        relationsOf<Cigar>().close();
    m_fileOpen = false;
}

// Change, Delete, Print and Select need a row; Insert does not, so an empty list can still get its
// first cigar.
void BrowseCigars::updateButtons()
{
    const bool any = m_model && !m_model->isEmpty();
    m_change->setEnabled(any);
    m_delete->setEnabled(any);
    m_print->setEnabled(any);
    m_select->setEnabled(any);
    m_insert->setEnabled(bool(formFactory()));
    if (!formFactory()) {
        m_change->setEnabled(false);
        m_delete->setEnabled(false);
    }
}

void BrowseCigars::afterButton()
{
    updateButtons();
    m_list->setFocus(Qt::OtherFocusReason);
}

// Insert starts from a cleared buffer; Change and Delete copy the highlighted row and give up when
// there is none. The model is reloaded however the form ends.
void BrowseCigars::runForm(Request request)
{
    if (!formFactory() || isBlocked())
        return;
    if (request == InsertRecord)
        m_cig.clear();
    else if (!m_model->copyCurrent(m_cig))
        return;
    ProcedureWindow* form = formFactory()(m_cig);
    if (!form)
        return;
    runChild(form, request, [this, request](Response r) {
        // After a completed insert or change the highlight goes to the saved cigar. Its row may
        // not be found, for instance when a changed brand no longer fits the filter; the list is
        // then loaded once more without it.
        if (r == RequestCompleted && request != DeleteRecord && m_cig.rowid > 0) {
            m_model->reload();
            if (!m_model->selectRowid(m_cig.rowid))
                m_model->reload();
        } else {
            m_model->reload();
        }
        afterButton();
    });
}

void BrowseCigars::printSheet()
{
    if (isBlocked() || !m_model->copyCurrent(m_cig))
        return;
    // The callback holds a plain pointer to this window, so the window must still exist when the
    // sheet reports its end.
    printFunction()(m_cig.UCI, this, [this](int) { afterButton(); });
}

void BrowseCigars::openQueryForm()
{
    if (isBlocked())
        return;
    // The form edits the sorter's own filter object, so there is no result to copy back when it
    // closes.
    runChild(new QueryByExample(m_tools->filter(), procedure()), NoRequest, [this](Response) { afterButton(); });
}

// The statistics of the cigars the list shows, in a window of their own beside the dossier.
void BrowseCigars::openStatistics()
{
    // The condition and its parameters are handed over as a pair, since the values belong to the
    // placeholders of that very text. This window does not go through runChild(), unlike the
    // forms, so afterButton() does not follow it.
    CollectionStatistics::openBeside(this, QueryFilter{m_model->filterWhere(), m_model->filterParams()},
                                     m_tools->filter()->appliedQuery());
}

} // namespace tbx
