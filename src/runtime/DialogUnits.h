#pragma once
#include <QFont>
#include <QPoint>
#include <QRect>
#include <QSize>

class QWidget;

namespace tbx {

// Layout sizes in dialog units, the way the window designs are given: a horizontal unit is a quarter
// of the font's average character width, a vertical unit an eighth of its height. Sizes given this
// way follow the user's font instead of the screen's pixels.
class DialogUnits
{
public:
    explicit DialogUnits(const QFont& font);
    // The units of the widget's own font.
    static DialogUnits of(const QWidget* widget);

    // Base units in pixels: the average character width and the character height.
    int baseWidth() const { return m_baseX; }
    int baseHeight() const { return m_baseY; }

    int toPixelsX(int du) const;
    int toPixelsY(int du) const;
    int fromPixelsX(int px) const;
    int fromPixelsY(int px) const;
    QSize toPixels(QSize du) const { return {toPixelsX(du.width()), toPixelsY(du.height())}; }
    QPoint toPixels(QPoint du) const { return {toPixelsX(du.x()), toPixelsY(du.y())}; }
    QRect toPixels(const QRect& du) const { return {toPixels(du.topLeft()), toPixels(du.size())}; }
    QSize fromPixels(QSize px) const { return {fromPixelsX(px.width()), fromPixelsY(px.height())}; }

private:
    int m_baseX = 8;
    int m_baseY = 16;
};

} // namespace tbx
