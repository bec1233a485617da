// The aggregates of every page on the forty-cigar fixture against the figures worked out by hand,
// with and without a dossier filter: zero prices count nothing, purchases without a date fall in a
// band of their own, the brands past the fifteenth go together, a rating of 0 is "Not rated". The
// same figures on both stores.
#include "StatisticsFixture.h"
#include "statistics/StatisticsConnection.h"

#include "dictionary/Database.h"

#include <QTest>
#include <atomic>
#include <thread>

using namespace tbx;
using namespace tbx::test;

namespace {

using Rows = std::vector<std::pair<QString, QList<double>>>;

// Keeps the label and values of the rows in their order and leaves error and emptyReason behind,
// so a test that cares about those has to look at the table itself.
Rows rowsOf(const StatisticsTable& t)
{
    Rows out;
    for (const StatisticsTable::Row& r : t.rows)
        out.emplace_back(r.label, r.values);
    return out;
}

// The expected Brand page without a filter: Padron and the next fourteen names make fifteen rows,
// and Brand 14 to Brand 19, one cigar apiece, share the last one. 20 + 14 + 6 gives back the forty
// cigars.
Rows brandsUnfiltered()
{
    Rows r{{"Padron", {20}}};
    // Padded to two digits as in the fixture, so i = 3 gives "Brand 03".
    for (int i = 0; i < 14; ++i)
        r.push_back({QStringLiteral("Brand %1").arg(i, 2, 10, QLatin1Char('0')), {1}});
    r.push_back({"Other brands (6)", {6}});
    return r;
}

// One page to compute and the rows it must give, in order. The rating tells the two unfiltered
// Ratings cases apart: 0 is the overall ranking, 1 the strength.
struct Case
{
    const char* name;
    StatisticsPage page;
    int rating;
    bool cubaOnly;
    Rows expected;
};

template<class Base> class AggregatesOn : public StatisticsTestOn<Base>
{
protected:
    // The settings of the fixture's database together with its folder, so that a connection made
    // from them reads the tables the fixture has filled.
    static DataSettings settings()
    {
        DataSettings s = db().settings();
        s.folder = db().folder();
        return s;
    }

    // Makes a new connection for the call, so nothing is carried over from one page to the next.
    // The filter asks for "cuba" while the fixture stores "Cuba", so it also relies on NOCASE.
    // Without cubaOnly the filter stays empty.
    StatisticsTable run(StatisticsPage page, int rating, bool cubaOnly, bool purchaseWindows = false)
    {
        StatisticsConnection c(settings());
        QueryFilter f;
        if (cubaOnly)
            f = {QStringLiteral("\"ORIGIN\" = ? COLLATE NOCASE"), {QStringLiteral("cuba")}};
        return c.run(page, rating, f, purchaseWindows);
    }
};

class StatisticsAggregatesTest : public AggregatesOn<StoreTest>
{};

INSTANTIATE_TEST_SUITE_P(Stores, StatisticsAggregatesTest, ::testing::Values(Store::File, Store::Server), storeName);

// The data files' own keys: the file store only.
class StatisticsFileAggregatesTest : public AggregatesOn<DataTest>
{};

TEST_P(StatisticsAggregatesTest, EveryPageMatchesTheFiguresWorkedOutByHand)
{
    addAll();
    const std::vector<Case> cases = {
        {"origin",
         StatisticsPage::Origin,
         0,
         false,
         {{"Nicaragua", {16}}, {"Cuba", {12}}, {"Honduras", {8}}, {"Mexico", {3}}, {"(none)", {1}}}},
        {"wrapper", StatisticsPage::Wrapper, 0, false, {{"Maduro", {20}}, {"Connecticut", {10}}, {"Habano", {10}}}},
        {"shape", StatisticsPage::Shape, 0, false, {{"Robusto", {32}}, {"Torpedo", {8}}}},
        {"brand, fifteen and the rest", StatisticsPage::Brand, 0, false, brandsUnfiltered()},
        {"overall ranking",
         StatisticsPage::Ratings,
         0,
         false,
         {{"1-9", {1}}, {"50-59", {9}}, {"70-79", {10}}, {"80-89", {10}}, {"90-99", {9}}, {"100", {1}}}},
        {"strength", StatisticsPage::Ratings, 1, false, {{"Not rated", {14}}, {"1-9", {26}}}},
        {"average by country",
         StatisticsPage::CountryRanking,
         0,
         false,
         {{"Nicaragua", {1370.0 / 16, 16}},
          {"Cuba", {928.0 / 12, 12}},
          {"Honduras", {457.0 / 8, 8}},
          {"Mexico", {50, 3}},
          {"(none)", {5, 1}}}},
        {"humidors at the cigars' prices",
         StatisticsPage::Humidors,
         0,
         false,
         {{"Cabinet", {19, 3, 275}}, {"Empty", {0, 0, 0}}, {"Travel", {-1, 0, 5}}}},
        {"spending by month, no date first",
         StatisticsPage::SpendingByMonth,
         0,
         false,
         {{"No date", {200, 1}}, {"2026-03", {180, 2}}, {"2026-04", {7.5, 1}}}},
        {"spending by shop",
         StatisticsPage::SpendingByShop,
         0,
         false,
         {{"SHOP2", {200, 1}}, {"Smoke Shop (SHOP1)", {180, 2}}, {"(no shop)", {7.5, 1}}}},
        // The dossier's filter (Origin = Cuba: cigars 16 to 27) limits every page.
        {"filtered origin", StatisticsPage::Origin, 0, true, {{"Cuba", {12}}}},
        {"filtered wrapper",
         StatisticsPage::Wrapper,
         0,
         true,
         {{"Maduro", {6}}, {"Connecticut", {3}}, {"Habano", {3}}}},
        {"filtered shape", StatisticsPage::Shape, 0, true, {{"Robusto", {10}}, {"Torpedo", {2}}}},
        {"filtered brand",
         StatisticsPage::Brand,
         0,
         true,
         {{"Padron", {4}},
          {"Brand 00", {1}},
          {"Brand 01", {1}},
          {"Brand 02", {1}},
          {"Brand 03", {1}},
          {"Brand 04", {1}},
          {"Brand 05", {1}},
          {"Brand 06", {1}},
          {"Brand 07", {1}}}},
        {"filtered ranking", StatisticsPage::Ratings, 0, true, {{"70-79", {8}}, {"80-89", {2}}, {"90-99", {2}}}},
        {"filtered average by brand",
         StatisticsPage::BrandRanking,
         0,
         true,
         {{"Padron", {85, 4}},
          {"Brand 07", {77, 1}},
          {"Brand 06", {76, 1}},
          {"Brand 05", {75, 1}},
          {"Brand 04", {74, 1}},
          {"Brand 03", {73, 1}},
          {"Brand 02", {72, 1}},
          {"Brand 01", {71, 1}},
          {"Brand 00", {70, 1}}}},
        {"filtered average by country", StatisticsPage::CountryRanking, 0, true, {{"Cuba", {928.0 / 12, 12}}}},
        {"filtered humidors",
         StatisticsPage::Humidors,
         0,
         true,
         {{"Cabinet", {2, 0, 5}}, {"Empty", {0, 0, 0}}, {"Travel", {0, 0, 0}}}},
        {"filtered spending by month", StatisticsPage::SpendingByMonth, 0, true, {{"2026-03", {10, 2}}}},
        {"filtered spending by shop", StatisticsPage::SpendingByShop, 0, true, {{"Smoke Shop (SHOP1)", {10, 2}}}},
    };
    ASSERT_EQ(db().isServerStore(), onServer()); // the figures come from the store named
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StatisticsTable t = run(c.page, c.rating, c.cubaOnly);
        EXPECT_TRUE(t.error.isEmpty()) << qPrintable(t.error);
        const Rows got = rowsOf(t);
        ASSERT_EQ(got.size(), c.expected.size());
        for (size_t i = 0; i < got.size(); ++i) {
            EXPECT_EQ(got[i].first, c.expected[i].first) << "row " << i;
            ASSERT_EQ(got[i].second.size(), c.expected[i].second.size()) << "row " << i;
            for (int v = 0; v < got[i].second.size(); ++v)
                EXPECT_NEAR(got[i].second.at(v), c.expected[i].second.at(v), 1e-9) << "row " << i << " value " << v;
        }
    }
    // A brand with no ranking at all (0, as older data has it; the form asks for 1 to 100) has no
    // average: it comes last on both stores (the server would put a NULL first in a descending
    // order).
    Cigar unranked;
    unranked.ORIGIN = QStringLiteral("Cuba");
    unranked.BRAND = QStringLiteral("Aaa Unranked");
    unranked.RANKING = 50;
    unranked.GAUGE = 50;
    unranked.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(unranked), 0) << qPrintable(presenter().lastText());
    ASSERT_TRUE(db().exec("UPDATE \"CIGARS\".\"CIGARS\" SET \"RANKING\" = 0 WHERE \"BRAND\" = 'Aaa Unranked'"));
    const StatisticsTable brands = run(StatisticsPage::BrandRanking, 0, true);
    EXPECT_TRUE(brands.error.isEmpty()) << qPrintable(brands.error);
    ASSERT_EQ(brands.rows.size(), 10);
    EXPECT_EQ(brands.rows.first().label, QStringLiteral("Padron"));
    EXPECT_EQ(brands.rows.last().label, QStringLiteral("Aaa Unranked"));
}

