#include "ContactTreeDelegate.h"
#include "ContactTreeModel.h"

#include <QApplication>
#include <QPainter>

namespace tbx {

namespace {

constexpr int kBoxSize = 9;
constexpr int kTextPadding = 2;
constexpr int kMaxLevel = 3;

} // namespace

ContactTreeDelegate::ContactTreeDelegate(QObject* parent) : QStyledItemDelegate(parent)
{}

QRect ContactTreeDelegate::boxRect(const QRect& rowRect, int level) const
{
    const int cx = rowRect.left() + level * m_indent + m_indent / 2;
    const int cy = rowRect.top() + rowRect.height() / 2;
    return {cx - kBoxSize / 2, cy - kBoxSize / 2, kBoxSize, kBoxSize};
}

int ContactTreeDelegate::textOffset(int level) const
{
    return (level + 1) * m_indent + kIconSize + 3;
}

QSize ContactTreeDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex&) const
{
    // Every row the same size, wide enough for the widest text at the deepest level, so that the
    // list scrolls sideways to the end of any row and never lays out rows one by one.
    const QFontMetrics fm(option.font);
    const int width = textOffset(kMaxLevel) + fm.horizontalAdvance(QString(kWidestText, QLatin1Char('M'))) +
                      2 * kTextPadding + 4;
    return {width, qMax(fm.height() + 2, kIconSize + 2)};
}

void ContactTreeDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const int level = index.data(ContactTreeModel::LevelRole).toInt();
    const int box = index.data(ContactTreeModel::ExpandBoxRole).toInt();
    const int guides = index.data(ContactTreeModel::GuidesRole).toInt();
    const int icon = index.data(ContactTreeModel::IconRole).toInt();
    const QString text = index.data(Qt::DisplayRole).toString();
    const QRect r = option.rect;
    const int cy = r.top() + r.height() / 2;
    const QPalette::ColorGroup group = (option.state & QStyle::State_Active) ? QPalette::Active : QPalette::Inactive;

    painter->save();
    painter->setFont(option.font);

    // Tree lines: the ancestors' lines that run on past this row, then the row's own connector.
    QPen line(option.palette.color(QPalette::Mid), 1, Qt::DotLine);
    painter->setPen(line);
    for (int d = 1; d < level; ++d) {
        if (guides & (1 << d)) {
            const int x = r.left() + d * m_indent + m_indent / 2;
            painter->drawLine(x, r.top(), x, r.bottom());
        }
    }
    if (level > 0) {
        const int cx = r.left() + level * m_indent + m_indent / 2;
        painter->drawLine(cx, r.top(), cx, cy);
        if (guides & 1)
            painter->drawLine(cx, cy, cx, r.bottom());
        painter->drawLine(cx, cy, r.left() + (level + 1) * m_indent, cy);
    }
    if (box != 0) {
        const QRect b = boxRect(r, level);
        painter->setPen(QPen(option.palette.color(QPalette::Dark), 1));
        painter->setBrush(option.palette.brush(QPalette::Base));
        painter->drawRect(b.adjusted(0, 0, -1, -1));
        painter->setPen(QPen(option.palette.color(QPalette::Text), 1));
        const QPoint c = b.center();
        painter->drawLine(c.x() - 2, c.y(), c.x() + 2, c.y());
        if (box == 1)
            painter->drawLine(c.x(), c.y() - 2, c.x(), c.y() + 2);
    }

    if (icon > 0 && icon <= m_icons.size()) {
        const QRect iconRect(r.left() + (level + 1) * m_indent + 1, cy - kIconSize / 2, kIconSize, kIconSize);
        m_icons.at(icon - 1).paint(painter, iconRect);
    }

    // The text in the row's colours; a colour left to the default takes the list's.
    const QFontMetrics fm(option.font);
    const QRect textRect(r.left() + textOffset(level), r.top(), fm.horizontalAdvance(text) + 2 * kTextPadding,
                         r.height());
    const bool selected = option.state & QStyle::State_Selected;
    QColor fg = index.data(ContactTreeModel::NormalForegroundRole).value<QColor>();
    if (selected) {
        const QColor selectedBg = index.data(ContactTreeModel::SelectedBackgroundRole).value<QColor>();
        const QColor selectedFg = index.data(ContactTreeModel::SelectedForegroundRole).value<QColor>();
        painter->fillRect(textRect,
                          selectedBg.isValid() ? selectedBg : option.palette.color(group, QPalette::Highlight));
        // On a background of its own a row keeps its text colour unless it names one for selection.
        if (selectedFg.isValid())
            fg = selectedFg;
        else if (!selectedBg.isValid())
            fg = option.palette.color(group, QPalette::HighlightedText);
    }
    if (!fg.isValid())
        fg = option.palette.color(group, QPalette::Text);
    painter->setPen(fg);
    painter->drawText(textRect.adjusted(kTextPadding, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine,
                      text);
    // The current row is framed, so it shows even where its selected background is the list's own.
    if (option.state & QStyle::State_HasFocus) {
        QPen frame(fg, 1, Qt::DotLine);
        painter->setPen(frame);
        painter->setBrush(Qt::NoBrush);
        painter->drawRect(textRect.adjusted(0, 0, -1, -1));
    }
    painter->restore();
}

} // namespace tbx
