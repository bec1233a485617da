/*
 * Checks the query parser in two ways. The parameterised fixture loads eleven sample cigars into
 * an in-memory SQLite database or a PostgreSQL one, turns query text into a filter, runs it as a
 * WHERE clause and compares the set of UCIs that come back. The plain tests need no database: they
 * look at the filter itself, its SQL text and its bound values, or at the error text and position
 * of a refused query. Both kinds share the dossier columns, so the order of that list and the
 * expected sets must change together with the sample data.
 */
#include "PgCluster.h"
#include "dictionary/QueryParser.h"
#include "dictionary/Database.h"
#include "dictionary/Dates.h"
#include "dictionary/Records.h"
#include "dictionary/ServerConnection.h"
#include "dictionary/ServerSql.h"
#include "dictionary/Soundex.h"

#include <sqlcipher/sqlite3.h>
#include <gtest/gtest.h>

#include <set>

using namespace tbx;
using tbx::test::PgCluster;
using tbx::test::Store;

namespace {

// Reports a field name the table does not have, naming the field, but still returns the column.
// EXPECT is used because an ASSERT cannot stand in a function that returns a value.
QueryColumn column(const char* header, const TableDef& t, const char* field)
{
    QueryColumn c(QString::fromUtf8(header), t, QString::fromLatin1(field));
    EXPECT_TRUE(c.isValid()) << field;
    return c;
}

// The dossier's sixteen columns, in the order the list shows them.
std::vector<QueryColumn> dossierColumns()
{
    // Two columns share the header "Wrapper". The bare header picks the first, WRAPPERTYPE:
    // "Wrapper * habano" finds only cigar 5, while "CIG:WRAPPER * habano" reads the last column
    // and finds 1, 5 and 7.
    const TableDef& t = Cigar::tableDef();
    return {
        column("Brand", t, "BRAND"),
        column("Name", t, "NAME"),
        column("Wrapper", t, "WRAPPERTYPE"),
        column("Origin", t, "ORIGIN"),
        column("Shape", t, "SIZE_SHAPE"),
        column("Ranking", t, "RANKING"),
        column("Gauge", t, "GAUGE"),
        column("Length", t, "LENGTH"),
        column("Last Smoked", t, "LASTSMOKED"),
        column("Total Singles", t, "TOTALSINGLES"),
        column("Total Boxes", t, "TOTALBOXES"),
        column("Filler 1", t, "FILLER1"),
        column("Filler 2", t, "FILLER2"),
        column("Filler 3", t, "FILLER3"),
        column("Binder", t, "BINDER"),
        column("Wrapper", t, "WRAPPER"),
    };
}

// Positions in dossierColumns(), passed as the sort column. They must be renumbered if columns are
// inserted or moved there.
constexpr int kBrand = 0, kOrigin = 3, kRanking = 5;

// Gives the number a date is stored as, so that the sample rows and the expected parameters go
// through the same conversion.
qint64 day(int y, int m, int d)
{
    return dayNumber(QDate(y, m, d));
}

// One sample cigar in readable form. The two set-up paths turn it into stored values, and the
// expected sets name it by its uci.
struct Row
{
    int uci;
    const char* brand;
    const char* name;
    const char* wrapperType;
    const char* origin;
    int ranking;
    int gauge;
    // In plain units here; both inserts multiply by 1000, so 6.3 is stored as 6300.
    double length;
    // A day number from day(), or 0. The zero matters to UNDER on dates, which must not treat a
    // blank date as a very early one.
    qint64 lastSmoked;
    const char* wrapper;
};

// Ten cigars and one with a brand that looks like SQL, stored the way the driver stores them
// (lengths scaled by their one decimal place, dates as day numbers, 0 for never smoked). Built on
// first use: the day numbers need the date origin, another file's static.
const std::vector<Row>& rows()
{
    static const std::vector<Row> all = {
        {1, "Padron", "Anniversary 1964", "Maduro", "Nicaragua", 92, 50, 5.0, day(2026, 12, 1), "Nicaraguan Habano"},
        {2, "Arturo Fuente", "Opus X", "Rosado", "Dominican Republic", 95, 49, 6.3, day(2026, 11, 30),
         "Dominican Rosado"},
        {3, "Arturo Fuente", "Hemingway", "Cameroon", "Dominican Republic", 90, 46, 5.0, day(2025, 1, 15), "Cameroon"},
        {4, "Cohiba", "Robusto No. 2", "Colorado", "Cuba", 88, 50, 4.9, 0, "Cuban Corojo"},
        {5, "Oliva", "Serie V", "Habano", "Nicaragua", 80, 54, 6.5, day(2026, 3, 3), "Ecuador Habano"},
        {6, "Smyth", "Classic", "Connecticut", "Honduras", 75, 42, 5.5, day(2026, 6, 1), "Connecticut Shade"},
        {7, "My Father", "Le Bijou 1922", "Oscuro", "Nicaragua", 91, 52, 6.1, day(2026, 11, 29), "Habano Oscuro"},
        {8, "100%_Pure", "Test_Blend", "Natural", "Honduras", 70, 44, 5.5, 0, "Natural"},
        {9, "padilla", "Miami", "Maduro", "USA", 85, 48, 7.0, day(2026, 2, 2), "San Andres"},
        {10, "Arganese", "ML3", "Maduro", "Dominican Republic", 60, 50, 5.0, 0, "Maduro"},
        {11, "x' OR 1=1 --", "Say \"Hi\"", "Candela", "Mexico", 50, 40, 4.0, 0, "Candela"},
    };
    return all;
}

using Ucis = std::set<int>;

// The same cigars on either store; the filters run as the lists run them.
class QueryParserTest : public ::testing::TestWithParam<Store>
{
protected:
    // An ASSERT that fails here or in setUpServer() ends only the function it stands in, but it
    // also makes gtest leave out the test body, so no query runs against a half-filled table.
    void SetUp() override
    {
        if (GetParam() == Store::Server) {
            setUpServer();
            return;
        }
        ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK);
        // SQL functions belong to one connection in SQLite, so this has to be done on the fresh
        // database before a SOUNDEX filter is prepared on it.
        ASSERT_EQ(registerSoundexFunction(m_db), SQLITE_OK);
        exec(Database::createTableSql(Cigar::tableDef(), QString()));
        // Columns left out take the table's defaults. The case Filler1 = "" expects all eleven
        // cigars, so it depends on FILLER1 being left out here and defaulting to empty text.
        const char* insert = "INSERT INTO CIGARS (UCI, BRAND, NAME, WRAPPERTYPE, ORIGIN, RANKING, GAUGE, LENGTH, "
                             "LASTSMOKED, WRAPPER) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)";
        for (const Row& r : rows()) {
            sqlite3_stmt* st = nullptr;
            ASSERT_EQ(sqlite3_prepare_v2(m_db, insert, -1, &st, nullptr), SQLITE_OK);
            sqlite3_bind_int(st, 1, r.uci);
            // SQLITE_STATIC tells SQLite not to copy the text. That holds because the rows point
            // at string literals, which outlive the statement.
            sqlite3_bind_text(st, 2, r.brand, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 3, r.name, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 4, r.wrapperType, -1, SQLITE_STATIC);
            sqlite3_bind_text(st, 5, r.origin, -1, SQLITE_STATIC);
            sqlite3_bind_int(st, 6, r.ranking);
            sqlite3_bind_int(st, 7, r.gauge);
            // The cast cuts off decimals, so half is added first: a product that comes out as
            // 6299.9999 still becomes 6300. This rounding is right only for lengths that are not
            // negative.
            sqlite3_bind_int64(st, 8, qint64(r.length * 1000 + 0.5)); // three places
            sqlite3_bind_int64(st, 9, r.lastSmoked);
            sqlite3_bind_text(st, 10, r.wrapper, -1, SQLITE_STATIC);
            ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
            // An unfinalized statement would make sqlite3_close() in TearDown refuse with
            // SQLITE_BUSY and leave the database open.
            sqlite3_finalize(st);
        }
    }
    void TearDown() override
    {
        // Stays null in a server run, which returns from SetUp before a SQLite database is opened.
        if (m_db)
            sqlite3_close(m_db);
    }

