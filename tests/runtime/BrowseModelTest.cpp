// The paged list model: orders, paging across the window's edges both ways, filters and ranges,
// locating, re-anchoring on a record, the scroll position and the row marks.
#include "DataFixture.h"
#include "dictionary/Records.h"
#include "runtime/BrowseModel.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// Brands repeat in several spellings so that case-insensitive ordering and duplicates both show.
const QStringList kBrands = {
    QStringLiteral("Cohiba"),        QStringLiteral("cohiba"),        QStringLiteral("COHIBA"),
    QStringLiteral("Arturo Fuente"), QStringLiteral("arturo fuente"), QStringLiteral("Montecristo"),
    QStringLiteral("Partagas"),      QStringLiteral("Padron"),        QStringLiteral("Romeo y Julieta"),
    QStringLiteral("davidoff"),      QStringLiteral("Zino")};
// Five names against eleven brands, two numbers without a common factor, so the same brand and
// name come together again every 55 cigars. Such duplicates give an order equal rows to keep apart
// when it pages.
const QStringList kNames = {QStringLiteral("Robusto"), QStringLiteral("robusto"), QStringLiteral("Lancero"),
                            QStringLiteral("Churchill"), QStringLiteral("Torpedo")};

// Builds cigar i from its number alone, so a test can rely on the same data in each run.
// Multiplying by 7 and by 3 steps through the whole brand and name lists out of their order: i =
// 0, 1, 2 give Cohiba, Padron, Montecristo, so file order differs from brand order.
Cigar makeCigar(int i)
{
    Cigar c;
    c.BRAND = kBrands[(i * 7) % kBrands.size()];
    c.NAME = kNames[(i * 3) % kNames.size()];
    c.WRAPPERTYPE = i % 2 ? QStringLiteral("Maduro") : QStringLiteral("Claro");
    // 37 shares no factor with 100, so any hundred consecutive cigars hold each ranking from 1 to
    // 100 once, and the fixture's 300 hold each three times. The counts in the filter tests rest
    // on this: above 98 leaves 6 rows, above 30 leaves 210.
    c.RANKING = 1 + (i * 37) % 100;
    // Gauges run from 40 to 54 in a cycle of 15, so a filter below 47 takes 7 of each 15 cigars,
    // 140 of the 300.
    c.GAUGE = qint16(40 + i % 15);
    c.LENGTH = 4.5 + (i % 8) * 0.5;
    // Every fifth cigar gets 0, which gives 60 equal values to an order on this field; the others
    // differ from each other.
    c.LASTSMOKED = (i % 5) ? 80000 + i : 0;
    return c;
}

// Fails the test on any complaint of the model tester.
QStringList* g_modelWarnings = nullptr;
// The handler in force before the test, kept here because a message handler is a plain function
// and has no other way to reach it.
QtMessageHandler g_previousHandler = nullptr;
// Stands in for the program's message handler while a model tester runs. Complaints in the
// tester's own category go to the list that g_modelWarnings points to; other messages are dropped
// unless they are fatal.
void collectModelWarnings(QtMsgType type, const QMessageLogContext& ctx, const QString& msg)
{
    // The category may be null, hence the empty text in its place. With no list set, nothing is
    // collected.
    if (g_modelWarnings && (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) &&
        QByteArray(ctx.category ? ctx.category : "").startsWith("qt.modeltest"))
        *g_modelWarnings << msg;
    // A fatal report still reaches the log (with the test's name) before it stops the program.
    if (type == QtFatalMsg && g_previousHandler)
        g_previousHandler(type, ctx, msg);
}

// The fixture puts 300 made-up cigars in the store and a model with a seven-row screen over them.
// Tests compare what the model shows with expected(), which asks the store for the same order in
// one plain statement, so a row lost or repeated at a page's edge shows up as a difference between
// two lists.
class BrowseModelTest : public DataTest
{
protected:
    // More rows than the loaded window may hold (at most 257 with a seven-row screen, see walk()),
    // so walking the list has to drop rows at one end while it reads at the other.
    static constexpr int kCount = 300;

    void SetUp() override
    {
        DataTest::SetUp();
        fileOf<Cigar>().open();
        // One transaction around the inserts saves a commit for each of the 300 records.
        ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
        for (int i = 0; i < kCount; ++i) {
            Cigar c = makeCigar(i);
            ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
        }
        ASSERT_EQ(db().commit(), 0);
        // The model is created over the filled table but not loaded: each test chooses its order
        // first and then calls reload().
        model = std::make_unique<BrowseModel>(fileOf<Cigar>());
        const TableDef& t = Cigar::tableDef();
        model->addColumn(QStringLiteral("Brand"), t.fieldIndex("BRAND"), QStringLiteral("s30"), 80);
        model->addColumn(QStringLiteral("Name"), t.fieldIndex("NAME"), QStringLiteral("s20"), 69);
        model->addColumn(QStringLiteral("Ranking"), t.fieldIndex("RANKING"), QStringLiteral("N3"), 28,
                         Qt::AlignHCenter);
        model->addColumn(QStringLiteral("Length"), t.fieldIndex("LENGTH"), QStringLiteral("n-6.1"), 27);
        model->addColumn(QStringLiteral("Last Smoked"), t.fieldIndex("LASTSMOKED"), QStringLiteral("D2"), 47);
        // 300 is not a multiple of 7, so a walk by whole screens ends with a shorter step: the top
        // row goes 0, 7, ... 287 and then 293, a move of 6.
        model->setVisibleRows(7);
    }
    void TearDown() override
    {
        // The model works on the file manager, so it goes before the base fixture takes the data
        // down.
        model.reset();
        DataTest::TearDown();
    }

