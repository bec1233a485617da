/*
 * Runs a two-level browse: a shop selects purchases, and a purchase selects lines. A choice flows
 * downward: chooseLocation() sets LOC, showPurchases() turns LOC.CODE into the purchase list's
 * filter, that list's signals lead to showLines(), and this hands the purchase's UPI to the line
 * list. Changes come back through PurchaseChangeNotice, whose count tells the window to read the
 * purchases again. Choosing a shop, opening a form and closing first call finish() on the line
 * list and stop when it returns false. init() opens the tables and kill() closes them.
 */
#include "BrowsePurchase.h"
#include "LocationSelector.h"
#include "PurchaseChangeNotice.h"
#include "PurchaseLineList.h"
#include "SelectCigarsForPurchase.h"
#include "UpdatePurHeader.h"

#include "dictionary/ErrorManager.h"
#include "dictionary/RelationManager.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "runtime/HelpWindow.h"
#include "runtime/WindowDesign.h"
#include "runtime/WindowRegistry.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QResizeEvent>
#include <QTabWidget>
#include <QTableView>

namespace tbx {

BrowsePurchase::BrowsePurchase() : ProcedureWindow(QStringLiteral("BrowsePurchase"))
{
    setWindowTitle(QStringLiteral("Cigar Purchase Tracking"));
    setWindowIcon(QIcon(QStringLiteral(":/images/Cigar1.ico")));
    setHelpContext(QStringLiteral("BrowsePurchase"));
    setResizable(true);
    WindowDesign::setWallpaper(this, QStringLiteral(":/images/woodback.gif"));
    m_seenCount = PurchaseChangeNotice::count();
    buildControls();
    connect(&PurchaseChangeNotice::instance(), &PurchaseChangeNotice::changed, this, [this](int count) {
        if (count == m_seenCount)
            return;
        m_seenCount = count;
        if (m_tablesOpen)
            showPurchases(true);
    });
}

BrowsePurchase::~BrowsePurchase() = default;

void BrowsePurchase::buildControls()
{
    const DialogUnits du = DialogUnits::of(this);
    auto place = [this, &du](QWidget* w, int x, int y, int width, int height, Follow follow) {
        const QRect r = du.toPixels(QRect(x, y, width, height));
        w->setGeometry(r);
        // The design rectangle is kept together with its rule for following the window's size.
        // resizeEvent() works from these entries alone, so a control set without place() would
        // neither move nor grow.
        m_design[w] = {r, follow};
    };
    const QFont arial(QStringLiteral("Arial"));
    auto button = [this, &arial](const char* text, bool visible = true) {
        QPushButton* b = WindowDesign::ballButton(this, QString::fromLatin1(text), arial);
        b->setVisible(visible);
        return b;
    };

    m_hygro = new QLabel(this);
    m_hygro->setPixmap(QPixmap(QStringLiteral(":/images/Hygro.gif")));
    m_hygro->setScaledContents(true);
    place(m_hygro, 4, 3, 20, 24, Follow::None);
    m_arrow = new QLabel(this);
    m_arrow->setPixmap(QPixmap(QStringLiteral(":/images/VCRNext.gif")));
    m_arrow->setScaledContents(true);
    place(m_arrow, 28, 9, 10, 10, Follow::None);
    m_label = new QLabel(QStringLiteral("Purchases for--"), this);
    QFont bold = m_label->font();
    bold.setBold(true);
    m_label->setFont(bold);
    place(m_label, 40, 9, 60, 11, Follow::None);
    m_selector = new LocationSelector(this);
    m_selector->setObjectName(QStringLiteral("locationSelector"));
    m_selector->setToolTip(QStringLiteral("Location Name"));
    m_label->setBuddy(m_selector);
    place(m_selector, 102, 7, 244, 13, Follow::Width);

    buildPurchaseList();
    place(m_purList, 4, 30, 92, 152, Follow::None);
    m_select = button("&Select", false); // never opened to pick a purchase
    m_insert = button("&Insert");
    place(m_insert, 4, 186, 30, 14, Follow::None);
    m_change = button("&Change");
    place(m_change, 35, 186, 30, 14, Follow::None);
    m_delete = button("&Delete");
    place(m_delete, 66, 186, 30, 14, Follow::None);

    m_sheet = new QTabWidget(this);
    m_sheet->setObjectName(QStringLiteral("sheet"));
    m_lines = new PurchaseLineList(PurchaseLineList::BrowseLayout);
    m_lines->list()->table()->setToolTip(QStringLiteral("Double-click a line to type its quantities and prices"));
    m_sheet->addTab(m_lines, QStringLiteral("Tab 1"));
    place(m_sheet, 100, 26, 246, 156, Follow::Both);
    // The line list's requests: kept for its keys and menu, never shown.
    m_lineInsert = button("&Insert", false);
    m_lineChange = button("&Change", false);
    m_lineDelete = button("&Delete", false);
    m_close = button("Close");
    place(m_close, 246, 186, 48, 14, Follow::BottomRight);
    m_help = button("Help");
    place(m_help, 298, 186, 48, 14, Follow::BottomRight);

    const QList<QWidget*> order = {m_selector, m_purList, m_insert, m_change, m_delete, m_lines, m_close, m_help};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // m_designSize stays invalid up to here, so resizeEvent() ignores a resize that arrives during
    // building. It has to be set before resize(), as the offsets are measured against it from then
    // on.
    m_designSize = du.toPixels(QSize(DesignWidth, DesignHeight));
    setMinimumSize(m_designSize);
    resize(m_designSize);

    setCancelButton(m_close);
    connect(m_close, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (HelpWindow* w = HelpWindow::instance())
            w->showContext(helpContext());
    });
    connect(m_insert, &QPushButton::clicked, this, &BrowsePurchase::insertPurchase);
    connect(m_change, &QPushButton::clicked, this, &BrowsePurchase::changePurchase);
    connect(m_delete, &QPushButton::clicked, this, &BrowsePurchase::deletePurchase);
    connect(m_lineInsert, &QPushButton::clicked, this, &BrowsePurchase::selectCigars);
    // A lambda and not a direct connection, because clicked(bool) would hand its checked flag to
    // changeLine() as the column number.
    connect(m_lineChange, &QPushButton::clicked, this, [this] { m_lines->changeLine(); });
    connect(m_lineDelete, &QPushButton::clicked, this, [this] { m_lines->deleteLine(); });
    connect(m_lines, &PurchaseLineList::insertRequested, this, &BrowsePurchase::selectCigars);
    connect(m_lines, &PurchaseLineList::linesChanged, this, &BrowsePurchase::updateButtons);

