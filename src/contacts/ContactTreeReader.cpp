/*
 * Turns each request for tree data into one call of read(), which pairs a key order with an
 * optional filter and a row limit. The orders and filter texts are worked out once in the
 * constructor and shared by the readings after it. Full listings pass kAll, the has... checks pass
 * 1, and single records go through atPosition(). Cigar names are kept in a hash between calls, and
 * holdFiles() keeps statements open so that the file locks outlast the single readings.
 */
#include "ContactTreeReader.h"

#include "dictionary/RelationManager.h"

#include <QSet>
#include <limits>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

constexpr int kAll = std::numeric_limits<int>::max();

KeyOrder keyOrder(const TableDef& t, const char* key)
{
    return KeyOrder::forKey(t, t.keyIndex(QString::fromLatin1(key)));
}

QString equals(const TableDef& t, const char* field)
{
    return t.fields[t.fieldIndex(QString::fromLatin1(field))].equalsParameter();
}

} // namespace

ContactTreeReader::ContactTreeReader()
    : m_locationOrder(keyOrder(Location::tableDef(), "NAMEKEY")),
      m_purchaseOrder(keyOrder(PurchaseHeader::tableDef(), "LOCKEY")),
      m_lineOrder(keyOrder(PurchaseLine::tableDef(), "PRIMEKEY")), m_cigarOrder(keyOrder(Cigar::tableDef(), "UCIKEY")),
      // The location codes compare without regard to case, as the key does.
      m_purchaseOfLocation(equals(PurchaseHeader::tableDef(), "LOCATION")),
      m_lineOfPurchase(equals(PurchaseLine::tableDef(), "UPI")), m_cigarNumbered(equals(Cigar::tableDef(), "UCI"))
{}

// Appends to out without clearing it, and adds whatever rows arrived even when the level returned
// is an error. The cast is unchecked, so file must be the one whose records are of type R.
template<class R>
int ContactTreeReader::read(FileManager& file, const KeyOrder& order, const QString& where, const QVariantList& params,
                            int count, std::vector<R>& out)
{
    std::vector<std::unique_ptr<Record>> rows;
    const int level = file.readPageFrom(order, {}, false, count, where, params, rows);
    out.reserve(out.size() + rows.size());
    for (std::unique_ptr<Record>& r : rows)
        out.push_back(std::move(static_cast<R&>(*r)));
    return level;
}

// Leaves out untouched when no row matches. *found is also false when a failed read brought no
// row, so look at the level before taking the record as gone.
template<class R> int ContactTreeReader::atPosition(qint64 position, R& out, bool* found)
{
    std::vector<R> rows;
    const int level = read(fileOf<R>(), KeyOrder::forKey(R::tableDef(), -1), QStringLiteral("rowid = ?"), {position}, 1,
                           rows);
    *found = !rows.empty();
    if (*found)
        out = std::move(rows.front());
    return level;
}

int ContactTreeReader::locations(std::vector<Location>& out)
{
    return read(fileOf<Location>(), m_locationOrder, {}, {}, kAll, out);
}

int ContactTreeReader::purchases(const QString& locationCode, std::vector<PurchaseHeader>& out)
{
    return read(fileOf<PurchaseHeader>(), m_purchaseOrder, m_purchaseOfLocation, {locationCode}, kAll, out);
}

int ContactTreeReader::lines(qint32 purchaseNumber, std::vector<PurchaseLine>& out)
{
    return read(fileOf<PurchaseLine>(), m_lineOrder, m_lineOfPurchase, {purchaseNumber}, kAll, out);
}

// Uses the same order and filter as purchases(), so the one record read is the first that
// purchases() would list. After an error *any may be false without meaning that there are none.
int ContactTreeReader::hasPurchases(const QString& locationCode, bool* any)
{
    std::vector<PurchaseHeader> first;
    const int level = read(fileOf<PurchaseHeader>(), m_purchaseOrder, m_purchaseOfLocation, {locationCode}, 1, first);
    *any = !first.empty();
    return level;
}

int ContactTreeReader::hasLines(qint32 purchaseNumber, bool* any)
{
    std::vector<PurchaseLine> first;
    const int level = read(fileOf<PurchaseLine>(), m_lineOrder, m_lineOfPurchase, {purchaseNumber}, 1, first);
    *any = !first.empty();
    return level;
}

int ContactTreeReader::location(qint64 position, Location& out, bool* found)
{
    return atPosition(position, out, found);
}

int ContactTreeReader::purchase(qint64 position, PurchaseHeader& out, bool* found)
{
    return atPosition(position, out, found);
}

int ContactTreeReader::line(qint64 position, PurchaseLine& out, bool* found)
{
    return atPosition(position, out, found);
}

void ContactTreeReader::holdFiles()
{
    // Drops the statements of an earlier call first, so m_held never mixes two buildings.
    releaseFiles();
    // A database server has no file locks to hold (and no sqlite_master): there every reading sees
    // the committed records, and a failed statement inside a transaction would abort it.
    if (db().isServerStore())
        return;
    QSet<QString> schemas;
    for (const TableDef* t :
         {&Location::tableDef(), &PurchaseHeader::tableDef(), &PurchaseLine::tableDef(), &Cigar::tableDef()}) {
        // A file not in use yet is locked by its first reading, as usual.
        if (!db().isOpen(*t) || schemas.contains(db().schemaOf(*t)))
            continue;
        // Tables can share a schema, and one open statement holds it for them all: with the four
        // tables open in one schema, the first prepares a statement and the other three are
        // skipped.
        schemas.insert(db().schemaOf(*t));
        // A reading left on a row keeps its file's lock until it is reset.
        Statement st = db().prepare(QStringLiteral("SELECT 1 FROM \"%1\".sqlite_master").arg(db().schemaOf(*t)));
        // A statement that fails or gives no row is dropped, and the building goes on without that
        // hold.
        if (st.isValid() && st.step() == SQLITE_ROW)
            m_held.push_back(std::move(st));
    }
}

// *out points into the hash or at m_noCigar. Use it before the next call, since an insertion can
// move the entries, and forgetCigars() removes them.
int ContactTreeReader::cigar(qint32 uci, const CigarName** out)
{
    *out = &m_noCigar;
    if (const auto it = m_cigars.constFind(uci); it != m_cigars.constEnd()) {
        *out = &it.value();
        return 0;
    }
    std::vector<Cigar> found;
    // A failed read is not kept: *out stays on the blank name, and the next call for this number
    // reads again. A cigar not found is kept as blank, so three lines naming it cost one read.
    if (const int level = read(fileOf<Cigar>(), m_cigarOrder, m_cigarNumbered, {uci}, 1, found))
        return level;
    // A line whose cigar was deleted shows blank brand and name.
    CigarName name;
    if (!found.empty())
        name = {found.front().BRAND, found.front().NAME};
    *out = &*m_cigars.insert(uci, std::move(name));
    return 0;
}

} // namespace tbx
