// Several stations on one data folder, as separate processes.
#include "StoreFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <csignal>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

QString stationProgram()
{
    const QString dir = qEnvironmentVariableIsSet("TABACORA_TEST_BIN") ? qEnvironmentVariable("TABACORA_TEST_BIN")
                                                                       : QCoreApplication::applicationDirPath();
    return QDir(dir).filePath(QStringLiteral("tbx_station"));
}

std::unique_ptr<QProcess> station(const QStringList& args)
{
    auto p = std::make_unique<QProcess>();
    p->start(stationProgram(), args);
    EXPECT_TRUE(p->waitForStarted()) << stationProgram().toStdString();
    return p;
}

// The stations on either store: the same folder, which for the server store names the database.
class StationTest : public StoreTest
{};

INSTANTIATE_TEST_SUITE_P(Stores, StationTest, ::testing::Values(Store::File, Store::Server), storeName);

// What only the file store has: its files, checked by a connection of their own.
class StationFileTest : public DataTest
{
public:
    // Integrity of one storage file, checked by a connection of its own.
    QString integrity(const QString& file)
    {
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(folder->file(file)).constData(), &h);
        const QByteArray key = db().settings().dataPassword.toUtf8();
        sqlite3_key(h, key.constData(), int(key.size()));
        sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
        QString result;
        sqlite3_exec(
            h, "PRAGMA integrity_check",
            [](void* out, int, char** v, char**) {
                *static_cast<QString*>(out) += QString::fromUtf8(v[0]);
                return 0;
            },
            &result, nullptr);
        sqlite3_close(h);
        return result;
    }
};

TEST_P(StationTest, StationsInsertingAtOnceLoseNothing)
{
    fileOf<Cigar>().open();
    ASSERT_EQ(fileOf<Cigar>().countRecords(), 0); // the file exists before the stations start
    db().shutdown();
    // Two stations with a thousand cigars each, and four with five hundred.
    const struct
    {
        int stations, each;
    } rounds[] = {{2, 1000}, {4, 500}};
    int total = 0;
    for (const auto& round : rounds) {
        std::vector<std::unique_ptr<QProcess>> running;
        for (int i = 0; i < round.stations; ++i)
            running.push_back(station({"insert", folder->path(), QString::number(round.each)}));
        QSet<int> numbers;
        int lines = 0;
        for (auto& p : running) {
            ASSERT_TRUE(p->waitForFinished(240000));
            EXPECT_EQ(p->exitCode(), 0) << p->readAllStandardError().toStdString();
            for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
                if (!line.isEmpty()) {
                    numbers.insert(line.toInt());
                    ++lines;
                }
        }
        const int added = round.stations * round.each;
        EXPECT_EQ(lines, added) << round.stations << " stations";
        EXPECT_EQ(numbers.size(), added) << round.stations << " stations"; // none taken twice
        total += added;
        EXPECT_EQ(fileOf<Cigar>().countRecords(), total);
        EXPECT_EQ(fileOf<Cigar>().countRecords("UCI BETWEEN 1 AND ?", {total}), total);
        db().shutdown();
    }
}

TEST_P(StationTest, StationsFirstUsingANewStoreTogetherMakeItsTablesOnce)
{
    // No cigar table yet: four stations starting at once all find or make the same one, and none
    // is shown a failure.
    std::vector<std::unique_ptr<QProcess>> running;
    for (int i = 0; i < 4; ++i)
        running.push_back(station({"insert", folder->path(), "20"}));
    QSet<int> numbers;
    for (auto& p : running) {
        ASSERT_TRUE(p->waitForFinished(240000));
        EXPECT_EQ(p->exitCode(), 0);
        EXPECT_EQ(p->readAllStandardError().toStdString(), "");
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                numbers.insert(line.toInt());
    }
    EXPECT_EQ(numbers.size(), 80);
    fileOf<Cigar>().open();
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 80);
}

TEST_P(StationTest, AStationKilledInsideItsTransactionLeavesNothingOfIt)
{
    fileOf<Cigar>().open();
    Cigar kept;
    kept.BRAND = QStringLiteral("Kept");
    kept.RANKING = 80;
    kept.GAUGE = 50;
    kept.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(kept), 0);
    db().shutdown();
    auto killer = station({"halfway", folder->path(), "300"});
    QByteArray said;
    while (!said.contains("half") && killer->state() == QProcess::Running) {
        killer->waitForReadyRead(60000);
        said += killer->readAllStandardOutput();
    }
    ASSERT_TRUE(said.contains("half 300")) << said.toStdString() << killer->readAllStandardError().toStdString();
    ::kill(pid_t(killer->processId()), SIGKILL);
    killer->waitForFinished(10000);
    // Once the server has noticed the client gone (at once on this machine), nothing of it is left,
    // and the next insert takes the next number after the kept one.
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 1);
    Cigar next;
    next.BRAND = QStringLiteral("Next");
    next.RANKING = 80;
    next.GAUGE = 50;
    next.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(next), 0);
    EXPECT_EQ(next.UCI, kept.UCI + 1);
}

