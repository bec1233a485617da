/*
 * Runs a window with two linked lists, the humidors on the left and the cigars held in the
 * highlighted humidor on the right. A move or reload in the left list reaches showContents, which
 * refilters the right list by the humidor's reference and remembers what it shows, so a repeated
 * signal costs no second reading. Buttons, context menus and keys lead to the same few actions,
 * and the enabled state set by updateButtons also decides whether some of those actions may run.
 * Actions that delete or start a selection first finish the in-place edits they could disturb,
 * then reload the lists. The models are read only after init has opened the three tables, which
 * kill closes again.
 */
#include "BrowseHumidor.h"
#include "runtime/WindowDesign.h"
#include "browsetools/ResizeKeeper.h"

#include "dictionary/ErrorManager.h"
#include "dictionary/RelationManager.h"
#include "dossier/CigarMultSelect.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/DialogUnits.h"
#include "runtime/EditInPlace.h"
#include "runtime/HeaderGroup.h"
#include "runtime/HelpWindow.h"
#include "runtime/TwoLineLayout.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTableView>

namespace tbx {

namespace {

// Holds the one factory shared by all windows of this class. The static is built on first use and
// returned by reference, so setSelectFactory can assign to it and later calls see the replacement.
BrowseHumidor::SelectFactory& selectFactory()
{
    static BrowseHumidor::SelectFactory f = [](const QString& reference) -> ProcedureWindow* {
        return new CigarMultSelect(reference);
    };
    return f;
}

// Takes only the point size from the base font. The style hint and the stretch matter where the
// named family is not installed: the substitute is then a sans serif, set somewhat condensed so
// that captions still fit their buttons.
QFont narrowFont(const QFont& base)
{
    QFont f(QStringLiteral("Arial Narrow"), base.pointSize());
    f.setStyleHint(QFont::SansSerif);
    f.setStretch(QFont::SemiCondensed);
    return f;
}

} // namespace

// Replaces the factory for the whole process, not for one window. An empty function is accepted:
// selectContents then returns false without running anything.
void BrowseHumidor::setSelectFactory(SelectFactory factory)
{
    selectFactory() = std::move(factory);
}

BrowseHumidor::BrowseHumidor() : ProcedureWindow(QStringLiteral("BrowseHumidor"))
{
    setWindowTitle(QStringLiteral("Humidors and their Content"));
    setWindowIcon(QIcon(QStringLiteral(":/images/Cigar1.ico")));
    setHelpContext(QStringLiteral("BrowseHumidor"));
    setResizable(true);
    WindowDesign::setWallpaper(this, QStringLiteral(":/images/woodback.gif"));
    // Looked up once here; showContents uses this index to name the column in the contents filter.
    m_refField = HumidorLine::tableDef().fieldIndex(QStringLiteral("HUMIDORREF"));
    buildControls();
}

BrowseHumidor::~BrowseHumidor() = default;

void BrowseHumidor::buildControls()
{
    const DialogUnits du = DialogUnits::of(this);
    // Positions are written in dialog units and converted to pixels here, so the layout follows
    // the window's font.
    auto place = [&du](QWidget* w, int x, int y, int width, int height) {
        w->setGeometry(du.toPixels(QRect(x, y, width, height)));
    };
    const QFont narrow = narrowFont(font());
    auto button = [this, &narrow](const char* text, const char* tip, bool visible = true) {
        QPushButton* b = WindowDesign::ballButton(this, QString::fromLatin1(text), narrow);
        if (tip)
            b->setToolTip(QString::fromLatin1(tip));
        b->setVisible(visible);
        return b;
    };

    // In the order of the design, which is also the Tab order.
    buildHumidorList();
    place(m_humList, 4, 14, 128, 160);
    buildContentsList();
    // The header group is created inside buildContentsList, so it can be placed only after that
    // call.
    place(m_group, 137, 4, 279, 10);
    place(m_lineList, 137, 14, 279, 160);
    m_insert = button("&Insert", "Add a NEW Humidor to your Collection!");
    place(m_insert, 4, 178, 40, 16);
    m_change = button("&Change", "Change the CURRENT Humidor!");
    place(m_change, 48, 178, 40, 16);
    m_delete = button("&Delete", "*Caution* Deletes this Humidor and Contents!");
    place(m_delete, 92, 178, 40, 16);
    m_select = button("Select ", "Select Contents for this Humidor!");
    place(m_select, 254, 178, 52, 16);
    m_hygro = new QLabel(this);
    m_hygro->setPixmap(QPixmap(QStringLiteral(":/images/Hygro.gif")));
    m_hygro->setScaledContents(true);
    place(m_hygro, 137, 177, 14, 20);
    m_close = button("Close", "Leave THIS Window!");
    place(m_close, 309, 178, 52, 16);
    // The contents list's requests: kept for its keys and menu, never shown.
    m_lineInsert = button("&Insert", nullptr, false);
    m_lineChange = button("&Change", nullptr, false);
    m_lineDelete = button("&Delete", nullptr, false);
    m_help = button("Help", nullptr);
    place(m_help, 364, 178, 52, 16);

    // The three hidden contents buttons are left out, so Tab passes only through controls the user
    // can see.
    const QList<QWidget*> order = {m_humList, m_lineList, m_insert, m_change, m_delete, m_select, m_close, m_help};
    for (int i = 1; i < order.size(); ++i)
        setTabOrder(order[i - 1], order[i]);

    // The design size is both the smallest and the first size. capture() comes after all controls
    // are placed and the window has this size, so that growth is measured from the design layout.
    setMinimumSize(du.toPixels(QSize(DesignWidth, DesignHeight)));
    resize(minimumSize());
    // The humidors grow down, the contents both ways; the title over them and the buttons follow.
    m_sizes = new ResizeKeeper(this, this);
    m_sizes->setGrowing(m_humList, Qt::Vertical);
    m_sizes->setGrowing(m_lineList);
    m_sizes->capture();

    setCancelButton(m_close);
    connect(m_close, &QPushButton::clicked, this, [this] { closeWindow(RequestCancelled); });
    connect(m_help, &QPushButton::clicked, this, [this] {
        if (HelpWindow* w = HelpWindow::instance())
            w->showContext(helpContext());
    });
    // The focus goes back to the list only when no entry was started. Doing it after a successful
    // insertRow would take the focus from the open entry, and focus loss is set to discard what is
    // typed.
    connect(m_insert, &QPushButton::clicked, this, [this] {
        if (!m_humEdit->insertRow())
            afterButton();
    });
    connect(m_change, &QPushButton::clicked, this, [this] {
        if (!m_humEdit->changeRow())
            afterButton();
    });
    connect(m_delete, &QPushButton::clicked, this, &BrowseHumidor::deleteHumidor);
    connect(m_select, &QPushButton::clicked, this, &BrowseHumidor::selectContents);
    connect(m_lineInsert, &QPushButton::clicked, this, &BrowseHumidor::selectContents);
    connect(m_lineChange, &QPushButton::clicked, this, [this] { m_lineEdit->changeRow(); });
    connect(m_lineDelete, &QPushButton::clicked, this, &BrowseHumidor::deleteLine);
    // Needed once here, because updateButtons returns early until m_help exists and so ignored any
    // signal that came during building.
    updateButtons();
}

void BrowseHumidor::buildHumidorList()
{
    const TableDef& t = Humidor::tableDef();
    m_humModel = new BrowseModel(fileOf<Humidor>(), this);
    m_humModel->addColumn(QStringLiteral("Humidor Reference"), t.fieldIndex(QStringLiteral("REFERENCE")),
                          QStringLiteral("s25"), 117, Qt::AlignLeft, 2);
    // Typing a character in the list searches with locate, which relies on the rows standing in
    // reference order.
    m_humModel->setOrder(KeyOrder::forKey(t, t.keyIndex(QStringLiteral("REFERKEY"))));
    m_humList = new BrowseView(this);
    m_humList->setObjectName(QStringLiteral("humidors"));
    m_humList->setMarkingByClicks(false);
    m_humList->setModel(m_humModel);
    m_humList->table()->horizontalHeader()->setStretchLastSection(true);
    m_humList->table()->setStatusTip(QStringLiteral("Browsing Records"));
    m_humList->table()->setToolTip(
        QStringLiteral("Press INSERT, CHANGE or DELETE \nto Modify your Humidor Collection!"));

    EditInPlaceConfig edit;
    edit.columns = {EditInPlaceColumn::text(0, t.fields[t.fieldIndex(QStringLiteral("REFERENCE"))].size)};
    // The reference is the only entry: Tab and Enter store, an arrow stores and ends, leaving abandons.
    edit.tabAction = EditAction::Save;
    edit.enterAction = EditAction::Save;
    edit.arrowAction = EditAction::Save;
    edit.focusLossAction = EditAction::Discard;
    edit.allowInsert = true;
    // Called by the in-place editor to save a row; zero means stored, any other value a refusal.
    // The cast holds because this list's model runs over the humidor file. A reference of spaces
    // only is trimmed to nothing and refused like an empty one. A new humidor has no contents
    // lines yet, so it can go directly through the file manager.
    edit.store = [](Record& r, bool isNew) -> int {
        auto& h = static_cast<Humidor&>(r);
        // A humidor is known by its reference alone: a blank one would be a humidor without a name.
        if (rightTrimmed(h.REFERENCE).isEmpty()) {
            errors().show(Level::Notify, QStringLiteral("Humidor Reference"),
                          QStringLiteral("Please type a reference for the humidor."));
            return int(Level::Notify);
        }
        // A change goes through the relations, so the contents follow a new reference.
        return isNew ? fileOf<Humidor>().insert(h) : relationsOf<Humidor>().update(h);
    };
    m_humEdit = new EditInPlace(m_humList, edit, this);
    connect(m_humEdit, &EditInPlace::deleteRequested, this, &BrowseHumidor::deleteHumidor);
    // Forces a reading, because the lines may have been rewritten with the new reference while the
    // highlighted row stays the same.
    connect(m_humEdit, &EditInPlace::stored, this, [this] { showContents(true); });
    connect(m_humEdit, &EditInPlace::editingEnded, this, &BrowseHumidor::updateButtons);

    // Both signals can arrive for one movement. Passing false lets showContents drop the repeat
    // when the reference has not changed.
    connect(m_humModel, &BrowseModel::currentChanged, this, [this] { showContents(false); });
    connect(m_humModel, &BrowseModel::reloaded, this, [this] { showContents(false); });
    connect(m_humModel, &BrowseModel::windowMoved, this, &BrowseHumidor::updateButtons);
    // Installed after the edit-in-place's own filter, so it sees the keys first.
    m_humList->table()->installEventFilter(this);
    m_humList->table()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_humList->table(), &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showContextMenu(m_humList, pos); });
}

