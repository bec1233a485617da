#include "FormatCigarLine.h"

#include "Picture.h"

#include <QHash>

namespace tbx {

namespace {

// A field's text by value. A tree or report of many lines shows the same few quantities and prices
// over and over, and the picture's exact decimal rounding is what costs.
template<class Value> const QString& fieldText(const Picture& picture, QHash<Value, QString>& cache, Value value)
{
    if (const auto it = cache.constFind(value); it != cache.constEnd())
        return *it;
    if (cache.size() >= 4096)
        cache.clear();
    return *cache.insert(value, picture.formatPadded(value));
}

// A stored text cut or padded to exactly `width` characters, as a fixed-length field shows it.
void appendFixed(QString& line, const QString& text, int width)
{
    const qsizetype n = qMin<qsizetype>(text.size(), width);
    line.append(QStringView(text).left(n));
    for (qsizetype i = n; i < width; ++i)
        line.append(QLatin1Char(' '));
}

} // namespace

QString FormatCigarLine(qint32 boxes, qint32 singles, bool wide, double singlePrice, double boxPrice,
                        const Cigar& cigar)
{
    static const Picture quantity(QStringLiteral("N3"));
    static const Picture price(QStringLiteral("N$7.2b"));
    // Each thread keeps its own texts, so reports on other threads never share them.
    thread_local QHash<qint32, QString> quantities;
    thread_local QHash<double, QString> prices;

    QString line;
    line.reserve(kCigarLineWidth);
    appendFixed(line, cigar.BRAND, 20);
    line.append(QLatin1String(wide ? "   " : " "));
    appendFixed(line, cigar.NAME, 15);
    if (wide)
        line.append(QLatin1String("  "));
    while (line.size() < kCigarLineNamePart)
        line.append(QLatin1Char(' '));

    // The quantity group: singles @ price, boxes @ price, each field in its own fixed width.
    line += fieldText(quantity, quantities, singles); // FG.QSINGLE
    line += QLatin1String(" @"); // FG.XDIVIDER
    line += fieldText(price, prices, singlePrice); // FG.PSINGLE
    line += QLatin1Char(' '); // FG.YDIVIDER
    line += fieldText(quantity, quantities, boxes); // FG.QBOX
    line += QLatin1String(" @"); // FG.ZDIVIDER
    line += fieldText(price, prices, boxPrice); // FG.PBOX
    return line;
}

} // namespace tbx
