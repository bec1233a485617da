/*
 * Adds purchase lines to the store, counts them and supplies the range condition that selects
 * them. addLines() and countLines() open the line file and close it again themselves, and
 * countLines() gives the purchase number twice, as lower and upper bound of purchaseFilter().
 */
#include "PurchaseLines.h"

#include "dictionary/ErrorManager.h"
#include "dictionary/RelationManager.h"

namespace tbx {

namespace PurchaseLines {

Added addLines(qint32 upi, const QString& location, const QList<qint32>& cigars)
{
    Added result;
    if (cigars.isEmpty())
        return result;
    FileManager& lines = fileOf<PurchaseLine>();
    lines.open();
    // The shop code is cut to the declared size of its field, so a longer one cannot overrun it.
    const int locationSize =
        PurchaseLine::tableDef().fields[PurchaseLine::tableDef().fieldIndex(QStringLiteral("LOCATION"))].size;
    for (qint32 uci : cigars) {
        PurchaseLine line;
        line.UPI = upi;
        line.LOCATION = location.left(locationSize);
        line.UCI = uci;
        // Quiet: the failure is told once, in this window's own words.
        if (lines.tryInsert(line) == 0) {
            ++result.added;
            // The sequence is read after the insert, which is what numbers the line.
            result.sequences << line.SEQUENCE;
        } else {
            ++result.failed;
            errors().show(Level::Notify, QStringLiteral("File Access Error!"),
                          QStringLiteral("Error Adding Purchase Details = ") + lines.lastError());
        }
    }
    lines.close();
    return result;
}

qint64 countLines(qint32 upi)
{
    FileManager& lines = fileOf<PurchaseLine>();
    lines.open();
    const qint64 n = lines.countRecords(purchaseFilter(), {upi, upi});
    lines.close();
    return n;
}

QString purchaseFilter()
{
    // Made once: the line list asks for it at each move of the purchase highlight.
    static const QString filter = [] {
        const TableDef& t = PurchaseLine::tableDef();
        const QString column = u'"' + t.fields[t.fieldIndex(QStringLiteral("UPI"))].column() + u'"';
        return QStringLiteral("%1 >= ? AND %1 <= ?").arg(column);
    }();
    return filter;
}

} // namespace PurchaseLines

} // namespace tbx
