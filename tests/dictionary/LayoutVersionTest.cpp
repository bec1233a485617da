// Lengths keep three decimals, and files written with the first layout's scale are converted once.
#include "DataFixture.h"

#include <QFile>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

class LayoutVersionTest : public DataTest
{
public:
    void SetUp() override
    {
        DataTest::SetUp();
        for (int id = 0; id < TableCount; ++id)
            DataManagers::file(id).open();
    }
    // Runs SQL on a file through a connection of its own, as another tool would; the first column
    // of the last row comes back.
    qint64 raw(const QString& file, const QString& password, const QString& sql)
    {
        sqlite3* h = nullptr;
        sqlite3_open(QFile::encodeName(folder->file(file)).constData(), &h);
        const QByteArray key = password.toUtf8();
        sqlite3_key(h, key.constData(), int(key.size()));
        sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
        qint64 result = -1;
        char* err = nullptr;
        sqlite3_exec(
            h, sql.toUtf8().constData(),
            [](void* out, int, char** v, char**) {
                *static_cast<qint64*>(out) = v[0] ? QByteArray(v[0]).toLongLong() : 0;
                return 0;
            },
            &result, &err);
        EXPECT_EQ(err, nullptr) << err;
        sqlite3_free(err);
        sqlite3_close(h);
        return result;
    }
    qint64 rawCigars(const QString& sql)
    {
        return raw(QStringLiteral("CIGARS.TPS"), db().settings().dataPassword, sql);
    }
    qint64 rawConfig(const QString& sql) { return raw(QStringLiteral("QMD.TPS"), db().settings().configPassword, sql); }
    Cigar cigar(double length)
    {
        Cigar c;
        c.BRAND = QStringLiteral("Padron");
        c.RANKING = 80;
        c.GAUGE = 50;
        c.LENGTH = length;
        return c;
    }
};

TEST_F(LayoutVersionTest, EveryLengthTheFormTakesIsKept)
{
    FileManager& fm = fileOf<Cigar>();
    for (double length : {4.875, 6.125, 5.5, 2.0, 30.0}) {
        Cigar c = cigar(length);
        ASSERT_EQ(fm.insert(c), 0);
        Cigar read;
        ASSERT_EQ(fm.fetchPosition(c.rowid, read), 0);
        EXPECT_DOUBLE_EQ(read.LENGTH, length);
    }
    db().shutdown();
    // Read back from outside: thousandths, in a file that says which layout it holds.
    EXPECT_EQ(rawCigars(QStringLiteral("SELECT LENGTH FROM CIGARS WHERE UCI = 1")), 4875);
    EXPECT_EQ(rawCigars(QStringLiteral("PRAGMA user_version")), 1);
    EXPECT_EQ(rawConfig(QStringLiteral("PRAGMA user_version")), 1);

    // The preferences keep three decimals too, up to the cigar form's default.
    FileManager& cfgFile = fileOf<ConfigRecord>();
    ConfigRecord cfg;
    ASSERT_EQ(cfgFile.first(-1, cfg), 0);
    cfg.DEFAULTLENGTH = 4.875;
    cfg.MAXCIGARLENGTH = 7.125;
    ASSERT_EQ(cfgFile.update(cfg), 0);
    LoadConfiguration();
    EXPECT_DOUBLE_EQ(GLO.DefaultLength, 4.875);
    db().shutdown();
    EXPECT_EQ(rawConfig(QStringLiteral("SELECT DEFAULTLENGTH * 10000 + MAXCIGARLENGTH FROM Config")),
              4875LL * 10000 + 7125);
}

TEST_F(LayoutVersionTest, AFileOfTheFirstLayoutIsConvertedOnceWhenOpened)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar a = cigar(6.5), b = cigar(5.0);
    ASSERT_EQ(fm.insert(a), 0);
    ASSERT_EQ(fm.insert(b), 0);
    db().shutdown();
    // As the first layout wrote them: tenths for a cigar's length, hundredths in the preferences.
    rawCigars(QStringLiteral("UPDATE CIGARS SET LENGTH = LENGTH / 100; PRAGMA user_version = 0"));
    rawConfig(QStringLiteral("UPDATE Config SET DEFAULTLENGTH = 625, MAXCIGARLENGTH = 1150; PRAGMA user_version = 0"));
    ASSERT_EQ(rawCigars(QStringLiteral("SELECT LENGTH FROM CIGARS WHERE UCI = 1")), 65);

    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE(run);
        Cigar read;
        ASSERT_EQ(fm.fetchPosition(a.rowid, read), 0);
        EXPECT_DOUBLE_EQ(read.LENGTH, 6.5);
        ASSERT_EQ(fm.fetchPosition(b.rowid, read), 0);
        EXPECT_DOUBLE_EQ(read.LENGTH, 5.0);
        ConfigRecord cfg;
        ASSERT_EQ(fileOf<ConfigRecord>().first(-1, cfg), 0);
        EXPECT_DOUBLE_EQ(cfg.DEFAULTLENGTH, 6.25);
        EXPECT_DOUBLE_EQ(cfg.MAXCIGARLENGTH, 11.5);
        db().shutdown(); // the next run opens the converted files again and leaves them as they are
    }
    EXPECT_EQ(rawCigars(QStringLiteral("SELECT LENGTH FROM CIGARS WHERE UCI = 1")), 6500);
    EXPECT_EQ(rawCigars(QStringLiteral("PRAGMA user_version")), 1);
    EXPECT_EQ(rawConfig(QStringLiteral("SELECT DEFAULTLENGTH FROM Config")), 6250);
    EXPECT_TRUE(presenter().shown.empty());
}

TEST_F(LayoutVersionTest, AFileThatCannotBeConvertedOrIsNewerIsRefusedNotMisread)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar a = cigar(6.5);
    ASSERT_EQ(fm.insert(a), 0);
    db().shutdown();
    struct Case
    {
        int version;
        bool writable;
        const char* says;
    } cases[] = {
        {0, false, "older layout"},
        {2, true, "newer version"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        rawCigars(QStringLiteral("PRAGMA user_version = %1").arg(c.version));
        const QString cigars = folder->file("CIGARS.TPS");
        const bool writable = c.writable;
        db().settings().isWritable = [cigars, writable](const QString& path) { return writable || path != cigars; };
        presenter().clear();
        EXPECT_THROW(fm.countRecords(), FatalError);
        EXPECT_EQ(presenter().lastTitle(), "File Access Error");
        EXPECT_TRUE(presenter().lastText().contains(QLatin1String(c.says))) << presenter().lastText().toStdString();
        db().shutdown();
        // Nothing was changed: the value is still the one the file's layout wrote.
        EXPECT_EQ(rawCigars(QStringLiteral("SELECT LENGTH FROM CIGARS")), 6500);
        EXPECT_EQ(rawCigars(QStringLiteral("PRAGMA user_version")), c.version);
    }
}

} // namespace