    // Builds the same table and rows on the server, in a database named "queries", so that one
    // list of expected sets serves both stores.
    void setUpServer()
    {
        TBX_REQUIRE_SERVER();
        PgCluster* cluster = PgCluster::shared();
        QString error;
        // The cluster is shared with other tests, so it may be stopped when this one begins; it is
        // then started again before a database is created on it.
        if (!cluster->isRunning()) {
            ASSERT_TRUE(cluster->restart(&error)) << qPrintable(error);
        }
        ASSERT_TRUE(cluster->createStoreDatabase(QStringLiteral("queries"), &error)) << qPrintable(error);
        ASSERT_TRUE(m_server.open(cluster->settings(QStringLiteral("queries")))) << qPrintable(m_server.lastMessage());
        const TableDef& t = Cigar::tableDef();
        // The order counts: the table is created inside the schema, and the indexes are added
        // after the table they belong to.
        QStringList script{ServerSql::createSchemaSql(QStringLiteral("CIGARS")),
                           ServerSql::createTableSql(t, QStringLiteral("CIGARS"))};
        script << ServerSql::createIndexSql(t, QStringLiteral("CIGARS"));
        for (const QString& sql : script)
            ASSERT_TRUE(m_server.exec(sql)) << qPrintable(m_server.lastMessage());
        for (const Row& r : rows()) {
            ServerStatement st = m_server.prepare(QStringLiteral(
                "INSERT INTO \"CIGARS\".\"CIGARS\" (\"UCI\", \"BRAND\", \"NAME\", \"WRAPPERTYPE\", \"ORIGIN\", "
                "\"RANKING\", \"GAUGE\", \"LENGTH\", \"LASTSMOKED\", \"WRAPPER\") VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, "
                "?)"));
            // Values go in the order of the column list above. The length is scaled exactly as in
            // the SQLite insert, or a filter bound to 6500 would find Length = 6.5 on one store
            // only.
            st.bindAll({r.uci, QString::fromUtf8(r.brand), QString::fromUtf8(r.name), QString::fromUtf8(r.wrapperType),
                        QString::fromUtf8(r.origin), r.ranking, r.gauge, qint64(r.length * 1000 + 0.5), r.lastSmoked,
                        QString::fromUtf8(r.wrapper)});
            // The server statement reports its results with SQLite's codes, so DONE means a
            // finished insert on either store.
            ASSERT_EQ(st.step(), SQLITE_DONE) << qPrintable(m_server.lastMessage());
        }
    }

