// The server store's pieces: the connection file, the dialect, the connection and its failures,
// and text compared and ordered exactly as on the file store.
#include "PgCluster.h"
#include "dictionary/Database.h"
#include "dictionary/Records.h"
#include "dictionary/ServerConnection.h"
#include "dictionary/ServerSettings.h"
#include "dictionary/ServerSql.h"
#include "dictionary/Soundex.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <chrono>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// The value of the first pair with this key. An absent key gives the same empty array as a key
// present with an empty value, so a test for absence has to ask hasParameter() instead.
QByteArray parameter(const QList<QPair<QByteArray, QByteArray>>& params, const QByteArray& key)
{
    for (const auto& [k, v] : params)
        if (k == key)
            return v;
    return {};
}

// Looks at the keys alone, so a pair with an empty value still counts as present.
bool hasParameter(const QList<QPair<QByteArray, QByteArray>>& params, const QByteArray& key)
{
    for (const auto& p : params)
        if (p.first == key)
            return true;
    return false;
}

// ASSERT_TRUE needs a function that returns void, and on failure it leaves this function alone:
// the calling test records the failure and goes on. The file is closed when f goes out of scope,
// so the text is on disk before the caller reads it back.
void writeFile(const QString& path, const QByteArray& text)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

} // namespace

TEST(ServerSettings, EveryHostButThisMachineGetsTls)
{
    const struct
    {
        const char* host;
        const char* tls;
        const char* mode;
    } cases[] = {
        // This machine: the file's choice, or the client library's usual one.
        {"localhost", "", "prefer"},
        {"127.0.0.1", "disable", "disable"},
        {"::1", "", "prefer"},
        {"/run/postgresql", "", "prefer"},
        {"LOCALHOST", "require", "require"},
        // Any other host: TLS, and never weaker than the file may ask for.
        {"shop-server.lan", "", "require"},
        {"shop-server.lan", "disable", "require"},
        {"shop-server.lan", "prefer", "require"},
        {"192.168.1.20", "allow", "require"},
        {"192.168.1.20", "verify-full", "verify-full"},
        {"db.example.org", "verify-ca", "verify-ca"},
        {"127.0.0.2", "", "require"},
        {"localhost.example.org", "", "require"},
    };
    for (const auto& c : cases) {
        ServerSettings s;
        s.host = QString::fromLatin1(c.host);
        s.tls = QString::fromLatin1(c.tls);
        s.database = QStringLiteral("tabacora");
        s.user = QStringLiteral("anna");
        EXPECT_EQ(s.tlsMode(), QLatin1String(c.mode)) << c.host << " " << c.tls;
        // The mode must also reach the parameters for the client library; a right answer from
        // tlsMode() alone would not protect the connection.
        EXPECT_EQ(parameter(s.connectionParameters(), "sslmode"), QByteArray(c.mode)) << c.host;
    }
}

// Writes the settings into an empty directory, reads them into a second object and compares the
// two, then looks at the raw file for anything named like a password.
TEST(ServerSettings, TheFileIsReadBackAndHoldsNoPassword)
{
    QTemporaryDir dir;
    ServerSettings s;
    s.host = QStringLiteral("shop-server.lan");
    s.port = 5433;
    s.database = QStringLiteral("tabacora");
    s.user = QStringLiteral("anna");
    s.tls = QStringLiteral("verify-full");
    s.rootCertificate = QStringLiteral("/etc/ssl/shop-ca.pem");
    // A fresh directory has no settings file, so the same call returning true further down can
    // only come from write().
    EXPECT_FALSE(ServerSettings::existsIn(dir.path()));
    QString error;
    ASSERT_TRUE(s.write(dir.path(), &error)) << qPrintable(error);
    EXPECT_TRUE(ServerSettings::existsIn(dir.path()));
    ServerSettings back;
    ASSERT_TRUE(ServerSettings::read(dir.path(), &back, &error)) << qPrintable(error);
    EXPECT_EQ(back.host, s.host);
    EXPECT_EQ(back.port, 5433);
    EXPECT_EQ(back.database, s.database);
    EXPECT_EQ(back.user, s.user);
    EXPECT_EQ(back.tlsMode(), QLatin1String("verify-full"));

    // Without a typed password the client library looks in the user's pgpass file.
    const auto params = back.connectionParameters();
    // The key itself must be missing, which parameter() could not show because it returns an empty
    // array in both cases.
    EXPECT_FALSE(hasParameter(params, "password"));
    EXPECT_EQ(parameter(params, "sslrootcert"), QByteArray("/etc/ssl/shop-ca.pem"));
    // A password passed in by the caller appears in the parameters of that call only; the call
    // above, made without one, has none.
    EXPECT_EQ(parameter(back.connectionParameters("typed"), "password"), QByteArray("typed"));
    QFile written(dir.filePath(ServerSettings::fileName()));
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    // The text is lowered first so that a key in any mix of capitals would be found.
    EXPECT_FALSE(written.readAll().toLower().contains("password"));
}

