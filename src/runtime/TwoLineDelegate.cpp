/*
 * Paints one table cell at a time as two lines of text, choosing the highlight by row number.
 * paint() lets the style draw the cell without its text, then passes the section's own value and
 * each slot under it to drawValue(), which settles colour, inset and eliding. A slot wider than
 * its section can be painted twice, by its own cell and by the cell to its right, each clipped to
 * itself. visibleSlot() works out the extent for both passes, so the two parts read as one text.
 */
#include "TwoLineDelegate.h"
#include "BrowseModel.h"
#include "DialogUnits.h"

#include <QApplication>
#include <QHeaderView>
#include <QPainter>
#include <QTableView>

namespace tbx {

TwoLineDelegate::TwoLineDelegate(BrowseModel* model, const TwoLineLayout& layout, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_layout(layout)
{}

// Steps through visual positions, so sections the user has moved are taken in screen order; the
// result is a logical index again.
int TwoLineDelegate::nextSection(const QHeaderView* header, int section)
{
    if (!header)
        return -1;
    for (int v = header->visualIndex(section) + 1; v < header->count(); ++v) {
        const int s = header->logicalIndex(v);
        if (!header->isSectionHidden(s))
            return s;
    }
    return -1;
}

// With a cell from x 0 to 99 and a slot from 0 to 149, a free neighbour 80 wide gives min(149, 99
// + 80) = 149, while one 30 wide cuts the slot at 129.
QRect TwoLineDelegate::visibleSlot(const TwoLineLayout& layout, const QHeaderView* header, int section,
                                   const QRect& slot, const QRect& cell)
{
    int right = cell.right();
    if (slot.right() > right) {
        const int next = nextSection(header, section);
        if (next >= 0 && !layout.hasSecondLine(next))
            right = qMin(slot.right(), right + header->sectionSize(next));
    }
    QRect r = slot;
    r.setRight(qMin(slot.right(), right));
    return r;
}

void TwoLineDelegate::drawValue(QPainter* painter, const QStyleOptionViewItem& opt, const DialogUnits& du, int row,
                                int column, const QRect& place, const QRect& visible, const QString* text) const
{
    // A slot that starts beyond its visible edge arrives with a zero or negative width and is
    // dropped here.
    if (!m_model || column < 0 || column >= m_model->columnCount() || visible.width() <= 0)
        return;
    const QModelIndex index = m_model->index(row, column);
    const BrowseModel::Column& c = m_model->columnAt(column);
    const bool selected = opt.state & QStyle::State_Selected;
    const QVariant bg = index.data(Qt::BackgroundRole);
    // The style has already filled the cell from the section's own index, so a background is
    // needed just for values off the first line, and not on the highlighted row, where it would
    // cover the highlight.
    if (!selected && bg.isValid() && place != TwoLineLayout::firstLine(opt.rect))
        painter->fillRect(visible.intersected(opt.rect), bg.value<QColor>());
    // The list's own palette: the cell's option carries the section's colour, not this column's.
    const QPalette& palette = opt.widget ? opt.widget->palette() : QApplication::palette();
    QColor pen = selected ? palette.color(QPalette::HighlightedText) : palette.color(QPalette::Text);
    const QVariant fg = index.data(Qt::ForegroundRole);
    if (!selected && fg.isValid())
        pen = fg.value<QColor>();
    const int margin = 2;
    const int indent = du.toPixelsX(c.indent);
    const Qt::Alignment horizontal = c.alignment & Qt::AlignHorizontal_Mask;
    QRect r = visible;
    if (horizontal & Qt::AlignRight)
        r.adjust(0, 0, -indent - margin, 0);
    else
        r.adjust(indent + margin, 0, 0, 0);
    if (r.width() <= 0)
        return;
    painter->setPen(pen);
    // Elided to the whole visible width, not to the clipped part, so that a slot crossing two
    // cells is shortened alike in both passes.
    painter->drawText(r, int(horizontal | Qt::AlignVCenter),
                      opt.fontMetrics.elidedText(text ? *text : index.data().toString(), Qt::ElideRight, r.width()));
}

void TwoLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    opt.state.setFlag(QStyle::State_Selected, index.row() == m_highlightRow);
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    // The section's own value, already formatted for the option: drawn on the first line below.
    const QString firstText = opt.text;
    // Left in place, the text would also be drawn by the style, across both lines.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);

    const auto* table = qobject_cast<const QTableView*>(w);
    const QHeaderView* header = table ? table->horizontalHeader() : nullptr;
    const DialogUnits du(opt.font);
    const int section = index.column();
    const int row = index.row();

    painter->save();
    painter->setFont(opt.font);
    // Keeps each cell to its own share of a slot that crosses the boundary.
    painter->setClipRect(opt.rect, Qt::IntersectClip);
    const QRect first = TwoLineLayout::firstLine(opt.rect);
    drawValue(painter, opt, du, row, section, first, first, &firstText);
    for (const TwoLineLayout::Slot& s : m_layout.secondLine(section)) {
        const QRect place = m_layout.place(s.column, section, opt.rect, du);
        drawValue(painter, opt, du, row, s.column, place, visibleSlot(m_layout, header, section, place, opt.rect));
    }
    // A slot of the section to the left that runs on into this one's empty second line.
    if (header && !m_layout.hasSecondLine(section)) {
        const int v = header->visualIndex(section);
        for (int left = v - 1; left >= 0; --left) {
            const int prev = header->logicalIndex(left);
            if (header->isSectionHidden(prev))
                continue;
            // Rebuilds the left cell in this cell's coordinates: with the sections at 40 and 140,
            // dx is -100.
            const int dx = header->sectionViewportPosition(prev) - header->sectionViewportPosition(section);
            const QRect cell(opt.rect.x() + dx, opt.rect.y(), header->sectionSize(prev), opt.rect.height());
            for (const TwoLineLayout::Slot& s : m_layout.secondLine(prev)) {
                const QRect place = m_layout.place(s.column, prev, cell, du);
                if (place.right() > cell.right())
                    drawValue(painter, opt, du, row, s.column, place, visibleSlot(m_layout, header, prev, place, cell));
            }
            // Only the nearest visible section can reach in here, as visibleSlot() extends a slot
            // by one section at most.
            break;
        }
    }
    painter->restore();
}

} // namespace tbx
