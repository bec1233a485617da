#pragma once
#include "TwoLineLayout.h"

#include <QStyledItemDelegate>

class QHeaderView;

namespace tbx {

class BrowseModel;
class DialogUnits;

// Draws the rows of a two-line list (see TwoLineLayout): in each section's cell the section's own
// column on the first line and the slots of its second line below, each value with its model
// column's picture, alignment, indent and colours (the sort tool's colour, or a fixed colour such as
// a blue Name column). BrowseView::setTwoLineLayout sets it on the whole list; the rows must be
// TwoLineLayout::rowHeight() high, which the view sees to.
class TwoLineDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    TwoLineDelegate(BrowseModel* model, const TwoLineLayout& layout, QObject* parent = nullptr);

    void setModel(BrowseModel* model) { m_model = model; }
    void setLayout(const TwoLineLayout& layout) { m_layout = layout; }
    const TwoLineLayout& layout() const { return m_layout; }
    // The row drawn highlighted (-1: none), whatever the view's selection holds: the list keeps its
    // highlight on the model's current row without a selection to rebuild at every move.
    void setHighlightRow(int row) { m_highlightRow = row; }
    // The height of one row for the font: two lines of text.
    static int rowHeight(const QFontMetrics& fm) { return TwoLineLayout::rowHeight(fm); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The section right of `section` on the screen, -1 when none (hidden sections skipped).
    static int nextSection(const QHeaderView* header, int section);
    // The part of a second-line slot that can show text: up to its section's edge, or on into the next
    // section when that one has no second line.
    static QRect visibleSlot(const TwoLineLayout& layout, const QHeaderView* header, int section, const QRect& slot,
                             const QRect& cell);

private:
    // text: the value already formatted, when the caller has it.
    void drawValue(QPainter* painter, const QStyleOptionViewItem& opt, const DialogUnits& du, int row, int column,
                   const QRect& place, const QRect& visible, const QString* text = nullptr) const;

    BrowseModel* m_model;
    TwoLineLayout m_layout;
    int m_highlightRow = -1;
};

} // namespace tbx