// Each text has one thing wrong, and the error has to name it. The rows for a missing user or
// database also leave out the port and are still refused for the other reason, so an absent port
// is not what read() complains about.
TEST(ServerSettings, IncompleteOrUnsafeFilesAreRefusedWithTheReason)
{
    const struct
    {
        const char* text;
        // A fragment of the expected message, not all of it, so the wording around it may change.
        const char* reason;
    } cases[] = {
        {"[Server]\nPort=5432\nDatabase=t\nUser=u\n", "Host is missing"},
        {"[Server]\nHost=h\nDatabase=t\n", "User is missing"},
        {"[Server]\nHost=h\nUser=u\n", "Database is missing"},
        {"[Server]\nHost=h\nPort=99999\nDatabase=t\nUser=u\n", "Port must be"},
        {"[Server]\nHost=h\nPort=abc\nDatabase=t\nUser=u\n", "Port must be"},
        {"[Server]\nHost=h\nDatabase=t\nUser=u\nTLS=sometimes\n", "TLS must be one of"},
        {"[Server]\nHost=h\nDatabase=t\nUser=u\nPassword=secret\n", "holds a password"},
    };
    for (const auto& c : cases) {
        // A new directory for each row, so that a file left by an earlier row cannot be the one
        // that is read.
        QTemporaryDir dir;
        writeFile(dir.filePath(ServerSettings::fileName()), c.text);
        ServerSettings s;
        QString error;
        EXPECT_FALSE(ServerSettings::read(dir.path(), &s, &error)) << c.text;
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << c.text << " gave " << qPrintable(error);
        // A message may end up on screen or in a log, so it says that the file holds a password
        // without repeating its value.
        EXPECT_FALSE(error.contains(QLatin1String("secret")));
    }
    // With no file at all read() fails too, with a message of its own and not with a missing host.
    QTemporaryDir none;
    ServerSettings s;
    QString error;
    EXPECT_FALSE(ServerSettings::read(none.path(), &s, &error));
    EXPECT_TRUE(error.contains(QLatin1String("cannot be read")));
}

// In a connection string, spaces separate the keywords and single quotes enclose values, so these
// two values would add a second sslmode if they were pasted into one. As separate key and value
// pairs they stay whole. The odd host is not this machine, so the mode is "require".
TEST(ServerSettings, AValueCannotAddAKeywordOfItsOwn)
{
    ServerSettings s;
    s.host = QStringLiteral("shop-server.lan sslmode=disable");
    s.database = QStringLiteral("tabacora' sslmode='disable");
    s.user = QStringLiteral("anna");
    const auto params = s.connectionParameters();
    EXPECT_EQ(parameter(params, "host"), QByteArray("shop-server.lan sslmode=disable"));
    EXPECT_EQ(parameter(params, "dbname"), QByteArray("tabacora' sslmode='disable"));
    EXPECT_EQ(parameter(params, "sslmode"), QByteArray("require"));
    // parameter() stops at the first match and would not notice a second sslmode pair, so the
    // pairs are counted; each match adds 1.
    int modes = 0;
    for (const auto& p : params)
        modes += p.first == "sslmode";
    EXPECT_EQ(modes, 1);
}

// Each row is a statement as the managers write it and the exact text the server must get, spacing
// included. Marks are numbered from the left, so "b = ? AND c = ?" becomes "b = $1 AND c = $2",
// and a mark in quotes takes no number: in the second row the one real mark is still $1. Quoted
// names are lowered, while text in single quotes and bare words keep their case.
TEST(ServerSql, TheFileStoresDialectBecomesTheServers)
{
    const struct
    {
        const char* in;
        const char* out;
    } cases[] = {
        {"SELECT a FROM t WHERE b = ? AND c = ?", "SELECT a FROM t WHERE b = $1 AND c = $2"},
        // Marks inside quoted text or quoted names are characters, not values.
        {"SELECT '?', \"A?\" FROM t WHERE b = ?", "SELECT '?', \"a?\" FROM t WHERE b = $1"},
        {"SELECT 'it''s ?' WHERE x = ?", "SELECT 'it''s ?' WHERE x = $1"},
        {"SELECT \"We\"\"ird?\" FROM t WHERE x = ?", "SELECT \"we\"\"ird?\" FROM t WHERE x = $1"},
        // Names are blind to case as in SQLite: all in lower case on the server; text keeps its case.
        {"SELECT \"UCI\", 'ABC' FROM \"Purchase\".\"PURDTL\"", "SELECT \"uci\", 'ABC' FROM \"purchase\".\"purdtl\""},
        {"x COLLATE \"C\"", "x COLLATE \"C\""},
        // The planner's index hint goes; the server picks the key's index itself.
        {"SELECT * FROM \"CIGARS\".\"CIGARS\" INDEXED BY \"CIG_BRANDKEY\" WHERE rowid > ?",
         "SELECT * FROM \"cigars\".\"cigars\" WHERE rowid > $1"},
        {"SELECT * FROM t indexed  by idx ORDER BY a", "SELECT * FROM t ORDER BY a"},
        // The case-blind collation keeps its place and meaning.
        {"\"BRAND\" = ? COLLATE NOCASE", "\"brand\" = $1::citext COLLATE \"C\""},
        {"ORDER BY \"BRAND\" COLLATE NOCASE DESC, rowid", "ORDER BY \"brand\"::citext COLLATE \"C\" DESC, rowid"},
        // Words that merely contain the keywords stay.
        {"SELECT NOCASE_X, XINDEXED FROM t", "SELECT NOCASE_X, XINDEXED FROM t"},
        {"SELECT 'COLLATE NOCASE' FROM t", "SELECT 'COLLATE NOCASE' FROM t"},
        {"x LIKE ? ESCAPE '\\'", "x LIKE $1 ESCAPE '\\'"},
    };
    for (const auto& c : cases) {
        const QString got = ServerSql::translate(QString::fromUtf8(c.in));
        EXPECT_EQ(got, QString::fromUtf8(c.out)) << c.in;
    }
    // The count is the highest number used, not how many marks there are: $1 and $12 give 12. The
    // $13 stands inside quoted text and is left out.
    EXPECT_EQ(ServerSql::parameterCount(QStringLiteral("a = $1 AND b = $12 AND c = '$13'")), 12);
}