    // The server's counterpart of the SQLite half of select(): same WHERE text, same parameters,
    // but prepared and stepped through the server connection.
    Ucis selectOnServer(const QueryFilter& filter)
    {
        QString sql = QStringLiteral("SELECT \"UCI\" FROM \"CIGARS\".\"CIGARS\"");
        if (!filter.isEmpty())
            sql += QStringLiteral(" WHERE ") + filter.where;
        Ucis out;
        ServerStatement st = m_server.prepare(sql);
        // A filter the server cannot prepare is recorded as a failure together with its SQL. The
        // empty set returned afterwards only lets the caller go on to its next case.
        if (!st.isValid()) {
            ADD_FAILURE() << "bad SQL: " << sql.toStdString() << ": " << m_server.lastMessage().toStdString();
            return out;
        }
        // Counts placeholders in the translated text, which catches a translation that loses or
        // adds one as well as a filter whose values do not match its question marks.
        EXPECT_EQ(ServerSql::parameterCount(ServerSql::translate(sql)), int(filter.params.size())) << sql.toStdString();
        st.bindAll(filter.params);
        int rc;
        while ((rc = st.step()) == SQLITE_ROW)
            out.insert(int(st.columnInt(0)));
        // The loop also ends on an error. Without this check, a statement that broke off after
        // some rows would pass for a shorter but complete result.
        EXPECT_EQ(rc, SQLITE_DONE) << sql.toStdString() << ": " << m_server.lastMessage().toStdString();
        return out;
    }

    // For statements that return no rows. SQLite sets the message only when something fails, hence
    // the test for null before printing it.
    void exec(const QString& sql)
    {
        char* message = nullptr;
        ASSERT_EQ(sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &message), SQLITE_OK)
            << (message ? message : "");
    }

    // The cigars the filter lets through, by the statement a list would run.
    Ucis select(const QueryFilter& filter)
    {
        if (GetParam() == Store::Server)
            return selectOnServer(filter);
        QString sql = QStringLiteral("SELECT UCI FROM CIGARS");
        // An empty filter must leave out the word WHERE too, since WHERE with nothing after it is
        // a syntax error. This is how a blank query selects all the cigars.
        if (!filter.isEmpty())
            sql += QStringLiteral(" WHERE ") + filter.where;
        sqlite3_stmt* st = nullptr;
        Ucis out;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
            ADD_FAILURE() << "bad SQL: " << sql.toStdString() << ": " << sqlite3_errmsg(m_db);
            return out;
        }
        // SQLite treats an unbound parameter as NULL, and a comparison with NULL lets no row
        // through. A missing value would therefore look like an ordinary empty result if the
        // counts were not compared.
        EXPECT_EQ(sqlite3_bind_parameter_count(st), int(filter.params.size())) << sql.toStdString();
        // SQLite numbers parameters from 1, the list from 0.
        for (int i = 0; i < int(filter.params.size()); ++i)
            detail::bindValue(st, i + 1, filter.params[i]);
        while (sqlite3_step(st) == SQLITE_ROW)
            out.insert(sqlite3_column_int(st, 0));
        sqlite3_finalize(st);
        return out;
    }

    // Parses the text and runs the resulting filter. A refusal counts as a failure here, as these
    // queries are meant to be accepted. The sort column supplies the column for a condition that
    // names none: "> 91" with kRanking means Ranking > 91.
    Ucis query(const char* text, int sortColumn = kBrand)
    {
        QueryFilter filter;
        QString error;
        if (!m_parser.parse(QString::fromUtf8(text), m_columns, sortColumn, &filter, &error)) {
            ADD_FAILURE() << "refused: " << text << ": " << error.toStdString();
            return {};
        }
        return select(filter);
    }

    sqlite3* m_db = nullptr;
    ServerConnection m_server;
    // One parser serves the whole list of cases, so a result that depended on an earlier query
    // would show up as a wrong set.
    QueryParser m_parser;
    // Filled while the fixture is constructed, before SetUp, so a bad field name is reported even
    // if the store cannot be opened.
    std::vector<QueryColumn> m_columns = dossierColumns();
};

// Lists the UCIs for a failure message. A set is sorted, so got and expected print in the same
// ascending order and can be compared by eye.
std::string show(const Ucis& u)
{
    std::string s;
    for (int i : u)
        s += std::to_string(i) + ' ';
    return s;
}

// Must list exactly the UCIs in rows(). The negated cases are built from it, so a cigar added
// there and not here would make them fail.
Ucis all()
{
    return {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
}
// Expected set for a negated condition: allBut({1, 7}) leaves 2 to 6 and 8 to 11.
Ucis allBut(Ucis out)
{
    Ucis u = all();
    for (int i : out)
        u.erase(i);
    return u;
}

} // namespace

// Runs the parameterised test once for each store, with the store's name in the test name.
INSTANTIATE_TEST_SUITE_P(Stores, QueryParserTest, ::testing::Values(Store::File, Store::Server), tbx::test::storeName);

