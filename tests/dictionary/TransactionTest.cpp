// Write transactions: nested work undone on its own, and failures to write named by their cause.
#include "StoreFixture.h"
#include "dictionary/ServerConnection.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlcipher/sqlite3.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

using namespace tbx;
using namespace tbx::test;

namespace {

class TransactionTest : public DataTest
{
public:
    void SetUp() override
    {
        DataTest::SetUp();
        for (int id = 0; id < TableCount; ++id)
            DataManagers::file(id).open();
        // A question asked again and again would hang the test: No gives up.
        presenter().defaultAnswer = Answer::No;
    }
    Cigar cigar(const QString& brand)
    {
        Cigar c;
        c.BRAND = brand;
        c.RANKING = 80;
        c.GAUGE = 50;
        c.LENGTH = 6;
        return c;
    }
    // Leaves CIGARS.TPS with `n` cigars, then starts over as a new run of the program.
    void makeCigars(int n, int notesLength = 0)
    {
        FileManager& fm = fileOf<Cigar>();
        ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0);
        for (int i = 0; i < n; ++i) {
            Cigar c = cigar(QStringLiteral("Brand %1").arg(i));
            c.NOTES = QString(notesLength, u'n');
            ASSERT_EQ(fm.insert(c), 0);
        }
        ASSERT_EQ(db().commit(), 0);
        db().shutdown();
    }
    bool asked() const { return folder->presenter.titles().contains(QStringLiteral("Auto Increment Error")); }
};

// What holds on either store: nested work undone on its own, another station's turn waited for.
class StoreTransactionTest : public StoreTest
{
public:
    void SetUp() override
    {
        StoreTest::SetUp();
        if (HasFatalFailure() || IsSkipped())
            return;
        for (int id = 0; id < TableCount; ++id)
            DataManagers::file(id).open();
        presenter().defaultAnswer = Answer::No;
    }
    Cigar cigar(const QString& brand)
    {
        Cigar c;
        c.BRAND = brand;
        c.RANKING = 80;
        c.GAUGE = 50;
        c.LENGTH = 6;
        return c;
    }
    bool asked() const { return folder->presenter.titles().contains(QStringLiteral("Auto Increment Error")); }
};

INSTANTIATE_TEST_SUITE_P(Stores, StoreTransactionTest, ::testing::Values(Store::File, Store::Server), storeName);

