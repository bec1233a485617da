#pragma once
#include "reportengine/ReportFont.h"

#include <QFontMetricsF>
#include <QString>
#include <QtMath>

namespace tbx {

// Where a text designed to stand at designedX goes, given the caption before it (at captionX in
// font): at its designed place, or just after the caption where the caption, printed in these
// metric-compatible faces, would reach or overlap it ("Created:" before the date of a footer).
inline int placeAfter(int captionX, const QString& caption, const ReportFont& font, int designedX)
{
    // About a blank of the small faces: the two still read as two words.
    constexpr int kGap = 30;
    const int end = captionX + qCeil(QFontMetricsF(font.toQFont()).horizontalAdvance(caption)) + kGap;
    return qMax(designedX, end);
}

} // namespace tbx