// Tracing the less obvious cases: in "~ Origin = Nicaragua & Ranking > 90" NOT takes only the
// first condition, leaving cigar 2 with 95; with parentheses around both, everything but 1 and 7
// passes. "Brand ! a,c" leaves out Cohiba, because the whole word sorts after "c". "Name . 2"
// finds both "Robusto No. 2" and "Le Bijou 1922".
TEST_P(QueryParserTest, QueriesSelectTheRightCigars)
{
    // On dates, Last Smoked < @1/1/2026 gives only cigar 3, although 4, 8, 10 and 11 hold 0, which
    // is smaller still. Its negation gives those four back along with the later dates, so it
    // expects all but 3.
    const struct
    {
        const char* text;
        Ucis expected;
        // The default lets a case leave the sort column out. The values -1 and 99 lie outside the
        // sixteen columns and must fall back to the first one, Brand.
        int sortColumn = kBrand;
    } cases[] = {
        // The forms that must work.
        {"Brand * pad", {1, 9}},
        {"Brand CONTAINS pad", {1, 9}},
        {"Ranking > 90 & Origin = Nicaragua", {1, 7}},
        {"~ Brand ^ Ar", allBut({2, 3, 10})},
        {"Ranking ! 80,90", {3, 4, 5, 9}},
        {"\"Last Smoked\" > @11/30/2026", {1}},
        {"? Smith", {6}},
        // Keywords and headers ignore case; symbols need no blanks around them.
        {"brand contains PAD", {1, 9}},
        {"bRaNd * PaD", {1, 9}},
        {"Brand*pad", {1, 9}},
        {"Ranking>90&Origin=Nicaragua", {1, 7}},
        {"~Brand^Ar", allBut({2, 3, 10})},
        {"origin equals CUBA or ranking over 94", {2, 4}},
        {"NOT brand startswith ar AND ranking under 80", {6, 8, 11}},
        {"Brand ENDSWITH ente", {2, 3}},
        {"Brand WITHOUT fuente", allBut({2, 3})},
        {"Brand soundex smith", {6}},
        {"Ranking RANGE 80,90", {3, 4, 5, 9}},
        {"Brand*pad|Brand=Cohiba", {1, 4, 9}},
        // Columns by quoted header, by field name with or without prefix; the second "Wrapper".
        {"\"Origin\" = cuba", {4}},
        {"\"last smoked\" ! @11/29/2026,@11/30/2026", {2, 7}},
        {"BRAND = padron", {1}},
        {"cig:brand = PADRON", {1}},
        {"\"CIG:ORIGIN\" = usa", {9}},
        {"Wrapper * habano", {5}},
        {"WRAPPERTYPE = maduro", {1, 9, 10}},
        {"CIG:WRAPPER * habano", {1, 5, 7}},
        {"Filler1 = \"\"", all()},
        {"UCI = 4", {4}}, // a field the list does not show
        // Precedence: NOT, then AND, then OR; parentheses regroup.
        {"Origin = Cuba | Origin = Nicaragua & Ranking > 90", {1, 4, 7}},
        {"(Origin = Cuba | Origin = Nicaragua) & Ranking > 90", {1, 7}},
        {"~ Origin = Nicaragua & Ranking > 90", {2}},
        {"~ (Origin = Nicaragua & Ranking > 90)", allBut({1, 7})},
        {"~~ Brand = cohiba", {4}},
        {"((Brand = cohiba))", {4}},
        {"Brand = cohiba | (Ranking > 90 & ~ (Origin = Nicaragua | Origin = Cuba))", {2, 4}},
        // RANGE includes both ends, numbers and text alike; blanks may stand around the comma.
        {"Ranking ! 90,92", {1, 3, 7}},
        {"Ranking ! 80 , 80", {5}},
        {"Ranking ! 90,80", {}},
        {"Brand ! a,c", {2, 3, 10}},
        {"Brand < b", {2, 3, 8, 10}},
        // Numbers: decimals scaled like the field, negatives, decimals against whole numbers.
        {"Length = 6.5", {5}},
        {"Length > 6.3", {5, 9}},
        {"Length ! 5,5.5", {1, 3, 6, 8, 10}},
        {"Length = 6.55", {}},
        {"Gauge > -5", all()},
        {"Gauge < 45", {6, 8, 11}},
        {"Ranking > 89.5", {1, 2, 3, 7}},
        {"Ranking = +88", {4}},
        // Dates: with @ or DATE, or plain on a date column; blank dates are never "under" a day.
        {"\"Last Smoked\" = 11/30/2026", {2}},
        {"\"Last Smoked\" > DATE 11/30/2026", {1}},
        {"\"Last Smoked\" > @ 11/30/2026", {1}},
        {"\"Last Smoked\" < @1/1/2026", {3}},
        {"\"Last Smoked\" ! @1/1/2026, 12/31/2026", {1, 2, 5, 6, 7, 9}},
        {"~ \"Last Smoked\" < @1/1/2026", allBut({3})},
        // Symbols inside values are part of the value.
        {"Brand - Cohiba", allBut({4})},
        {"- Cohiba", allBut({4})},
        {"Name = \"Robusto No. 2\"", {4}},
        {"Name = \"robusto no. 2   \"", {4}},
        {"Name . \"No. 2\"", {4}},
        {"Name . 2", {4, 7}},
        {"Name * No.", {4}},
        {"Name = \"Say \"\"Hi\"\"\"", {11}},
        {"Name ^ Le", {7}},
        // % and _ typed by the user are plain characters, never wildcards.
        {"Brand * %", {8}},
        {"Brand * _", {8}},
        {"Brand ^ _", {}},
        {"Brand ^ %", {}},
        {"Name * t_b", {8}},
        {"Brand . e_", {}},
        {"Brand - %", allBut({8})},
        // Values that look like SQL are just values.
        {"Brand = \"x' OR 1=1 --\"", {11}},
        {"Brand = x'", {}},
        {"Brand * \"'; DROP TABLE CIGARS; --\"", {}},
        {"Brand = and", {}},
        {"Brand = date | Brand = oliva", {5}}, // DATE with no value after it is a value
        // Without a column: the sort column, the first one when out of range.
        {"= Cuba", {4}, kOrigin},
        {"> 91", {1, 2}, kRanking},
        {"* pad", {1, 9}, -1},
        {"CONTAINS pad", {1, 9}, 99},
        // A blank query is no filter.
        {"", all()},
        {"   ", all()},
    };
    // Failures do not stop the loop, so one run reports each query that goes wrong, with the set
    // it gave and the set it should have given.
    for (const auto& c : cases) {
        const Ucis got = query(c.text, c.sortColumn);
        EXPECT_EQ(got, c.expected) << c.text << " gave " << show(got) << " expected " << show(c.expected);
    }
}