// Hands rows straight to the shaping step, so it needs no database. The input has purchases before
// spent, the shaped row has spent first. The empty month becomes "No date", and nothing is filled
// in between it and 2025-11.
TEST(StatisticsMonthsTest, AMonthWithoutPurchasesBetweenTwoWithSomeCountsAsNothingSpent)
{
    using Rows = QList<QVariantList>; // as the query gives them: month, purchases, spent
    const struct
    {
        const char* name;
        Rows rows;
        QStringList months;
        QList<double> spent;
    } cases[] = {
        {"no gap", {{"2026-03", 2, 180.0}, {"2026-04", 1, 7.5}}, {"2026-03", "2026-04"}, {180, 7.5}},
        {"gaps across a year's end",
         {{"", 1, 200.0}, {"2025-11", 1, 10.0}, {"2026-02", 3, 30.0}, {"2026-03", 1, 5.0}},
         {"No date", "2025-11", "2025-12", "2026-01", "2026-02", "2026-03"},
         {200, 10, 0, 0, 30, 5}},
        {"one month", {{"2026-01", 1, 4.0}}, {"2026-01"}, {4}},
        // Only a mistyped date makes such a gap: the months in between are not listed.
        {"more than a century apart", {{"1900-01", 1, 1.0}, {"2026-01", 1, 2.0}}, {"1900-01", "2026-01"}, {1, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StatisticsTable t = StatisticsQueries::shape(StatisticsPage::SpendingByMonth, c.rows);
        QStringList months;
        QList<double> spent;
        for (const StatisticsTable::Row& r : t.rows) {
            months << r.label;
            spent << r.values.value(0);
            // None of the input rows spent 0, so a 0 marks a month that was filled in, and such a
            // month must have no purchases either.
            if (r.values.value(0) == 0) {
                EXPECT_EQ(r.values.value(1), 0) << "no purchases in " << qPrintable(r.label);
            }
        }
        EXPECT_EQ(months, c.months);
        // An exact comparison will do, as these amounts are all exact doubles.
        EXPECT_EQ(spent, c.spent);
    }
}

TEST_P(StatisticsAggregatesTest, EmptyPagesSayWhy)
{
    addCigars();
    // No purchase was ever stored: the file may not even exist.
    const StatisticsTable spending = run(StatisticsPage::SpendingByMonth, 0, false);
    EXPECT_TRUE(spending.isEmpty());
    EXPECT_TRUE(spending.error.isEmpty());
    EXPECT_TRUE(spending.emptyReason.contains(QStringLiteral("purchase windows"))) << qPrintable(spending.emptyReason);
    const StatisticsTable withWindows = run(StatisticsPage::SpendingByShop, 0, false, true);
    EXPECT_EQ(withWindows.emptyReason, QStringLiteral("No purchases recorded for these cigars yet."));
    EXPECT_TRUE(run(StatisticsPage::Humidors, 0, false).emptyReason.contains(QStringLiteral("No humidors")));
    // A filter nothing passes leaves every cigar page empty, not failed.
    StatisticsConnection c(settings());
    const StatisticsTable none = c.run(StatisticsPage::Origin, 0,
                                       {QStringLiteral("\"BRAND\" = ? COLLATE NOCASE"), {QStringLiteral("x")}}, false);
    EXPECT_TRUE(none.isEmpty());
    EXPECT_TRUE(none.error.isEmpty());
    if (!onServer())
        return;
    // A table not made on the server yet counts as a missing file: the shops' names are left out,
    // and a page that needs it has nothing to count.
    addPurchases();
    ASSERT_TRUE(db().exec("DROP TABLE \"Locations\".\"Locations\""));
    const StatisticsTable codes = run(StatisticsPage::SpendingByShop, 0, true);
    EXPECT_TRUE(codes.error.isEmpty()) << qPrintable(codes.error);
    ASSERT_EQ(codes.rows.size(), 1);
    EXPECT_EQ(codes.rows.at(0).label, QStringLiteral("SHOP1"));
    ASSERT_TRUE(db().exec("DROP TABLE \"Purchase\".\"PURDTL\""));
    const StatisticsTable missing = run(StatisticsPage::SpendingByMonth, 0, false, true);
    EXPECT_TRUE(missing.isEmpty());
    EXPECT_TRUE(missing.error.isEmpty()) << qPrintable(missing.error);
    EXPECT_EQ(missing.emptyReason, QStringLiteral("No purchases recorded for these cigars yet."));
}

TEST_F(StatisticsFileAggregatesTest, AWrongPasswordIsReportedNotCounted)
{
    addCigars();
    DataSettings wrong = settings();
    wrong.dataPassword = QStringLiteral("not the password");
    StatisticsConnection c(wrong);
    const StatisticsTable t = c.run(StatisticsPage::Origin, 0, {}, false);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_FALSE(t.error.isEmpty());
}

TEST_F(StatisticsFileAggregatesTest, AQueryPastItsLimitStopsUnlessTheLimitIsLifted)
{
    addCigars();
    StatisticsConnection c(settings());
    // Far longer than a millisecond, far shorter than the test's patience.
    const QueryFilter slow{QStringLiteral("(WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                                          "WHERE n < 1000000) SELECT count(*) FROM r) > 0"),
                           {}};
    StatisticsTable t = c.run(StatisticsPage::Origin, 0, slow, false, nullptr, 1);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_FALSE(t.error.isEmpty());
    // Lifted before the query starts: it runs to its end, and the next one has its limit again.
    c.liftLimit();
    EXPECT_EQ(c.run(StatisticsPage::Origin, 0, slow, false, nullptr, 1).rows.size(), 5);
    EXPECT_FALSE(c.run(StatisticsPage::Origin, 0, slow, false, nullptr, 1).error.isEmpty());
    // Lifted from another thread while it runs (a limit the lifting thread surely gets a turn in,
    // on one busy core as well, still shorter than the query).
    std::atomic<bool> done{false};
    std::thread lifter([&] {
        while (!done)
            c.liftLimit();
    });
    t = c.run(StatisticsPage::Origin, 0, slow, false, nullptr, 50);
    done = true;
    lifter.join();
    EXPECT_EQ(t.rows.size(), 5) << qPrintable(t.error);
    EXPECT_EQ(c.run(StatisticsPage::Origin, 0, slow, false).rows.size(), 5);
}

TEST_P(StatisticsAggregatesTest, AChangeByAnotherConnectionIsNoticed)
{
    addCigars();
    StatisticsConnection c(settings());
    EXPECT_EQ(c.run(StatisticsPage::Origin, 0, {}, false).rows.size(), 5);
    EXPECT_FALSE(c.hasChanged());
    Cigar extra;
    extra.ORIGIN = QStringLiteral("Ecuador");
    extra.RANKING = 50;
    extra.GAUGE = 50;
    extra.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(extra), 0);
    EXPECT_TRUE(c.hasChanged());
    EXPECT_EQ(c.run(StatisticsPage::Origin, 0, {}, false).rows.size(), 6);
    EXPECT_FALSE(c.hasChanged());
    // A rewrite that leaves the counts as they were, and a removal.
    extra.ORIGIN = QStringLiteral("Peru");
    ASSERT_EQ(fileOf<Cigar>().update(extra), 0);
    EXPECT_TRUE(c.hasChanged());
    EXPECT_EQ(c.run(StatisticsPage::Origin, 0, {}, false).rows.last().label, QStringLiteral("Peru"));
    EXPECT_FALSE(c.hasChanged());
    ASSERT_EQ(fileOf<Cigar>().deleteRecord(extra), 0);
    EXPECT_TRUE(c.hasChanged());
    EXPECT_EQ(c.run(StatisticsPage::Origin, 0, {}, false).rows.size(), 5);
    EXPECT_FALSE(c.hasChanged());
    // A run tells of a change committed since the run before, without a look asked for: the
    // figures read before it are out of date, though the next look finds nothing new.
    bool changed = true;
    EXPECT_EQ(c.run(StatisticsPage::Shape, 0, {}, false, &changed).rows.size(), 2);
    EXPECT_FALSE(changed);
    Cigar another;
    another.ORIGIN = QStringLiteral("Ecuador");
    another.SIZE_SHAPE = QStringLiteral("Lancero");
    another.RANKING = 50;
    another.GAUGE = 50;
    another.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(another), 0);
    EXPECT_EQ(c.run(StatisticsPage::Shape, 0, {}, false, &changed).rows.size(), 3);
    EXPECT_TRUE(changed);
    EXPECT_FALSE(c.hasChanged());
    EXPECT_EQ(c.run(StatisticsPage::Origin, 0, {}, false, &changed).rows.size(), 6);
    EXPECT_FALSE(changed);
}

