// The reader's whole count through a key's index or a dynamic one, whichever way its ranges go
// (bounded by rows read at random, by a number of entries through the condition, or stepped to
// first when a range takes too long), and the few rows it reads by the positions that count kept,
// after the walk in the list's order or without it (a sample's guess, right or wrong): the same as
// the window connection's plain count and first row.
#include "CigarSamples.h"
#include "DataFixture.h"
#include "dictionary/Records.h"
#include "runtime/BrowseReader.h"

#include <QElapsedTimer>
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
        // Brands in runs longer than a range, names in no order of the key, rankings one way down;
        // singles and boxes in no key's index, only in dynamic ones.
        QString error;
        ASSERT_TRUE(insertNumberedCigars(kRows, QStringLiteral("BRAND, NAME, RANKING, TOTALSINGLES, TOTALBOXES"),
                                         QStringLiteral("'Brand' || (i % 23), printf('N%05d', (i * 7919) % ") +
                                             QString::number(kRows) + QStringLiteral("), 1 + i % 100, i % 37, i % 7"),
                                         &error))
            << error.toStdString();
        const TableDef& t = Cigar::tableDef();
        singles = t.fieldIndex(QStringLiteral("TOTALSINGLES"));
        boxes = t.fieldIndex(QStringLiteral("TOTALBOXES"));
        ASSERT_FALSE(file.dynamicOrder({{singles, false}}).indexedBy().isEmpty());
        ASSERT_FALSE(file.dynamicOrder({{boxes, false}, {singles, true}}).indexedBy().isEmpty());
    }
    void TearDown() override
    {
        fileOf<Cigar>().close();
        DataTest::TearDown();
    }
    int singles = -1, boxes = -1;
};

// The rows a reading asks for.
constexpr int kPage = 8;

// The rows through the condition by the window's own connection: their count and the first few
// numbers in the number's order.
std::pair<qint64, QList<qint64>> rawAnswer(const QString& where, const QVariantList& params)
{
    const qint64 count = fileOf<Cigar>().countRecords(where, params);
    Statement first = db().prepare(QStringLiteral("SELECT UCI FROM %1 WHERE %2 ORDER BY UCI LIMIT %3")
                                       .arg(fileOf<Cigar>().qualified(), where)
                                       .arg(kPage));
    first.bindAll(params);
    QList<qint64> numbers;
    while (first.step() == SQLITE_ROW)
        numbers << first.columnInt(0);
    return {count, numbers};
}

} // namespace