// Compares the filters themselves and not the rows they select, so two spellings that happen to
// find the same cigars by different SQL would still fail.
TEST(QueryParser, SymbolAndKeywordGiveTheSameFilter)
{
    QueryParser m_parser;
    const std::vector<QueryColumn> m_columns = dossierColumns();
    const struct
    {
        const char* symbol;
        const char* keyword;
    } pairs[] = {
        {"Brand * pad", "Brand CONTAINS pad"},
        {"Brand - pad", "Brand WITHOUT pad"},
        {"Brand ^ ar", "Brand STARTSWITH ar"},
        {"Brand . ente", "Brand ENDSWITH ente"},
        {"Brand = oliva", "Brand EQUALS oliva"},
        {"? smith", "SOUNDEX smith"},
        {"Ranking < 80", "Ranking UNDER 80"},
        {"Ranking > 80", "Ranking OVER 80"},
        {"Ranking ! 80,90", "Ranking RANGE 80,90"},
        {"\"Last Smoked\" > @1/1/2026", "\"Last Smoked\" > DATE 1/1/2026"},
        {"~ Brand = a & Ranking > 1 | Gauge < 50", "NOT Brand = a AND Ranking > 1 OR Gauge < 50"},
    };
    for (const auto& p : pairs) {
        // Fresh for each pair. A refused parse leaves its filter alone, so filters reused from the
        // pair before could hold equal leftovers.
        QueryFilter a, b;
        QString error;
        ASSERT_TRUE(m_parser.parse(QString::fromUtf8(p.symbol), m_columns, kBrand, &a, &error)) << error.toStdString();
        ASSERT_TRUE(m_parser.parse(QString::fromUtf8(p.keyword), m_columns, kBrand, &b, &error)) << error.toStdString();
        EXPECT_EQ(a.where, b.where) << p.symbol;
        EXPECT_EQ(a.params, b.params) << p.symbol;
    }
}