    static int field(const char* name) { return Cigar::tableDef().fieldIndex(QString::fromLatin1(name)); }
    static KeyOrder key(const char* name)
    {
        return KeyOrder::forKey(Cigar::tableDef(), Cigar::tableDef().keyIndex(QString::fromLatin1(name)));
    }

    // The list as the store itself orders it: what every walk must reproduce.
    QList<qint64> expected(const KeyOrder& order, const QString& where = {}, const QVariantList& params = {})
    {
        // The condition is put into the statement as it stands; its question marks are filled from
        // params in their order.
        QString sql = QStringLiteral("SELECT rowid FROM %1").arg(fileOf<Cigar>().qualified());
        if (!where.isEmpty())
            sql += QStringLiteral(" WHERE ") + where;
        // The order's text comes from the same KeyOrder the model uses. The comparison therefore
        // tests the paging, not the sorting itself, which TextOrdersIgnoreCase checks on the
        // values.
        sql += QStringLiteral(" ORDER BY ") + order.orderBy();
        Statement st = db().prepare(sql);
        st.bindAll(params);
        QList<qint64> ids;
        while (st.step() == SQLITE_ROW)
            ids << st.columnInt(0);
        return ids;
    }

    // rowCount() counts the rows on the screen, not those of the whole list, so this gives at most
    // visibleRows() ids.
    QList<qint64> shown() const
    {
        QList<qint64> ids;
        for (int r = 0; r < model->rowCount(); ++r)
            ids << model->rowidAt(r);
        return ids;
    }

    // Scrolls through the whole list a screen at a time and collects each row once, as it comes
    // into sight; checks that the window stays bounded on the way.
    QList<qint64> walk(bool down)
    {
        down ? model->scrollToTop() : model->scrollToBottom();
        // The ids are gathered in the order they are met. Going up, that is from the last row to
        // the first, so the opening screen is turned round here and the whole result once more at
        // the end, which makes both directions comparable with expected().
        QList<qint64> seen = shown();
        if (!down)
            std::reverse(seen.begin(), seen.end());
        const int screen = model->visibleRows();
        // The limit of 3000 steps ends the walk even if scrollBy() never reports 0; the result
        // then differs from the expected list instead of the test hanging.
        for (int guard = 0; guard < 10 * kCount; ++guard) {
            const int moved = model->scrollBy(down ? screen : -screen);
            // Bounds the rows held in memory: with a screen of 7 this is 7 + 5 * 50 = 257, fewer
            // than the list has.
            EXPECT_LE(model->windowRows(), screen + 5 * qMax(50, screen));
            if (moved == 0)
                break;
            // scrollBy() returns the signed number of rows moved, and just that many on the screen
            // are new. Down by 6 on a seven-row screen, the last 6 are added; up by 6, rows 5 to 0
            // are added, the lowest first. Adding whole screens would repeat the overlap at the
            // list's ends.
            const QList<qint64> now = shown();
            if (down)
                seen << now.mid(now.size() - moved);
            else
                for (int i = qAbs(moved) - 1; i >= 0; --i)
                    seen << now[i];
        }
        if (!down)
            std::reverse(seen.begin(), seen.end());
        return seen;
    }

    QString brandOf(qint64 rowid)
    {
        // Reads the record from the file and not from the model, so the value is independent of
        // what the model has loaded.
        Cigar c;
        fileOf<Cigar>().fetchPosition(rowid, c);
        return c.BRAND;
    }

    // Counts the window connection's statements through the ranking condition of these tests.
    static void countRankingReads(int* counter)
    {
        // SQLite calls the function as each statement starts to run. A connection has one trace at
        // a time, so this replaces an earlier one, and the counter must live until the test
        // switches the trace off with a mask of 0.
        sqlite3_trace_v2(
            db().handle(), SQLITE_TRACE_STMT,
            [](unsigned, void* c, void*, void* sql) {
                // The trace passes the statement's text with its parameters unexpanded, so the
                // question mark is still there to match. The statements of expected() with this
                // condition match as well, so tests call it where the count no longer matters.
                if (QByteArray(static_cast<const char*>(sql)).contains("\"RANKING\" > ?"))
                    ++*static_cast<int*>(c);
                return 0;
            },
            counter);
    }
    // The records at those positions from `from` on, as a reading elsewhere brings them.
    static std::vector<std::unique_ptr<Record>> records(const QList<qint64>& rowids, qsizetype from, qsizetype n)
    {
        // The records are read one by one by position, without the filter's condition, so the
        // statement traces do not count them. The caller owns them and must keep from + n within
        // the list of rowids.
        std::vector<std::unique_ptr<Record>> rows;
        for (qsizetype i = from; i < from + n; ++i) {
            rows.push_back(Cigar::tableDef().create());
            EXPECT_EQ(fileOf<Cigar>().fetchPosition(rowids[i], *rows.back()), 0);
        }
        return rows;
    }