TEST_F(BrowseReaderTest, TheCountAndTheFewRowsThroughAKeysIndexAreTheRawOnes)
{
    const TableDef& t = Cigar::tableDef();
    const KeyOrder byNumber = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("UCIKEY")));
    BrowseReader reader(fileOf<Cigar>());
    reader.setCountChunk(100); // ranges of some 800 index entries: dozens of them
    QSignalSpy read(&reader, &BrowseReader::firstPageRead);
    QSignalSpy counted(&reader, &BrowseReader::countRead);
    using Guess = BrowseReader::Guess;
    const struct
    {
        const char* what;
        const char* where;
        QVariantList params;
        const char* index; // the narrowest that holds the condition
        bool fewRowsWay; // the list's order (the number's index) does not hold the condition
    } cases[] = {
        {"broad, one term", "\"BRAND\" LIKE ?", {QStringLiteral("%1%")}, "CIG_BRANDLINKKEY", true},
        {"sparse", "(\"UCI\" % ?) = 7", {1000}, "CIG_UCIKEY", false},
        {"none", "\"NAME\" = ?", {QStringLiteral("Nobody")}, "CIG_BRANDKEY", true},
        {"two levels of a key",
         "\"BRAND\" = ? AND \"NAME\" LIKE ?",
         {QStringLiteral("brand5"), QStringLiteral("%3%")},
         "CIG_BRANDKEY",
         true},
        {"a descending key, more than the few", "\"RANKING\" > ?", {40}, "CIG_RANKKEY", true},
        {"a dynamic index alone", "\"TOTALSINGLES\" = ?", {5}, "CIG_DYNAMICIDX_TOTALSINGLES", true},
        {"none through a dynamic index", "\"TOTALSINGLES\" = ?", {99}, "CIG_DYNAMICIDX_TOTALSINGLES", true},
        {"two levels of a dynamic index, one descending",
         "\"TOTALBOXES\" = ? AND \"TOTALSINGLES\" > ?",
         {3, 20},
         "CIG_DYNAMICIDX_TOTALBOXES_TOTALSINGLES_D",
         true},
    };
    // Ranges as long as they take; none may take any time (so the count goes on in ranges stepped
    // to first). The walk in the list's order for as long as it needs, for about a millisecond
    // (its first stretch a fraction of that), or none (so the count keeps the positions, and the
    // rows are read by them). Few rows or many guessed from the walk's first stretch, or taken as
    // few (the walk left out, wrongly where many pass) or as many (the walk for all its time).
    for (const int rangeLimitMs : {60000, 0})
        for (const int walkMs : {60000, 1, 0})
            for (const Guess guess : {Guess::Probe, Guess::Few, Guess::Many})
                for (const auto& c : cases) {
                    SCOPED_TRACE(QStringLiteral("%1, range limit %2 ms, walk %3 ms, guess %4")
                                     .arg(QLatin1String(c.what))
                                     .arg(rangeLimitMs)
                                     .arg(walkMs)
                                     .arg(int(guess))
                                     .toStdString());
                    const QString where = QString::fromLatin1(c.where);
                    const auto [expected, numbers] = rawAnswer(where, c.params);

                    reader.setRangeLimitMs(rangeLimitMs);
                    reader.setWalkBudgetMs(walkMs);
                    reader.setGuess(guess);
                    read.clear();
                    counted.clear();
                    reader.read(byNumber, where, c.params, kPage, true);
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !read.isEmpty(); }, 60000));
                    ASSERT_TRUE(read.first().at(0).toBool()) << read.first().at(1).toString().toStdString();
                    EXPECT_EQ(reader.countIndex().toStdString(), c.index);
                    // Left out where taken as few; the walk's first stretch, a sixtieth of a minute
                    // here, finds a row of any condition that lets one through.
                    if (guess == Guess::Few || guess == Guess::Many || walkMs == 60000) {
                        EXPECT_EQ(reader.skippedWalk(), c.fewRowsWay && guess == Guess::Few);
                    }
                    QList<qint64> got;
                    for (const auto& row : reader.takeRows())
                        got << static_cast<const Cigar&>(*row).UCI;
                    EXPECT_EQ(got, numbers);
                    EXPECT_EQ(reader.isComplete(), expected <= kPage);
                    if (expected <= kPage)
                        continue;
                    ASSERT_TRUE(QTest::qWaitFor([&] { return !counted.isEmpty(); }, 60000));
                    EXPECT_EQ(counted.first().at(0).toLongLong(), expected);
                }
}

// A dynamic index is used only while the file has it: one dropped since the last reading leaves
// the count to another index (or the table), one built since is used at once.
TEST_F(BrowseReaderTest, ADynamicIndexCountsOnlyWhileTheFileHasIt)
{
    const TableDef& t = Cigar::tableDef();
    const KeyOrder byNumber = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("UCIKEY")));
    BrowseReader reader(fileOf<Cigar>());
    reader.setCountChunk(100);
    QSignalSpy read(&reader, &BrowseReader::firstPageRead);
    QSignalSpy counted(&reader, &BrowseReader::countRead);
    const QString where = QStringLiteral("\"TOTALSINGLES\" = ?");
    const QVariantList params = {5};
    const qint64 expected = rawAnswer(where, params).first;
    const auto countedAs = [&](const char* index) {
        read.clear();
        counted.clear();
        reader.read(byNumber, where, params, kPage, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return !counted.isEmpty(); }, 60000));
        EXPECT_EQ(counted.first().at(0).toLongLong(), expected);
        EXPECT_EQ(reader.countIndex().toStdString(), index);
    };
    for (const BrowseReader::Guess guess : {BrowseReader::Guess::Few, BrowseReader::Guess::Many}) {
        SCOPED_TRACE(int(guess));
        reader.setGuess(guess);
        countedAs("CIG_DYNAMICIDX_TOTALSINGLES");
        ASSERT_TRUE(
            db().exec(QStringLiteral("DROP INDEX \"%1\".\"CIG_DYNAMICIDX_TOTALSINGLES\"").arg(db().schemaOf(t))));
        countedAs("CIG_DYNAMICIDX_TOTALBOXES_TOTALSINGLES_D");
        ASSERT_TRUE(db().exec(
            QStringLiteral("DROP INDEX \"%1\".\"CIG_DYNAMICIDX_TOTALBOXES_TOTALSINGLES_D\"").arg(db().schemaOf(t))));
        countedAs("");
        ASSERT_FALSE(fileOf<Cigar>().dynamicOrder({{singles, false}}).indexedBy().isEmpty());
        ASSERT_FALSE(fileOf<Cigar>().dynamicOrder({{boxes, false}, {singles, true}}).indexedBy().isEmpty());
    }
}