TEST_P(StatisticsAggregatesTest, AnInterruptStopsARunningQueryAndTheConnectionServesTheNext)
{
    addCigars();
    StatisticsConnection c(settings());
    EXPECT_EQ(c.run(StatisticsPage::Origin, 0, {}, false).rows.size(), 5);
    // A filter that takes a long while to work out, on either store.
    const QueryFilter slow{QStringLiteral("(WITH RECURSIVE r(n) AS (SELECT 1 UNION ALL SELECT n + 1 FROM r "
                                          "WHERE n < 100000000) SELECT count(*) FROM r) > 0"),
                           {}};
    std::atomic<bool> done{false};
    StatisticsTable t;
    std::thread reader([&] {
        t = c.run(StatisticsPage::Origin, 0, slow, false);
        done = true;
    });
    // Asked again until it ends: one that comes before the query has started stops nothing.
    const bool stopped = QTest::qWaitFor(
        [&] {
            c.interrupt();
            return done.load();
        },
        20000);
    reader.join();
    EXPECT_TRUE(stopped);
    EXPECT_TRUE(t.isEmpty());
    EXPECT_FALSE(t.error.isEmpty());
    EXPECT_EQ(c.run(StatisticsPage::Origin, 0, {}, false).rows.size(), 5);
}

} // namespace