void BrowseHumidor::buildContentsList()
{
    const TableDef& t = HumidorLine::tableDef();
    m_lineModel = new BrowseModel(fileOf<HumidorLine>(), this);
    // Contents lines store only the cigar's number, so brand, name and ranking are looked up
    // through m_cigars. The result is a reference into that lookup; the column functions copy the
    // value into a QVariant at once and do not keep the reference, which clear() could leave
    // dangling.
    auto cigarOf = [this](const Record& r) -> const CigarLookup::Cigar& {
        return m_cigars.find(static_cast<const HumidorLine&>(r).UCI);
    };
    m_lineModel->addColumn(
        QStringLiteral("Brand"), [cigarOf](const Record& r) { return QVariant(cigarOf(r).brand); },
        QStringLiteral("s30"), 87, Qt::AlignLeft, 2);
    m_lineModel->addColumn(
        QStringLiteral("Name"), [cigarOf](const Record& r) { return QVariant(cigarOf(r).name); }, QStringLiteral("s20"),
        83, Qt::AlignLeft, 0);
    m_lineModel->addColumn(QStringLiteral("Qty Singles"), t.fieldIndex(QStringLiteral("QTYSINGLES")),
                           QStringLiteral("n-14"), 44, Qt::AlignRight, 1);
    m_lineModel->addColumn(QStringLiteral("Qty Boxes"), t.fieldIndex(QStringLiteral("QTYBOXES")),
                           QStringLiteral("n-14"), 47, Qt::AlignRight, 1);
    m_lineModel->addColumn(
        QStringLiteral("Ranking"),
        [cigarOf](const Record& r) {
            const CigarLookup::Cigar& c = cigarOf(r);
            // An empty variant is returned for a cigar that is not found, so the cell does not
            // show a ranking that no record supplied.
            return c.found ? QVariant(c.ranking) : QVariant();
        },
        QStringLiteral("N3"), 31, Qt::AlignRight, 1);
    m_lineModel->setOrder(KeyOrder::forKey(t, t.keyIndex(QStringLiteral("HXREFKEY"))));
    // Nothing is listed until a humidor is highlighted.
    m_lineModel->setFilter(QStringLiteral("1 = 0"));
    // Drops the looked-up cigars with each new reading, so a cigar edited meanwhile is not shown
    // with its former brand or ranking.
    connect(m_lineModel, &BrowseModel::reloaded, this, [this] { m_cigars.clear(); });

    m_lineList = new BrowseView(this);
    m_lineList->setObjectName(QStringLiteral("contents"));
    m_lineList->setMarkingByClicks(false);
    m_lineList->setModel(m_lineModel);
    QTableView* table = m_lineList->table();
    // The group title spans Brand to Name, and Ranking is laid out beneath Brand, so these columns
    // have to keep their places.
    table->horizontalHeader()->setSectionsMovable(false);
    table->setStatusTip(QStringLiteral("Browsing Records"));
    table->setToolTip(QStringLiteral("Press \"Select\" Button To add Cigars to THIS Humidor..."));
    TwoLineLayout lines;
    lines.addSecondLine(ColBrand, ColRanking, 31);
    m_lineList->setTwoLineLayout(lines);
    m_group = new HeaderGroup(table->horizontalHeader(), ColBrand, ColName, QStringLiteral("Contents"), this);

    EditInPlaceConfig edit;
    edit.columns = {EditInPlaceColumn::integer(ColSingles), EditInPlaceColumn::integer(ColBoxes)};
    // Tab goes from the singles to the boxes and stores past them; Enter stores; an arrow stores and
    // goes on in the same column on the next line; leaving the list abandons.
    edit.tabAction = EditAction::Save;
    edit.enterAction = EditAction::Save;
    edit.arrowAction = EditAction::Save | EditAction::Next | EditAction::SameColumn;
    edit.focusLossAction = EditAction::Discard;
    // An empty line would hold no cigar: Insert runs the multi-select instead (below).
    edit.allowInsert = false;
    m_lineEdit = new EditInPlace(m_lineList, edit, this);
    connect(m_lineEdit, &EditInPlace::deleteRequested, this, &BrowseHumidor::deleteLine);
    connect(m_lineModel, &BrowseModel::reloaded, this, &BrowseHumidor::updateButtons);
    connect(m_lineModel, &BrowseModel::windowMoved, this, &BrowseHumidor::updateButtons);
    table->installEventFilter(this);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { showContextMenu(m_lineList, pos); });
}

