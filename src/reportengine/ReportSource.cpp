#include "ReportSource.h"
#include <algorithm>

namespace tbx {

double ReportSource::alphabeticPosition(const QString& text)
{
    // Eight letters: keys sharing a short prefix still advance the bar, and 27^8 fits a double exactly.
    double position = 0;
    double scale = 1;
    int used = 0;
    for (const QChar c : text) {
        if (used == 8)
            break;
        const QChar lower = c.toLower();
        int digit;
        if (lower >= u'a' && lower <= u'z')
            digit = lower.unicode() - u'a' + 1;
        else if (lower.isDigit() || lower.isSpace() || lower.isPunct())
            digit = 0;
        else
            digit = 26;
        scale /= 27;
        position += digit * scale;
        ++used;
    }
    return std::clamp(position, 0.0, 1.0);
}

double ReportSource::numericPosition(double value, double low, double high)
{
    if (high <= low)
        return value >= high ? 1.0 : 0.0;
    return std::clamp((value - low) / (high - low), 0.0, 1.0);
}

} // namespace tbx
