// The data files' keys derived ahead on a thread of their own.
#include "CigarSamples.h"
#include "DataFixture.h"
#include "dictionary/FileManager.h"
#include "dictionary/FolderRekey.h"
#include "dictionary/KeyWarmup.h"
#include "dictionary/Records.h"

#include <QFile>
#include <QTest>
#include <gtest/gtest.h>
#include <sqlcipher/sqlite3.h>

namespace tbx::test {
namespace {

class KeyWarmupTest : public DataTest
{
protected:
    void TearDown() override
    {
        db().settings().deriveKeysAhead = false;
        DataTest::TearDown();
    }
    // Two cigar files under the data password, each with a salt of its own.
    void makeCigarFile(int cigars)
    {
        db().shutdown();
        QFile::remove(folder->file(QStringLiteral("CIGARS.TPS")));
        FileManager& fm = fileOf<Cigar>();
        fm.open();
        for (int i = 0; i < cigars; ++i) {
            Cigar c = sampleCigar(i);
            ASSERT_EQ(fm.tryInsert(c), 0);
        }
        db().shutdown();
    }
    static qint64 countWithKey(const QString& path, const QString& key)
    {
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        const QByteArray k = key.toUtf8();
        sqlite3_key(h, k.constData(), int(k.size()));
        sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        qint64 n = -1;
        if (sqlite3_prepare_v2(h, "SELECT count(*) FROM CIGARS", -1, &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close_v2(h);
        return n;
    }
};

TEST_F(KeyWarmupTest, ADerivedKeyOpensItsFileUntilTheFileIsReplaced)
{
    makeCigarFile(3);
    const QString path = folder->file(QStringLiteral("CIGARS.TPS"));
    KeyWarmup warm;
    EXPECT_TRUE(warm.keyFor(path).isEmpty()); // nothing derived yet
    warm.start({path, folder->file(QStringLiteral("NoSuchFile.TPS"))}, db().settings().dataPassword);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !warm.keyFor(path).isEmpty(); }, 20000));
    const QString key = warm.keyFor(path);
    EXPECT_TRUE(key.startsWith(QLatin1String("x'")));
    EXPECT_EQ(countWithKey(path, key), 3);
    EXPECT_TRUE(warm.keyFor(folder->file(QStringLiteral("NoSuchFile.TPS"))).isEmpty());

    // Another file in its place (a restore): the old key is not offered for it.
    makeCigarFile(1);
    EXPECT_TRUE(warm.keyFor(path).isEmpty());
    warm.stop();
    EXPECT_TRUE(warm.keyFor(path).isEmpty());
}

TEST_F(KeyWarmupTest, TheProgramsConnectionOpensFilesWithTheKeysDerivedAhead)
{
    makeCigarFile(2);
    db().settings().deriveKeysAhead = true;
    // The configuration file first: the connection is made and the other files' keys derived.
    FileManager& config = DataManagers::file(T_Config);
    ASSERT_EQ(config.open(), 0);
    ASSERT_EQ(config.countRecords(), 1);
    // The list's own connection and the program's attachment both read the file, whether the key
    // is ready yet or not.
    QString error;
    sqlite3* own = db().ownConnection(Cigar::tableDef()).open(&error);
    ASSERT_NE(own, nullptr) << error.toStdString();
    sqlite3_close_v2(own);
    FileManager& fm = fileOf<Cigar>();
    ASSERT_EQ(fm.open(), 0);
    EXPECT_EQ(fm.countRecords(), 2);
    // Replaced while the program is away from it: opened with the password again.
    makeCigarFile(4);
    ASSERT_EQ(config.open(), 0);
    ASSERT_EQ(config.countRecords(), 1);
    ASSERT_EQ(fm.open(), 0);
    EXPECT_EQ(fm.countRecords(), 4);
    EXPECT_TRUE(presenter().shown.empty());
}

} // namespace
} // namespace tbx::test