// Compares the generated SQL as text and needs no server. The schema name goes in as CIGARS and
// must come out in lower case, matching what translate() does to quoted names; otherwise the
// managers' statements would not find the table. The rowid is a column of its own because
// PostgreSQL has no hidden one as SQLite does.
TEST(ServerSql, TablesHaveTheFileStoresColumnsKeysAndHiddenState)
{
    const TableDef& t = Cigar::tableDef();
    const QString table = ServerSql::createTableSql(t, QStringLiteral("CIGARS"));
    EXPECT_TRUE(table.startsWith(QLatin1String("CREATE TABLE IF NOT EXISTS \"cigars\".\"cigars\" (rowid bigint")));
    EXPECT_TRUE(table.contains(QLatin1String("\"brand\" citext COLLATE \"C\" NOT NULL DEFAULT ''")));
    EXPECT_TRUE(table.contains(QLatin1String("\"uci\" bigint NOT NULL DEFAULT 0")));
    EXPECT_TRUE(table.contains(QLatin1String("\"_version\" bigint NOT NULL DEFAULT 0")));
    const QStringList indexes = ServerSql::createIndexSql(t, QStringLiteral("CIGARS"));
    const QStringList fileStore = Database::createIndexSql(t, QStringLiteral("CIGARS"));
    // The loop below indexes both lists with the same i, so the sizes must agree before it starts.
    ASSERT_EQ(indexes.size(), fileStore.size());
    for (int i = 0; i < indexes.size(); ++i) {
        // Same name, uniqueness and components (with their directions) as the file store's index.
        QString expected = fileStore.at(i).toLower().replace(QLatin1String("create"), QLatin1String("CREATE"));
        // SQLite puts the schema before the index name, PostgreSQL before the table name, so it is
        // dropped here and added after ON below. This replacement has to run before the one for
        // plain indexes: that pattern also matches inside "unique index", and would leave "unique"
        // in lower case, where neither this line nor the check for UNIQUE further down would find
        // it.
        expected.replace(QLatin1String("unique index \"cigars\"."), QLatin1String("UNIQUE INDEX IF NOT EXISTS "));
        expected.replace(QLatin1String("index \"cigars\"."), QLatin1String("INDEX IF NOT EXISTS "));
        expected.replace(QLatin1String(" on \""), QLatin1String(" ON \"cigars\".\""));
        expected.replace(QLatin1String(" desc"), QLatin1String(" DESC"));
        // A duplicate key names the rowid SQLite's index ends in.
        if (!expected.contains(QLatin1String("UNIQUE")))
            expected.replace(QRegularExpression(QStringLiteral("\\)$")), QStringLiteral(", rowid)"));
        EXPECT_EQ(indexes.at(i), expected);
    }
}

// -- On a server -------------------------------------------------------------------------------

class ServerConnectionTest : public ::testing::Test
{
protected:
    // Gives each test an open connection to the "conn" database. The cluster is shared between
    // tests and may have been left stopped, so it is started again if need be. The steps build on
    // each other, and an ASSERT that fails here keeps the test body from running.
    void SetUp() override
    {
        TBX_REQUIRE_SERVER();
        cluster = PgCluster::shared();
        if (!cluster->isRunning()) {
            QString error;
            ASSERT_TRUE(cluster->restart(&error)) << qPrintable(error);
        }
        QString error;
        ASSERT_TRUE(cluster->createStoreDatabase(QStringLiteral("conn"), &error)) << qPrintable(error);
        ASSERT_TRUE(conn.open(cluster->settings(QStringLiteral("conn")))) << qPrintable(conn.lastMessage());
    }

    // For statements that only prepare a test. A failure is recorded with the SQL and the server's
    // message, but the ASSERT leaves only this function, so the test itself goes on.
    void run(const QString& sql)
    {
        ASSERT_TRUE(conn.exec(sql)) << qPrintable(sql) << ": " << qPrintable(conn.lastMessage());
    }

    // Taken from PgCluster::shared(); the fixture does not own it and must not delete it.
    PgCluster* cluster = nullptr;
    // GoogleTest builds a new fixture for each test, so no test inherits another's session, its
    // settings or an open transaction.
    ServerConnection conn;
};

