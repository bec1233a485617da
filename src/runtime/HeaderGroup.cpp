/*
 * Paints one header section across a run of another header's columns. That header's signals only
 * ask for a repaint; the span is worked out afresh on each paint, so no stored geometry can go
 * stale.
 */
#include "HeaderGroup.h"

#include <QHeaderView>
#include <QPainter>
#include <QStyleOptionHeader>

namespace tbx {

HeaderGroup::HeaderGroup(QHeaderView* header, int firstSection, int lastSection, const QString& text, QWidget* parent)
    : QWidget(parent), m_header(header), m_first(firstSection), m_last(lastSection), m_text(text)
{
    auto follow = [this] { update(); };
    connect(header, &QHeaderView::sectionResized, this, follow);
    connect(header, &QHeaderView::sectionMoved, this, follow);
    connect(header, &QHeaderView::geometriesChanged, this, follow);
}

QRect HeaderGroup::groupRect() const
{
    if (!m_header)
        return {};
    // The limits start reversed, so with every section hidden left stays above right and the
    // result is empty. Sections at 40 (60 wide) and 100 (80 wide) give 40 to 180.
    int left = INT_MAX, right = INT_MIN;
    for (int s = m_first; s <= m_last; ++s) {
        if (m_header->isSectionHidden(s))
            continue;
        const int x = m_header->sectionViewportPosition(s);
        left = qMin(left, x);
        right = qMax(right, x + m_header->sectionSize(s));
    }
    if (left > right)
        return {};
    // Shift from the header's viewport to this strip, measured through their common window; the
    // header must therefore be inside the same window.
    const int origin = m_header->viewport()->mapTo(window(), QPoint(0, 0)).x() - mapTo(window(), QPoint(0, 0)).x();
    return QRect(origin + left, 0, right - left, height()).intersected(rect());
}

void HeaderGroup::paintEvent(QPaintEvent*)
{
    const QRect r = groupRect();
    if (r.isEmpty() || !m_header)
        return;
    QPainter p(this);
    QStyleOptionHeader opt;
    opt.initFrom(m_header);
    opt.rect = r;
    opt.text = m_text;
    opt.textAlignment = Qt::AlignCenter;
    opt.position = QStyleOptionHeader::OnlyOneSection;
    opt.orientation = Qt::Horizontal;
    style()->drawControl(QStyle::CE_Header, &opt, &p, m_header);
}

} // namespace tbx
