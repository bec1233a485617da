/*
 * Draws a cell's text from a layout prepared once and then looked up by the text itself. paint
 * takes text and alignment from the model, gets the layout from laidOut and measures it, then
 * draws the style's panel, the text and the focus frame, each over the one before. With no style
 * to ask, or a text too wide, the base class paints the whole cell instead.
 */
#include "StatisticsTableDelegate.h"

#include <QAbstractItemView>
#include <QPainter>
#include <QStyle>

namespace tbx {

// The reference points into m_texts, so it holds only until the next call, which may insert or
// clear; paint is done with it by then. One font serves all entries.
const QStaticText& StatisticsTableDelegate::laidOut(const QString& text, const QFont& font) const
{
    // A few pages of figures at most; past that the oldest pages' texts are not worth keeping.
    constexpr qsizetype kKept = 4000;
    // Tested before the insert: 4001 texts can be held, and the next call drops them all, even the
    // one it asks for.
    if (font != m_font || m_texts.size() > kKept) {
        m_texts.clear();
        m_font = font;
    }
    auto it = m_texts.find(text);
    if (it == m_texts.end()) {
        QStaticText laid(text);
        // Otherwise a label that looks like markup could be laid out as rich text.
        laid.setTextFormat(Qt::PlainText);
        laid.setPerformanceHint(QStaticText::AggressiveCaching);
        laid.prepare(QTransform(), font);
        it = m_texts.insert(text, laid);
    }
    return it.value();
}

void StatisticsTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                    const QModelIndex& index) const
{
    const QString text = index.data(Qt::DisplayRole).toString();
    const QWidget* view = option.widget;
    QStyle* style = view ? view->style() : nullptr;
    if (!style) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The margins the style gives an item's text.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    const QRect room = option.rect.adjusted(margin, 0, -margin, 0);
    const QStaticText& laid = laidOut(text, option.font);
    const QSizeF size = laid.size();
    if (size.width() > room.width()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // The item's panel (the selection) as the style draws it; the text on it.
    QStyleOptionViewItem panel = option;
    panel.features |= QStyleOptionViewItem::HasDisplay;
    style->drawPrimitive(QStyle::PE_PanelItemViewItem, &panel, painter, view);
    const bool enabled = option.state & QStyle::State_Enabled;
    const QPalette::ColorGroup group = !enabled                                ? QPalette::Disabled
                                       : (option.state & QStyle::State_Active) ? QPalette::Normal
                                                                               : QPalette::Inactive;
    const bool selected = option.state & QStyle::State_Selected;
    painter->save();
    painter->setFont(option.font);
    painter->setPen(option.palette.color(group, selected ? QPalette::HighlightedText : QPalette::Text));
    const bool right = index.data(Qt::TextAlignmentRole).value<Qt::Alignment>() & Qt::AlignRight;
    // QRect::right() is one less than the true edge: with left 10 and width 80 it is 89, so a text
    // 30 wide starts at 60 and ends at 90.
    const double x = right ? room.right() + 1 - size.width() : room.left();
    const double y = room.top() + (room.height() - size.height()) / 2;
    painter->drawStaticText(QPointF(x, y), laid);
    painter->restore();
    if (option.state & QStyle::State_HasFocus) {
        QStyleOptionFocusRect focus;
        focus.QStyleOption::operator=(option);
        focus.rect = option.rect;
        focus.state |= QStyle::State_KeyboardFocusChange | QStyle::State_Item;
        focus.backgroundColor = option.palette.color(group, selected ? QPalette::Highlight : QPalette::Window);
        style->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, painter, view);
    }
}

} // namespace tbx
