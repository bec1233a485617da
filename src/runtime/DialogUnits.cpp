#include "DialogUnits.h"

#include <QFontMetrics>
#include <QHash>
#include <QPair>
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
    // Lists ask for every cell they paint: the measuring of a font is done once. Fonts are the GUI
    // thread's, so the cache needs no lock.
    static QHash<QString, QPair<int, int>> measured;
    const QString key = font.key();
    if (const auto it = measured.constFind(key); it != measured.constEnd()) {
        m_baseX = it->first;
        m_baseY = it->second;
        return;
    }
    const QFontMetrics fm(font);
    // The average width over the alphabet in both cases, rounded, as the classic dialog base unit.
    static const QString alphabet = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
    const int w = fm.horizontalAdvance(alphabet);
    m_baseX = qMax(1, (w / 26 + 1) / 2);
    m_baseY = qMax(1, fm.height());
    if (measured.size() > 256)
        measured.clear();
    measured.insert(key, {m_baseX, m_baseY});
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