// Opens the tables one by one and, when one fails, closes those already opened in reverse order.
// m_tablesOpen is set only after all three are open, so kill has nothing to undo after a failed
// start.
bool BrowseHumidor::init()
{
    if (relationsOf<Humidor>().open() != 0)
        return false;
    if (relationsOf<HumidorLine>().open() != 0) {
        relationsOf<Humidor>().close();
        return false;
    }
    if (fileOf<Cigar>().open() != 0) {
        relationsOf<HumidorLine>().close();
        relationsOf<Humidor>().close();
        return false;
    }
    m_tablesOpen = true;
    m_humModel->reload(); // and with it the contents of the first humidor
    // Mostly a repeat of what the reload has already triggered, but it also covers an empty
    // humidor list. There the reference and the flag equal their initial values, yet the contents
    // model may not be loaded, so showContents goes on and reads the empty list.
    showContents(false);
    updateButtons();
    m_humList->setFocus(Qt::OtherFocusReason);
    return true;
}

// Closes in the reverse order of init. Clearing the flag makes a second call do nothing, so each
// open is matched by one close.
void BrowseHumidor::kill()
{
    if (!m_tablesOpen)
        return;
    fileOf<Cigar>().close();
    relationsOf<HumidorLine>().close();
    relationsOf<Humidor>().close();
    m_tablesOpen = false;
}