TEST_P(StoreTransactionTest, AFailedNumberedLineInsideABatchUndoesOnlyItself)
{
    FileManager& fm = fileOf<PurchaseLine>();
    ASSERT_EQ(fm.countRecords(), 0);
    // A rule another tool put on the table refuses one line of the batch.
    if (onServer()) {
        ASSERT_TRUE(db().exec("CREATE FUNCTION refuse() RETURNS trigger LANGUAGE plpgsql AS "
                              "$$BEGIN RAISE EXCEPTION 'refused'; END$$"));
        ASSERT_TRUE(db().exec("CREATE TRIGGER refuse BEFORE INSERT ON \"Purchase\".PURDTL FOR EACH ROW "
                              "WHEN (NEW.QTYBOXES = 13) EXECUTE FUNCTION refuse()"));
    } else {
        ASSERT_TRUE(db().exec("CREATE TRIGGER \"Purchase\".refuse BEFORE INSERT ON PURDTL WHEN NEW.QTYBOXES = 13 "
                              "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    }
    ASSERT_EQ(db().begin({&PurchaseLine::tableDef()}), 0);
    QList<int> levels;
    for (int boxes : {1, 13, 2}) {
        PurchaseLine line;
        line.UPI = 7;
        line.QTYBOXES = boxes;
        levels << fm.insert(line);
    }
    EXPECT_EQ(levels.at(0), 0);
    EXPECT_NE(levels.at(1), 0);
    EXPECT_EQ(levels.at(2), 0);
    EXPECT_TRUE(db().inTransaction());
    EXPECT_EQ(db().commit(), 0);
    EXPECT_FALSE(db().inTransaction());
    EXPECT_EQ(fm.countRecords(), 2);
    EXPECT_EQ(fm.countRecords(QStringLiteral("UPI = 7 AND SEQUENCE IN (1, 2) AND QTYBOXES IN (1, 2)")), 2);

    // Two levels deep: the middle level keeps its own work when the innermost is undone.
    ASSERT_EQ(db().begin({&PurchaseLine::tableDef()}), 0);
    PurchaseLine outer;
    outer.UPI = 8;
    ASSERT_EQ(fm.insert(outer), 0);
    ASSERT_EQ(db().begin({&PurchaseLine::tableDef()}), 0);
    PurchaseLine middle;
    middle.UPI = 8;
    ASSERT_EQ(fm.insert(middle), 0);
    ASSERT_EQ(db().begin({&PurchaseLine::tableDef()}), 0);
    PurchaseLine inner;
    inner.UPI = 8;
    ASSERT_EQ(fm.insert(inner), 0);
    db().rollback();
    EXPECT_EQ(db().commit(), 0); // the middle level
    EXPECT_EQ(db().commit(), 0); // the outer one
    EXPECT_EQ(fm.countRecords(QStringLiteral("UPI = 8")), 2);

    // An outer rollback still undoes everything inside it.
    ASSERT_EQ(db().begin({&PurchaseLine::tableDef()}), 0);
    PurchaseLine gone;
    gone.UPI = 9;
    ASSERT_EQ(fm.insert(gone), 0);
    db().rollback();
    EXPECT_EQ(fm.countRecords(QStringLiteral("UPI = 9")), 0);
}

TEST_P(StoreTransactionTest, AStationHoldingTheWriteTurnMakesTheOthersWaitNoLongerThanAllowed)
{
    FileManager& fm = fileOf<Cigar>();
    ASSERT_EQ(fm.countRecords(), 0);
    // Another station's turn: a lock of its own on the turn file, or on the table on the server.
    int other = -1;
    ServerConnection otherStation;
    if (onServer()) {
        ASSERT_TRUE(otherStation.open(PgCluster::shared()->settings(QStringLiteral("store"))));
        ASSERT_TRUE(otherStation.exec(QStringLiteral("BEGIN")));
        ASSERT_TRUE(otherStation.exec(QStringLiteral("LOCK TABLE cigars.cigars IN SHARE ROW EXCLUSIVE MODE")));
    } else {
        other = ::open(QFile::encodeName(folder->file(WriteQueue::fileName())).constData(), O_RDWR | O_CREAT, 0666);
        ASSERT_GE(other, 0);
        ASSERT_EQ(::flock(other, LOCK_EX), 0);
    }
    db().settings().transactionWaitMs = 100;
    EXPECT_EQ(db().begin({&Cigar::tableDef()}), SQLITE_BUSY);
    EXPECT_FALSE(db().inTransaction());
    Cigar c = cigar("Padron");
    EXPECT_NE(fm.insert(c), 0); // three waits, then the question, answered No
    EXPECT_TRUE(asked());
    // Its turn ends.
    if (onServer())
        ASSERT_TRUE(otherStation.exec(QStringLiteral("ROLLBACK")));
    else
        ::close(other);
    presenter().clear();
    EXPECT_EQ(fm.insert(c), 0);
    EXPECT_TRUE(presenter().shown.empty());
    EXPECT_EQ(fm.countRecords(), 1);
}

TEST_F(TransactionTest, AReadOnlyFileIsReportedAsSuchWithoutAskingToTryAgain)
{
    makeCigars(1);
    const QString cigars = folder->file("CIGARS.TPS");
    db().settings().isWritable = [cigars](const QString& path) { return path != cigars; };
    FileManager& fm = fileOf<Cigar>();
    EXPECT_EQ(fm.countRecords(), 1);
    presenter().clear();
    Cigar c = cigar("Padron");
    EXPECT_NE(fm.insert(c), 0);
    EXPECT_FALSE(asked());
    EXPECT_EQ(presenter().titles(), QStringList{"File Is Read-Only"});
    EXPECT_TRUE(presenter().lastText().contains(QStringLiteral("readonly"))) << presenter().lastText().toStdString();
    presenter().clear();
    Cigar reserved;
    EXPECT_NE(fm.primeRecord(reserved), 0); // the form's way of numbering first
    EXPECT_EQ(presenter().titles(), QStringList{"File Is Read-Only"});
    EXPECT_EQ(fm.countRecords(), 1);
}

TEST_F(TransactionTest, ADeleteOnAReadOnlyFileIsNotOfferedAgain)
{
    RelationManager& rm = relationsOf<Location>();
    rm.open();
    Location loc;
    loc.CODE = QStringLiteral("HAB");
    ASSERT_EQ(rm.file().insert(loc), 0);
    db().shutdown();
    const QString locations = folder->file("Locations.TPS");
    db().settings().isWritable = [locations](const QString& path) { return path != locations; };
    Location read;
    read.CODE = QStringLiteral("HAB");
    ASSERT_EQ(rm.file().fetch(0, read), 0);
    presenter().clear();
    EXPECT_NE(rm.deleteRecord(read, false), 0);
    EXPECT_EQ(presenter().titles(), QStringList{"File Is Read-Only"}); // no "Do you want to try ... again?"
    EXPECT_EQ(rm.file().countRecords(), 1);
}

TEST_F(TransactionTest, AFullFileIsReportedAsSuchAndKeepsWhatWasThere)
{
    makeCigars(3);
    FileManager& fm = fileOf<Cigar>();
    ASSERT_EQ(fm.countRecords(), 3);
    // No more room than the file has now: the next pages cannot be had, as on a full disk.
    Statement pages = db().prepare(QStringLiteral("PRAGMA \"CIGARS\".page_count"));
    ASSERT_EQ(pages.step(), SQLITE_ROW);
    const qint64 count = pages.columnInt(0);
    pages = Statement();
    ASSERT_TRUE(db().exec(QStringLiteral("PRAGMA \"CIGARS\".max_page_count = %1").arg(count)));
    presenter().clear();
    int added = 0;
    for (; added < 50; ++added) {
        Cigar c = cigar(QStringLiteral("Full %1").arg(added));
        c.NOTES = QString(1500, u'x');
        if (fm.insert(c) != 0)
            break;
    }
    ASSERT_LT(added, 50);
    EXPECT_FALSE(asked());
    EXPECT_EQ(presenter().titles(), QStringList{"Disk Full"});
    EXPECT_TRUE(presenter().lastText().contains(QStringLiteral("(13)"))) << presenter().lastText().toStdString();
    EXPECT_EQ(fm.countRecords(), 3 + added);
}

// A small file system of its own, where the test may mount one (it needs the rights to).
class SmallDisk
{
public:
    explicit SmallDisk(int kib)
    {
        m_mounted = QProcess::execute(QStringLiteral("mount"),
                                      {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                       QStringLiteral("size=%1k").arg(kib), QStringLiteral("tmpfs"), m_dir.path()}) ==
                    0;
    }
    ~SmallDisk()
    {
        if (m_mounted)
            QProcess::execute(QStringLiteral("umount"), {QStringLiteral("-l"), m_dir.path()});
    }
    bool mounted() const { return m_mounted; }
    QString path() const { return m_dir.path(); }

private:
    QTemporaryDir m_dir;
    bool m_mounted = false;
};

TEST_F(TransactionTest, ARealFullDiskIsReportedAsSuchWhereverTheWriteFails)
{
    SmallDisk disk(320);
    if (!disk.mounted())
        GTEST_SKIP() << "no rights to mount a small file system here";
    QString error;
    ASSERT_TRUE(ConfigurationFile::write(disk.path(), ConfigurationFile::deliveredRecord(),
                                         db().settings().configPassword, &error));
    db().shutdown();
    db().settings().folder = disk.path();
    FileManager& fm = fileOf<Cigar>();
    presenter().clear();
    int added = 0;
    for (; added < 1000; ++added) {
        Cigar c = cigar(QStringLiteral("Full %1").arg(added));
        c.NOTES = QString(1500, u'x');
        if (fm.insert(c) != 0)
            break;
    }
    ASSERT_LT(added, 1000);
    EXPECT_FALSE(asked());
    EXPECT_EQ(presenter().titles(), QStringList{"Disk Full"}) << presenter().lastText().toStdString();
    EXPECT_EQ(fm.countRecords(), added); // what was written stays, the failed cigar is not half there
    db().shutdown();
    db().settings().folder = folder->path();
}

TEST_F(TransactionTest, ADamagedFileIsReportedAsSuchWithoutAskingToTryAgain)
{
    makeCigars(300, 200);
    {
        // Everything after the first page is overwritten; the first page (the file's schema) stays.
        QFile f(folder->file("CIGARS.TPS"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_GT(f.size(), 8 * 4096);
        f.seek(4096);
        f.write(QByteArray(int(f.size()) - 4096, '\x5a'));
    }
    FileManager& fm = fileOf<Cigar>();
    presenter().clear();
    Cigar c = cigar("Padron");
    EXPECT_NE(fm.insert(c), 0);
    EXPECT_FALSE(asked());
    ASSERT_FALSE(presenter().shown.empty());
    EXPECT_EQ(presenter().lastTitle(), "Damaged File") << presenter().lastText().toStdString();
}

} // namespace
