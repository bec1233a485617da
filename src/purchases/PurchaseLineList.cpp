/*
 * Lists one purchase's lines and edits their quantities and prices in place, in a form or a browse
 * layout. showPurchase() and showNone() set the model's filter; an edit passes its typed text
 * through readEntry() in storeLine(), which updates the table and then sends the change notice.
 * Notices from elsewhere arrive in onNotice() and lead to reread(), which waits while an edit is
 * open. The owner learns of new rows through linesChanged, and has to call finish() before it
 * moves on if an open edit is to be kept.
 */
#include "PurchaseLineList.h"
#include "PurchaseChangeNotice.h"
#include "PurchaseLines.h"

#include "dictionary/ErrorManager.h"
#include "dictionary/Picture.h"
#include "dictionary/RelationManager.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/EditInPlace.h"
#include "runtime/HeaderGroup.h"
#include "runtime/TwoLineLayout.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QResizeEvent>
#include <QTableView>
#include <QVBoxLayout>
#include <cmath>
#include <limits>

namespace tbx {

namespace {

bool isQuantity(int column)
{
    return column == PurchaseLineList::ColSingles || column == PurchaseLineList::ColBoxes;
}

// What the entries read: wider than the columns show, so that every value a quantity (a 32-bit
// number) or a price can hold is typed as it is, never cut to the display's positions.
const Picture& entryPicture(int column)
{
    // One picture serves both parse() and format(), so the text that an editor is filled with can
    // be read back by the same rule.
    static const Picture quantity(QStringLiteral("n-14"));
    static const Picture price(QStringLiteral("n-$20.2"));
    return isQuantity(column) ? quantity : price;
}

// Turns typed text into a qint32 or a double, and writes value only on success. A quantity is read
// as 64 bits first, so that 3000000000 can be compared with the limit 2147483647 and refused
// instead of wrapping round. error must not be null, as it is written on refusal.
bool readEntry(int column, const QString& text, QVariant* value, QString* error)
{
    QVariant v;
    if (!entryPicture(column).parse(text, &v, error))
        return false;
    if (isQuantity(column)) {
        const qint64 n = v.toLongLong();
        if (n < std::numeric_limits<qint32>::min() || n > std::numeric_limits<qint32>::max()) {
            *error = QStringLiteral("%1 is too large: a quantity lies between %2 and %3.")
                         .arg(text.trimmed())
                         .arg(std::numeric_limits<qint32>::min())
                         .arg(std::numeric_limits<qint32>::max());
            return false;
        }
        *value = qint32(n);
    } else {
        *value = v.toDouble();
    }
    return true;
}

// Describes the editor of one column. The lambdas run long after this function has returned, so
// they hold the column number by value.
EditInPlaceColumn entryColumn(int column, const QString& message)
{
    EditInPlaceColumn c;
    c.column = column;
    c.kind = EditInPlaceColumn::Custom;
    c.statusTip = message;
    c.create = [](QWidget* parent) -> QWidget* {
        auto* e = new QLineEdit(parent);
        e->setFrame(false);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setMaxLength(24);
        return e;
    };
    c.value = [column](QWidget* editor) -> QVariant {
        QVariant v;
        QString error;
        if (auto* e = qobject_cast<QLineEdit*>(editor); e && readEntry(column, e->text(), &v, &error))
            return v;
        // Unreadable text gives an invalid value and no message here; storeLine() reads the text
        // again and reports the error.
        return {};
    };
    c.setValue = [column](QWidget* editor, const QVariant& v) {
        if (auto* e = qobject_cast<QLineEdit*>(editor)) {
            // Quantities are passed on as 64-bit integers to suit their picture, prices unchanged.
            // Selecting the whole text lets the first key typed replace the old value.
            e->setText(entryPicture(column).format(isQuantity(column) ? QVariant(v.toLongLong()) : v));
            e->selectAll();
        }
    };
    return c;
}

} // namespace

PurchaseLineList::PurchaseLineList(Layout layout, QWidget* parent) : QWidget(parent), m_layout(layout)
{
    m_seenCount = PurchaseChangeNotice::count();
    build();
    connect(&PurchaseChangeNotice::instance(), &PurchaseChangeNotice::changed, this, &PurchaseLineList::onNotice);
}

PurchaseLineList::~PurchaseLineList()
{
    // Before the list it watches: its filter must not see the list's own destruction.
    delete m_edit;
    m_edit = nullptr;
}

void PurchaseLineList::build()
{
    const TableDef& t = PurchaseLine::tableDef();
    m_model = new BrowseModel(fileOf<PurchaseLine>(), this);
    // A line holds only the cigar's UCI, so brand and name are looked up through m_cigars. It is
    // emptied when the lines are read again, so that changed names do not stay on show.
    auto brand = [this](const Record& r) {
        return QVariant(m_cigars.find(static_cast<const PurchaseLine&>(r).UCI).brand);
    };
    auto name = [this](const Record& r) {
        return QVariant(m_cigars.find(static_cast<const PurchaseLine&>(r).UCI).name);
    };
    const bool form = m_layout == FormLayout;
    const int indent = form ? 2 : 4;
    // The Col constants are used as column numbers further on, so the order of these addColumn()
    // calls must match them.
    m_model->addColumn(QStringLiteral("Brand"), brand, QStringLiteral("s30"), form ? 89 : 86, Qt::AlignLeft,
                       form ? 2 : 1);
    m_model->addColumn(QStringLiteral("Name"), name, QStringLiteral("s20"), 80, Qt::AlignLeft, form ? 2 : 1);
    const QString quantity = form ? QStringLiteral("n_4") : QStringLiteral("n4");
    m_model->addColumn(QStringLiteral("Singles"), t.fieldIndex(QStringLiteral("QTYSINGLES")), quantity, form ? 28 : 31,
                       Qt::AlignRight, indent);
    m_model->addColumn(QStringLiteral("Boxes"), t.fieldIndex(QStringLiteral("QTYBOXES")), quantity, form ? 31 : 56,
                       Qt::AlignRight, indent);
    m_model->addColumn(QStringLiteral("Single"), t.fieldIndex(QStringLiteral("PRICESINGLE")),
                       form ? QStringLiteral("n$8.2") : QStringLiteral("n$7.2"), form ? 42 : 39, Qt::AlignRight,
                       indent);
    m_model->addColumn(QStringLiteral("Box"), t.fieldIndex(QStringLiteral("PRICEBOX")), QStringLiteral("n$8.2"),
                       form ? 80 : 40, Qt::AlignRight, indent);
    m_model->addColumn(
        QString(), [](const Record&) { return QVariant(QString()); }, QStringLiteral("s1"), 4, Qt::AlignLeft, 0);
    // This column and the next hold no values. In the browse layout they carry the group titles
    // and give the second line its room: the 59 units here are the 31 for singles plus the 28 for
    // boxes.
    m_model->addColumn(
        QStringLiteral("Quantity"), [](const Record&) { return QVariant(QString()); }, QStringLiteral("s1"), 59,
        Qt::AlignLeft, 0);
    m_model->addColumn(
        QStringLiteral("Price"), [](const Record&) { return QVariant(QString()); }, QStringLiteral("s1"), 92,
        Qt::AlignLeft, 0);
    m_model->setOrder(KeyOrder::forKey(t, t.keyIndex(QStringLiteral("PRIMEKEY"))));
    // Nothing is listed until there is a purchase.
    m_model->setFilter(QStringLiteral("1 = 0"));
    connect(m_model, &BrowseModel::reloaded, this, [this] {
        m_cigars.clear();
        emit linesChanged();
    });
    connect(m_model, &BrowseModel::windowMoved, this, &PurchaseLineList::linesChanged);

    m_list = new BrowseView(this);
    m_list->setObjectName(form ? QStringLiteral("formLines") : QStringLiteral("browseLines"));
    m_list->setMarkingByClicks(false);
    m_list->setModel(m_model);
    QTableView* table = m_list->table();
    // The group headers and the second lines depend on which columns stand side by side, so the
    // user may not drag them apart.
    table->horizontalHeader()->setSectionsMovable(false);
    table->setStatusTip(QStringLiteral("Browsing Records"));
    m_box = new QVBoxLayout(this);
    m_box->setContentsMargins(0, 0, 0, 0);
    m_box->setSpacing(0);
    m_groupStrip = new QWidget(this);
    m_groupStrip->setFixedHeight(table->horizontalHeader()->sizeHint().height());
    m_box->addWidget(m_groupStrip);
    m_box->addWidget(m_list, 1);
    QHeaderView* header = table->horizontalHeader();
    if (form) {
        table->setColumnHidden(ColQuantityGroup, true);
        table->setColumnHidden(ColPriceGroup, true);
        addGroup(ColSingles, ColBoxes, QStringLiteral("Quantity"));
        addGroup(ColPriceSingle, ColPriceBox, QStringLiteral("Price"));
    } else {
        // Line 1: the brand; line 2: the name, the quantities and the prices, under their headers.
        header->moveSection(header->visualIndex(ColQuantityGroup), header->visualIndex(ColSingles));
        // The positions are asked for anew because the first move has shifted them. Singles stood
        // at 2 and Single at 4; moving the Quantity column from 7 to 2 pushes Single to 5, and
        // that is where the Price column has to go.
        header->moveSection(header->visualIndex(ColPriceGroup), header->visualIndex(ColPriceSingle));
        TwoLineLayout lines;
        lines.addSecondLine(ColBrand, ColName, 80);
        lines.addSecondLine(ColQuantityGroup, ColSingles, 31);
        lines.addSecondLine(ColQuantityGroup, ColBoxes, 28);
        lines.addSecondLine(ColPriceGroup, ColPriceSingle, 39);
        lines.addSecondLine(ColPriceGroup, ColPriceBox, 50);
        m_list->setTwoLineLayout(lines);
        addGroup(ColBrand, ColBrand, QStringLiteral("Cigar"));
    }

    EditInPlaceConfig edit;
    edit.columns = {entryColumn(ColSingles, QStringLiteral("Number of single cigars bought")),
                    entryColumn(ColBoxes, QStringLiteral("Number of boxes bought")),
                    entryColumn(ColPriceSingle, QStringLiteral("Price paid for one single cigar")),
                    entryColumn(ColPriceBox, QStringLiteral("Price paid for one box"))};
    edit.tabAction = EditAction::Save;
    edit.enterAction = EditAction::Save;
    edit.focusLossAction = EditAction::Save;
    // In the form an arrow stores and ends; in the browse the editing goes on a line up or down.
    edit.arrowAction = form ? int(EditAction::Save) : EditAction::Save | EditAction::Next | EditAction::SameColumn;
    // An empty line would hold no cigar: Insert asks the owner for the cigar selection instead.
    edit.allowInsert = false;
    // Zero tells the edit that the line was stored, anything else that it was not. For an
    // unreadable entry storeLine() has already shown the message.
    edit.store = [this](Record& r, bool) { return storeLine(r) ? 0 : int(Level::Notify); };
    m_edit = new EditInPlace(m_list, edit, this);
    connect(m_edit, &EditInPlace::deleteRequested, this, &PurchaseLineList::deleteLine);
    connect(m_edit, &EditInPlace::editingEnded, this, [this] {
        if (m_rereadAfterEdit) {
            // Cleared before the call, because reread() sets it again if an edit is open by then.
            m_rereadAfterEdit = false;
            reread();
        }
        emit linesChanged();
    });
    // Installed after the edit-in-place's own filter, so this one sees the keys first.
    table->installEventFilter(this);
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(table, &QWidget::customContextMenuRequested, this, &PurchaseLineList::showContextMenu);
}

// Each group covers the whole strip and draws only its own span, so the groups may overlap. The
// strip owns them as their parent; m_groups is kept for resizeEvent().
void PurchaseLineList::addGroup(int first, int last, const QString& text)
{
    auto* g = new HeaderGroup(m_list->table()->horizontalHeader(), first, last, text, m_groupStrip);
    g->setGeometry(m_groupStrip->rect());
    m_groups << g;
}

void PurchaseLineList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    for (QWidget* g : std::as_const(m_groups)) {
        g->setGeometry(0, 0, width(), m_groupStrip->height());
        g->update();
    }
}

