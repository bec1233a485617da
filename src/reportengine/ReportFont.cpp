#include "ReportFont.h"
#include <QStringList>
#include <QtMath>

namespace tbx {

namespace {

// Faces drawn to the metrics of the Windows faces the layouts name, so that texts keep the widths
// the layouts were designed for; used when the named face is not installed.
void registerMetricFaces()
{
    static const bool done = [] {
        QFont::insertSubstitutions(QStringLiteral("Arial"),
                                   QStringList{QStringLiteral("Liberation Sans"), QStringLiteral("Arimo"),
                                               QStringLiteral("Nimbus Sans"), QStringLiteral("Helvetica")});
        QFont::insertSubstitutions(QStringLiteral("Times New Roman"),
                                   QStringList{QStringLiteral("Liberation Serif"), QStringLiteral("Tinos"),
                                               QStringLiteral("Nimbus Roman"), QStringLiteral("Times")});
        return true;
    }();
    Q_UNUSED(done);
}

} // namespace

QFont ReportFont::toQFont() const
{
    registerMetricFaces();
    QFont font(family);
    // Layouts name Windows faces (Arial, Times New Roman, Courier); let the font database pick the
    // closest installed face by kind when the family itself is missing.
    const QString lower = family.toLower();
    if (lower.contains(QLatin1String("courier")) || lower.contains(QLatin1String("mono")))
        font.setStyleHint(QFont::TypeWriter);
    else if (!lower.contains(QLatin1String("sans")) &&
             (lower.contains(QLatin1String("times")) || lower.contains(QLatin1String("serif"))))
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
