/*
 * Lays one widget over a table row, with an entry for each editable column, and paints the texts
 * of the other columns itself. The constructor builds the entries through makeEditor() in the
 * order of the columns, so m_editors and m_columns run parallel and one index serves value(),
 * setValue() and the layout. place() sets position and height and then calls relayout(), which the
 * header's signals also trigger when sections change. Entries and painted texts both get their
 * rectangles from placeOf(), which keeps them in line. A header image has to be set before
 * place(), which reads its height.
 */
#include "EditInPlaceRow.h"
#include "BrowseModel.h"
#include "DialogUnits.h"
#include "TwoLineLayout.h"

#include "dictionary/Picture.h"

#include <QDoubleSpinBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QSpinBox>
#include <QTableView>
#include <cmath>

namespace tbx {

// Derives the kind of entry and its range from a picture. The decimals with their point, a
// currency sign and a minus sign each take places from the width, and what is left is whole
// digits, at least one. A picture 8 wide with 2 decimals and a currency sign leaves 8 - 3 - 1 = 4
// digits, so the top is 10000 - 0.01 = 9999.99.
EditInPlaceColumn EditInPlaceColumn::fromPicture(int column, const QString& pictureText)
{
    const Picture picture(pictureText);
    // Pictures that are invalid or neither number nor string pass a length of 0, which makes
    // makeEditor() fall back on the size of the field.
    if (!picture.isValid() || picture.kind() != Picture::Kind::Number)
        return text(column, picture.kind() == Picture::Kind::String ? picture.width() : 0);
    const int digits = qMax(1, picture.width() - (picture.decimals() ? picture.decimals() + 1 : 0) -
                                   (picture.hasCurrency() ? 1 : 0) - (picture.allowsNegative() ? 1 : 0));
    // Nine digits at most keep a whole-number top at 999999999, which fits the int that
    // makeEditor() casts it to.
    const double top = std::pow(10.0, qMin(digits, 9)) - std::pow(10.0, -picture.decimals());
    const double bottom = picture.allowsNegative() ? -top : 0.0;
    if (picture.decimals() > 0)
        return decimal(column, picture.decimals(), picture.hasCurrency() ? QStringLiteral("$") : QString(), bottom,
                       top);
    // Whole numbers: the store's 32-bit fields set the outer limit.
    return integer(column, qMax(bottom, -2147483647.0), qMin(top, 2147483647.0));
}

EditInPlaceRow::EditInPlaceRow(QTableView* table, BrowseModel* model, const std::vector<EditInPlaceColumn>& columns,
                               QObject* keyFilter)
    : QWidget(table), m_table(table), m_model(model), m_columns(columns), m_keyFilter(keyFilter)
{
    setObjectName(QStringLiteral("editInPlaceRow"));
    // Qt does not clear the background of an opaque widget, so paintEvent() has to fill the whole
    // rectangle itself.
    setAttribute(Qt::WA_OpaquePaintEvent);
    // A click between the entries stays in the row (the list would otherwise take the focus).
    setFocusPolicy(Qt::ClickFocus);
    for (const EditInPlaceColumn& c : m_columns) {
        QWidget* e = makeEditor(c);
        // Parenting makes the row the owner of the entry, including one that a custom create
        // function returned.
        e->setParent(this);
        if (!c.statusTip.isEmpty())
            e->setStatusTip(c.statusTip);
        e->installEventFilter(keyFilter);
        m_editors.push_back(e);
    }
    // Tab order is the columns' order; the keys themselves are handled by the filter.
    for (int i = 1; i < int(m_editors.size()); ++i)
        QWidget::setTabOrder(m_editors[i - 1], m_editors[i]);
    // Resizing or moving a section shifts the columns under the row, so the entries have to follow
    // at once.
    QHeaderView* h = m_table->horizontalHeader();
    connect(h, &QHeaderView::sectionResized, this, &EditInPlaceRow::relayout);
    connect(h, &QHeaderView::sectionMoved, this, &EditInPlaceRow::relayout);
    connect(h, &QHeaderView::geometriesChanged, this, &EditInPlaceRow::relayout);
}

QWidget* EditInPlaceRow::makeEditor(const EditInPlaceColumn& c)
{
    const int field = m_model->columnField(c.column);
    const TableDef& t = m_model->table();
    switch (c.kind) {
    case EditInPlaceColumn::Custom:
        // A custom column without a create function gets the plain text entry below.
        if (c.create)
            return c.create(this);
        [[fallthrough]];
    case EditInPlaceColumn::Text: {
        auto* e = new QLineEdit;
        e->setFrame(false);
        int length = c.maxLength;
        // A length given by the column wins over the size of a string field. With neither, the
        // line edit keeps its own default limit; a negative field index must not reach t.fields.
        if (length <= 0 && field >= 0 && t.fields[field].type == FieldType::String)
            length = t.fields[field].size;
        if (length > 0)
            e->setMaxLength(length);
        e->setAlignment(m_model->columnAt(c.column).alignment & Qt::AlignHorizontal_Mask);
        return e;
    }
    case EditInPlaceColumn::Integer: {
        auto* e = new QSpinBox;
        e->setFrame(false);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        e->setRange(int(c.minimum), int(c.maximum));
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        return e;
    }
    case EditInPlaceColumn::Decimal: {
        auto* e = new QDoubleSpinBox;
        e->setFrame(false);
        e->setButtonSymbols(QAbstractSpinBox::NoButtons);
        // The decimals go in before the range, because QDoubleSpinBox rounds its bounds to the
        // decimals in force: at the default 2, a top of 9.999 would become 10.00.
        e->setDecimals(c.decimals);
        e->setRange(c.minimum, c.maximum);
        e->setPrefix(c.prefix);
        e->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        e->setCorrectionMode(QAbstractSpinBox::CorrectToNearestValue);
        return e;
    }
    }
    // A kind outside the switch still yields a widget, so m_editors stays parallel to m_columns.
    return new QLineEdit;
}

EditInPlaceRow::~EditInPlaceRow()
{
    // The entries' last events, in their destruction, are not keys for the edit to take.
    for (QWidget* e : m_editors)
        e->removeEventFilter(m_keyFilter);
}

int EditInPlaceRow::indexOfColumn(int column) const
{
    for (int i = 0; i < int(m_columns.size()); ++i)
        if (m_columns[i].column == column)
            return i;
    return -1;
}

// The ancestor test matters because the focus can be in a child of an entry, such as the line edit
// inside a spin box. A null widget gives -1.
int EditInPlaceRow::indexOf(const QWidget* w) const
{
    for (int i = 0; i < int(m_editors.size()); ++i)
        if (w && (w == m_editors[i] || m_editors[i]->isAncestorOf(w)))
            return i;
    return -1;
}

// Reads a custom entry through its own function if it has one; otherwise the widget's class
// decides, and an unknown class gives an invalid QVariant.
QVariant EditInPlaceRow::value(int index) const
{
    const EditInPlaceColumn& c = m_columns.at(index);
    QWidget* e = m_editors.at(index);
    if (c.kind == EditInPlaceColumn::Custom && c.value)
        return c.value(e);
    if (auto* s = qobject_cast<QSpinBox*>(e)) {
        // Typed text may not have been turned into a number yet, so it is interpreted before the
        // value is read.
        s->interpretText();
        return s->value();
    }
    if (auto* d = qobject_cast<QDoubleSpinBox*>(e)) {
        d->interpretText();
        return d->value();
    }
    if (auto* l = qobject_cast<QLineEdit*>(e))
        return l->text();
    return {};
}

// Mirrors value() in how it picks the branch. The standard entries end up with their text
// selected, so the first key typed replaces the old value.
void EditInPlaceRow::setValue(int index, const QVariant& v)
{
    const EditInPlaceColumn& c = m_columns.at(index);
    QWidget* e = m_editors.at(index);
    if (c.kind == EditInPlaceColumn::Custom && c.setValue) {
        c.setValue(e, v);
    } else if (auto* s = qobject_cast<QSpinBox*>(e)) {
        s->setValue(v.toInt());
        s->selectAll();
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(e)) {
        d->setValue(v.toDouble());
        d->selectAll();
    } else if (auto* l = qobject_cast<QLineEdit*>(e)) {
        l->setText(v.toString());
        l->selectAll();
    }
}

void EditInPlaceRow::place(int y, int rowHeight)
{
    m_rowHeight = rowHeight;
    const QRect vp = m_table->viewport()->geometry();
    // With a header image the widget starts that much higher and grows by the same amount: y 24,
    // image 24 and row height 20 give a top of 0 and a height of 44. Left and width match the
    // viewport, so the table's column positions can be used here unchanged.
    const int top = m_header.isNull() ? y : y - m_header.height();
    setGeometry(vp.left(), top, vp.width(), y + rowHeight - top);
    relayout();
    raise();
}

QRect EditInPlaceRow::placeOf(int column, int top, int height) const
{
    if (!m_lines)
        return QRect(m_table->columnViewportPosition(column), top, m_table->columnWidth(column), height);
    // In a two-line list a column may stand inside the cell of another section, so the cell is
    // measured from that section and the layout then picks the slot within it.
    const int section = m_lines->sectionOf(column);
    const QRect cell(m_table->columnViewportPosition(section), top, m_table->columnWidth(section), height);
    return m_lines->place(column, section, cell, DialogUnits(m_table->font()));
}

void EditInPlaceRow::relayout()
{
    const int top = m_header.isNull() ? 0 : m_header.height();
    // Before the first place() no row height is known, and the widget's own height below the
    // header image stands in for it.
    const int h = m_rowHeight > 0 ? m_rowHeight : height() - top;
    for (int i = 0; i < int(m_editors.size()); ++i) {
        const QRect r = placeOf(m_columns[i].column, top, h);
        // Inset by a pixel, so the frame of the row being edited shows around its entries.
        if (m_lines)
            m_editors[i]->setGeometry(r.x() + 1, r.y(), qMax(8, r.width() - 2), r.height());
        else
            m_editors[i]->setGeometry(r.x() + 1, top + 1, qMax(8, r.width() - 2), h - 2);
    }
    update();
}

void EditInPlaceRow::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Base));
    int top = 0;
    if (!m_header.isNull()) {
        p.drawPixmap(0, 0, m_header);
        top = m_header.height();
    }
    const QRect row(0, top, width(), height() - top);
    // The row stands out as the one being edited.
    p.setPen(palette().color(QPalette::Highlight));
    // drawRect() with a one-pixel pen reaches one pixel past the given width and height, hence the
    // -1 to keep the frame inside the widget.
    p.drawRect(row.adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::Text));
    const DialogUnits du(font());
    for (int c = 0; c < m_model->columnCount() && c < m_texts.size(); ++c) {
        const bool onSecondLine = m_lines && m_lines->isOnSecondLine(c);
        // Editable columns are covered by their entries. A hidden column is still drawn if the
        // layout puts it on the second line.
        if (indexOfColumn(c) >= 0 || (m_table->isColumnHidden(c) && !onSecondLine))
            continue;
        const BrowseModel::Column& col = m_model->columnAt(c);
        QRect r = placeOf(c, top, row.height());
        const int indent = du.toPixelsX(col.indent) + 2;
        // The indent is taken from the side the text leans on: from the right for right-aligned
        // columns, otherwise from the left.
        r.adjust(col.alignment & Qt::AlignRight ? 0 : indent, 0, col.alignment & Qt::AlignRight ? -indent : 0, 0);
        p.drawText(r, int((col.alignment & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter),
                   fontMetrics().elidedText(m_texts.at(c), Qt::ElideRight, r.width()));
    }
}

void EditInPlaceRow::mousePressEvent(QMouseEvent* e)
{
    // A click on a column that cannot be edited keeps the row in edit: the nearest entry takes it.
    int best = -1, distance = 0;
    for (int i = 0; i < int(m_editors.size()); ++i) {
        const QRect g = m_editors[i]->geometry();
        // Only the horizontal distance counts, and it is 0 within an entry's span. With entries
        // over 10..50 and 100..150, a click at 70 is 20 from the first and 30 from the second, so
        // the first gets the focus; on a tie the earlier entry wins.
        const int d = e->position().x() < g.left() ? g.left() - int(e->position().x())
                                                   : qMax(0, int(e->position().x()) - g.right());
        if (best < 0 || d < distance) {
            best = i;
            distance = d;
        }
    }
    if (best >= 0)
        m_editors[best]->setFocus(Qt::MouseFocusReason);
    e->accept();
}

void EditInPlaceRow::wheelEvent(QWheelEvent* e)
{
    // The list does not scroll away under the row being edited.
    e->accept();
}

} // namespace tbx