    connect(m_selector, &LocationSelector::locationChosen, this, [this](const QString& code) {
        if (chooseLocation(code))
            m_purList->table()->setFocus(Qt::OtherFocusReason);
    });
    connect(m_selector, &LocationSelector::missingName, this, &BrowsePurchase::onMissingName);
    updateButtons();
}

void BrowsePurchase::buildPurchaseList()
{
    const TableDef& t = PurchaseHeader::tableDef();
    m_purModel = new BrowseModel(fileOf<PurchaseHeader>(), this);
    m_purModel->addColumn(QStringLiteral("Purchase Date"), t.fieldIndex(QStringLiteral("PURCHASDATE")),
                          QStringLiteral("d2"), 80, Qt::AlignRight, 2);
    m_purModel->setOrder(KeyOrder::forKey(t, t.keyIndex(QStringLiteral("LOCKEY"))));
    // A condition that no row meets keeps the list empty until showPurchases() sets a shop's
    // range.
    m_purModel->setFilter(QStringLiteral("1 = 0"));
    m_purList = new BrowseView(this);
    m_purList->setObjectName(QStringLiteral("purchases"));
    m_purList->setMarkingByClicks(false);
    m_purList->setModel(m_purModel);
    QTableView* table = m_purList->table();
    table->horizontalHeader()->setStretchLastSection(true);
    table->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    table->setStatusTip(QStringLiteral("Browsing Records"));
    // Moving the highlight and reading the list again both end in showLines(). Running it again
    // for the same purchase costs little, since the line list returns at once when it already
    // shows that UPI.
    connect(m_purModel, &BrowseModel::currentChanged, this, [this] { showLines(); });
    connect(m_purModel, &BrowseModel::reloaded, this, [this] { showLines(); });
    connect(m_purModel, &BrowseModel::windowMoved, this, &BrowsePurchase::updateButtons);
    connect(table, &QTableView::doubleClicked, this, [this] { changePurchase(); });
    table->installEventFilter(this);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &BrowsePurchase::showContextMenu);
}

