#pragma once
#include <QList>
#include <QString>

namespace tbx {

// The detail lines of a purchase in the store: made one per cigar, numbered within the purchase by
// the data layer's numbering in a group (the highest sequence of that purchase plus one, taken in
// the same transaction as the add, so two stations adding to one purchase never take one number).
namespace PurchaseLines {

struct Added
{
    int added = 0;
    QList<qint32> sequences; // of the lines added, in order
    int failed = 0;
};

// Adds one line per cigar, in the order given, with zero quantities and prices. A line that cannot
// be added is reported with its own "File Access Error!" and the others are still added.
Added addLines(qint32 upi, const QString& location, const QList<qint32>& cigars);

// The number of lines of a purchase; -1 when the store cannot be read.
qint64 countLines(qint32 upi);

// The condition listing the lines of a purchase in the order of their key: a closed range on its
// first field (the store then walks the key in its order and reads one page).
QString purchaseFilter();

} // namespace PurchaseLines

} // namespace tbx