TEST_P(StationTest, RewriteAfterAnotherStationChangedIsRefused)
{
    FileManager& fm = fileOf<Cigar>();
    fm.open();
    Cigar c;
    c.BRAND = QStringLiteral("Cohiba");
    c.RANKING = 80;
    c.GAUGE = 50;
    c.LENGTH = 6;
    ASSERT_EQ(fm.insert(c), 0);
    Cigar mine;
    ASSERT_EQ(fm.fetchPosition(c.rowid, mine), 0);

    auto other = station({"change", folder->path(), QString::number(c.UCI), "Montecristo"});
    ASSERT_TRUE(other->waitForFinished(30000));
    ASSERT_EQ(other->exitCode(), 0) << other->readAllStandardError().toStdString();

    mine.BRAND = QStringLiteral("Partagas");
    EXPECT_NE(fm.update(mine), 0);
    EXPECT_EQ(presenter().lastTitle(), "Record Was Not Updated");
    EXPECT_EQ(mine.BRAND, "Montecristo");
}

TEST_F(StationFileTest, AStationKilledInACascadeLeavesItWholeOrUndone)
{
    const int purchases = 2000, lines = 10;
    const int rows = 1 + purchases + purchases * lines; // the location, its purchases and their lines
    int completed = 0, untouched = 0;
    // Where the station is killed: its first row deletes, the middle, its last row, the commit about
    // to be made, and after the commit. Each is a step the station reports and halts at, so every
    // round kills it at the same point of the cascade however fast the machine is.
    const struct
    {
        QString step;
        bool whole;
    } rounds[] = {{"1", false},      {"2", false},  {QString::number(rows / 2), false}, {QString::number(rows), false},
                  {"commit", false}, {"done", true}};
    for (int round = 0; round < int(std::size(rounds)); ++round) {
        folder.reset();
        folder = std::make_unique<DataFolder>();
        for (int id : {T_Locations, T_PURHdr, T_PURDTL})
            DataManagers::file(id).open();
        ASSERT_EQ(db().begin({&Location::tableDef(), &PurchaseHeader::tableDef(), &PurchaseLine::tableDef()}), 0);
        Location loc;
        loc.CODE = QStringLiteral("CASA");
        ASSERT_EQ(fileOf<Location>().insert(loc), 0);
        for (int p = 0; p < purchases; ++p) {
            PurchaseHeader pur;
            pur.LOCATION = loc.CODE;
            ASSERT_EQ(fileOf<PurchaseHeader>().insert(pur), 0);
            for (int l = 0; l < lines; ++l) {
                PurchaseLine line;
                line.UPI = pur.UPI;
                line.SEQUENCE = l + 1;
                ASSERT_EQ(fileOf<PurchaseLine>().insert(line), 0);
            }
        }
        ASSERT_EQ(db().commit(), 0);
        db().shutdown();

        const QByteArray halted = "step " + rounds[round].step.toUtf8();
        auto killer = station({"cascade", folder->path(), "CASA", rounds[round].step});
        QByteArray said;
        while (!said.contains(halted) && killer->state() == QProcess::Running) {
            killer->waitForReadyRead(60000);
            said += killer->readAllStandardOutput();
        }
        ASSERT_TRUE(said.contains(halted))
            << "round " << round << ": " << said.toStdString() << killer->readAllStandardError().toStdString();
        ::kill(pid_t(killer->processId()), SIGKILL);
        killer->waitForFinished(10000);

        for (const char* file : {"Locations.TPS", "Purchase.TPS"})
            EXPECT_EQ(integrity(QString::fromLatin1(file)), "ok") << file << " round " << round;
        const qint64 locs = fileOf<Location>().countRecords();
        const qint64 hdrs = fileOf<PurchaseHeader>().countRecords();
        const qint64 dtls = fileOf<PurchaseLine>().countRecords();
        EXPECT_EQ(locs == 0, rounds[round].whole) << "round " << round;
        if (locs == 0) {
            ++completed;
            EXPECT_EQ(hdrs, 0) << "round " << round;
            EXPECT_EQ(dtls, 0) << "round " << round;
        } else {
            ++untouched;
            EXPECT_EQ(locs, 1);
            EXPECT_EQ(hdrs, purchases) << "round " << round;
            EXPECT_EQ(dtls, purchases * lines) << "round " << round;
        }
    }
    RecordProperty("completed", completed);
    RecordProperty("untouched", untouched);
    EXPECT_GT(completed, 0); // killed after its commit, the cascade is whole
    EXPECT_GT(untouched, 0); // killed before it, nothing of it is left
}

} // namespace