// Opens the tables and shows the first shop. If the locations cannot be opened, it returns false
// before m_tablesOpen is set, so kill() would close nothing. With no location at all,
// showPurchases() still runs, so that the empty list is loaded.
bool BrowsePurchase::init()
{
    if (relationsOf<Location>().open() != 0)
        return false;
    relationsOf<PurchaseHeader>().open();
    relationsOf<PurchaseLine>().open();
    fileOf<Cigar>().open();
    m_tablesOpen = true;
    m_selector->reload();
    // The first location in the selector's own order, so its name and the purchases shown agree.
    if (m_selector->locationCount() > 0)
        chooseLocation(m_selector->codeAt(0));
    else
        showPurchases(false);
    updateButtons();
    m_purList->setFocus(Qt::OtherFocusReason);
    return true;
}

// Closes in the reverse order of init(). Clearing m_tablesOpen makes a second call do nothing and
// keeps a later change notice from reading closed tables.
void BrowsePurchase::kill()
{
    if (!m_tablesOpen)
        return;
    fileOf<Cigar>().close();
    relationsOf<PurchaseLine>().close();
    relationsOf<PurchaseHeader>().close();
    relationsOf<Location>().close();
    m_tablesOpen = false;
}

bool BrowsePurchase::okToClose()
{
    return m_lines->finish();
}

// Looks the code up first, then finishes the line edit, and only then replaces LOC, so an unknown
// code or an edit that cannot be finished leaves the current shop and its purchases in place. An
// empty code is refused even if the selector has a row for it.
bool BrowsePurchase::chooseLocation(const QString& code)
{
    Location loc;
    loc.CODE = code;
    // The selector has just read the locations: the code and the name, all this window uses, are
    // taken from it; a code it does not hold is looked up.
    if (const int row = m_selector->rowOfCode(code); row >= 0 && !code.isEmpty()) {
        // Only CODE and NAME are filled on this path; code that needs another field of LOC has to
        // fetch the record itself.
        loc.CODE = m_selector->codeAt(row);
        loc.NAME = m_selector->nameAt(row);
    } else if (code.isEmpty() ||
               fileOf<Location>().tryFetch(Location::tableDef().keyIndex(QStringLiteral("CODEKEY")), loc) != 0) {
        return false;
    }
    if (!m_lines->finish())
        return false;
    LOC = loc;
    m_selector->showCode(LOC.CODE);
    showPurchases(false);
    return true;
}

// Brings the purchase list in line with LOC. For the shop already listed nothing is read unless
// reread is true, which is how a change notice gets fresh rows while choosing the same shop again
// costs no read. For another shop the filter changes and reread plays no part.
void BrowsePurchase::showPurchases(bool reread)
{
    const bool any = !LOC.CODE.isEmpty();
    if (any == m_listedAny && LOC.CODE == m_listedCode && m_purModel->isLoaded()) {
        if (reread)
            m_purModel->reload();
        updateButtons();
        return;
    }
    m_listedAny = any;
    m_listedCode = LOC.CODE;
    if (any) {
        // A closed range on the key's first field, so the store walks the key newest first.
        const TableDef& t = PurchaseHeader::tableDef();
        const QString column = u'"' + t.fields[t.fieldIndex(QStringLiteral("LOCATION"))].column() + u'"';
        // Both bounds are the same code, so for a shop A1 the condition becomes >= A1 AND <= A1,
        // which amounts to equality. The code is passed as a bound value and not written into the
        // condition's text.
        m_purModel->setFilter(QStringLiteral("%1 >= ? AND %1 <= ?").arg(column), {LOC.CODE, LOC.CODE});
    } else {
        m_purModel->setFilter(QStringLiteral("1 = 0"));
    }
    if (!m_purModel->isLoaded())
        m_purModel->reload();
    updateButtons();
}

