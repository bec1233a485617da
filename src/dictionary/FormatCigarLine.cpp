#include "FormatCigarLine.h"

#include "Picture.h"

namespace tbx {

namespace {

// A stored text cut or padded to exactly `width` characters, as a fixed-length field shows it.
QString fixedText(const QString& text, int width)
{
    return text.left(width).leftJustified(width, QLatin1Char(' '));
}

} // namespace

QString FormatCigarLine(qint32 boxes, qint32 singles, bool wide, double singlePrice, double boxPrice,
                        const Cigar& cigar)
{
    static const Picture quantity(QStringLiteral("N3"));
    static const Picture price(QStringLiteral("N$7.2b"));

    QString line = fixedText(cigar.BRAND, 20);
    line += QLatin1String(wide ? "   " : " ");
    line += fixedText(cigar.NAME, 15);
    if (wide)
        line += QLatin1String("  ");
    line = line.leftJustified(kCigarLineNamePart, QLatin1Char(' '));

    // The quantity group: singles @ price, boxes @ price, each field in its own fixed width.
    line += quantity.formatPadded(singles); // FG.QSINGLE
    line += QLatin1String(" @"); // FG.XDIVIDER
    line += price.formatPadded(singlePrice); // FG.PSINGLE
    line += QLatin1Char(' '); // FG.YDIVIDER
    line += quantity.formatPadded(boxes); // FG.QBOX
    line += QLatin1String(" @"); // FG.ZDIVIDER
    line += price.formatPadded(boxPrice); // FG.PBOX
    return line;
}

} // namespace tbx