// Binds each row, reads it back and compares type as well as value, one column per type the store
// uses.
TEST_F(ServerConnectionTest, ValuesComeBackWithTheirTypes)
{
    run(QStringLiteral("CREATE TABLE v (i bigint, r double precision, s citext COLLATE \"C\", b bytea)"));
    // The length is given because the second byte is zero: without it the array would end after
    // "a". The last byte, 0xff, is not valid UTF-8, so treating the column as text would damage
    // it.
    const QByteArray bytes("a\0b\xff", 4);
    const struct
    {
        // The second row's integer is -(2^53 + 1), which a double cannot hold, so a detour through
        // one would change it. In Qt 6 a QVariant holding a null QString is not itself null, so
        // that row must come back as empty text and empty bytes, and only the row of empty
        // QVariants as NULL. The last row's bytes are the four characters \x00, which must not be
        // taken for the server's hex notation and shrink to one byte.
        QVariant i, r, s, b;
    } cases[] = {
        {qint64(42), 2.5, QStringLiteral("Padrón 1964 – «Maduro»"), bytes},
        {qint64(-9007199254740993LL), -0.1, QString(), QByteArray()},
        {QVariant(), QVariant(), QVariant(), QVariant()},
        {int(7), 1e300, QStringLiteral("x' OR 1=1 --"), QByteArray("\\x00")},
    };
    ServerStatement insert = conn.prepare(QStringLiteral("INSERT INTO v VALUES (?, ?, ?, ?)"));
    ASSERT_TRUE(insert.isValid()) << qPrintable(conn.lastMessage());
    for (const auto& c : cases) {
        ServerStatement st = conn.prepare(QStringLiteral("INSERT INTO v VALUES (?, ?, ?, ?)"));
        st.bindAll({c.i, c.r, c.s, c.b});
        ASSERT_EQ(st.step(), SQLITE_DONE) << qPrintable(conn.lastMessage());
        EXPECT_EQ(st.changes(), 1);
        ServerStatement back = conn.prepare(QStringLiteral("SELECT i, r, s, b FROM v"));
        ASSERT_EQ(back.step(), SQLITE_ROW);
        const QVariant got[] = {back.column(0), back.column(1), back.column(2), back.column(3)};
        const QVariant want[] = {c.i, c.r, c.s, c.b};
        for (int k = 0; k < 4; ++k) {
            // A NULL has no type to compare, so it is settled before the switch on the column.
            if (want[k].isNull()) {
                EXPECT_TRUE(got[k].isNull()) << k;
                continue;
            }
            switch (k) {
            case 0:
                // The column decides the type, not the bound value: the int 7 of the last row
                // comes back as LongLong as well.
                EXPECT_EQ(got[k].typeId(), QMetaType::LongLong);
                EXPECT_EQ(got[k].toLongLong(), want[k].toLongLong());
                break;
            case 1:
                EXPECT_EQ(got[k].typeId(), QMetaType::Double);
                EXPECT_DOUBLE_EQ(got[k].toDouble(), want[k].toDouble());
                break;
            case 2:
                EXPECT_EQ(got[k].typeId(), QMetaType::QString);
                EXPECT_EQ(got[k].toString(), want[k].toString());
                break;
            default:
                EXPECT_EQ(got[k].typeId(), QMetaType::QByteArray);
                EXPECT_EQ(got[k].toByteArray(), want[k].toByteArray());
            }
        }
        EXPECT_EQ(back.step(), SQLITE_DONE);
        // Lets go of the finished SELECT before run() uses the same connection.
        back = ServerStatement();
        // The SELECT has no WHERE and reads one row, so the table has to be empty again before the
        // next case.
        run(QStringLiteral("DELETE FROM v"));
    }
}