// The contents edit is finished only if the humidor edit agreed to end; a refusal from either
// keeps the window open.
bool BrowseHumidor::okToClose()
{
    // Leaving abandons what is typed, in either list.
    return m_humEdit->finish() && m_lineEdit->finish();
}

// The caller may pass null to ask only whether a humidor is highlighted. On false the string is
// left as it was.
bool BrowseHumidor::currentReference(QString* reference) const
{
    const auto* h = static_cast<const Humidor*>(m_humModel->currentRecord());
    if (!h || m_humModel->isEmpty())
        return false;
    if (reference)
        *reference = h->REFERENCE;
    return true;
}

QString BrowseHumidor::rankingText(int row) const
{
    return m_lineModel->index(row, ColRanking).data().toString();
}

// The contents of the highlighted humidor; reread forces a new reading of the same humidor.
void BrowseHumidor::showContents(bool reread)
{
    QString reference;
    const bool any = currentReference(&reference);
    // The same state means the same presence of a humidor, the same reference and a model already
    // loaded. If the humidor list reloads and lands on "Den" again, all three hold and only the
    // buttons are refreshed, unless reread is set.
    const bool same = any == m_shownAny && reference == m_shownRef && m_lineModel->isLoaded();
    if (same) {
        if (reread) {
            m_cigars.clear();
            m_lineModel->reload();
        }
        updateButtons();
        return;
    }
    // An open entry belongs to a line of the previous humidor, so it is abandoned before the
    // filter takes that line away.
    if (m_lineEdit->isEditing())
        m_lineEdit->end(EditAction::Discard);
    m_shownAny = any;
    m_shownRef = reference;
    m_cigars.clear();
    if (any) {
        // The humidor's lines as a closed range of the key's first field rather than an equality:
        // the store then walks the key in its order and reads one page, where for an equality it
        // would sort every line of the humidor first.
        const QString column = u'"' + HumidorLine::tableDef().fields[m_refField].column() + u'"';
        // arg() fills both %1 places with the quoted column name, while the reference is bound
        // twice, once for each question mark. For "Den" the range runs from "Den" to "Den".
        // Binding keeps quotes inside a reference from breaking the condition.
        m_lineModel->setFilter(QStringLiteral("%1 >= ? AND %1 <= ?").arg(column), {reference, reference});
    } else {
        m_lineModel->setFilter(QStringLiteral("1 = 0"));
    }
    // Reads only if setting the filter has not already left the model loaded, which avoids a
    // second reading.
    if (!m_lineModel->isLoaded())
        m_lineModel->reload();
    updateButtons();
}