// A reading replaced by a newer one before its answer was taken: the late answer is dropped without
// the window's thread waiting for the newer reading's thread.
TEST_F(BrowseReaderTest, ALateAnswerIsDroppedWithoutWaitingForTheNewerReading)
{
    const TableDef& t = Cigar::tableDef();
    const KeyOrder byNumber = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("UCIKEY")));
    BrowseReader reader(fileOf<Cigar>());
    QSignalSpy read(&reader, &BrowseReader::firstPageRead);

    reader.read(byNumber, QStringLiteral("\"BRAND\" = ?"), {QStringLiteral("Brand7")}, 20);
    // Every row costs a while and none passes: this reading runs for many seconds unless cancelled.
    QElapsedTimer clock;
    clock.start();
    reader.read(byNumber, QStringLiteral("length(hex(randomblob(200000))) > 0 AND (\"UCI\" + 0) < 0"), {}, 20);
    // The first reading's answer, on its way, is delivered now: it is not taken, and taking it
    // must not wait for the second reading's thread.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const qint64 waitedMs = clock.elapsed();
    EXPECT_TRUE(read.isEmpty());
    EXPECT_TRUE(reader.isReading());
    EXPECT_LT(waitedMs, 2000);

    reader.cancel();
    QTest::qWait(50);
    EXPECT_TRUE(read.isEmpty()); // nor is the cancelled second one taken
    EXPECT_FALSE(reader.isReading());
}

TEST_F(BrowseReaderTest, TheFirstPageAndTheCountComeBeforeTheListsLastRow)
{
    const TableDef& t = Cigar::tableDef();
    const KeyOrder byNumber = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("UCIKEY")));
    // The first numbers pass at once; from the other end every row costs a while before the last
    // row is found: a scan the first page must not wait for.
    const QString where = QStringLiteral("\"UCI\" <= ? OR length(hex(randomblob(5000))) < 0 OR (\"UCI\" + 0) < 0");
    const QVariantList params = {100};
    BrowseReader reader(fileOf<Cigar>());
    QStringList order;
    QList<qint64> lastNumbers;
    qint64 count = -1;
    bool endFollows = true;
    QObject::connect(&reader, &BrowseReader::firstPageRead, &reader, [&](bool ok, const QString&) {
        order << QStringLiteral("page");
        EXPECT_TRUE(ok);
        EXPECT_EQ(reader.isReadingLastRow(), endFollows);
        EXPECT_EQ(reader.isCounting(), endFollows); // asked for together here
        EXPECT_EQ(reader.takeRows().size(), 20u);
    });
    QObject::connect(&reader, &BrowseReader::lastRowRead, &reader, [&] {
        order << QStringLiteral("last");
        EXPECT_FALSE(reader.isReadingLastRow());
        const std::unique_ptr<Record> last = reader.takeLastRow();
        lastNumbers << (last ? static_cast<const Cigar&>(*last).UCI : -1);
    });
    QObject::connect(&reader, &BrowseReader::countRead, &reader, [&](qint64 n) {
        order << QStringLiteral("count");
        EXPECT_FALSE(reader.isCounting());
        count = n;
    });

    reader.read(byNumber, where, params, 20, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.contains(QStringLiteral("last")); }, 60000));
    EXPECT_EQ(order, QStringList({QStringLiteral("page"), QStringLiteral("count"), QStringLiteral("last")}));
    EXPECT_EQ(lastNumbers, QList<qint64>{100});
    EXPECT_EQ(count, 100);

    // Cancelled while the last row is looked for: it is not delivered.
    order.clear();
    reader.read(byNumber, where, params, 20, true);
    ASSERT_TRUE(QTest::qWaitFor([&] { return order.size() == 2; }, 60000));
    reader.cancel();
    QTest::qWait(100);
    EXPECT_EQ(order, QStringList({QStringLiteral("page"), QStringLiteral("count")}));
    EXPECT_FALSE(reader.isReadingLastRow());

    // A reader of rows for moves is not kept busy looking for the end.
    order.clear();
    reader.setReadsLastRow(false);
    endFollows = false;
    reader.read(byNumber, where, params, 20);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !order.isEmpty(); }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(order, QStringList{QStringLiteral("page")});
}