// Copies the highlighted record into out, which may be null when only the answer is wanted.
// Callers work on the copy, so a later reload of the model does not matter to them.
bool BrowsePurchase::currentPurchase(PurchaseHeader* out) const
{
    const auto* p = static_cast<const PurchaseHeader*>(m_purModel->currentRecord());
    if (!p || m_purModel->isEmpty())
        return false;
    if (out)
        *out = *p;
    return true;
}

void BrowsePurchase::showLines()
{
    PurchaseHeader p;
    if (currentPurchase(&p))
        m_lines->showPurchase(p.UPI);
    else
        m_lines->showNone();
    updateButtons();
}

// Sets the buttons from the state of both lists. The purchase list's keys, double-click and
// context menu obey these same states, so a rule changed here holds for them too. m_help is the
// last control built, so once it is set the others used here exist.
void BrowsePurchase::updateButtons()
{
    if (!m_help)
        return; // still building
    const bool anyPurchase = !m_purModel->isEmpty();
    m_insert->setEnabled(!LOC.CODE.isEmpty());
    m_change->setEnabled(anyPurchase);
    m_delete->setEnabled(anyPurchase);
    m_lineInsert->setEnabled(anyPurchase);
    m_lineChange->setEnabled(!m_lines->isEmpty());
    m_lineDelete->setEnabled(!m_lines->isEmpty());
}

// The common path of insert, change and delete. The line edit is finished first, then the notice
// makes the lists read again, and only after that is a record picked. PUR is a member because the
// callback still uses it when the form is done.
void BrowsePurchase::runForm(Request request)
{
    if (isBlocked() || !m_lines->finish())
        return;
    PurchaseChangeNotice::bump();
    m_purList->table()->setFocus(Qt::OtherFocusReason);
    if (request == InsertRecord) {
        // Reserved with its shop already set: no header without a shop is ever stored.
        PUR = PurchaseHeader();
        PUR.LOCATION = LOC.CODE;
        if (fileOf<PurchaseHeader>().primeRecord(PUR, true) != 0)
            return;
    } else {
        // Taken after the notice, since the reload may have replaced the model's records. The
        // purchase is then fetched by its rowid, so the form starts from the stored values; if
        // that fails, the list is read again and no form opens.
        const auto* current = static_cast<const PurchaseHeader*>(m_purModel->currentRecord());
        if (!current || fileOf<PurchaseHeader>().fetchPosition(current->rowid, PUR) != 0) {
            m_purModel->reload();
            return;
        }
    }
    runChild(new UpdatePurHeader(PUR), request, [this](Response response) {
        // The form has sent the change notice: both lists have read again.
        if (response == RequestCompleted && PUR.rowid != 0)
            m_purModel->selectRowid(PUR.rowid);
        updateButtons();
        m_purList->table()->setFocus(Qt::OtherFocusReason);
    });
}

// Tests the button's state because the Insert key gets here without the button. The window was not
// blocked before runForm(), so being blocked afterwards means that the form is open; true does not
// say that a purchase was stored.
bool BrowsePurchase::insertPurchase()
{
    if (!m_insert->isEnabled() || isBlocked())
        return false;
    runForm(InsertRecord);
    return isBlocked();
}

bool BrowsePurchase::changePurchase()
{
    if (!m_change->isEnabled() || isBlocked())
        return false;
    runForm(ChangeRecord);
    return isBlocked();
}

// Judges by the number of stored headers, not by the form being open: 12 before and 11 after gives
// true, 12 and 12 gives false. The comparison sees only what has happened by the time runForm()
// returns.
bool BrowsePurchase::deletePurchase()
{
    if (!m_delete->isEnabled() || isBlocked())
        return false;
    const qint64 before = fileOf<PurchaseHeader>().countRecords();
    runForm(DeleteRecord);
    return fileOf<PurchaseHeader>().countRecords() < before;
}