// Run after each change of row or content, because deleteHumidor, deleteLine and the Insert key
// test these enabled states before acting. The early return protects against model signals during
// building, when some buttons are still null; m_help is the last one created.
void BrowseHumidor::updateButtons()
{
    if (!m_help)
        return; // still building
    const bool anyHumidor = !m_humModel->isEmpty();
    const bool anyLine = anyHumidor && !m_lineModel->isEmpty();
    m_change->setEnabled(anyHumidor);
    m_delete->setEnabled(anyHumidor);
    m_select->setEnabled(anyHumidor);
    m_lineInsert->setEnabled(anyHumidor);
    m_lineChange->setEnabled(anyLine);
    m_lineDelete->setEnabled(anyLine);
}

void BrowseHumidor::afterButton()
{
    updateButtons();
    m_humList->setFocus(Qt::OtherFocusReason);
}

bool BrowseHumidor::deleteHumidor()
{
    // The button is tested last, after any open edit has ended, since the end of an edit can
    // change its state.
    if (isBlocked() || !m_humEdit->finish() || !m_lineEdit->finish() || !m_delete->isEnabled())
        return false;
    bool deleted = false;
    Humidor h;
    // The record is read again by its row id, so the delete works on the stored humidor and not on
    // the list's copy. The lists are reloaded whatever the outcome, because a failed fetch may
    // mean that the row is already gone.
    if (fileOf<Humidor>().fetchPosition(m_humModel->currentRowid(), h) == 0)
        deleted = relationsOf<Humidor>().deleteRecord(h, true) == 0; // the contents go with it
    m_humModel->reload();
    showContents(true);
    afterButton();
    return deleted;
}

