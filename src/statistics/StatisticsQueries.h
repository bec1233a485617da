#pragma once
#include "StatisticsTable.h"
#include "dictionary/QueryFilter.h"

#include <QSet>
#include <QString>
#include <QVariantList>

namespace tbx {

// The pages of the statistics window.
enum class StatisticsPage {
    Origin,
    Wrapper,
    Shape,
    Brand,
    Ratings,
    BrandRanking,
    CountryRanking,
    Humidors,
    SpendingByMonth,
    SpendingByShop,
};
constexpr int kStatisticsPageCount = 10;

// Where a query runs: SQLite with the data files attached, or the server. The SQL is in the file
// store's dialect either way (the server's connection translates names, placeholders and NOCASE);
// only the functions the two do not share, and the order of NULLs, take a form per store.
enum class StatisticsStore { File, Server };

// One aggregate query of a page: its SQL over the storage files' own schema names ("CIGARS",
// "Humidors", ...) with every value bound, and the files it reads. The names are the same on both
// stores: a file attached under its storage name there, a schema named after it on the server.
struct StatisticsQuery
{
    QString sql;
    QVariantList params;
    QStringList files; // storage names: "CIGARS", "Humidors", "Purchase", "Locations"
    QStringList optionalFiles; // read when present (the shops' names)
};

// The aggregate queries behind the pages and the shaping of their rows into tables. Every figure is
// a GROUP BY in the store; the cigar filter (a condition over CIGARS's columns) limits every page:
// the purchases and humidor contents count only the cigars it lets through.
namespace StatisticsQueries {

QString pageTitle(StatisticsPage page);
// The eight ratings of a cigar: the overall ranking and the seven gauges.
QStringList ratingNames();
constexpr int kBrandsShown = 15;

StatisticsQuery query(StatisticsPage page, int rating, const QueryFilter& filter, const QSet<QString>& present = {},
                      StatisticsStore store = StatisticsStore::File);
// Turns the result rows of the page's query into its table (labels, the brands past the fifteenth
// together, the empty reason).
StatisticsTable shape(StatisticsPage page, const QList<QVariantList>& rows);
// Said when a page has nothing to show and none of its files is missing.
QString emptyReason(StatisticsPage page, bool purchaseWindowsExist);

} // namespace StatisticsQueries
} // namespace tbx
