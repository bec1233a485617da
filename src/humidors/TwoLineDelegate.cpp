/*
 * Paints a list cell as two stacked lines of text. The style draws the cell without its text, then
 * the model's value goes on the upper half and, in one chosen column, the callback's text on the
 * lower half. setSecondLine() must run first for a second line to appear.
 */
#include "TwoLineDelegate.h"

#include "runtime/BrowseModel.h"
#include "runtime/DialogUnits.h"

#include <QApplication>
#include <QPainter>

namespace tbx {

TwoLineDelegate::TwoLineDelegate(BrowseModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model)
{}

void TwoLineDelegate::setSecondLine(int column, SecondLine text, int width, int indent)
{
    m_column = column;
    m_second = std::move(text);
    m_width = width;
    m_indent = indent;
}

void TwoLineDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget* w = option.widget;
    QStyle* style = w ? w->style() : QApplication::style();
    const QString text = opt.text;
    // The text is kept aside and cleared so that the style draws the rest of the cell and the
    // value does not appear twice.
    opt.text.clear();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, w);

    const bool selected = opt.state & QStyle::State_Selected;
    QColor pen = selected ? opt.palette.color(QPalette::HighlightedText) : opt.palette.color(QPalette::Text);
    const QVariant fg = index.data(Qt::ForegroundRole);
    // A row's own colour gives way to the highlight colour while selected.
    if (!selected && fg.isValid())
        pen = fg.value<QColor>();
    const DialogUnits du(opt.font);
    const int margin = 2;
    // With a font height of 16, rowHeight() gives 36, and (36 - 4) / 2 returns 16 for each line.
    const int lineHeight = (opt.rect.height() - 2 * margin) / 2;

    painter->save();
    painter->setPen(pen);
    painter->setFont(opt.font);
    auto draw = [&](QRect r, const QString& s, Qt::Alignment horizontal, int indentDu) {
        const int indent = du.toPixelsX(indentDu);
        if (horizontal & Qt::AlignRight)
            r.adjust(0, 0, -indent - margin, 0);
        else
            r.adjust(indent + margin, 0, 0, 0);
        // An indent wider than the cell leaves no room, so nothing is drawn.
        if (r.width() > 0)
            painter->drawText(r, int(horizontal | Qt::AlignVCenter),
                              opt.fontMetrics.elidedText(s, Qt::ElideRight, r.width()));
    };
    Qt::Alignment horizontal = Qt::AlignLeft;
    int indent = 0;
    if (m_model && index.column() < m_model->columnCount()) {
        const BrowseModel::Column& c = m_model->columnAt(index.column());
        horizontal = c.alignment & Qt::AlignHorizontal_Mask;
        indent = c.indent;
    }
    draw(QRect(opt.rect.x(), opt.rect.y() + margin, opt.rect.width(), lineHeight), text, horizontal, indent);
    if (m_second && index.column() == m_column) {
        // The box is never wider than the column.
        const int width = qMin(opt.rect.width(), du.toPixelsX(m_width));
        draw(QRect(opt.rect.x(), opt.rect.y() + margin + lineHeight, width, lineHeight), m_second(index.row()),
             Qt::AlignRight, m_indent);
    }
    painter->restore();
}

} // namespace tbx