// Pins the exact SQL for each kind of condition. Column names and operators make up the text, and
// what the user typed appears only among the parameters. Joined conditions of one kind share a
// single pair of parentheses, as the three Brand conditions do, and NOT wraps its condition in its
// own.
TEST(QueryParser, FilterShapeIsFixedSqlWithEveryValueAParameter)
{
    const auto columns = dossierColumns();
    const QString like = QStringLiteral(" LIKE ? ESCAPE '\\'");
    const struct
    {
        const char* text;
        QString where;
        // Compared as text, so numbers are written in their stored form: 6.5 becomes "6500" for a
        // length, and a date becomes its day number. Whether they are really bound as numbers is
        // checked after the loop.
        QStringList params;
    } cases[] = {
        {"Brand * pad", "\"BRAND\"" + like, {"%pad%"}},
        {"Brand ^ Ar", "\"BRAND\"" + like, {"Ar%"}},
        {"Brand . te ", "\"BRAND\"" + like, {"%te"}},
        {"Brand - \"50%_off\\\"", "\"BRAND\" NOT" + like, {"%50\\%\\_off\\\\%"}},
        {"Ranking > 90 & Origin = Nicaragua", "(\"RANKING\" > ? AND \"ORIGIN\" = ?)", {"90", "Nicaragua"}},
        {"~ Brand ^ Ar", "NOT (\"BRAND\"" + like + ")", {"Ar%"}},
        {"Ranking ! 80,90", "\"RANKING\" BETWEEN ? AND ?", {"80", "90"}},
        {"\"Last Smoked\" > @11/30/2026", "\"LASTSMOKED\" > ?", {QString::number(day(2026, 11, 30))}},
        {"\"Last Smoked\" < @11/30/2026",
         "(\"LASTSMOKED\" > 0 AND \"LASTSMOKED\" < ?)",
         {QString::number(day(2026, 11, 30))}},
        {"? Smith", "SOUNDEX_US(\"BRAND\") = ?", {"S530"}},
        {"Length = 6.5", "\"LENGTH\" = ?", {"6500"}},
        {"Brand=1|Brand=2|Brand=3", "(\"BRAND\" = ? OR \"BRAND\" = ? OR \"BRAND\" = ?)", {"1", "2", "3"}},
        {"Brand = \"x' OR 1=1 --\"", "\"BRAND\" = ?", {"x' OR 1=1 --"}},
    };
    QueryParser parser;
    for (const auto& c : cases) {
        QueryFilter f;
        QString error;
        const bool ok = parser.parse(QString::fromUtf8(c.text), columns, kBrand, &f, &error);
        // Stops the test at a refusal, as the filter would then hold nothing worth comparing.
        ASSERT_TRUE(ok) << c.text << ": " << error.toStdString();
        EXPECT_EQ(f.where, c.where) << c.text;
        QStringList params;
        for (const QVariant& v : f.params)
            params << v.toString();
        EXPECT_EQ(params, c.params) << c.text;
        // Looks for three pieces of typed text in the SQL, independently of the expected strings
        // above. A wrong expectation that let a value into the SQL would still be caught.
        EXPECT_FALSE(f.where.contains(QStringLiteral("pad")) || f.where.contains(QStringLiteral("Nicaragua")) ||
                     f.where.contains(QStringLiteral("OR 1=1")))
            << c.text;
    }

    // Numbers and dates are bound as numbers, so they compare with the stored integers.
    QueryFilter f;
    QString error;
    // The parameters come in the order the conditions are written, so index 0 is the ranking, 1
    // the date and 2 the length.
    ASSERT_TRUE(parser.parse(QStringLiteral("Ranking = 90 & \"Last Smoked\" = @1/2/2026 & Length < 6.2505"), columns,
                             kBrand, &f, &error));
    ASSERT_EQ(f.params.size(), 3);
    EXPECT_EQ(f.params[0].typeId(), QMetaType::LongLong);
    EXPECT_EQ(f.params[1].typeId(), QMetaType::LongLong);
    EXPECT_EQ(f.params[2].typeId(), QMetaType::Double);
    // 6.2505 times 1000 is 6250.5, which no whole number can hold. It is bound as a double and not
    // rounded, so Length < 6.2505 still lets a stored 6250 through and keeps 6251 out.
    EXPECT_DOUBLE_EQ(f.params[2].toDouble(), 6250.5);
}

// The same parser on another table: names are looked up only in the columns handed to parse() and
// in the table behind them.
TEST(QueryParser, LocationsColumnsByHeaderAndField)
{
    const TableDef& t = Location::tableDef();
    const std::vector<QueryColumn> columns = {
        column("Name", t, "NAME"),
        column("Contact", t, "CONTACT"),
        column("Address 1", t, "ADDRESS1"),
        column("Address 2", t, "ADDRESS2"),
        column("City", t, "CITY"),
        column("ST", t, "ST"),
        column("Zip", t, "ZIP"),
        column("Country", t, "COUNTRY"),
        column("Internet", t, "INTERNET"),
        column("CODE", t, "CODE"),
    };
    QueryParser parser;
    QueryFilter f;
    QString error;
    // Names columns in four ways: a quoted header with a blank, a header in lower case, a field
    // with its table prefix and a bare field name. AND binds first, so its pair gets inner
    // parentheses while the three alternatives stay on one level.
    ASSERT_TRUE(parser.parse(QStringLiteral("\"address 1\" * main & st = fl | LOC:CODE = ab1 | address2 ^ suite"),
                             columns, 0, &f, &error))
        << error.toStdString();
    EXPECT_EQ(f.where, QStringLiteral("((\"ADDRESS1\" LIKE ? ESCAPE '\\' AND \"ST\" = ?) OR \"CODE\" = ? OR "
                                      "\"ADDRESS2\" LIKE ? ESCAPE '\\')"));
    // No column is named, so sort column 9, the last in the list, supplies CODE.
    ASSERT_TRUE(parser.parse(QStringLiteral("^ tob"), columns, 9, &f, &error));
    EXPECT_EQ(f.where, QStringLiteral("\"CODE\" LIKE ? ESCAPE '\\'"));
    // Another table's prefix names nothing here.
    EXPECT_FALSE(parser.parse(QStringLiteral("CIG:NAME = x"), columns, 0, &f, &error));
}

