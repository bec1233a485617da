#pragma once
#include "reportengine/ReportBand.h"

#include <QFontMetricsF>

namespace tbx {

// A captioned frame placed as the layouts give it: the rectangle starts at the caption's top and
// the frame's top edge runs through the caption's middle, as in a dialog's group box. Stacked
// frames then meet edge to edge where the layouts make them touch.
inline ReportElement& addCaptionedFrame(ReportBand& band, const QRect& rect, const QString& caption,
                                        const ReportFont& font)
{
    if (caption.isEmpty())
        return band.addGroupFrame(rect, caption).setFont(font);
    const QFontMetricsF metrics(font.toQFont());
    const int height = qRound(metrics.height());
    // The caption stands on white: where a frame above ends on this one's top edge, its rule does
    // not run through the caption. (The frame sets its caption 80 in, with 30 of air each side.)
    band.addFilledRect(QRect(rect.x() + 50, rect.y(), qRound(metrics.horizontalAdvance(caption)) + 60, height),
                       Qt::white);
    return band.addGroupFrame(rect.adjusted(0, height / 2, 0, 0), caption).setFont(font);
}

} // namespace tbx
