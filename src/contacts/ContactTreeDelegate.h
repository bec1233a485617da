#pragma once
#include <QIcon>
#include <QStyledItemDelegate>
#include <QVector>

namespace tbx {

// Draws a row of the contact tree: the tree lines of its level, its expand box, its icon and its
// text in the row's own colours (normal, and selected text and background), in the list's font.
class ContactTreeDelegate : public QStyledItemDelegate
{
    Q_OBJECT
public:
    static constexpr int kIconSize = 16;

    explicit ContactTreeDelegate(QObject* parent = nullptr);

    // The icons by the rows' icon numbers (1 cigars, 2 contacts, 3 purchase); 0 draws none.
    void setIcons(const QVector<QIcon>& icons) { m_icons = icons; }
    int indentation() const { return m_indent; }
    // Where the expand box of a row of that level is drawn inside the row's rectangle.
    QRect boxRect(const QRect& rowRect, int level) const;
    // Where the text of a row of that level starts.
    int textOffset(int level) const;
    // The widest row's width in characters: purchase captions after their date.
    static constexpr int kWidestText = 92;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    int m_indent = 19;
    QVector<QIcon> m_icons;
};

} // namespace tbx