TEST_F(BrowseReaderTest, AFirstScreenGoesOutAtOnceAndTheRestOfItsPageFollowsItWithoutARowTwice)
{
    const TableDef& t = Cigar::tableDef();
    const KeyOrder byNumber = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("UCIKEY")));
    const KeyOrder byBrand = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("BRANDKEY")));
    constexpr int kScreen = 5;
    constexpr int kWanted = 20;
    const struct
    {
        const char* what;
        KeyOrder order;
        const char* where;
        QVariantList params;
        int walkBudgetMs; // -1: as it is
    } cases[] = {
        {"many", byNumber, "\"RANKING\" > ?", {50}, -1},
        {"fewer than the page", byNumber, "\"UCI\" <= ?", {12}, -1},
        // The walk in the brands' order may run out of time after the screen: the rest then comes
        // from the number's index, read from the list's start again.
        {"sparse, the walk cut short", byBrand, "(\"UCI\" % ?) = 7", {500}, 1},
        {"sparse, a long walk budget", byBrand, "(\"UCI\" % ?) = 7", {500}, 10000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        BrowseReader reader(fileOf<Cigar>());
        reader.setEarlyRows(kScreen);
        if (c.walkBudgetMs >= 0)
            reader.setWalkBudgetMs(c.walkBudgetMs);
        QList<qint64> numbers;
        qint64 count = -1, after = 0;
        bool followed = false, complete = false;
        QObject::connect(&reader, &BrowseReader::firstPageRead, &reader, [&](bool ok, const QString&) {
            EXPECT_TRUE(ok);
            EXPECT_TRUE(reader.isReadingFollowing());
            for (const auto& r : reader.takeRows())
                numbers << static_cast<const Cigar&>(*r).UCI;
            EXPECT_EQ(numbers.size(), kScreen);
        });
        QObject::connect(&reader, &BrowseReader::followingRowsRead, &reader, [&](bool ok) {
            EXPECT_TRUE(ok);
            followed = true;
            after = reader.followingAfter();
            complete = reader.isComplete();
            for (const auto& r : reader.takeRows())
                numbers << static_cast<const Cigar&>(*r).UCI;
        });
        QObject::connect(&reader, &BrowseReader::countRead, &reader, [&](qint64 n) { count = n; });
        reader.read(c.order, QString::fromLatin1(c.where), c.params, kWanted, true);
        ASSERT_TRUE(QTest::qWaitFor([&] { return count >= 0 && !reader.isReadingLastRow(); }, 60000));
        ASSERT_TRUE(followed);

        const QString where = QString::fromLatin1(c.where);
        Statement raw = db().prepare(QStringLiteral("SELECT UCI, rowid FROM %1 WHERE %2 ORDER BY %3 LIMIT %4")
                                         .arg(fileOf<Cigar>().qualified(), where, c.order.orderBy())
                                         .arg(kWanted));
        raw.bindAll(c.params);
        QList<qint64> expected;
        qint64 screenEnd = 0;
        while (raw.step() == SQLITE_ROW) {
            expected << raw.columnInt(0);
            if (expected.size() == kScreen)
                screenEnd = raw.columnInt(1);
        }
        EXPECT_EQ(numbers, expected);
        EXPECT_EQ(after, screenEnd);
        const qint64 whole = fileOf<Cigar>().countRecords(where, c.params);
        EXPECT_EQ(complete, whole < kWanted);
        EXPECT_EQ(count, whole);
    }
}