// Provokes each kind of failure on a real server and checks that it arrives as the SQLite code
// that callers already handle, so that they need not know which store they are on.
TEST_F(ServerConnectionTest, FailuresTakeTheFileStoresCodes)
{
    run(QStringLiteral("CREATE TABLE k (id bigint PRIMARY KEY, s text)"));
    run(QStringLiteral("INSERT INTO k VALUES (1, 'one')"));
    // Without this grant the reader below could not even read, and the test could not tell a
    // missing right to write from a missing right to read.
    run(QStringLiteral("GRANT SELECT ON k TO reader"));

    // A second record with a unique key: the duplicate-key path.
    ServerStatement dup = conn.prepare(QStringLiteral("INSERT INTO k VALUES (?, ?)"));
    // Id 1 was inserted above, so this breaks the primary key. The server's own state, 23505 for a
    // unique violation, stays available beside the translated code.
    dup.bindAll({1, QStringLiteral("again")});
    EXPECT_EQ(dup.step(), SQLITE_CONSTRAINT_UNIQUE);
    EXPECT_EQ(conn.lastState(), QLatin1String("23505"));

    // Another station holds the row past the wait: busy, which the managers may try again.
    ServerConnection other;
    ASSERT_TRUE(other.open(cluster->settings(QStringLiteral("conn"))));
    // The row lock taken by the UPDATE lasts until its transaction ends, so the other session must
    // stay in one while conn tries the same row.
    ASSERT_TRUE(other.exec(QStringLiteral("BEGIN")));
    ASSERT_TRUE(other.exec(QStringLiteral("UPDATE k SET s = 'held' WHERE id = 1")));
    // By default PostgreSQL waits for a lock without limit, and the blocked UPDATE would hang the
    // test. The setting belongs to conn's session and holds for the rest of this test.
    run(QStringLiteral("SET lock_timeout = '50ms'"));
    ServerStatement blocked = conn.prepare(QStringLiteral("UPDATE k SET s = ? WHERE id = ?"));
    blocked.bindAll({QStringLiteral("mine"), 1});
    EXPECT_EQ(blocked.step(), SQLITE_BUSY);
    EXPECT_TRUE(Database::isBusy(conn.lastCode()));
    // Frees the row and undoes "held". The blocked update changed nothing either, so the reader
    // below still finds "one".
    ASSERT_TRUE(other.exec(QStringLiteral("ROLLBACK")));

    // A role with read rights only: reading works, writing is the read-only path.
    ServerConnection reader;
    ASSERT_TRUE(reader.open(cluster->settings(QStringLiteral("conn"), QStringLiteral("reader"))))
        << qPrintable(reader.lastMessage());
    EXPECT_EQ(reader.value(QStringLiteral("SELECT s FROM k WHERE id = ?"), {1}).toString(), QLatin1String("one"));
    ServerStatement write = reader.prepare(QStringLiteral("UPDATE k SET s = ? WHERE id = ?"));
    // Preparing succeeds even without the right to write: the server checks rights when the
    // statement is executed, so the refusal comes from step().
    ASSERT_TRUE(write.isValid());
    write.bindAll({QStringLiteral("no"), 1});
    EXPECT_EQ(write.step(), SQLITE_READONLY);

    // Bad SQL is an error of its own, with the server's words.
    EXPECT_FALSE(conn.prepare(QStringLiteral("SELECT nothing FROM nowhere")).isValid());
    EXPECT_EQ(conn.lastCode(), SQLITE_ERROR);
    EXPECT_TRUE(conn.lastMessage().contains(QLatin1String("nowhere")));

    // A database that is not there: the open fails and says why.
    ServerConnection missing;
    EXPECT_FALSE(missing.open(cluster->settings(QStringLiteral("no_such_database"))));
    EXPECT_TRUE(missing.lastMessage().contains(QLatin1String("no_such_database")));
    // The failure has nothing to do with a password, so the caller must not be led to ask the user
    // for one.
    EXPECT_FALSE(missing.needsPassword());
}

// The connection does not hide a lost session: one call fails with the lost message, and only the
// call after it opens a new session. A caller thus learns that whatever belonged to the old
// session is gone.
TEST_F(ServerConnectionTest, ARestartIsReportedClearlyAndTheNextCallConnectsAgain)
{
    run(QStringLiteral("CREATE TABLE r (id bigint)"));
    run(QStringLiteral("INSERT INTO r VALUES (1)"));
    EXPECT_EQ(conn.value(QStringLiteral("SELECT count(*) FROM r")).toLongLong(), 1);
    // Kept to compare with after the restart; the number goes up by one with the new connection.
    const int session = conn.session();

    QString error;
    ASSERT_TRUE(cluster->restart(&error)) << qPrintable(error);

    // The first call after the restart finds the old session gone.
    ServerStatement st = conn.prepare(QStringLiteral("SELECT count(*) FROM r"));
    // The loss may show while preparing or only at the step, and both are accepted. What may not
    // happen is a row, which would mean the loss had passed unreported.
    if (st.isValid()) {
        EXPECT_NE(st.step(), SQLITE_ROW);
    }
    EXPECT_EQ(conn.lastCode(), SQLITE_IOERR);
    EXPECT_EQ(conn.lastMessage(), ServerConnection::lostMessage());

    // The next one connects again, with statements prepared afresh.
    EXPECT_EQ(conn.value(QStringLiteral("SELECT count(*) FROM r")).toLongLong(), 1) << qPrintable(conn.lastMessage());
    // Exactly one new session: the failed call did not open one of its own.
    EXPECT_EQ(conn.session(), session + 1);
    EXPECT_TRUE(conn.isOpen());
}