    std::unique_ptr<BrowseModel> model;
};

TEST_F(BrowseModelTest, PassesTheModelTesterThroughEveryKindOfMove)
{
    QStringList warnings;
    // The list is local to the test, so the global pointer is cleared again before it goes out of
    // scope.
    g_modelWarnings = &warnings;
    const QtMessageHandler previous = qInstallMessageHandler(collectModelWarnings);
    g_previousHandler = previous;
    {
        // In fatal mode a broken model rule stops the program through a fatal message; complaints
        // of a lesser level are collected and checked at the end. The inner block destroys the
        // tester before the old handler comes back.
        QAbstractItemModelTester tester(model.get(), QAbstractItemModelTester::FailureReportingMode::Fatal);
        model->reload();
        model->setOrder(key("BRANDKEY"));
        model->scrollBy(5);
        model->scrollBy(120);
        model->moveCurrent(3);
        model->moveToLast();
        model->scrollBy(-200);
        model->setVisibleRows(11);
        model->locate(QStringLiteral("pa"));
        model->setAllMarked(true);
        // Rankings 91 to 100 remain, 30 rows, fewer than the 40-row screen set next: the model
        // must cope with a list shorter than its screen.
        model->setFilter(QStringLiteral("\"RANKING\" > ?"), {90});
        model->setVisibleRows(40);
        model->reload();
        // No ranking exceeds 100, so the list goes from rows to none, and clearing the filter
        // fills it again from empty.
        model->setFilter(QStringLiteral("\"RANKING\" > ?"), {1000});
        model->setFilter({});
        model->scrollToFraction(0.5);
    }
    qInstallMessageHandler(previous);
    g_previousHandler = nullptr;
    g_modelWarnings = nullptr;
    EXPECT_TRUE(warnings.isEmpty()) << warnings.join(u'\n').toStdString();
}

TEST_F(BrowseModelTest, NothingIsReadBeforeTheFirstReload)
{
    // Setting an order on a model not yet loaded just stores it; on a loaded one it reads the list
    // at once, as later tests rely on.
    model->setOrder(key("BRANDKEY"));
    EXPECT_FALSE(model->isLoaded());
    EXPECT_EQ(model->rowCount(), 0);
    model->reload();
    EXPECT_EQ(model->rowCount(), 7);
    EXPECT_EQ(shown(), expected(key("BRANDKEY")).mid(0, 7));
    EXPECT_EQ(model->currentRowid(), expected(key("BRANDKEY")).front());
}

TEST_F(BrowseModelTest, WalksEveryOrderBothWaysWithoutLosingOrRepeatingARow)
{
    const TableDef& t = Cigar::tableDef();
    // The orders differ in how a page finds its neighbour: along a key or without one, upwards or
    // downwards, with two fields running opposite ways, and by position alone.
    struct Case
    {
        const char* name;
        KeyOrder order;
    } cases[] = {
        {"key", key("BRANDKEY")},
        {"key reversed", key("BRANDKEY").reversed()},
        {"descending key", key("RANKKEY")},
        {"non-key field", KeyOrder::forTerms(t, {{field("NAME"), false}})},
        {"mixed directions", KeyOrder::forTerms(t, {{field("BRAND"), false}, {field("LASTSMOKED"), true}})},
        {"file order", KeyOrder::forKey(t, -1)},
    };
    for (const bool exact : {true, false}) {
        // A limit of 10 is below the 300 rows, so the model estimates its position instead of
        // counting. The walk must give the same rows either way.
        model->setExactLimit(exact ? BrowseModel::DefaultExactLimit : 10);
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (exact ? " exact" : " estimated"));
            model->setOrder(c.order);
            model->reload();
            EXPECT_EQ(model->isPositionExact(), exact);
            const QList<qint64> all = expected(c.order);
            // A short reference list would make the comparisons below worthless, so its size is
            // settled first.
            ASSERT_EQ(all.size(), kCount);
            EXPECT_EQ(walk(true), all);
            EXPECT_EQ(walk(false), all);
        }
    }
}

TEST_F(BrowseModelTest, TextOrdersIgnoreCase)
{
    model->setOrder(key("BRANDKEY"));
    model->reload();
    const QList<qint64> ids = walk(true);
    QStringList brands;
    for (qint64 id : ids)
        brands << brandOf(id);
    for (int i = 1; i < brands.size(); ++i)
        ASSERT_LE(brands[i - 1].compare(brands[i], Qt::CaseInsensitive), 0) << i;
    // All spellings of one brand stand together.
    QList<int> cohibas;
    for (int i = 0; i < brands.size(); ++i)
        if (brands[i].compare(QStringLiteral("cohiba"), Qt::CaseInsensitive) == 0)
            cohibas << i;
    // The three spellings account for 82 of the 300 cigars (28 + 27 + 27), so the check below is
    // not met by a handful of rows.
    ASSERT_GT(cohibas.size(), 3);
    // Rows that stand together span exactly as many places as there are of them; any other brand
    // in between would widen the span.
    EXPECT_EQ(cohibas.back() - cohibas.front() + 1, cohibas.size());
}

