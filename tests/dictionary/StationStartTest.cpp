// Several stations starting and writing at the same moment, as separate processes: a new data folder
// is made once for all of them, an old one converted once, and a station waiting for the files
// gets its turn without being asked to try again.
#include "DataFixture.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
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

struct Outcome
{
    QList<int> exitCodes;
    QString messages; // everything the stations showed
    QList<int> numbers; // the cigar numbers they took
};

// Starts `count` stations inserting `each` cigars in `folder` together and waits for them all.
Outcome runStations(const QString& folder, int count, int each)
{
    std::vector<std::unique_ptr<QProcess>> stations;
    for (int i = 0; i < count; ++i) {
        auto p = std::make_unique<QProcess>();
        p->start(stationProgram(), {QStringLiteral("insert"), folder, QString::number(each)});
        stations.push_back(std::move(p));
    }
    Outcome out;
    for (auto& p : stations) {
        EXPECT_TRUE(p->waitForStarted()) << stationProgram().toStdString();
        EXPECT_TRUE(p->waitForFinished(280000));
        out.exitCodes << (p->exitStatus() == QProcess::NormalExit ? p->exitCode() : -1);
        out.messages += QString::fromUtf8(p->readAllStandardError());
        for (const QByteArray& line : p->readAllStandardOutput().split('\n'))
            if (!line.isEmpty())
                out.numbers << line.toInt();
    }
    return out;
}

class StationStartTest : public DataTest
{};

TEST_F(StationStartTest, StationsFirstUsingANewFolderTogetherAllStartOnOneFile)
{
    for (int count : {4, 8, 12, 8, 12}) {
        SCOPED_TRACE(count);
        // A new data folder: the delivered configuration file and nothing else.
        QTemporaryDir dir;
        QString error;
        ASSERT_TRUE(ConfigurationFile::write(dir.path(), ConfigurationFile::deliveredRecord(),
                                             db().settings().configPassword, &error));
        const Outcome out = runStations(dir.path(), count, 1);
        EXPECT_EQ(out.exitCodes, QList<int>(count, 0));
        EXPECT_TRUE(out.messages.isEmpty()) << out.messages.toStdString();
        EXPECT_EQ(QSet<int>(out.numbers.begin(), out.numbers.end()).size(), count);
        // Nothing is left of the files the stations made on the way.
        const QStringList left = QDir(dir.path()).entryList(QDir::Files);
        EXPECT_EQ(left.filter(QStringLiteral(".new")), QStringList()) << left.join(u' ').toStdString();
        db().shutdown();
        db().settings().folder = dir.path();
        fileOf<Cigar>().open();
        EXPECT_EQ(fileOf<Cigar>().countRecords(), count);
        fileOf<Cigar>().close();
        db().shutdown();
        db().settings().folder = folder->path();
    }
    EXPECT_TRUE(presenter().shown.empty());
}

TEST_F(StationStartTest, StationsOpeningAnOldFileTogetherConvertItOnce)
{
    FileManager& fm = fileOf<Cigar>();
    fm.open();
    Cigar c;
    c.BRAND = QStringLiteral("Padron");
    c.RANKING = 80;
    c.GAUGE = 50;
    c.LENGTH = 6.5;
    ASSERT_EQ(fm.insert(c), 0);
    // Back to the first layout's scale, as an older program left it.
    ASSERT_TRUE(db().exec("UPDATE \"CIGARS\".\"CIGARS\" SET LENGTH = 65"));
    ASSERT_TRUE(db().exec("PRAGMA \"CIGARS\".user_version = 0"));
    db().shutdown();
    const Outcome out = runStations(folder->path(), 8, 1);
    EXPECT_EQ(out.exitCodes, QList<int>(8, 0));
    EXPECT_TRUE(out.messages.isEmpty()) << out.messages.toStdString();
    Cigar read;
    ASSERT_EQ(fm.fetchPosition(c.rowid, read), 0);
    EXPECT_DOUBLE_EQ(read.LENGTH, 6.5);
    EXPECT_EQ(fm.countRecords(QStringLiteral("LENGTH = 6000")), 8); // the stations' own, at the new scale
}

TEST_F(StationStartTest, FourStationsInsertingTogetherAreNeverAskedToTryAgain)
{
    fileOf<Cigar>().open();
    ASSERT_EQ(fileOf<Cigar>().countRecords(), 0);
    db().shutdown();
    const int each = 2000;
    const Outcome out = runStations(folder->path(), 4, each);
    EXPECT_EQ(out.exitCodes, QList<int>(4, 0));
    // The numbering question comes only after three waits for the files have run out.
    EXPECT_FALSE(out.messages.contains(QStringLiteral("Try Again?"))) << out.messages.left(2000).toStdString();
    EXPECT_TRUE(out.messages.isEmpty()) << out.messages.left(2000).toStdString();
    EXPECT_EQ(out.numbers.size(), 4 * each);
    EXPECT_EQ(QSet<int>(out.numbers.begin(), out.numbers.end()).size(), 4 * each);
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 4 * each);
}

} // namespace
