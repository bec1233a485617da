#include "ReportFont.h"
#include <QtMath>

namespace tbx {

QFont ReportFont::toQFont() const
{
    QFont font(family);
    // Layouts name Windows faces (Arial, Times New Roman, Courier); let the font database pick the
    // closest installed face by kind when the family itself is missing.
    const QString lower = family.toLower();
    if (lower.contains(QLatin1String("courier")) || lower.contains(QLatin1String("mono")))
        font.setStyleHint(QFont::TypeWriter);
    else if (!lower.contains(QLatin1String("sans"))
             && (lower.contains(QLatin1String("times")) || lower.contains(QLatin1String("serif"))))
        font.setStyleHint(QFont::Serif);
    else
        font.setStyleHint(QFont::SansSerif);
    font.setPixelSize(qMax(1, qRound(points * 1000.0 / 72.0)));
    font.setBold(bold);
    font.setItalic(italic);
    font.setUnderline(underline);
    // Glyph positions in this unit are exact; hinting would round them to device pixels.
    font.setHintingPreference(QFont::PreferNoHinting);
    return font;
}

} // namespace tbx
