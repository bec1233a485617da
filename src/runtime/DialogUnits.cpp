#include "DialogUnits.h"

#include <QFontMetrics>
#include <QWidget>
#include <cmath>

namespace tbx {

namespace {
// Rounds a * b / c to the nearest whole number, halves away from zero.
int scaled(int a, int b, int c)
{
    if (c == 0)
        return 0;
    return int(std::lround(double(a) * double(b) / double(c)));
}
} // namespace

DialogUnits::DialogUnits(const QFont& font)
{
    const QFontMetrics fm(font);
    // The average width over the alphabet in both cases, rounded, as the classic dialog base unit.
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int w = fm.horizontalAdvance(alphabet);
    m_baseX = qMax(1, (w / 26 + 1) / 2);
    m_baseY = qMax(1, fm.height());
}

DialogUnits DialogUnits::of(const QWidget* widget)
{
    return DialogUnits(widget ? widget->font() : QFont());
}

int DialogUnits::toPixelsX(int du) const
{
    return scaled(du, m_baseX, 4);
}
int DialogUnits::toPixelsY(int du) const
{
    return scaled(du, m_baseY, 8);
}
int DialogUnits::fromPixelsX(int px) const
{
    return scaled(px, 4, m_baseX);
}
int DialogUnits::fromPixelsY(int px) const
{
    return scaled(px, 8, m_baseY);
}

} // namespace tbx
