// The reader's whole count through a key's index, whichever way its ranges go (bounded by rows read
// at random, by a number of entries through the condition, or stepped to first when a range takes
// too long), and the few rows it reads by the positions that count kept: the same as the window
// connection's plain count and first row.
#include "DataFixture.h"
#include "dictionary/Records.h"
#include "runtime/BrowseReader.h"

#include <QSignalSpy>
#include <QTest>

using namespace tbx;
using namespace tbx::test;

namespace {

constexpr int kRows = 30000;

class BrowseReaderTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        FileManager& file = fileOf<Cigar>();
        ASSERT_EQ(file.open(), 0);
        // Brands in runs longer than a range, names in no order of the key, rankings one way down.
        const QString sql = QStringLiteral(
                                "INSERT INTO %1 (UCI, BRAND, NAME, RANKING) WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
                                "SELECT i + 1 FROM n WHERE i < %2) SELECT i, 'Brand' || (i % 23), printf('N%05d', (i * "
                                "7919) % %2), 1 + i % 100 FROM n")
                                .arg(file.qualified())
                                .arg(kRows);
        ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
        ASSERT_TRUE(db().exec(sql)) << db().lastMessage().toStdString();
        ASSERT_EQ(db().commit(), 0);
    }
    void TearDown() override
    {
        fileOf<Cigar>().close();
        DataTest::TearDown();
    }
};

} // namespace

TEST_F(BrowseReaderTest, TheCountAndTheFewRowsThroughAKeysIndexAreTheRawOnes)
{
    const TableDef& t = Cigar::tableDef();
    const KeyOrder byNumber = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("UCIKEY")));
    BrowseReader reader(fileOf<Cigar>());
    reader.setCountChunk(100); // ranges of some 800 index entries: dozens of them
    QSignalSpy read(&reader, &BrowseReader::firstPageRead);
    QSignalSpy counted(&reader, &BrowseReader::countRead);
    const struct
    {
        const char* what;
        const char* where;
        QVariantList params;
    } cases[] = {
        {"broad, one term", "\"BRAND\" LIKE ?", {QStringLiteral("%1%")}},
        {"sparse", "(\"UCI\" % ?) = 7", {1000}},
        {"none", "\"NAME\" = ?", {QStringLiteral("Nobody")}},
        {"two levels of a key", "\"BRAND\" = ? AND \"NAME\" LIKE ?", {QStringLiteral("brand5"), QStringLiteral("%3%")}},
        {"a descending key", "\"RANKING\" > ?", {40}},
    };
    // Ranges as long as they take; none may take any time (so the count goes on in ranges stepped
    // to first). The walk in the list's order for as long as it needs, or none (so the count keeps
    // the positions, and the rows are read by them).
    for (const int rangeLimitMs : {60000, 0})
        for (const int walkMs : {60000, 0})
            for (const auto& c : cases) {
                SCOPED_TRACE(QStringLiteral("%1, range limit %2 ms, walk %3 ms")
                                 .arg(QLatin1String(c.what))
                                 .arg(rangeLimitMs)
                                 .arg(walkMs)
                                 .toStdString());
                const QString where = QString::fromLatin1(c.where);
                const qint64 expected = fileOf<Cigar>().countRecords(where, c.params);
                Statement first = db().prepare(QStringLiteral("SELECT UCI FROM %1 WHERE %2 ORDER BY UCI LIMIT 1")
                                                   .arg(fileOf<Cigar>().qualified(), where));
                first.bindAll(c.params);
                const qint64 firstUci = first.step() == SQLITE_ROW ? first.columnInt(0) : -1;
                first = Statement();

                reader.setRangeLimitMs(rangeLimitMs);
                reader.setWalkBudgetMs(walkMs);
                read.clear();
                counted.clear();
                reader.read(byNumber, where, c.params, 1, true);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !read.isEmpty(); }, 60000));
                ASSERT_TRUE(read.first().at(0).toBool()) << read.first().at(1).toString().toStdString();
                BrowseReader::Rows rows = reader.takeRows();
                if (expected == 0) {
                    EXPECT_TRUE(rows.empty());
                    EXPECT_TRUE(reader.isComplete());
                    continue;
                }
                ASSERT_EQ(rows.size(), 1u);
                EXPECT_EQ(static_cast<const Cigar&>(*rows.front()).UCI, firstUci);
                ASSERT_TRUE(QTest::qWaitFor([&] { return !counted.isEmpty(); }, 60000));
                EXPECT_EQ(counted.first().at(0).toLongLong(), expected);
            }
}
