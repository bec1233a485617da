// What only the server store has: a server that restarts during a session, and a role that may
// only read.
#include "StoreFixture.h"
#include "dictionary/ReadConnection.h"
#include "dictionary/ServerConnection.h"

#include <QTest>

#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

class ServerSessionTest : public StoreTest
{
protected:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        fileOf<Cigar>().open();
    }
    static Cigar cigar(const QString& brand)
    {
        Cigar c;
        c.BRAND = brand;
        c.RANKING = 80;
        c.GAUGE = 50;
        c.LENGTH = 6;
        return c;
    }
    bool shownLost() const
    {
        for (const auto& s : folder->presenter.shown)
            if (s.text.contains(QLatin1String("connection to the database server was lost")))
                return true;
        return false;
    }
};

INSTANTIATE_TEST_SUITE_P(Stores, ServerSessionTest, ::testing::Values(Store::Server), storeName);

TEST_P(ServerSessionTest, ARestartIsReportedClearlyAndTheNextActionWorks)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar a = cigar("Before");
    ASSERT_EQ(fm.insert(a), 0);
    QString error;

    // Between two actions: the first read after the restart says what happened, the next one works.
    ASSERT_TRUE(PgCluster::shared()->restart(&error)) << qPrintable(error);
    Cigar read;
    EXPECT_NE(fm.fetchPosition(a.rowid, read), 0);
    EXPECT_TRUE(shownLost()) << qPrintable(presenter().lastText());
    presenter().clear();
    ASSERT_EQ(fm.fetchPosition(a.rowid, read), 0) << qPrintable(presenter().lastText());
    EXPECT_EQ(read.BRAND, "Before");

    // Inside a transaction: its work is gone with the session, the commit says so and nothing of
    // it is carried into the new session.
    ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
    Cigar b = cigar("Inside");
    ASSERT_EQ(fm.insert(b), 0);
    ASSERT_TRUE(PgCluster::shared()->restart(&error)) << qPrintable(error);
    Cigar c = cigar("After the loss");
    EXPECT_NE(fm.insert(c), 0); // not in a new session as if the first half were there
    EXPECT_NE(db().commit(), 0);
    EXPECT_EQ(db().lastMessage(), ServerConnection::lostMessage());
    presenter().clear();
    EXPECT_EQ(fm.countRecords(), 1);
    Cigar d = cigar("Next");
    ASSERT_EQ(fm.insert(d), 0) << qPrintable(presenter().lastText());
    EXPECT_EQ(d.UCI, a.UCI + 1);
    EXPECT_EQ(fm.countRecords(), 2);
}

TEST_P(ServerSessionTest, AReadersOwnSessionIdleThroughARestartReadsAtItsNextUse)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar a = cigar("Before");
    ASSERT_EQ(fm.insert(a), 0);
    ReadConnection conn;
    QString error;
    ASSERT_TRUE(conn.open(ReadConnection::recipeFor(Cigar::tableDef()), &error)) << qPrintable(error);
    const auto count = [&] {
        Statement st = conn.prepare(QStringLiteral("SELECT count(*) FROM ") + conn.table());
        return st.isValid() && st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
    };
    ASSERT_EQ(count(), 1);
    ASSERT_TRUE(PgCluster::shared()->restart(&error)) << qPrintable(error);
    QTest::qWait(600); // the list lies idle a moment
    EXPECT_EQ(count(), 1) << qPrintable(conn.errorMessage());
}

TEST_P(ServerSessionTest, WhileTheServerIsDownActionsFailClearlyAndTheFirstOneAfterItsReturnWorks)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar a = cigar("Before");
    ASSERT_EQ(fm.insert(a), 0);
    PgCluster* cluster = PgCluster::shared();
    QString error;

    // A read, then a write that tries to connect again and cannot: each says what happened.
    cluster->stop();
    Cigar read;
    EXPECT_NE(fm.fetchPosition(a.rowid, read), 0);
    EXPECT_TRUE(shownLost()) << qPrintable(presenter().lastText());
    presenter().clear();
    Cigar b = cigar("While down");
    EXPECT_NE(fm.insert(b), 0);
    EXPECT_TRUE(shownLost()) << qPrintable(presenter().lastText());
    presenter().clear();

    // Back up: the very next action works, a read as well as a write.
    ASSERT_TRUE(cluster->start(&error)) << qPrintable(error);
    ASSERT_EQ(fm.fetchPosition(a.rowid, read), 0) << qPrintable(presenter().lastText());
    EXPECT_EQ(read.BRAND, "Before");
    Cigar c = cigar("After");
    ASSERT_EQ(fm.insert(c), 0) << qPrintable(presenter().lastText());
    EXPECT_EQ(fm.countRecords(), 2);
}

TEST_P(ServerSessionTest, ARoleThatMayOnlyReadOpensReadOnly)
{
    Cigar a = cigar("Readable");
    ASSERT_EQ(fileOf<Cigar>().insert(a), 0);
    PgCluster* cluster = PgCluster::shared();
    QString error;
    for (const char* schema : {"main", "cigars"})
        ASSERT_TRUE(cluster->exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO reader; "
                                                 "GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO reader")
                                      .arg(QLatin1String(schema)),
                                  QStringLiteral("store"), &error))
            << qPrintable(error);
    db().shutdown();
    ASSERT_TRUE(cluster->settings(QStringLiteral("store"), QStringLiteral("reader")).write(folder->path(), &error));
    presenter().clear();

    FileManager& fm = fileOf<Cigar>();
    Cigar read;
    ASSERT_EQ(fm.fetchPosition(a.rowid, read), 0) << qPrintable(presenter().lastText());
    EXPECT_EQ(read.BRAND, "Readable");
    EXPECT_TRUE(presenter().titles().contains("Access Denied")) << qPrintable(presenter().titles().join(u','));
    EXPECT_TRUE(db().isReadOnly(Cigar::tableDef()));

    // Writing is refused with the read-only message, not offered again, and nothing changes.
    presenter().clear();
    read.BRAND = QStringLiteral("Changed");
    EXPECT_NE(fm.update(read), 0);
    EXPECT_FALSE(presenter().titles().isEmpty());
    EXPECT_EQ(presenter().lastTitle(), "File Is Read-Only") << qPrintable(presenter().lastText());
    Cigar again;
    ASSERT_EQ(fm.fetchPosition(a.rowid, again), 0);
    EXPECT_EQ(again.BRAND, "Readable");
}

} // namespace