// Returns at once for the purchase already shown, so a reload of the purchase list does not
// disturb an open edit. For another purchase an edit still open is discarded, since its line
// belongs to the old one; an owner that wants it stored calls finish() first.
void PurchaseLineList::showPurchase(qint32 upi)
{
    if (m_hasPurchase && m_upi == upi && m_model->isLoaded())
        return;
    if (m_edit->isEditing())
        m_edit->end(EditAction::Discard);
    // Set before the filter, because a reload emits linesChanged and its receivers call isEmpty(),
    // which reads m_hasPurchase.
    m_hasPurchase = true;
    m_upi = upi;
    m_cigars.clear();
    m_model->setFilter(PurchaseLines::purchaseFilter(), {upi, upi});
    if (!m_model->isLoaded())
        m_model->reload();
}

void PurchaseLineList::showNone()
{
    if (!m_hasPurchase && m_model->isLoaded())
        return;
    if (m_edit->isEditing())
        m_edit->end(EditAction::Discard);
    // This flag, and not the zero in m_upi, is what tells that no purchase is shown.
    m_hasPurchase = false;
    m_upi = 0;
    m_model->setFilter(QStringLiteral("1 = 0"));
    if (!m_model->isLoaded())
        m_model->reload();
}

bool PurchaseLineList::isEmpty() const
{
    return !m_hasPurchase || m_model->isEmpty();
}

