#include "StatisticsQueries.h"
#include "StatisticsChart.h"
#include "dictionary/Dates.h"

#include <QDate>

namespace tbx::StatisticsQueries {

namespace {

// Indexed by the rating number, in the same order as ratingNames(); changing one list alone would
// put a title over another gauge's figures.
const char* const kRatingColumns[] = {"RANKING",   "GAUGESTRENGTH", "GAUGECONSTRUCTION", "GAUGEFLAVOR",
                                      "GAUGEBURN", "GAUGEAROMA",    "GAUGEAFTERTASTE",   "GAUGEFINISH"};

// Schema and table share the name: the first part is the attached storage file, the second the
// table in it.
const QString kCigars = QStringLiteral("\"CIGARS\".\"CIGARS\"");

// The parentheses keep a condition containing OR together as one term. Each query places this text
// once at most, so the filter's parameters are bound exactly once.
QString where(const QueryFilter& filter)
{
    return filter.isEmpty() ? QString() : QStringLiteral(" WHERE (%1)").arg(filter.where);
}

// The cigars the filter lets through, as a table of their number and prices.
QString filteredCigars(const QueryFilter& filter)
{
    // Without a filter the table itself is joined, sparing a subquery. With one, only the columns
    // named below are visible to the Humidors page, so a further price or column used there has to
    // be listed here too.
    if (filter.isEmpty())
        return kCigars;
    return QStringLiteral("(SELECT \"UCI\", \"PRICEEACH\", \"PRICEBOX\" FROM %1%2)").arg(kCigars, where(filter));
}

// The count of cigars by one text column, served by the column's key index.
StatisticsQuery countBy(const char* column, const QueryFilter& filter)
{
    // A column name cannot be a bound parameter, so it goes into the SQL as quoted text; the
    // callers here pass fixed literals.
    const QString col = QStringLiteral("\"%1\"").arg(QString::fromLatin1(column));
    // Largest group first, ties by name. shape() depends on this order when it folds the smaller
    // brands into one row.
    return {
        QStringLiteral("SELECT %1, count(*) FROM %2%3 GROUP BY %1 ORDER BY 2 DESC, 1").arg(col, kCigars, where(filter)),
        filter.params,
        {QStringLiteral("CIGARS")},
        {}};
}

StatisticsQuery averageBy(const char* column, const QueryFilter& filter, StatisticsStore store)
{
    const QString col = QStringLiteral("\"%1\"").arg(QString::fromLatin1(column));
    const bool server = store == StatisticsStore::Server;
    // The server's avg() of integers is a numeric of its own precision; over doubles it is SQLite's
    // figure. A group without a ranking (NULL) comes last on both, as SQLite orders it.
    const QString ranking = server ? QStringLiteral("CAST(\"RANKING\" AS double precision)")
                                   : QStringLiteral("\"RANKING\"");
    // An unranked cigar (0) has no ranking to average.
    return {QStringLiteral("SELECT %1, count(*), avg(CASE WHEN \"RANKING\" > 0 THEN %4 END) FROM %2%3 "
                           "GROUP BY %1 ORDER BY 3 DESC%5, 1")
                .arg(col, kCigars, where(filter), ranking, server ? QStringLiteral(" NULLS LAST") : QString()),
            filter.params,
            {QStringLiteral("CIGARS")},
            {}};
}

// The Julian day of day number 0, so that strftime reads a stored date.
double julianOfDayZero()
{
    // The reference date cancels out, as it is both added and subtracted. Julian days begin at
    // noon, so half a day is taken off to reach midnight: 2000-01-01 is Julian day 2451545, and
    // its midnight is 2451544.5.
    const QDate ref(2000, 1, 1);
    return double(ref.toJulianDay()) - 0.5 - dayNumber(ref);
}

// Day number 0 as a date, for the server's date arithmetic.
QString dayZero()
{
    const QDate ref(2000, 1, 1);
    return ref.addDays(-dayNumber(ref)).toString(Qt::ISODate);
}

// A stored date's month as "yyyy-MM" ('' without a date), on either store. strftime knows no
// year past 9999 and gives NULL there; the server's form does the same rather than fail on a
// date beyond its own range (a day number can reach five million years).
QString monthExpression(const QString& date, StatisticsStore store, QVariantList* params)
{
    if (store == StatisticsStore::File) {
        *params << julianOfDayZero();
        return QStringLiteral("CASE WHEN %1 <= 0 THEN '' ELSE strftime('%Y-%m', ? + %1) END").arg(date);
    }
    *params << dayZero();
    // Compared by bytes, as SQLite orders text, whatever the server's default collation.
    return QStringLiteral("CASE WHEN %1 <= 0 THEN '' WHEN %1 > %2 THEN NULL "
                          "ELSE to_char(CAST(? AS date) + CAST(%1 AS integer), 'YYYY-MM') END COLLATE \"C\"")
        .arg(date)
        .arg(dayNumber(QDate(9999, 12, 31)));
}

// Limits purchase lines by cigar number. The condition sits in a subquery over CIGARS, so its
// column names are looked up there first and not in the purchase tables. With no filter nothing is
// added, and lines whose cigar is not in CIGARS count as well.
QString cigarLimit(const QueryFilter& filter, const QString& uciColumn)
{
    if (filter.isEmpty())
        return {};
    return QStringLiteral(" WHERE %1 IN (SELECT \"UCI\" FROM %2%3)").arg(uciColumn, kCigars, where(filter));
}

// A NULL from the store converts to an empty string, so it gets the same replacement label as
// empty text.
QString textLabel(const QVariant& v, const QString& none)
{
    const QString s = v.toString();
    return s.isEmpty() ? none : s;
}

} // namespace

QString pageTitle(StatisticsPage page)
{
    switch (page) {
    case StatisticsPage::Origin:
        return QStringLiteral("Cigars by Country of Origin");
    case StatisticsPage::Wrapper:
        return QStringLiteral("Cigars by Wrapper Type");
    case StatisticsPage::Shape:
        return QStringLiteral("Cigars by Shape");
    case StatisticsPage::Brand:
        return QStringLiteral("Cigars by Brand");
    case StatisticsPage::Ratings:
        return QStringLiteral("Distribution of the Ratings");
    case StatisticsPage::BrandRanking:
        return QStringLiteral("Average Ranking by Brand");
    case StatisticsPage::CountryRanking:
        return QStringLiteral("Average Ranking by Country");
    case StatisticsPage::Humidors:
        return QStringLiteral("Stock in the Humidors");
    case StatisticsPage::SpendingByMonth:
        return QStringLiteral("Spending by Month");
    case StatisticsPage::SpendingByShop:
        return QStringLiteral("Spending by Shop");
    }
    return {};
}

// A position in this list is the rating number that query() takes, so the order has to follow
// kRatingColumns.
QStringList ratingNames()
{
    return {QStringLiteral("Overall Ranking"), QStringLiteral("Strength"), QStringLiteral("Construction"),
            QStringLiteral("Flavor"),          QStringLiteral("Burn"),     QStringLiteral("Aroma"),
            QStringLiteral("Aftertaste"),      QStringLiteral("Finish")};
}

StatisticsQuery query(StatisticsPage page, int rating, const QueryFilter& filter, const QSet<QString>& present,
                      StatisticsStore store)
{
    // Integer division, count(), sum(), coalesce() and CASE mean the same on both stores: integer
    // columns are bigint on the server (a sum of them a numeric, read as the same figure).
    const QString spent = QStringLiteral("sum(d.\"QTYSINGLES\" * d.\"PRICESINGLE\" + d.\"QTYBOXES\" * d.\"PRICEBOX\")");
    switch (page) {
    case StatisticsPage::Origin:
        return countBy("ORIGIN", filter);
    case StatisticsPage::Wrapper:
        return countBy("WRAPPERTYPE", filter);
    case StatisticsPage::Shape:
        return countBy("SIZE_SHAPE", filter);
    case StatisticsPage::Brand:
        return countBy("BRAND", filter);
    case StatisticsPage::Ratings: {
        const QString col = QStringLiteral("\"%1\"").arg(QString::fromLatin1(kRatingColumns[qBound(0, rating, 7)]));
        // Ten-point bands; 0 (not rated) apart, 100 and above in one band.
        return {QStringLiteral("SELECT CASE WHEN %1 <= 0 THEN -1 WHEN %1 >= 100 THEN 10 ELSE %1 / 10 END AS band, "
                               "count(*) FROM %2%3 GROUP BY band ORDER BY band")
                    .arg(col, kCigars, where(filter)),
                filter.params,
                {QStringLiteral("CIGARS")},
                {}};
    }
    case StatisticsPage::BrandRanking:
        return averageBy("BRAND", filter, store);
    case StatisticsPage::CountryRanking:
        return averageBy("ORIGIN", filter, store);
    case StatisticsPage::Humidors:
        // Every humidor, with what it holds of the filtered cigars valued at the cigars' prices.
        return {QStringLiteral("SELECT h.\"REFERENCE\", coalesce(t.singles, 0), coalesce(t.boxes, 0), "
                               "coalesce(t.value, 0) FROM \"Humidors\".\"Humidor\" h LEFT JOIN "
                               "(SELECT d.\"HUMIDORREF\" AS ref, sum(d.\"QTYSINGLES\") AS singles, "
                               "sum(d.\"QTYBOXES\") AS boxes, "
                               "sum(d.\"QTYSINGLES\" * c.\"PRICEEACH\" + d.\"QTYBOXES\" * c.\"PRICEBOX\") AS value "
                               "FROM \"Humidors\".\"HumDtl\" d JOIN %1 c ON c.\"UCI\" = d.\"UCI\" "
                               "GROUP BY d.\"HUMIDORREF\") t ON t.ref = h.\"REFERENCE\" ORDER BY h.\"REFERENCE\"")
                    .arg(filteredCigars(filter)),
                filter.params,
                {QStringLiteral("CIGARS"), QStringLiteral("Humidors")},
                {}};
    case StatisticsPage::SpendingByMonth: {
        // A purchase without a date (0) goes into a band of its own, listed first.
        QVariantList params;
        const QString month = monthExpression(QStringLiteral("p.\"PURCHASDATE\""), store, &params);
        params += filter.params;
        return {
            QStringLiteral("SELECT %1 AS month, count(DISTINCT p.\"UPI\"), %2 "
                           "FROM \"Purchase\".\"PURDTL\" d JOIN \"Purchase\".\"PURHdr\" p ON p.\"UPI\" = d.\"UPI\"%3 "
                           "GROUP BY month ORDER BY month%4")
                .arg(month, spent, cigarLimit(filter, QStringLiteral("d.\"UCI\"")),
                     store == StatisticsStore::Server ? QStringLiteral(" NULLS FIRST") : QString()),
            params,
            {QStringLiteral("CIGARS"), QStringLiteral("Purchase")},
            {}};
    }
    case StatisticsPage::SpendingByShop: {
        const bool names = present.contains(QStringLiteral("Locations"));
        const QString name = names ? QStringLiteral("(SELECT l.\"NAME\" FROM \"Locations\".\"Locations\" l "
                                                    "WHERE l.\"CODE\" = p.\"LOCATION\")")
                                   : QStringLiteral("''");
        return {
            QStringLiteral("SELECT p.\"LOCATION\", %1, count(DISTINCT p.\"UPI\"), %2 "
                           "FROM \"Purchase\".\"PURDTL\" d JOIN \"Purchase\".\"PURHdr\" p ON p.\"UPI\" = d.\"UPI\"%3 "
                           "GROUP BY p.\"LOCATION\" ORDER BY 4 DESC, 1")
                .arg(name, spent, cigarLimit(filter, QStringLiteral("d.\"UCI\""))),
            filter.params,
            {QStringLiteral("CIGARS"), QStringLiteral("Purchase")},
            {QStringLiteral("Locations")}};
    }
    }
    return {};
}

// Expects the rows of query() for the same page, in their order. It fills the headers, decimals
// and rows, leaving the table's emptyReason and error untouched.
StatisticsTable shape(StatisticsPage page, const QList<QVariantList>& rows)
{
    StatisticsTable t;
    // The values must follow the order of the headers after the first, and of decimals.
    auto add = [&t](const QString& label, QList<double> values) { t.rows.push_back({label, std::move(values)}); };
    switch (page) {
    case StatisticsPage::Origin:
    case StatisticsPage::Wrapper:
    case StatisticsPage::Shape:
    case StatisticsPage::Brand: {
        const QString heading = page == StatisticsPage::Origin    ? QStringLiteral("Country")
                                : page == StatisticsPage::Wrapper ? QStringLiteral("Wrapper Type")
                                : page == StatisticsPage::Shape   ? QStringLiteral("Shape")
                                                                  : QStringLiteral("Brand");
        t.headers = {heading, QStringLiteral("Cigars")};
        t.decimals = {0};
        double rest = 0;
        int restGroups = 0;
        for (int i = 0; i < rows.size(); ++i) {
            const QVariantList& r = rows.at(i);
            // With 18 brands, the first 15 keep their rows and the last three are added up as
            // "Other brands (3)". That row comes last even when its sum exceeds those above.
            if (page == StatisticsPage::Brand && i >= kBrandsShown) {
                rest += r.value(1).toDouble();
                ++restGroups;
                continue;
            }
            add(textLabel(r.value(0), QStringLiteral("(none)")), {r.value(1).toDouble()});
        }
        if (restGroups > 0)
            add(QStringLiteral("Other brands (%1)").arg(restGroups), {rest});
        break;
    }
    case StatisticsPage::Ratings:
        t.headers = {QStringLiteral("Rating"), QStringLiteral("Cigars")};
        t.decimals = {0};
        for (const QVariantList& r : rows) {
            const int band = r.value(0).toInt();
            // Band 8 reads "80-89". Band 0 starts at 1 because the query has already put zero into
            // band -1. A band without cigars has no row.
            const QString label = band < 0     ? QStringLiteral("Not rated")
                                  : band == 0  ? QStringLiteral("1-9")
                                  : band >= 10 ? QStringLiteral("100")
                                               : QStringLiteral("%1-%2").arg(band * 10).arg(band * 10 + 9);
            add(label, {r.value(1).toDouble()});
        }
        break;
    case StatisticsPage::BrandRanking:
    case StatisticsPage::CountryRanking:
        t.headers = {page == StatisticsPage::BrandRanking ? QStringLiteral("Brand") : QStringLiteral("Country"),
                     QStringLiteral("Average"), QStringLiteral("Cigars")};
        t.decimals = {1, 0};
        // The query returns the count before the average; the table shows the average first,
        // matching the decimals. A NULL average becomes 0.
        for (const QVariantList& r : rows)
            add(textLabel(r.value(0), QStringLiteral("(none)")), {r.value(2).toDouble(), r.value(1).toDouble()});
        break;
    case StatisticsPage::Humidors:
        t.headers = {QStringLiteral("Humidor"), QStringLiteral("Singles"), QStringLiteral("Boxes"),
                     QStringLiteral("Value")};
        t.decimals = {0, 0, 2};
        for (const QVariantList& r : rows)
            add(r.value(0).toString(), {r.value(1).toDouble(), r.value(2).toDouble(), r.value(3).toDouble()});
        break;
    case StatisticsPage::SpendingByMonth:
        t.headers = {QStringLiteral("Month"), QStringLiteral("Spent"), QStringLiteral("Purchases")};
        t.decimals = {2, 0};
        for (const QVariantList& r : rows) {
            const QString month = r.value(0).toString();
            const QDate first = StatisticsChart::monthOf(month);
            // A month without purchases between two with some is a month where nothing was spent:
            // it gets its row, so that the line over the months drops to nothing there. (Not across
            // more than a century of gap, which only a mistyped date makes.)
            const QDate previous = t.rows.isEmpty() ? QDate() : StatisticsChart::monthOf(t.rows.last().label);
            // After 2023-11, a row for 2024-02 first adds 2023-12 and 2024-01 with zeros. Nothing
            // is filled in unless both labels read as months, and the century limit keeps one gap
            // under 1200 added rows.
            if (first.isValid() && previous.isValid() && previous.addYears(100) > first)
                for (QDate m = previous.addMonths(1); m < first; m = m.addMonths(1))
                    add(m.toString(QStringLiteral("yyyy-MM")), {0, 0});
            add(textLabel(month, QStringLiteral("No date")), {r.value(2).toDouble(), r.value(1).toDouble()});
        }
        break;
    case StatisticsPage::SpendingByShop:
        t.headers = {QStringLiteral("Shop"), QStringLiteral("Spent"), QStringLiteral("Purchases")};
        t.decimals = {2, 0};
        for (const QVariantList& r : rows) {
            const QString code = r.value(0).toString();
            const QString name = r.value(1).toString();
            // The code stands alone when the shop has no name or the Locations file was not there
            // to read.
            const QString label = code.isEmpty()   ? QStringLiteral("(no shop)")
                                  : name.isEmpty() ? code
                                                   : QStringLiteral("%1 (%2)").arg(name, code);
            add(label, {r.value(3).toDouble(), r.value(2).toDouble()});
        }
        break;
    }
    return t;
}

// The Humidors page lists each humidor whatever the filter, so no rows there means no humidors,
// while the other pages may be empty because of the filter.
QString emptyReason(StatisticsPage page, bool purchaseWindowsExist)
{
    switch (page) {
    case StatisticsPage::Humidors:
        return QStringLiteral("No humidors yet: add them in the Humidors window.");
    case StatisticsPage::SpendingByMonth:
    case StatisticsPage::SpendingByShop:
        return purchaseWindowsExist
                   ? QStringLiteral("No purchases recorded for these cigars yet.")
                   : QStringLiteral("Purchases are recorded in the purchase windows, which this version does not "
                                    "have yet: there is no spending to add up.");
    default:
        return QStringLiteral("No cigars to count.");
    }
}

} // namespace tbx::StatisticsQueries