TEST_F(BrowseModelTest, TheCurrentRowMovesThroughTheWholeList)
{
    model->setOrder(key("BRANDKEY"));
    model->reload();
    const QList<qint64> all = expected(key("BRANDKEY"));
    QList<qint64> visited{model->currentRowid()};
    // 299 steps reach the last row; the five more must leave the current record where it is, which
    // adds nothing to the visited list.
    for (int i = 1; i < kCount + 5; ++i) {
        model->moveCurrent(1);
        if (model->currentRowid() != visited.back())
            visited << model->currentRowid();
        ASSERT_GE(model->currentRow(), 0) << "the current row stays in sight";
    }
    EXPECT_EQ(visited, all);

    // A page down keeps the current row's place on the screen.
    model->moveToFirst();
    // The current row is 2 with the list at its top. Moving by a screen of 7 makes record 9
    // current and the top row 7, so it stands on screen row 9 - 7 = 2 again.
    model->moveCurrent(2);
    model->moveCurrent(7);
    EXPECT_EQ(model->currentRowid(), all[9]);
    EXPECT_EQ(model->currentRow(), 2);
    model->moveCurrent(-7);
    EXPECT_EQ(model->currentRowid(), all[2]);

    model->moveToLast();
    EXPECT_EQ(model->currentRowid(), all.back());
    EXPECT_EQ(shown(), all.mid(kCount - 7));
    // A move past the end stops at the last record.
    model->moveCurrent(7);
    EXPECT_EQ(model->currentRowid(), all.back());
    model->moveToFirst();
    EXPECT_EQ(model->currentRowid(), all.front());
}

TEST_F(BrowseModelTest, ScrollingLeavesTheCurrentRecordAndComesBackToIt)
{
    model->setOrder(key("BRANDKEY"));
    model->reload();
    const QList<qint64> all = expected(key("BRANDKEY"));
    model->moveCurrent(3);
    QSignalSpy changed(model.get(), &BrowseModel::currentChanged);
    // Scrolling moves the screen and not the current record: it keeps its rowid, has no screen row
    // (-1), and sends no signal.
    model->scrollToBottom();
    EXPECT_EQ(model->currentRowid(), all[3]);
    EXPECT_EQ(model->currentRow(), -1);
    EXPECT_EQ(changed.count(), 0);
    // The step counts from the current record, all[3], and not from what is on the screen, and it
    // brings the new current record back into sight.
    model->moveCurrent(1);
    EXPECT_EQ(model->currentRowid(), all[4]);
    EXPECT_GE(model->currentRow(), 0);
}

// A reading of the list shows its rows before it says which is current, so a view selects the
// current row once; reloaded() comes last, with the reading over.
TEST_F(BrowseModelTest, AReadingShowsItsRowsBeforeItsCurrentRecord)
{
    model->setOrder(key("BRANDKEY"));
    model->reload();
    model->moveCurrent(5);
    const QList<qint64> byRank = expected(key("RANKKEY"));
    QList<QString> seen;
    // Connected after the first reading, so the list of events holds those of the second one
    // alone.
    QObject::connect(model.get(), &BrowseModel::currentChanged, model.get(), [&](qint64 rowid) {
        seen << QStringLiteral("current");
        EXPECT_TRUE(model->isReading());
        EXPECT_EQ(rowid, byRank.front());
        EXPECT_EQ(model->rowidAt(0), byRank.front()) << "the rows are shown first";
        EXPECT_EQ(model->currentRow(), 0);
    });
    QObject::connect(model.get(), &BrowseModel::reloaded, model.get(), [&] {
        seen << QStringLiteral("reloaded");
        EXPECT_FALSE(model->isReading());
    });
    // Without the second argument the new order starts at its first row, not at the record that
    // was current; ReloadKeepsThePlaceAndTheCurrentRecord passes true to keep that record.
    model->setOrder(key("RANKKEY"));
    EXPECT_EQ(seen, (QList<QString>{QStringLiteral("current"), QStringLiteral("reloaded")}));
    EXPECT_FALSE(model->isReading());
}

TEST_F(BrowseModelTest, FilterAndRangeListOnlyTheirRows)
{
    const KeyOrder byName = KeyOrder::forTerms(Cigar::tableDef(), {{field("NAME"), false}});
    model->setOrder(byName);
    model->setFilter(QStringLiteral("\"RANKING\" >= ?"), {50});
    model->reload();
    const QList<qint64> filtered = expected(byName, QStringLiteral("\"RANKING\" >= ?"), {50});
    // Rankings 50 to 100 leave 153 rows. The two bounds make sure that the filter takes some rows
    // out and still leaves enough to page through.
    ASSERT_GT(filtered.size(), 50);
    ASSERT_LT(filtered.size(), kCount);
    EXPECT_EQ(walk(true), filtered);
    EXPECT_EQ(walk(false), filtered);

    // The range of a key's leading value: every spelling of the brand, nothing else.
    model->setFilter({});
    model->setOrder(key("BRANDKEY"));
    // The values belong to the leading fields of the key in use, so the order is set first. The
    // range is given in capitals and the reference in small letters to show that neither spelling
    // matters.
    model->setRangeValues({QStringLiteral("COHIBA")});
    const QList<qint64> cohibas = expected(key("BRANDKEY"), QStringLiteral("\"BRAND\" = ?"),
                                           {QStringLiteral("cohiba")});
    EXPECT_EQ(walk(true), cohibas);
    for (qint64 id : cohibas)
        EXPECT_EQ(brandOf(id).compare(QStringLiteral("cohiba"), Qt::CaseInsensitive), 0);

    // An empty result is an empty list, not an error.
    model->clearRange();
    // The range goes first, so that the filter alone, above the highest ranking of 100, makes the
    // list empty.
    model->setFilter(QStringLiteral("\"RANKING\" > ?"), {1000});
    EXPECT_TRUE(model->isEmpty());
    EXPECT_EQ(model->rowCount(), 0);
    EXPECT_EQ(model->currentRecord(), nullptr);
    EXPECT_FALSE(model->locate(QStringLiteral("a")));
    EXPECT_TRUE(presenter().shown.empty());
}