namespace {

class StatisticsServerTest : public AggregatesOn<StoreTest>
{};

INSTANTIATE_TEST_SUITE_P(Stores, StatisticsServerTest, ::testing::Values(Store::Server), storeName);

TEST_P(StatisticsServerTest, AServerAwaySaysSoAndTheNextLookAfterItsReturnReadsTheFigures)
{
    addCigars();
    StatisticsConnection c(settings());
    PgCluster* cluster = PgCluster::shared();
    cluster->stop();
    const StatisticsTable away = c.run(StatisticsPage::Origin, 0, {}, false);
    EXPECT_TRUE(away.rows.isEmpty());
    EXPECT_TRUE(away.error.startsWith(QLatin1String("the database server cannot be reached")))
        << qPrintable(away.error);
    EXPECT_FALSE(away.error.contains(QLatin1String(".s.PGSQL"))) << qPrintable(away.error);
    QString error;
    ASSERT_TRUE(cluster->start(&error)) << qPrintable(error);
    EXPECT_TRUE(c.hasChanged()); // gaining the focus looks again
    const StatisticsTable back = c.run(StatisticsPage::Origin, 0, {}, false);
    EXPECT_TRUE(back.error.isEmpty()) << qPrintable(back.error);
    EXPECT_EQ(back.rows.size(), 5);
    EXPECT_FALSE(c.hasChanged());
}

} // namespace