// Works like deleteHumidor but rereads only the contents and returns the focus there, so several
// lines can be deleted in a row from the keyboard.
bool BrowseHumidor::deleteLine()
{
    if (isBlocked() || !m_lineEdit->finish() || !m_lineDelete->isEnabled() || !m_lineModel->currentRecord())
        return false;
    bool deleted = false;
    HumidorLine line;
    if (fileOf<HumidorLine>().fetchPosition(m_lineModel->currentRowid(), line) == 0)
        deleted = relationsOf<HumidorLine>().deleteRecord(line, true) == 0;
    m_cigars.clear();
    m_lineModel->reload();
    updateButtons();
    m_lineList->setFocus(Qt::OtherFocusReason);
    return deleted;
}

// True means that the selection was started, not that lines were added; those are seen when the
// child window ends.
bool BrowseHumidor::selectContents()
{
    QString reference;
    if (isBlocked() || !currentReference(&reference) || !selectFactory())
        return false;
    if (!m_humEdit->finish() || !m_lineEdit->finish())
        return false;
    ProcedureWindow* child = selectFactory()(reference);
    if (!child)
        return false;
    // The response is ignored, so the lists are reread even after a cancel. The humidor reload
    // alone would find the same reference and skip the contents, hence the forced showContents
    // that follows it.
    runChild(child, SelectRecord, [this](Response) {
        // Both lists read again: the new lines show with their zero quantities.
        m_humModel->reload();
        showContents(true);
        afterButton();
    });
    return true;
}

// Builds the menu from the buttons of the list that was clicked, copying their captions and
// enabled states. Choosing an entry clicks the button, so menu and button share one path; this is
// what the hidden contents buttons serve. The position arrives in viewport coordinates, as Qt
// delivers it for scroll areas, and is mapped from there.
void BrowseHumidor::showContextMenu(BrowseView* list, const QPoint& pos)
{
    if (isBlocked())
        return;
    const bool humidors = list == m_humList;
    QMenu menu(this);
    const QList<QPushButton*> buttons = humidors ? QList<QPushButton*>{m_insert, m_change, m_delete}
                                                 : QList<QPushButton*>{m_lineInsert, m_lineChange, m_lineDelete};
    for (QPushButton* b : buttons) {
        QAction* a = menu.addAction(b->text());
        a->setEnabled(b->isEnabled());
        connect(a, &QAction::triggered, b, &QPushButton::click);
    }
    list->addListActions(&menu);
    menu.exec(list->table()->viewport()->mapToGlobal(pos));
}

// Handles keys only while the list concerned is not being edited, so that typing in an entry
// reaches the editor. Returning true consumes the key; everything else goes on to the base class.
bool BrowseHumidor::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_humList->table() && !m_humEdit->isEditing()) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QString text = k->text();
        // Accepts one printable character without Ctrl or Alt; Shift is allowed and a space is
        // passed on. Characters are not collected: typing "d" and then "e" searches for "d" and
        // afterwards for "e". The key is consumed even when the list is empty.
        if (text.size() == 1 && text.at(0).isPrint() && !text.at(0).isSpace() &&
            !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            // The first humidor whose reference sorts at or after the character; the key ignores case.
            if (!m_humModel->isEmpty())
                m_humModel->locate(text);
            return true;
        }
    } else if (event->type() == QEvent::KeyPress && watched == m_lineList->table() && !m_lineEdit->isEditing()) {
        auto* k = static_cast<QKeyEvent*>(event);
        // The keypad flag is masked out so that Insert on the numeric keypad counts too, while
        // Shift+Insert or Ctrl+Insert falls through.
        if (k->key() == Qt::Key_Insert && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (m_lineInsert->isEnabled())
                selectContents();
            // Consumed even when the button is disabled, so the key does not travel on to the
            // in-place editor's filter.
            return true;
        }
    }
    return ProcedureWindow::eventFilter(watched, event);
}

} // namespace tbx