// Each refusal must give the right position and wording. Positions count characters from 1: in
// "Brand pad" the surprise starts at 7. When the text ends too early, the position is one past its
// end, so "Brand" alone gives 6.
TEST(QueryParser, RefusedQueriesSayWhatWasExpectedAndWhere)
{
    const auto columns = dossierColumns();
    const struct
    {
        const char* text;
        int position;
        // Only a part the error must contain, so a case can check the piece that matters to it and
        // leave the rest of the sentence open.
        const char* message;
        // Matters to conditions without a column: "> abc" is refused as a number only because the
        // sort column is Ranking.
        int sortColumn = kBrand;
    } cases[] = {
        {"Brand pad", 7, "Expected an operator after \"Brand\" at position 7."},
        {"Brand", 6, "Expected an operator after \"Brand\" at position 6."},
        {"Brand EQUAL x", 7, "Expected an operator after \"Brand\""},
        {"Brand & x", 7, "Expected an operator after \"Brand\""},
        {"Brand ~ x", 7, "Expected an operator"},
        {"\"Last Smoked\" 11/30/2026", 15, "Expected an operator after \"Last Smoked\" at position 15."},
        {"Brand =", 8, "Expected a value after \"=\" at position 8."},
        {"Brand = & Origin = Cuba", 9, "Expected a value after \"=\" at position 9."},
        {"Brand CONTAINS", 15, "Expected a value after \"CONTAINS\""},
        {"\"Last Smoked\" > @", 18, "Expected a date after \"@\""},
        {"Colour = red", 1, "there is no column \"Colour\""},
        {"\"Wrapper Type\" = x", 1, "there is no column \"Wrapper Type\""},
        {"Filler 1 = x", 1, "there is no column \"Filler\". A header with blanks goes in double quotes."},
        {"(Brand = x", 11, "Expected \")\" to close the \"(\" at position 1 after \"x\" at position 11."},
        {"((Brand = x) | Origin = y", 26, "to close the \"(\" at position 1"},
        {"(Brand = x Origin = y)", 12, "Expected AND (&), OR (|) or \")\" to close"},
        {"Brand = x)", 10, "Unexpected \")\" at position 10"},
        {"()", 2, "Expected a condition after \"(\" at position 2."},
        {"~", 2, "Expected a condition after \"~\" at position 2."},
        {"Brand = x &", 12, "Expected a condition after \"&\" at position 12."},
        {"& Brand = x", 1, "Expected a condition at position 1."},
        {"Brand = x | | Origin = y", 13, "Expected a condition after \"|\""},
        {"Ranking ! 80", 13, "Expected a comma and the second value of RANGE (!) after \"80\" at position 13."},
        {"Ranking ! 80 90", 14, "Expected a comma"},
        {"Ranking ! 80,", 14, "Expected a value after \",\" at position 14."},
        {"Ranking ! 80,90,100", 16, "Expected AND (&), OR (|) or the end of the query after \"90\" at position 16."},
        {"Ranking = abc", 11, "Expected a number for \"Ranking\" at position 11, not \"abc\"."},
        {"Ranking > 9O", 11, "Expected a number for \"Ranking\""},
        {"Length > 6,5", 10, "Expected a number for \"Length\""},
        {"Gauge = 1e3", 9, "Expected a number"},
        {"Ranking = \"\"", 11, "Expected a number"},
        {"Ranking ! 80,high", 14, "Expected a number for \"Ranking\" at position 14"},
        {"> abc", 3, "Expected a number for \"Ranking\"", kRanking},
        {"\"Last Smoked\" > @2/30/2026", 17,
         "Expected a valid date as month/day/year (e.g. 11/30/2026) for \"Last Smoked\" at position 17"},
        {"\"Last Smoked\" > @11/30/26", 17, "Expected a valid date"},
        {"\"Last Smoked\" > @13/1/2026", 17, "Expected a valid date"},
        {"\"Last Smoked\" = yesterday", 17, "Expected a valid date"},
        {"\"Last Smoked\" > 20261130", 17, "Expected a valid date"},
        {"\"Last Smoked\" ! @1/1/2026,@1/32/2026", 27, "Expected a valid date"},
        {"Ranking > @11/30/2026", 11,
         "Expected a value without DATE (@) for the number column \"Ranking\" at position 11."},
        {"Brand = @11/30/2026", 9, "Expected a value without DATE (@) for the text column \"Brand\""},
        {"Ranking * 9", 9,
         "Expected EQUALS (=), UNDER (<), OVER (>) or RANGE (!) for the number column \"Ranking\" at position 9; "
         "CONTAINS compares text."},
        {"\"Last Smoked\" ^ 11", 15, "for the date column \"Last Smoked\""},
        {"Gauge - 5", 7, "for the number column \"Gauge\""},
        {"? smith", 1, "for the number column \"Ranking\"", kRanking},
        {"Brand ? 123", 9, "Expected a value with letters for SOUNDEX (?) at position 9."},
        {"Brand = x Origin = y", 11, "Expected AND (&), OR (|) or the end of the query after \"x\" at position 11."},
        {"Origin = Dominican Republic", 20,
         "after \"Dominican\" at position 20. A value with blanks goes in double quotes."},
        {"Brand = \"x\"y", 12, "Expected AND (&), OR (|) or the end of the query after \"x\" at position 12."},
        {"Brand = \"abc", 13, "Expected a closing double quote at position 13 for the text opened at position 9."},
        {"\"Brand = x", 11, "Expected a closing double quote at position 11 for the text opened at position 1."},
        {"Brand = x ANDY", 11, "Expected AND (&), OR (|) or the end"},
        {"Brand = x (Origin = y)", 11, "Expected AND (&), OR (|) or the end"},
        {"Brand = x & , y", 13, "Expected a condition after \"&\""},
        {"AND Brand = x", 1, "Expected a condition at position 1."},
    };
    QueryParser parser;
    for (const auto& c : cases) {
        // Starts out with a recognisable filter, as a list would that already shows a filtered
        // view. A refused query must not clear it or overwrite part of it.
        QueryFilter f{QStringLiteral("\"BRAND\" = ?"), {QStringLiteral("kept")}};
        QString error;
        // Zero is not a position the parser is expected to report, so a call that forgot to set it
        // would not match a case.
        int position = 0;
        EXPECT_FALSE(parser.parse(QString::fromUtf8(c.text), columns, c.sortColumn, &f, &error, &position)) << c.text;
        EXPECT_EQ(position, c.position) << c.text << ": " << error.toStdString();
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.message))) << c.text << ": " << error.toStdString();
        // The previous filter stays as it was.
        EXPECT_EQ(f.where, QStringLiteral("\"BRAND\" = ?")) << c.text;
        EXPECT_EQ(f.params, QVariantList{QStringLiteral("kept")}) << c.text;
    }
}

