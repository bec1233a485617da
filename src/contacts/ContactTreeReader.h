#pragma once
#include "dictionary/Database.h"
#include "dictionary/KeyOrder.h"
#include "dictionary/Records.h"

#include <QHash>
#include <vector>

namespace tbx {

class FileManager;

// What the contact tree reads, through the data layer and never writing: the locations by code and
// name, a location's purchases newest first, a purchase's lines in sequence order with their cigars,
// and single records again by position. Every read returns a level: 0 when done (nothing found is
// done too), otherwise a read error that the error manager has reported already.
class ContactTreeReader
{
public:
    ContactTreeReader();

    int locations(std::vector<Location>& out);
    int purchases(const QString& locationCode, std::vector<PurchaseHeader>& out);
    int lines(qint32 purchaseNumber, std::vector<PurchaseLine>& out);
    // Whether a location has a purchase, a purchase a line: one record read, no more.
    int hasPurchases(const QString& locationCode, bool* any);
    int hasLines(qint32 purchaseNumber, bool* any);

    // The record at a position; *found is false when it has gone.
    int location(qint64 position, Location& out, bool* found);
    int purchase(qint64 position, PurchaseHeader& out, bool* found);
    int line(qint64 position, PurchaseLine& out, bool* found);

    // The brand and name of the cigar a line names, blank when there is none. Kept until
    // forgetCigars(), so a tree of many lines reads each cigar once.
    struct CigarName
    {
        QString brand, name;
    };
    int cigar(qint32 uci, const CigarName** out);
    void forgetCigars() { m_cigars.clear(); }

    // Holds the read lock of each file for the span of one building, until releaseFiles(): the
    // files are locked once rather than for every reading, and the rows come from one state of
    // each file even while another station writes.
    void holdFiles();
    void releaseFiles() { m_held.clear(); }

private:
    template<class R>
    int read(FileManager& file, const KeyOrder& order, const QString& where, const QVariantList& params, int count,
             std::vector<R>& out);
    template<class R> int atPosition(qint64 position, R& out, bool* found);

    KeyOrder m_locationOrder;
    KeyOrder m_purchaseOrder;
    KeyOrder m_lineOrder;
    KeyOrder m_cigarOrder;
    QString m_purchaseOfLocation;
    QString m_lineOfPurchase;
    QString m_cigarNumbered;
    QHash<qint32, CigarName> m_cigars;
    CigarName m_noCigar;
    std::vector<Statement> m_held;
};

} // namespace tbx