TEST_F(BrowseModelTest, LocateFindsTheFirstRowAtOrAfterTheValue)
{
    struct Case
    {
        const char* name;
        KeyOrder order;
        QVariant value;
        QString where; // the first row of the order satisfying this is the one to find
    } cases[] = {
        {"text, other case", key("BRANDKEY"), QStringLiteral("montecristo"),
         QStringLiteral("\"BRAND\" >= 'MONTECRISTO'")},
        {"text prefix", key("BRANDKEY"), QStringLiteral("pa"), QStringLiteral("\"BRAND\" >= 'pa'")},
        {"text before all", key("BRANDKEY"), QStringLiteral(""), QString()},
        {"descending number", key("RANKKEY"), 42, QStringLiteral("\"RANKING\" <= 42")},
        // Going down, a text beginning with the value is at it, before what sorts below the value.
        {"reversed text", key("BRANDKEY").reversed(), QStringLiteral("m"),
         QStringLiteral("(\"BRAND\" <= 'm' OR \"BRAND\" LIKE 'm%')")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setOrder(c.order);
        model->reload();
        ASSERT_TRUE(model->locate(c.value));
        // The first row meeting the condition in the list's own order is the one to land on. For
        // the reversed text, "<= 'm'" alone would give davidoff, as Montecristo sorts above a bare
        // m; the LIKE part brings Montecristo in. An empty condition gives the list's first row.
        const qint64 want = expected(c.order, c.where).front();
        EXPECT_EQ(model->currentRowid(), want);
        EXPECT_GE(model->currentRow(), 0);
    }
    // Past the end: the last row.
    model->setOrder(key("BRANDKEY"));
    // "zzzz" sorts after Zino, the last brand. locate() still succeeds and settles on the last
    // row.
    EXPECT_TRUE(model->locate(QStringLiteral("zzzz")));
    EXPECT_EQ(model->currentRowid(), expected(key("BRANDKEY")).back());
}

TEST_F(BrowseModelTest, SelectRowidShowsAnInsertedRecord)
{
    model->setOrder(key("BRANDKEY"));
    model->reload();
    Cigar c = makeCigar(1);
    // A brand none of the fixture's cigars has, so the filter below can leave out this one record.
    // It sorts between davidoff and Montecristo, well away from the first screen.
    c.BRAND = QStringLiteral("Macanudo");
    // The record goes in past the model, which has loaded its rows already; insert() fills in
    // c.rowid, by which the model is then asked to find it.
    ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
    ASSERT_TRUE(model->selectRowid(c.rowid));
    EXPECT_EQ(model->currentRowid(), c.rowid);
    EXPECT_GE(model->currentRow(), 0);
    ASSERT_NE(model->currentRecord(), nullptr);
    EXPECT_EQ(static_cast<const Cigar*>(model->currentRecord())->BRAND, QStringLiteral("Macanudo"));
    Cigar copy;
    EXPECT_TRUE(model->copyCurrent(copy));
    EXPECT_EQ(copy.rowid, c.rowid);
    EXPECT_EQ(model->exactCount(), kCount + 1);

    // A record the filter leaves out, or one that does not exist, is not selected.
    model->setFilter(QStringLiteral("\"BRAND\" <> ?"), {QStringLiteral("macanudo")});
    // The filter names the brand in small letters and still excludes Macanudo, because the column
    // compares without case.
    EXPECT_FALSE(model->selectRowid(c.rowid));
    EXPECT_FALSE(model->selectRowid(999999));
}

TEST_F(BrowseModelTest, ReloadKeepsThePlaceAndTheCurrentRecord)
{
    model->setOrder(key("BRANDKEY"));
    model->reload();
    const QList<qint64> all = expected(key("BRANDKEY"));
    model->scrollBy(130);
    // Screen row 4 with the top at 130 is all[134]. Keeping both the top row and the current
    // record across the reload means this offset survives.
    model->setCurrentRow(4);
    const qint64 top = model->rowidAt(0), current = model->currentRowid();
    model->reload();
    EXPECT_EQ(model->rowidAt(0), top);
    EXPECT_EQ(model->currentRowid(), current);

    // The current record deleted elsewhere: the row now in its place becomes current.
    Cigar gone;
    ASSERT_EQ(fileOf<Cigar>().fetchPosition(current, gone), 0);
    ASSERT_EQ(fileOf<Cigar>().deleteRecord(gone), 0);
    model->reload();
    // The deleted record was all[134]; the rows below move up one, so all[135] now stands on
    // screen row 4.
    EXPECT_EQ(model->currentRow(), 4);
    EXPECT_EQ(model->currentRowid(), all[all.indexOf(current) + 1]);

    // A new order around the current record.
    model->setOrder(KeyOrder::forTerms(Cigar::tableDef(), {{field("NAME"), false}}), true);
    EXPECT_EQ(model->currentRowid(), all[all.indexOf(current) + 1]);
    EXPECT_GE(model->currentRow(), 0);
}

TEST_F(BrowseModelTest, ExactPositionOnASmallList)
{
    model->setOrder(key("BRANDKEY"));
    model->reload();
    const QList<qint64> all = expected(key("BRANDKEY"));
    ASSERT_TRUE(model->isPositionExact());
    EXPECT_EQ(model->exactCount(), kCount);
    EXPECT_EQ(model->topIndex(), 0);
    model->scrollBy(130);
    EXPECT_EQ(model->topIndex(), 130);
    model->scrollToIndex(211);
    EXPECT_EQ(model->topIndex(), 211);
    EXPECT_EQ(model->rowidAt(0), all[211]);
    model->scrollToIndex(40);
    EXPECT_EQ(model->rowidAt(0), all[40]);
    // A jump by value must leave the index in step with the rows, whichever row the model puts at
    // the top.
    model->locate(QStringLiteral("r"));
    EXPECT_EQ(model->rowidAt(0), all[model->topIndex()]);
    model->scrollToBottom();
    // The last screen begins at 300 - 7 = 293, and the fraction counts the top row against that,
    // so it reaches exactly 1.
    EXPECT_EQ(model->topIndex(), kCount - 7);
    EXPECT_DOUBLE_EQ(model->topFraction(), 1.0);
}

TEST_F(BrowseModelTest, EstimatedPositionFollowsTheKey)
{
    // With the limit below the list's size nothing is counted: exactCount() gives -1 and the
    // fraction is estimated from the key's values.
    model->setExactLimit(10);
    struct Case
    {
        const char* name;
        KeyOrder order;
    } cases[] = {{"text", key("BRANDKEY")},
                 {"descending number", key("RANKKEY")},
                 {"file order", KeyOrder::forKey(Cigar::tableDef(), -1)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        model->setOrder(c.order);
        model->reload();
        EXPECT_FALSE(model->isPositionExact());
        EXPECT_EQ(model->exactCount(), -1);
        EXPECT_DOUBLE_EQ(model->topFraction(), 0.0);
        double last = 0;
        while (model->scrollBy(7) > 0) {
            // Equal values may give equal fractions, so the thumb may stand still on the way down
            // but must not go back.
            EXPECT_GE(model->topFraction(), last);
            last = model->topFraction();
        }
        EXPECT_DOUBLE_EQ(model->topFraction(), 1.0);

        // The thumb half way lands in the middle part of the list, without reading it all.
        model->scrollToFraction(0.5);
        const QList<qint64> all = expected(c.order);
        const qsizetype at = all.indexOf(model->rowidAt(0));
        // An estimate need not hit the middle row, so anything between rows 30 and 270 will do.
        // The rows shown must still be consecutive ones of the list, which the last check of the
        // loop tests.
        EXPECT_GT(at, kCount / 10);
        EXPECT_LT(at, kCount * 9 / 10);
        EXPECT_GT(model->topFraction(), 0.0);
        EXPECT_LT(model->topFraction(), 1.0);
        EXPECT_EQ(shown(), all.mid(at, 7));
    }
}

TEST_F(BrowseModelTest, MarksSurviveScrollingAndClearOnReload)
{
    model->setOrder(key("BRANDKEY"));
    model->reload();
    const QList<qint64> all = expected(key("BRANDKEY"));
    model->setMarked(all[1], true);
    // Row 250 is far from the screen: marks are kept by rowid and need no loaded row.
    model->toggleMarked(all[250]);
    EXPECT_TRUE(model->data(model->index(1, 0), BrowseModel::MarkedRole).toBool());
    EXPECT_FALSE(model->data(model->index(0, 0), BrowseModel::MarkedRole).toBool());
    EXPECT_TRUE(model->data(model->index(1, 0), Qt::BackgroundRole).isValid());
    model->scrollToBottom();
    model->scrollToTop();
    EXPECT_TRUE(model->isMarked(all[1]));
    // Single marks come back by record position.
    QList<qint64> marked{all[1], all[250]};
    std::sort(marked.begin(), marked.end());
    EXPECT_EQ(model->markedRowids(), marked);
    QSignalSpy marks(model.get(), &BrowseModel::marksChanged);
    model->reload();
    EXPECT_FALSE(model->hasMarks());
    EXPECT_FALSE(model->isMarked(all[1]));
    // The reload drops both marks with a single signal.
    EXPECT_EQ(marks.count(), 1);

    // A range from one record to another, in either direction.
    model->markRange(all[20], all[10]);
    // The two ends are given in reverse and both belong to the range: rows 10 to 20 are marked, 9
    // and 21 are not. Likewise 100 to 180 below makes 81 marks.
    for (int i = 0; i < 30; ++i)
        EXPECT_EQ(model->isMarked(all[i]), i >= 10 && i <= 20) << i;
    model->clearMarks();
    model->markRange(all[100], all[180]);
    EXPECT_EQ(model->markedRowids().size(), 81);

    // Kept through a reload when the window asks so.
    model->setClearMarksOnReload(false);
    model->reload();
    EXPECT_TRUE(model->isMarked(all[150]));
}

TEST_F(BrowseModelTest, MarkAllMeansEveryFilteredRowInListOrder)
{
    model->setOrder(key("RANKKEY"));
    model->setFilter(QStringLiteral("\"GAUGE\" < ?"), {47});
    model->reload();
    const QList<qint64> filtered = expected(key("RANKKEY"), QStringLiteral("\"GAUGE\" < ?"), {47});
    model->setAllMarked(true);
    EXPECT_TRUE(model->isAllMarked());
    EXPECT_TRUE(model->isMarked(filtered[3]));
    EXPECT_EQ(model->markedRowids(), filtered);
    // Taking one record out after marking all leaves the rest marked, still in list order, whereas
    // single marks come back sorted by rowid.
    model->setMarked(filtered[3], false);
    QList<qint64> rest = filtered;
    rest.removeAt(3);
    EXPECT_EQ(model->markedRowids(), rest);

    // Stopping early is the visitor's choice.
    int visited = 0;
    // The visitor returns true for the first four records and false at the fifth, which is thus
    // still visited: the count ends at 5.
    model->forEachMarked([&](const Record&) { return ++visited < 5; });
    EXPECT_EQ(visited, 5);

    // The complement of the first filter. Its rows must not inherit the mark on all, which
    // belonged to the former filter's rows.
    model->setFilter(QStringLiteral("\"GAUGE\" >= ?"), {47});
    EXPECT_FALSE(model->isAllMarked());
    EXPECT_TRUE(model->markedRowids().isEmpty());
}

TEST_F(BrowseModelTest, ShowsValuesThroughTheirPictures)
{
    model->setOrder(key("BRANDKEY"));
    model->reload();
    const Cigar& c = *static_cast<const Cigar*>(model->recordAt(0));
    EXPECT_EQ(model->data(model->index(0, 0)).toString(), Picture(QStringLiteral("s30")).format(c.BRAND));
    EXPECT_EQ(model->data(model->index(0, 3)).toString(), Picture(QStringLiteral("n-6.1")).format(c.LENGTH));
    EXPECT_EQ(model->data(model->index(0, 4)).toString(), Picture(QStringLiteral("D2")).format(c.LASTSMOKED));
    // The role's value may hold vertical alignment too, so the horizontal part is masked out
    // before comparing.
    EXPECT_EQ(model->data(model->index(0, 2), Qt::TextAlignmentRole).toInt() & Qt::AlignHorizontal_Mask,
              Qt::AlignHCenter);
    EXPECT_EQ(model->headerData(1, Qt::Horizontal).toString(), QStringLiteral("Name"));
    EXPECT_EQ(model->data(model->index(0, 0), BrowseModel::RowidRole).toLongLong(), c.rowid);

    // A computed column, as the lists that show a related record's field use.
    const int col = model->addColumn(
        QStringLiteral("Brand and name"),
        [](const Record& r) {
            const auto& cig = static_cast<const Cigar&>(r);
            return QVariant(cig.BRAND + u'/' + cig.NAME);
        },
        QString(), 100);
    EXPECT_EQ(model->data(model->index(0, col)).toString(), c.BRAND + u'/' + c.NAME);
    EXPECT_EQ(model->columnOfField(field("NAME")), 1);
    // A computed column is tied to no field, which columnField() reports as -1.
    EXPECT_EQ(model->columnField(col), -1);
}

} // namespace

TEST_F(BrowseModelTest, AFilterMatchingFewRowsReadsTheTableOnce)
{
    // More rows in the range than are counted exactly: a count or the two ends would each read the
    // whole table again for a filter that matches almost nothing.
    model->setExactLimit(10);
    model->reload();
    // Finishes the work the first reading left pending, so that it does not run on into the
    // readings under test.
    model->completePending();
    int scans = 0;
    countRankingReads(&scans);
    struct Case
    {
        int above;
        qint64 rows;
    };
    // Above 98 are the rankings 99 and 100, three cigars each, so 6 rows; above 1000 there are
    // none. Both are fewer than the exact limit of 10, so the single reading reaches the list's
    // end and already knows the count.
    for (const Case& c : {Case{98, 6}, Case{1000, 0}}) {
        scans = 0;
        model->setFilter(QStringLiteral("\"RANKING\" > ?"), {c.above});
        model->completePending();
        EXPECT_EQ(scans, 1) << c.above;
        EXPECT_TRUE(model->isPositionExact()) << c.above;
        EXPECT_EQ(model->exactCount(), c.rows) << c.above;
        // Asking for the exact count must not have started another reading. This comes before the
        // comparison below, whose own statement contains the condition and would be counted.
        EXPECT_EQ(scans, 1) << c.above;
        EXPECT_EQ(model->exactCount(), expected(model->order(), QStringLiteral("\"RANKING\" > ?"), {c.above}).size());
    }
    // Ends the trace while the counter it points to still exists, as the connection outlives this
    // test body.
    sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
}

TEST_F(BrowseModelTest, AFirstPageReadElsewhereLetsTheListsEndComeAfterItInsteadOfLookingForIt)
{
    model->setExactLimit(10);
    model->setOrder(key("RANKKEY"));
    model->reload();
    model->completePending();
    const QString where = QStringLiteral("\"RANKING\" > ?");
    const QVariantList params = {30};
    const QList<qint64> all = expected(model->order(), where, params);
    ASSERT_GT(all.size(), 60);
    const auto read = [&](qsizetype from, qsizetype n) { return records(all, from, n); };
    // The reading of the list's end on the window's connection: its reversed order.
    struct Trace
    {
        QByteArray reversed;
        // Counts statements that have both the filter's condition and the reversed order, which is
        // how the model looks for the last row from the end.
        int ends = 0;
    } trace{model->order().reversed().orderBy().toUtf8(), 0};
    sqlite3_trace_v2(
        db().handle(), SQLITE_TRACE_STMT,
        [](unsigned, void* context, void*, void* sql) {
            auto* t = static_cast<Trace*>(context);
            const QByteArray text(static_cast<const char*>(sql));
            if (text.contains("\"RANKING\" > ?") && text.contains(t->reversed))
                ++t->ends;
            return 0;
        },
        &trace);
    // Scrolls off the top first, where the fraction would be 0 whatever the list's end is.
    const auto scrolledFraction = [&] {
        model->scrollBy(7);
        return model->topFraction();
    };

    // Read here: the end is looked for through the condition for the thumb.
    model->setFilter(where, params);
    const double readHere = scrolledFraction();
    EXPECT_EQ(trace.ends, 1);
    EXPECT_GT(readHere, 0.0);
    EXPECT_LT(readHere, 1.0);

    // On its way: none is read here, the thumb waits for it, and the thumb cannot be dragged into
    // a place that is not known.
    trace.ends = 0;
    // The first 30 records are handed over ready-made, and the last row is to follow through
    // takeLastRow(). The generation read next tells this reading from earlier or later ones.
    model->setFilterWithFirstPage(where, params, read(0, 30), false, nullptr, true);
    const quint64 generation = model->readingGeneration();
    // One half is what the thumb shows while the end is unknown. Dragging it then has no effect,
    // so the top row stays at all[7], one screen down.
    EXPECT_DOUBLE_EQ(scrolledFraction(), 0.5);
    model->scrollToFraction(0.3);
    EXPECT_EQ(model->rowidAt(0), all[7]);
    model->completePending();
    EXPECT_EQ(trace.ends, 0);
    EXPECT_EQ(model->rowidAt(0), all[7]);

    // Stale, then the reading's own: the thumb is where reading it here put it.
    QSignalSpy moved(model.get(), &BrowseModel::windowMoved);
    // A row for another generation is refused and moves nothing. The matching one is accepted
    // once, after which the fraction equals readHere: same top row, same end, but no search for
    // the end on this connection.
    EXPECT_FALSE(model->takeLastRow(std::move(read(all.size() - 1, 1).front()), generation + 1));
    EXPECT_TRUE(moved.isEmpty());
    EXPECT_TRUE(model->takeLastRow(std::move(read(all.size() - 1, 1).front()), generation));
    EXPECT_FALSE(moved.isEmpty());
    EXPECT_DOUBLE_EQ(model->topFraction(), readHere);
    EXPECT_FALSE(model->takeLastRow(std::move(read(all.size() - 1, 1).front()), generation)); // taken once
    EXPECT_EQ(trace.ends, 0);
    sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
}

TEST_F(BrowseModelTest, AFirstScreenReadElsewhereLeavesTheRowsPastItToWhereItWasRead)
{
    model->setExactLimit(10);
    model->reload();
    model->completePending();
    const QString where = QStringLiteral("\"RANKING\" > ?");
    const QVariantList params = {30};
    const QList<qint64> all = expected(model->order(), where, params);
    const auto read = [&](qsizetype from, qsizetype n) { return records(all, from, n); };
    int reads = 0;
    countRankingReads(&reads);
    const int screen = model->visibleRows();
    for (const bool follows : {false, true}) {
        SCOPED_TRACE(follows ? "the rest follows" : "a first page alone");
        reads = 0;
        // Told before the page is handed over, because setting the page is what decides whether
        // the model reads the rows beyond the screen itself.
        model->primeFollowing(follows);
        model->setFilterWithFirstPage(where, params, read(0, screen), false, nullptr, true);
        model->completePending();
        EXPECT_EQ(shown(), all.mid(0, screen));
        // Without the rest on its way, the margins past the screen are read here.
        EXPECT_EQ(reads > 0, !follows);
        if (follows) {
            EXPECT_EQ(model->rowsAfterScreen(), 0);
            // No more rows are offered than the model keeps below the screen, so it can take them
            // all and rowsAfterScreen() can be compared with the number given.
            const int rest = qMin(30, model->rowsKeptAfterScreen());
            // The rowid names the record the new rows come after, here the last one on the screen,
            // all[6] with a screen of 7; the rows handed over start at all[7].
            EXPECT_TRUE(model->appendFollowing(all[screen - 1], read(screen, rest), false));
            EXPECT_EQ(model->rowsAfterScreen(), rest);
            EXPECT_EQ(reads, 0);
            model->scrollBy(screen);
            EXPECT_EQ(shown(), all.mid(screen, screen));
        }
    }
    sqlite3_trace_v2(db().handle(), 0, nullptr, nullptr);
}