// Reading during an edit would replace the rows under the open editors, so the request is only
// noted. Several notices during one edit end in a single read when it closes.
void PurchaseLineList::reread()
{
    if (m_edit->isEditing()) {
        m_rereadAfterEdit = true;
        return;
    }
    m_cigars.clear();
    m_model->reload();
}

// The count is noted even when nothing has been loaded yet; the read can be left out then, because
// the first showPurchase() or showNone() loads the list.
void PurchaseLineList::onNotice(int count)
{
    if (count == m_seenCount)
        return;
    m_seenCount = count;
    if (m_model->isLoaded())
        reread();
}

// Reads the four entries into the record, then updates the table. The update comes after the loop,
// so one bad entry keeps the whole line from being stored: 3000000000 under Boxes shows a message
// starting with "Boxes: " and returns false, even though Singles has already been copied into r.
bool PurchaseLineList::storeLine(Record& r)
{
    auto& line = static_cast<PurchaseLine&>(r);
    for (int column : {int(ColSingles), int(ColBoxes), int(ColPriceSingle), int(ColPriceBox)}) {
        auto* e = qobject_cast<QLineEdit*>(m_edit->editor(column));
        // A column without an open editor keeps the value that the record already has.
        if (!e)
            continue;
        QVariant v;
        QString error;
        if (!readEntry(column, e->text(), &v, &error)) {
            const QString header = m_model->headerData(column, Qt::Horizontal).toString();
            errors().show(Level::Notify, QStringLiteral("Data Input Error!"), header + QStringLiteral(": ") + error);
            return false;
        }
        switch (column) {
        case ColSingles:
            line.QTYSINGLES = v.toInt();
            break;
        case ColBoxes:
            line.QTYBOXES = v.toInt();
            break;
        case ColPriceSingle:
            line.PRICESINGLE = v.toDouble();
            break;
        default:
            line.PRICEBOX = v.toDouble();
            break;
        }
    }
    // When the update fails no notice goes out, since there is nothing new for other lists to
    // read.
    if (relationsOf<PurchaseLine>().update(line) != 0)
        return false;
    // Other purchase lists follow; this one is read again by the edit itself.
    PurchaseChangeNotice::bump();
    m_seenCount = PurchaseChangeNotice::count();
    return true;
}