// Limits on the size of a query must end in an ordinary refusal with a message, however long or
// deep the text is.
TEST(QueryParser, DeepNestingIsRefusedNotCrashing)
{
    const auto columns = dossierColumns();
    QueryParser parser;
    QueryFilter f;
    QString error;
    // The parentheses balance and the condition inside is valid, so depth is the one thing left to
    // refuse, and the message must say so.
    const QString deep = QString(500, u'(') + QStringLiteral("Brand = x") + QString(500, u')');
    EXPECT_FALSE(parser.parse(deep, columns, 0, &f, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("nested"))) << error.toStdString();
    // NOT can be stacked without parentheses, so a limit that counted only parentheses would miss
    // this.
    const QString tilde = QString(5000, u'~') + QStringLiteral("Brand = x");
    EXPECT_FALSE(parser.parse(tilde, columns, 0, &f, &error));

    // Long flat queries stay flat in SQL and are fine up to the number of values a statement takes.
    QStringList terms(400, QStringLiteral("Brand = x"));
    // Each term brings one value, so 400 terms stay under the limit of 500 values and 600 go over
    // it.
    EXPECT_TRUE(parser.parse(terms.join(QStringLiteral(" | ")), columns, 0, &f, &error)) << error.toStdString();
    EXPECT_EQ(f.params.size(), 400);
    QStringList tooMany(600, QStringLiteral("Brand = x"));
    EXPECT_FALSE(parser.parse(tooMany.join(QStringLiteral(" | ")), columns, 0, &f, &error));
    EXPECT_TRUE(error.contains(QStringLiteral("at most 500 values"))) << error.toStdString();
}

TEST(QueryParser, KeywordsAndSymbolsCanBeReplaced)
{
    const auto columns = dossierColumns();
    QueryParser parser;
    EXPECT_EQ(parser.keyword(QueryOperator::Contains), QStringLiteral("CONTAINS"));
    EXPECT_EQ(parser.symbol(QueryOperator::Range), u'!');
    // Taken symbols and keywords, and characters the lexer needs, are refused.
    EXPECT_FALSE(parser.setOperator(QueryOperator::Contains, QStringLiteral("HAS"), u'='));
    // The symbol is free here, so the refusal must come from the keyword: "equals" clashes with
    // EQUALS because keywords ignore case.
    EXPECT_FALSE(parser.setOperator(QueryOperator::Contains, QStringLiteral("equals"), u'#'));
    // A keyword with a blank in it would be read as two words.
    EXPECT_FALSE(parser.setOperator(QueryOperator::Contains, QStringLiteral("HAS IT"), u'#'));
    EXPECT_FALSE(parser.setOperator(QueryOperator::Contains, QStringLiteral("HAS"), u'('));
    // A letter as a symbol would split ordinary words, since symbols need no blanks around them.
    EXPECT_FALSE(parser.setOperator(QueryOperator::Contains, QStringLiteral("HAS"), u'x'));
    // The refused calls must not have taken over the keyword while turning down the symbol.
    EXPECT_EQ(parser.keyword(QueryOperator::Contains), QStringLiteral("CONTAINS"));

    // Replaces both spellings in one call. The queries below use the new keyword in lower case and
    // the new symbol without blanks, so both follow the same reading rules as the built-in ones.
    ASSERT_TRUE(parser.setOperator(QueryOperator::Contains, QStringLiteral("HAS"), u'#'));
    QueryFilter a, b;
    QString error;
    ASSERT_TRUE(parser.parse(QStringLiteral("Brand has pad"), columns, 0, &a, &error)) << error.toStdString();
    ASSERT_TRUE(parser.parse(QStringLiteral("Brand#pad"), columns, 0, &b, &error)) << error.toStdString();
    EXPECT_EQ(a.where, b.where);
    EXPECT_EQ(a.params, QVariantList{QStringLiteral("%pad%")});
    // The old spelling is free again: "*" is now an ordinary character.
    EXPECT_FALSE(parser.parse(QStringLiteral("Brand CONTAINS pad"), columns, 0, &a, &error));
    EXPECT_TRUE(parser.parse(QStringLiteral("Brand = *"), columns, 0, &a, &error));
}
