#pragma once
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

namespace tbx {

// Paints the cells of a statistics table: one line of text each, the figures to the right. The
// texts' layouts are kept (a table read again paints the same texts), so that painting a cell is
// copying its glyphs rather than laying the text out again through the style. A text wider than
// its cell is painted by the style, elided.
class StatisticsTableDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const QStaticText& laidOut(const QString& text, const QFont& font) const;

    mutable QHash<QString, QStaticText> m_texts;
    mutable QFont m_font; // the font m_texts were laid out in
};

} // namespace tbx