// Fills both stores with the same words and runs the same statements on each; SQLite's answer is
// the expected one, so no order is written down here. Folding goes to lower case, which matters
// for the signs between "Z" and "a": "_x" and "[q" sort before "abc", where folding to upper case
// would put them after "Zed".
TEST_F(ServerConnectionTest, TextComparesAndOrdersAsOnTheFileStore)
{
    // Case folded for A to Z only, everything else by its UTF-8 bytes, as SQLite's NOCASE.
    const QStringList words = {
        QStringLiteral("abc"),    QStringLiteral("ABD"),   QStringLiteral("_x"),     QStringLiteral("Zed"),
        QStringLiteral("zeta"),   QStringLiteral("émile"), QStringLiteral("Émile"),  QStringLiteral("Ab"),
        QStringLiteral("a"),      QStringLiteral("B"),     QStringLiteral("[q"),     QStringLiteral("ä"),
        QStringLiteral("Ä"),      QStringLiteral("ab%"),   QStringLiteral("Zürich"), QStringLiteral("ZÜRICH"),
        QStringLiteral("~tilde"), QStringLiteral("1964"),  QStringLiteral(" lead"),  QStringLiteral("Œuvre"),
        QStringLiteral("ß"),      QStringLiteral("SS"),    QStringLiteral("日本"),   QStringLiteral("a b"),
        QStringLiteral("zurich"),
    };
    const TableDef& t = Cigar::tableDef();

    sqlite3* file = nullptr;
    ASSERT_EQ(sqlite3_open(":memory:", &file), SQLITE_OK);
    const auto fileExec = [&](const QString& sql) {
        ASSERT_EQ(sqlite3_exec(file, sql.toUtf8().constData(), nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(file);
    };
    // The managers name tables as "CIGARS"."CIGARS". An attached database of that name lets SQLite
    // resolve the same text that the server resolves through a schema.
    fileExec(QStringLiteral("ATTACH ':memory:' AS \"CIGARS\""));
    fileExec(Database::createTableSql(t, QStringLiteral("CIGARS")));
    for (const QString& sql : Database::createIndexSql(t, QStringLiteral("CIGARS")))
        fileExec(sql);
    run(ServerSql::createSchemaSql(QStringLiteral("CIGARS")));
    run(ServerSql::createTableSql(t, QStringLiteral("CIGARS")));
    for (const QString& sql : ServerSql::createIndexSql(t, QStringLiteral("CIGARS")))
        run(sql);
    // No rowid is given, so each store numbers the rows itself. The queries order by rowid, alone
    // or to break ties, and therefore agree only if both stores count up in the order of
    // insertion.
    const QString insert = QStringLiteral("INSERT INTO \"CIGARS\".\"CIGARS\" (\"UCI\", \"BRAND\") VALUES (?, ?)");
    for (int i = 0; i < words.size(); ++i) {
        sqlite3_stmt* st = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(file, insert.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK);
        detail::bindValue(st, 1, i + 1);
        detail::bindValue(st, 2, words.at(i));
        ASSERT_EQ(sqlite3_step(st), SQLITE_DONE);
        sqlite3_finalize(st);
        ServerStatement s = conn.prepare(insert);
        s.bindAll({i + 1, words.at(i)});
        ASSERT_EQ(s.step(), SQLITE_DONE) << qPrintable(conn.lastMessage());
    }

    // The same statement text on both stores, the way the managers write it.
    const auto onFile = [&](const QString& sql, const QVariantList& values) {
        // The checks in this lambda and the next are EXPECT and not ASSERT, because ASSERT cannot
        // be used in a function that returns a value.
        QStringList out;
        sqlite3_stmt* st = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(file, sql.toUtf8().constData(), -1, &st, nullptr), SQLITE_OK)
            << sqlite3_errmsg(file) << " in " << qPrintable(sql);
        for (int i = 0; i < values.size(); ++i)
            detail::bindValue(st, i + 1, values.at(i));
        // If preparing failed, st is still null: the loop is skipped, and finalizing a null
        // statement does nothing.
        while (st && sqlite3_step(st) == SQLITE_ROW)
            out << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return out;
    };
    const auto onServer = [&](const QString& sql, const QVariantList& values) {
        QStringList out;
        ServerStatement st = conn.prepare(sql);
        EXPECT_TRUE(st.isValid()) << qPrintable(conn.lastMessage()) << " in " << qPrintable(sql);
        st.bindAll(values);
        while (st.isValid() && st.step() == SQLITE_ROW)
            out << st.columnText(0);
        return out;
    };
    const QString from = QStringLiteral("SELECT \"BRAND\" FROM \"CIGARS\".\"CIGARS\" INDEXED BY \"CIG_BRANDKEY\"");
    const struct
    {
        // Only A to Z fold. "ZURICH" finds "zurich" but not "Zürich"; "zÜrich" finds "ZÜRICH" but
        // not "Zürich"; "ÉMILE" finds "Émile" but not "émile"; "ss" finds "SS" but not "ß". In the
        // LIKE rows the backslash makes the next sign a literal: %\% finds "ab%", the one word
        // ending in a percent sign, and \_% finds "_x". A bare _ stands for one character, not one
        // byte, so it finds "ä" and "ß" as well as "a".
        QString sql;
        QVariantList values;
    } cases[] = {
        {from + QStringLiteral(" ORDER BY \"BRAND\" COLLATE NOCASE, rowid"), {}},
        {from + QStringLiteral(" ORDER BY \"BRAND\" COLLATE NOCASE DESC, rowid"), {}},
        {from + QStringLiteral(" WHERE \"BRAND\" = ? COLLATE NOCASE ORDER BY rowid"), {QStringLiteral("ZURICH")}},
        {from + QStringLiteral(" WHERE \"BRAND\" = ? COLLATE NOCASE ORDER BY rowid"), {QStringLiteral("zÜrich")}},
        {from + QStringLiteral(" WHERE \"BRAND\" = ? COLLATE NOCASE ORDER BY rowid"), {QStringLiteral("ÉMILE")}},
        {from + QStringLiteral(" WHERE \"BRAND\" = ? COLLATE NOCASE ORDER BY rowid"), {QStringLiteral("ss")}},
        {from + QStringLiteral(" WHERE \"BRAND\" > ? COLLATE NOCASE ORDER BY \"BRAND\" COLLATE NOCASE, rowid"),
         {QStringLiteral("AB")}},
        {from + QStringLiteral(" WHERE \"BRAND\" < ? COLLATE NOCASE ORDER BY \"BRAND\" COLLATE NOCASE, rowid"),
         {QStringLiteral("z")}},
        {from + QStringLiteral(" WHERE \"BRAND\" LIKE ? ESCAPE '\\' ORDER BY rowid"), {QStringLiteral("A%")}},
        {from + QStringLiteral(" WHERE \"BRAND\" LIKE ? ESCAPE '\\' ORDER BY rowid"), {QStringLiteral("%ÜR%")}},
        {from + QStringLiteral(" WHERE \"BRAND\" LIKE ? ESCAPE '\\' ORDER BY rowid"), {QStringLiteral("%\\%")}},
        {from + QStringLiteral(" WHERE \"BRAND\" LIKE ? ESCAPE '\\' ORDER BY rowid"), {QStringLiteral("_")}},
        {from + QStringLiteral(" WHERE \"BRAND\" LIKE ? ESCAPE '\\' ORDER BY rowid"), {QStringLiteral("\\_%")}},
        {from + QStringLiteral(" WHERE \"BRAND\" NOT LIKE ? ESCAPE '\\' ORDER BY rowid"), {QStringLiteral("%e%")}},
        {from + QStringLiteral(" WHERE SOUNDEX_US(\"BRAND\") = ? ORDER BY rowid"), {americanSoundex("Zurich")}},
        {from + QStringLiteral(" WHERE SOUNDEX_US(\"BRAND\") = ? ORDER BY rowid"), {americanSoundex("Emil")}},
    };
    // SQLite has no SOUNDEX_US of its own; it must be registered on this handle before the last
    // two cases are prepared.
    registerSoundexFunction(file);
    for (const auto& c : cases) {
        const QStringList f = onFile(c.sql, c.values);
        EXPECT_FALSE(f.isEmpty()) << qPrintable(c.sql); // every case has rows to agree on
        EXPECT_EQ(onServer(c.sql, c.values), f)
            << qPrintable(c.sql) << " with " << qPrintable(c.values.value(0).toString());
    }
    sqlite3_close(file);
}

// The expected code is computed by americanSoundex() for each name, so the server's function and
// the C++ one have to agree, also on accented letters, a ligature, digits and an empty name.
TEST_F(ServerConnectionTest, SoundsLikeGivesTheFileStoresCodes)
{
    const char* names[] = {"Robert", "Rupert",  "Rubin",  "Ashcraft", "Tymczak", "Pfister", "Honeyman",
                           "Smith",  "Schmidt", "Lee",    "Éowyn",    "ﬁeld",    "Ståhl",   "1964",
                           "",       "Çelik",   "Müller", "Hwang",    "Ohio",    "Wh"};
    for (const char* n : names) {
        const QString name = QString::fromUtf8(n);
        EXPECT_EQ(conn.value(QStringLiteral("SELECT SOUNDEX_US(?)"), {name}).toString(), americanSoundex(name)) << n;
    }
}

// Runs one statement per row under a deadline. Only reads outside a transaction may be cut short:
// a cancel inside a transaction would put all of it into the failed state, and a cancelled write
// would lose the user's change. After each row the session must be in its former state and usable.
TEST_F(ServerConnectionTest, ADeadlineCancelsOnlyAReadOutsideATransactionAndLeavesTheSessionAsItWas)
{
    using namespace std::chrono;
    run(QStringLiteral("CREATE TABLE d (id bigint)"));
    const struct
    {
        const char* name;
        const char* sql;
        bool inTransaction;
        // Counted from the moment the case starts; -1ms is a deadline already past. pg_sleep in
        // the FROM clause yields one row after its delay, so the first case would take two seconds
        // but must stop after about 30 ms, while the INSERT of 100 ms outlives its 10 ms and still
        // adds its row.
        milliseconds deadline;
        int code;
    } cases[] = {
        {"a read past its deadline", "SELECT 1 FROM pg_sleep(2)", false, 30ms, SQLITE_INTERRUPT},
        {"a read within it", "SELECT 1 FROM pg_sleep(0.01)", false, 2000ms, SQLITE_ROW},
        {"a read whose time is up before it starts", "SELECT 1", false, -1ms, SQLITE_INTERRUPT},
        {"a read inside a transaction", "SELECT 1 FROM pg_sleep(0.1)", true, 10ms, SQLITE_ROW},
        {"a write", "INSERT INTO d SELECT 1 FROM pg_sleep(0.1)", false, 10ms, SQLITE_DONE},
        {"a write inside a transaction", "INSERT INTO d SELECT 1 FROM pg_sleep(0.1)", true, 10ms, SQLITE_DONE},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(QStringLiteral("DELETE FROM d"));
        if (c.inTransaction)
            run(QStringLiteral("BEGIN"));
        EXPECT_EQ(conn.isIdle(), !c.inTransaction);
        // Set before prepare(), so that the time spent preparing counts as well.
        conn.setDeadline(steady_clock::now() + c.deadline);
        ServerStatement st = conn.prepare(QString::fromLatin1(c.sql));
        // Preparing may fail only where an interrupt is expected; the code then comes from the
        // connection instead of from step().
        ASSERT_TRUE(st.isValid() || c.code == SQLITE_INTERRUPT) << qPrintable(conn.lastMessage());
        const int code = st.isValid() ? st.step() : conn.lastCode();
        // Cleared at once, or the checks below would run under the same deadline. deadlineHit()
        // still tells afterwards what happened to the statement.
        conn.clearDeadline();
        EXPECT_EQ(code, c.code) << qPrintable(conn.lastMessage());
        EXPECT_EQ(conn.deadlineHit(), c.code == SQLITE_INTERRUPT);
        // A transaction goes on untouched, its write with it.
        EXPECT_EQ(PQtransactionStatus(conn.handle()), c.inTransaction ? PQTRANS_INTRANS : PQTRANS_IDLE);
        if (c.inTransaction)
            run(QStringLiteral("COMMIT"));
        // Only the two INSERT rows expect SQLITE_DONE. The table was emptied at the start of the
        // case, so a count of 1 shows that the write took place once, and in the second of them
        // that it was also committed.
        if (c.code == SQLITE_DONE) {
            EXPECT_EQ(conn.value(QStringLiteral("SELECT count(*) FROM d")).toLongLong(), 1);
        }
        // The session serves the next statement, which no cancel reaches.
        EXPECT_EQ(conn.value(QStringLiteral("SELECT 2 FROM pg_sleep(0.03)")).toLongLong(), 2)
            << qPrintable(conn.lastMessage());
    }

    // A statement new to the session waits for a table another session holds already while it is
    // planned: the deadline ends that wait as well.
    ServerConnection other;
    ASSERT_TRUE(other.open(cluster->settings(QStringLiteral("conn"))));
    ASSERT_TRUE(other.exec(QStringLiteral("BEGIN")));
    // The strongest table lock, the only one that conflicts with a plain SELECT. It is held until
    // the ROLLBACK below, so without the deadline prepare() would wait for as long as the other
    // transaction stays open.
    ASSERT_TRUE(other.exec(QStringLiteral("LOCK TABLE d IN ACCESS EXCLUSIVE MODE")));
    conn.setDeadline(steady_clock::now() + 30ms);
    EXPECT_FALSE(conn.prepare(QStringLiteral("SELECT count(*) FROM d WHERE id > ?")).isValid());
    conn.clearDeadline();
    EXPECT_EQ(conn.lastCode(), SQLITE_INTERRUPT);
    EXPECT_TRUE(conn.deadlineHit());
    ASSERT_TRUE(other.exec(QStringLiteral("ROLLBACK")));
    // The lock is gone and the same text now prepares and runs. The one row is that of the last
    // case above, whose INSERT put in id 1 and was committed.
    EXPECT_EQ(conn.value(QStringLiteral("SELECT count(*) FROM d WHERE id > ?"), {0}).toLongLong(), 1)
        << qPrintable(conn.lastMessage());
}

// A cancel request travels on its own and may reach the server after the read it was meant for has
// ended. It would then hit whatever runs next on the session, so that must be ruled out before a
// new statement starts.
TEST_F(ServerConnectionTest, ACancelSentAsAReadEndsReachesNoLaterStatement)
{
    using namespace std::chrono;
    // Deadlines around the moment the read ends: either it ends cancelled or with its row, and the
    // next statement (long enough for a cancel sent late to land in it) always runs to its end.
    for (int ms = 0; ms <= 16; ++ms) {
        // The read takes about 8 ms and the deadlines run from 0 to 16 ms, so the low ones should
        // strike early, the high ones too late and those in between close to the end. The trace
        // names the deadline at which a check failed.
        SCOPED_TRACE(ms);
        conn.setDeadline(steady_clock::now() + milliseconds(ms));
        ServerStatement st = conn.prepare(QStringLiteral("SELECT 1 FROM pg_sleep(0.008)"));
        const int code = st.isValid() ? st.step() : conn.lastCode();
        conn.clearDeadline();
        EXPECT_TRUE(code == SQLITE_ROW || code == SQLITE_INTERRUPT) << code << ": " << qPrintable(conn.lastMessage());
        // The outcome at a given deadline depends on timing and is not fixed here, but flag and
        // code must tell the same story: a read that delivered its row may not be reported as cut
        // short.
        EXPECT_EQ(conn.deadlineHit(), code == SQLITE_INTERRUPT);
        ServerStatement next = conn.prepare(QStringLiteral("SELECT 2 FROM pg_sleep(0.02)"));
        // No deadline is set any more, so an interrupt here could only be the late cancel of the
        // read before.
        ASSERT_EQ(next.step(), SQLITE_ROW) << qPrintable(conn.lastMessage());
        EXPECT_EQ(next.columnInt(0), 2);
        // Idle even though next has not been stepped to SQLITE_DONE: holding a row that was read
        // does not keep a transaction open.
        EXPECT_TRUE(conn.isIdle());
    }
}