bool PurchaseLineList::changeLine(int column)
{
    if (isEmpty())
        return false;
    m_list->table()->setFocus(Qt::OtherFocusReason);
    return m_edit->changeRow(column);
}

// Finishes an open edit first, as that can change the rows, and only then looks at the current
// record. The line is fetched by its rowid before deletion; if that fails, nothing is deleted and
// no notice is sent, but the list is still read again, so a line that has gone disappears from it.
bool PurchaseLineList::deleteLine()
{
    if (!m_edit->finish() || isEmpty() || !m_model->currentRecord())
        return false;
    bool deleted = false;
    PurchaseLine line;
    if (fileOf<PurchaseLine>().fetchPosition(m_model->currentRowid(), line) == 0)
        deleted = relationsOf<PurchaseLine>().deleteRecord(line, true) == 0;
    if (deleted) {
        PurchaseChangeNotice::bump();
        m_seenCount = PurchaseChangeNotice::count();
    }
    reread();
    m_list->table()->setFocus(Qt::OtherFocusReason);
    return deleted;
}

// False means that the edit could not be ended; BrowsePurchase then stays with the current shop,
// opens no form and does not agree to close.
bool PurchaseLineList::finish()
{
    return m_edit->finish();
}

// A row without a record gives an empty text, so callers need not check the row first.
QString PurchaseLineList::brandAt(int row) const
{
    const Record* r = m_model->recordAt(row);
    return r ? m_cigars.find(static_cast<const PurchaseLine*>(r)->UCI).brand : QString();
}

QString PurchaseLineList::nameAt(int row) const
{
    const Record* r = m_model->recordAt(row);
    return r ? m_cigars.find(static_cast<const PurchaseLine*>(r)->UCI).name : QString();
}

void PurchaseLineList::showContextMenu(const QPoint& pos)
{
    if (!isEnabled() || m_edit->isEditing())
        return;
    QMenu menu(this);
    QAction* insert = menu.addAction(QStringLiteral("&Insert"));
    // Insert needs only a purchase, because one without lines must be able to get its first;
    // Change and Delete need a line to work on.
    insert->setEnabled(m_hasPurchase);
    connect(insert, &QAction::triggered, this, &PurchaseLineList::insertRequested);
    QAction* change = menu.addAction(QStringLiteral("&Change"));
    change->setEnabled(!isEmpty());
    connect(change, &QAction::triggered, this, [this] { changeLine(); });
    QAction* del = menu.addAction(QStringLiteral("&Delete"));
    del->setEnabled(!isEmpty());
    connect(del, &QAction::triggered, this, &PurchaseLineList::deleteLine);
    m_list->addListActions(&menu);
    menu.exec(m_list->table()->viewport()->mapToGlobal(pos));
}

// Catches Insert only while no edit is open. The key is consumed even without a purchase, when no
// request is sent; other keys take their usual way.
bool PurchaseLineList::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::KeyPress && watched == m_list->table() && !m_edit->isEditing()) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Insert && (k->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            if (m_hasPurchase)
                emit insertRequested();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace tbx