// Finishes the line edit before reading the purchase, since storing a line sends a notice that
// reloads the lists. The header is then fetched by its rowid, so the date tested and handed on is
// the stored one. True means that the selection was started.
bool BrowsePurchase::selectCigars()
{
    PurchaseHeader p;
    if (isBlocked() || !m_lines->finish() || !currentPurchase(&p))
        return false;
    if (fileOf<PurchaseHeader>().fetchPosition(p.rowid, p) != 0)
        return false;
    if (p.PURCHASDATE == 0) {
        errors().show(Level::Notify, QStringLiteral("Data Input Error!"),
                      QStringLiteral("You MUST ENTER a Purchase DATE PRIOR\n to Selecting Cigars!"));
        return false;
    }
    runChild(new SelectCigarsForPurchase(p.UPI, p.PURCHASDATE, p.LOCATION), SelectRecord, [this](Response) {
        PurchaseChangeNotice::bump();
        m_lines->list()->table()->setFocus(Qt::OtherFocusReason);
    });
    return true;
}

void BrowsePurchase::onMissingName(const QString& name)
{
    if (isBlocked())
        return;
    m_newLocation = Location();
    m_newLocation.NAME = name;
    // The location form lives with the contacts; it is found by its name, not linked.
    ProcedureWindow* form = WindowRegistry::createForm(QStringLiteral("UpdateLocations"), m_newLocation);
    if (!form) {
        m_selector->setEditText(QString());
        m_selector->setFocus(Qt::OtherFocusReason);
        return;
    }
    runChild(form, InsertRecord, [this](Response response) {
        // The selector is read again first, so that chooseLocation() can find the new code among
        // its rows.
        m_selector->reload();
        if (response == RequestCompleted && chooseLocation(m_newLocation.CODE)) {
            m_purList->table()->setFocus(Qt::OtherFocusReason);
            return;
        }
        // Reached after a form that was not completed or a choice that was refused. The selector
        // goes back to the current shop's code, then its text is emptied for another name.
        m_selector->showCode(LOC.CODE);
        m_selector->setEditText(QString());
        m_selector->setFocus(Qt::OtherFocusReason);
    });
}

void BrowsePurchase::showContextMenu(const QPoint& pos)
{
    if (isBlocked())
        return;
    QMenu menu(this);
    for (QPushButton* b : {m_insert, m_change, m_delete}) {
        QAction* a = menu.addAction(b->text());
        a->setEnabled(b->isEnabled());
        connect(a, &QAction::triggered, b, &QPushButton::click);
    }
    m_purList->addListActions(&menu);
    menu.exec(m_purList->table()->viewport()->mapToGlobal(pos));
}

// The keys handled here are consumed even when the action refuses, so they do not reach the table.
// KeypadModifier is masked out so that Insert, Delete and Enter on the keypad count as well.
bool BrowsePurchase::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_purList->table()) {
        auto* k = static_cast<QKeyEvent*>(event);
        const Qt::KeyboardModifiers mods = k->modifiers() & ~Qt::KeypadModifier;
        if (k->key() == Qt::Key_Insert && mods == Qt::NoModifier) {
            insertPurchase();
            return true;
        }
        if (k->key() == Qt::Key_Delete && mods == Qt::NoModifier) {
            deletePurchase();
            return true;
        }
        if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && mods == Qt::ControlModifier) {
            changePurchase();
            return true;
        }
    }
    return ProcedureWindow::eventFilter(watched, event);
}

// Places the controls from their design rectangles and not from their present geometry, so
// repeated resizing adds up no drift. With a design size of 700 by 428 pixels and a window of 800
// by 458, dx is 100 and dy is 30: the tab sheet grows by both, the selector grows by 100 in width,
// and Close moves 100 right and 30 down.
void BrowsePurchase::resizeEvent(QResizeEvent* event)
{
    ProcedureWindow::resizeEvent(event);
    if (!m_designSize.isValid())
        return;
    const int dx = qMax(0, width() - m_designSize.width());
    const int dy = qMax(0, height() - m_designSize.height());
    for (const auto& [w, place] : m_design) {
        QRect r = place.first;
        switch (place.second) {
        case Follow::None:
            break;
        case Follow::Width:
            r.setWidth(r.width() + dx);
            break;
        case Follow::Both:
            r.setSize(r.size() + QSize(dx, dy));
            break;
        case Follow::BottomRight:
            r.translate(dx, dy);
            break;
        }
        w->setGeometry(r);
    }
}

} // namespace tbx
