// Passwords of the folder's own, backups and restores, and what the files and the process give away.
#include "DataFixture.h"

#include "dictionary/FolderBackup.h"
#include "dictionary/FolderRekey.h"
#include "dictionary/SecureFiles.h"
#include "dictionary/StationLock.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QTest>
#include <QDir>
#include <QDirIterator>
#include <QProcess>
#include <QTemporaryDir>
#include <sqlcipher/sqlite3.h>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace tbx;
using namespace tbx::test;

namespace {

const QString kNew = QStringLiteral("Corona Gorda 1998!");

// Tests that kill a process or need a second holder of the folder run this helper program. The
// environment variable names its directory; without it the directory of the test program is used.
QString stationProgram()
{
    return QDir(qEnvironmentVariable("TABACORA_TEST_BIN", QCoreApplication::applicationDirPath()))
        .filePath(QStringLiteral("tbx_station"));
}

FolderRekey::Keys delivered()
{
    // A fresh settings object still has the passwords the program starts with, even after a test
    // has changed those of the open database.
    const DataSettings d;
    return {d.dataPassword, d.configPassword};
}

// Every file's bytes, by name, to show that something left the folder as it was.
QMap<QString, QByteArray> digests(const QString& folder)
{
    // Keys are paths relative to the folder, subfolders included, so two maps compare equal only
    // if names and contents both match, and entries under Backups/ can be picked out by prefix.
    QMap<QString, QByteArray> out;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        out.insert(QDir(folder).relativeFilePath(path),
                   QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
    }
    return out;
}

// Tests start from a folder with 50 cigars, a location and a saved query, then work on the files
// from outside the program's own connection. For that they use count, which opens a file by
// itself, and station, which starts another process.
class FolderSecurityTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        fill(50, true);
    }

    // Cigars, a location and a saved query: every kind of enciphered file.
    static void fill(int cigars, bool others)
    {
        // Later calls add to what is there: fill(10, false) after SetUp gives the cigars numbered
        // 51 to 60. Their brands start again at "Padron 0", so tests tell them apart by number.
        FileManager& fm = fileOf<Cigar>();
        ASSERT_EQ(fm.open(), 0);
        ASSERT_EQ(db().begin({&Cigar::tableDef()}), 0); // one transaction: the test is not about inserts
        for (int i = 0; i < cigars; ++i) {
            Cigar c;
            c.BRAND = QStringLiteral("Padron %1").arg(i);
            c.RANKING = 80;
            c.GAUGE = 50;
            c.LENGTH = 6;
            ASSERT_EQ(fm.insert(c), 0);
        }
        ASSERT_EQ(db().commit(), 0);
        if (!others)
            return;
        FileManager& locations = fileOf<Location>();
        ASSERT_EQ(locations.open(), 0);
        Location loc;
        loc.CODE = QStringLiteral("CASA");
        loc.NAME = QStringLiteral("Casa del Habano");
        ASSERT_EQ(locations.insert(loc), 0);
        // Saved queries live in a file whose name is chosen at run time, so this manager is built
        // here from a definition and closed before it goes out of scope.
        FileManager queries(savedQueryDef(QStringLiteral("QUERY6.TPS")));
        ASSERT_EQ(queries.open(), 0);
        SavedQuery q;
        q.QUERY = QStringLiteral("Misc * hiddenpaprika");
        ASSERT_EQ(queries.insert(q), 0);
        queries.close();
    }

    static qint64 count(const QString& path, const QString& password, const char* table)
    {
        // A separate read-only connection sees what has been committed to the file, not what the
        // program holds in memory. The result stays -1 if the key is wrong or the table cannot be
        // read, which no real count can equal.
        sqlite3* h = nullptr;
        sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_busy_timeout(h, 10000); // another station may be writing
        const QByteArray key = password.toUtf8();
        // The key must be given before the first read, and the page size after the key but still
        // before that read. SQLCipher needs both to decipher the first page.
        sqlite3_key(h, key.constData(), int(key.size()));
        sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
        sqlite3_stmt* st = nullptr;
        qint64 n = -1;
        if (sqlite3_prepare_v2(h, QStringLiteral("SELECT count(*) FROM \"%1\"").arg(QLatin1String(table)).toUtf8(), -1,
                               &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            n = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        sqlite3_close_v2(h);
        return n;
    }

    // Starts the helper and returns while it runs, so the caller must wait for it or read its
    // state. Passwords go in as lines on standard input, and closing the channel tells the helper
    // that no more will come.
    std::unique_ptr<QProcess> station(const QStringList& args, const QStringList& input)
    {
        auto p = std::make_unique<QProcess>();
        p->start(stationProgram(), args);
        EXPECT_TRUE(p->waitForStarted());
        for (const QString& line : input)
            p->write((line + u'\n').toUtf8());
        p->closeWriteChannel();
        return p;
    }
};

TEST_F(FolderSecurityTest, ARekeyPutsEveryFileUnderTheNewPasswordAndMarksIt)
{
    // The program's own connection is closed first, so the files are rewritten while this process
    // has none of them open.
    db().shutdown();
    const QStringList files = FolderRekey::encipheredFiles(folder->path());
    EXPECT_EQ(files, QStringList({"QMD.TPS", "CIGARS.TPS", "Locations.TPS", "QUERY6.TPS"}));
    QString error;
    ASSERT_TRUE(FolderRekey::run(folder->path(), delivered(), kNew, true, &error)) << error.toStdString();
    for (const QString& f : files) {
        EXPECT_TRUE(FolderRekey::opens(folder->file(f), kNew)) << f.toStdString();
        EXPECT_FALSE(FolderRekey::opens(folder->file(f), delivered().data)) << f.toStdString();
    }
    EXPECT_TRUE(FolderRekey::ownPasswordSet(folder->path()));
    EXPECT_EQ(count(folder->file("CIGARS.TPS"), kNew, "CIGARS"), 50);

    // The program's own connection opens again under the new keys.
    db().settings().dataPassword = kNew;
    db().settings().configPassword = kNew;
    Cigar c;
    // Numbers start at 1 and brands at "Padron 0", so cigar 7 is "Padron 6".
    c.UCI = 7;
    ASSERT_EQ(fileOf<Cigar>().open(), 0);
    EXPECT_EQ(fileOf<Cigar>().fetch(0, c), 0);
    EXPECT_EQ(c.BRAND, "Padron 6");
}

// A process killed after each step of a password change: every file opens under the old or the new
// password, and the next start leaves them all under one, with every record there.
TEST_F(FolderSecurityTest, ARekeyKilledAtAnyStepIsFinishedOrUndoneByTheNextStart)
{
    db().shutdown();
    const int files = int(FolderRekey::encipheredFiles(folder->path()).size());
    // With four files this is 4 copies, 1 note, 4 renames and 1 marker, 10 in all. Steps 0 to 10
    // give eleven runs.
    const int lastStep = 2 * files + 2; // copies, the commit note, the renames, the marker
    std::set<QString> outcomes;
    for (int step = 0; step <= lastStep; ++step) {
        // Each run works on its own copy of the untouched folder, so a step never starts from what
        // the previous kill left behind.
        QTemporaryDir copy;
        for (const QString& f : QDir(folder->path()).entryList(QDir::Files))
            QFile::copy(folder->file(f), QDir(copy.path()).filePath(f));
        const DataSettings d;
        auto p = station({"rekey", copy.path(), QString::number(step)}, {d.dataPassword, d.configPassword, kNew});
        ASSERT_TRUE(p->waitForFinished(60000));
        // If the helper had ended normally, the checks below would pass without having tested an
        // interruption.
        EXPECT_EQ(p->exitStatus(), QProcess::CrashExit) << "step " << step;

        const QStringList names = {"QMD.TPS", "CIGARS.TPS", "Locations.TPS", "QUERY6.TPS"};
        for (const QString& f : names) {
            const QString path = QDir(copy.path()).filePath(f);
            // Before recovery the files may be a mixture, some under the old password and some
            // under the new. What must not happen is a file that opens under neither. QMD.TPS has
            // an old password of its own.
            EXPECT_TRUE(FolderRekey::opens(path, kNew) ||
                        FolderRekey::opens(path, f == "QMD.TPS" ? d.configPassword : d.dataPassword))
                << f.toStdString() << " at step " << step;
        }
        FolderRekey::recover(copy.path());
        // One file decides which outcome recovery chose, and the others, the marker and the record
        // count must then agree with it.
        const bool changed = FolderRekey::opens(QDir(copy.path()).filePath("QMD.TPS"), kNew);
        for (const QString& f : names) {
            const QString path = QDir(copy.path()).filePath(f);
            const QString expected = changed ? kNew : (f == "QMD.TPS" ? d.configPassword : d.dataPassword);
            EXPECT_TRUE(FolderRekey::opens(path, expected)) << f.toStdString() << " after step " << step;
        }
        EXPECT_EQ(FolderRekey::ownPasswordSet(copy.path()), changed) << "step " << step;
        EXPECT_EQ(count(QDir(copy.path()).filePath("CIGARS.TPS"), changed ? kNew : d.dataPassword, "CIGARS"), 50);
        EXPECT_TRUE(QDir(copy.path()).entryList({"*.rekey", "Rekey.commit"}, QDir::Files).isEmpty());
        outcomes.insert(changed ? "new" : "old");
    }
    // Both outcomes have to occur over the run of steps. A recovery that went the same way each
    // time would pass the checks inside the loop but fail here.
    EXPECT_EQ(outcomes, (std::set<QString>{"new", "old"}));
}

TEST_F(FolderSecurityTest, FilesAreNotReplacedWhileAnotherStationHasTheFolder)
{
    // The helper is started by hand because station would close its input at once, and this holder
    // keeps the folder until its input closes.
    auto holder = std::make_unique<QProcess>();
    holder->start(stationProgram(), {"hold", folder->path()});
    ASSERT_TRUE(holder->waitForReadyRead(30000));
    // Waiting for this line makes sure the other process has its share of the folder before the
    // exclusive lock is tried.
    ASSERT_EQ(holder->readLine().trimmed(), "ready");
    EXPECT_FALSE(StationLock::instance().tryExclusive());
    EXPECT_TRUE(StationLock::instance().isHeld()); // still sharing the folder
    holder->closeWriteChannel();
    ASSERT_TRUE(holder->waitForFinished(30000));
    EXPECT_TRUE(StationLock::instance().tryExclusive());
    // Gives the exclusive lock back, so the process is left sharing the folder as before.
    StationLock::instance().backToShared();
}

TEST_F(FolderSecurityTest, ABackupTakenWhileAnotherStationInsertsIsConsistent)
{
    auto writer = station({"insert", folder->path(), "400"}, {});
    QString made, error;
    // Wait for the writer to be under way, then copy while it goes on.
    ASSERT_TRUE(
        QTest::qWaitFor([&] { return count(folder->file("CIGARS.TPS"), delivered().data, "CIGARS") > 60; }, 30000));
    ASSERT_TRUE(FolderBackup::take(folder->path(), delivered(), &made, &error)) << error.toStdString();
    // Waiting on a process that has already ended returns false in Qt, so its state is looked at
    // first.
    ASSERT_TRUE(writer->state() == QProcess::NotRunning || writer->waitForFinished(120000));
    EXPECT_EQ(writer->exitCode(), 0);
    EXPECT_TRUE(FolderBackup::check(made, delivered(), &error)) << error.toStdString();
    const qint64 copied = count(QDir(made).filePath("CIGARS.TPS"), delivered().data, "CIGARS");
    // The writer adds 400 cigars to the 50 already there, and the copy may fall anywhere in
    // between.
    EXPECT_GE(copied, 50);
    EXPECT_LE(copied, 450);
    // A prefix of the inserts: the numbers 1..n with none missing.
    sqlite3* h = nullptr;
    sqlite3_open_v2(QFile::encodeName(QDir(made).filePath("CIGARS.TPS")).constData(), &h, SQLITE_OPEN_READONLY,
                    nullptr);
    const QByteArray key = delivered().data.toUtf8();
    sqlite3_key(h, key.constData(), int(key.size()));
    sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    // If the highest number and the count of distinct numbers both equal the record count, there
    // is no gap and no double. A copy of 73 records must hold exactly the numbers 1 to 73.
    sqlite3_prepare_v2(h, "SELECT max(UCI), count(DISTINCT UCI) FROM CIGARS", -1, &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int64(st, 0), copied);
    EXPECT_EQ(sqlite3_column_int64(st, 1), copied);
    sqlite3_finalize(st);
    sqlite3_close_v2(h);
    EXPECT_TRUE(QFileInfo::exists(QDir(made).filePath("QUERY6.TPS")));
    EXPECT_EQ(FolderBackup::list(folder->path()).size(), 1);
}

TEST_F(FolderSecurityTest, ABackupKilledHalfWayLeavesNothingThatLooksWhole)
{
    fill(2000, false); // more than one step of pages
    const DataSettings d;
    auto p = station({"backup", folder->path(), "30"}, {d.dataPassword, d.configPassword});
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitStatus(), QProcess::CrashExit);
    EXPECT_TRUE(FolderBackup::list(folder->path()).isEmpty());
    // Pruning has to clear away the remains of the broken backup even though there are far fewer
    // than ten. Whatever is left in the folder, hidden from the list or not, fails the next check.
    FolderBackup::prune(folder->path(), 10);
    EXPECT_TRUE(
        QDir(FolderBackup::backupsFolder(folder->path())).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
}

TEST_F(FolderSecurityTest, BackupsAreKeptToTheNewestTen)
{
    QString error;
    for (int i = 0; i < 12; ++i)
        ASSERT_TRUE(FolderBackup::take(folder->path(), delivered(), nullptr, &error)) << error.toStdString();
    FolderBackup::prune(folder->path(), 10);
    const auto entries = FolderBackup::list(folder->path());
    ASSERT_EQ(entries.size(), 10);
    // The list runs from newest to oldest. Equal times are allowed, since backups made in quick
    // succession can carry the same one.
    for (int i = 1; i < entries.size(); ++i)
        EXPECT_GE(entries[i - 1].taken, entries[i].taken);
    EXPECT_GT(entries.first().bytes, 0);
}

TEST_F(FolderSecurityTest, RestoreRefusesADamagedOrForeignBackupAndReplacesNothing)
{
    QString made, error;
    ASSERT_TRUE(FolderBackup::take(folder->path(), delivered(), &made, &error)) << error.toStdString();
    // Damaged: a page in the middle of the cigars overwritten.
    {
        QFile f(QDir(made).filePath("CIGARS.TPS"));
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        // Offset 4196 lies in the second page of 4096 bytes. The inner block closes the file, so
        // the damage is on disk before the restore reads it.
        f.seek(4096 + 100);
        f.write(QByteArray(64, 'x'));
    }
    db().shutdown();
    // Taken after the shutdown, so that closing the program's connection cannot itself change a
    // file between the two sets of digests.
    const auto before = digests(folder->path());
    ASSERT_TRUE(StationLock::instance().tryExclusive() || !StationLock::instance().isHeld());
    EXPECT_FALSE(FolderBackup::restore(folder->path(), made, delivered(), nullptr, &error));
    EXPECT_TRUE(error.contains("CIGARS.TPS")) << error.toStdString();
    // Under another password: refused the same way.
    QString other;
    // This backup is undamaged, which leaves the wrong password as the reason for the refusal.
    // Taking it adds files under Backups/, so both maps drop that prefix before they are compared.
    ASSERT_TRUE(FolderBackup::take(folder->path(), delivered(), &other, &error));
    FolderRekey::Keys wrong{kNew, kNew};
    EXPECT_FALSE(FolderBackup::restore(folder->path(), other, wrong, nullptr, &error));
    EXPECT_TRUE(error.contains("password")) << error.toStdString();
    auto after = digests(folder->path());
    // Erasing returns the iterator after the removed entry. Stepping on from an erased one would
    // be invalid.
    for (auto it = after.begin(); it != after.end();)
        it = it.key().startsWith("Backups/") ? after.erase(it) : std::next(it);
    auto kept = before;
    for (auto it = kept.begin(); it != kept.end();)
        it = it.key().startsWith("Backups/") ? kept.erase(it) : std::next(it);
    EXPECT_EQ(after, kept);
    StationLock::instance().backToShared();
}

TEST_F(FolderSecurityTest, RestoreThenReopenShowsExactlyTheBackedUpRecords)
{
    QString made, error;
    ASSERT_TRUE(FolderBackup::take(folder->path(), delivered(), &made, &error)) << error.toStdString();
    // The folder now holds 60 cigars and the backup 50, so the two can be told apart after the
    // restore.
    fill(10, false);
    // The folder must belong to this process alone, with its connection closed, before its files
    // are swapped. Sharing resumes once they are in place.
    ASSERT_TRUE(StationLock::instance().tryExclusive());
    db().shutdown();
    QString replaced;
    ASSERT_TRUE(FolderBackup::restore(folder->path(), made, delivered(), &replaced, &error)) << error.toStdString();
    StationLock::instance().backToShared();
    // The files that were replaced are kept, and restore reports where: the 60 cigars from just
    // before the restore are still readable there.
    EXPECT_EQ(count(QDir(replaced).filePath("CIGARS.TPS"), delivered().data, "CIGARS"), 60);
    FileManager& fm = fileOf<Cigar>();
    ASSERT_EQ(fm.open(), 0);
    EXPECT_EQ(count(folder->file("CIGARS.TPS"), delivered().data, "CIGARS"), 50);
    Cigar c;
    c.UCI = 51;
    EXPECT_NE(fm.fetch(0, c), 0); // the cigars added after the backup are gone
    c.UCI = 50;
    EXPECT_EQ(fm.fetch(0, c), 0);
}

TEST_F(FolderSecurityTest, NoSavedQueryTextInTheFilesAndOldPlainQueryFilesAreEnciphered)
{
    db().shutdown();
    for (const QString& f : QDir(folder->path()).entryList(QDir::Files)) {
        QFile file(folder->file(f));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        EXPECT_FALSE(bytes.contains("hiddenpaprika")) << f.toStdString();
        // Text may be stored as UTF-8 or UTF-16, so both forms are looked for. The word has 13
        // letters, which makes 26 bytes in the second form.
        EXPECT_FALSE(bytes.contains(QByteArray(reinterpret_cast<const char*>(u"hiddenpaprika"), 26)))
            << f.toStdString();
    }
    // A saved-query file from before, kept in the clear: enciphered on first use, its queries kept.
    const QString plain = folder->file("QUERY5.TPS");
    sqlite3* h = nullptr;
    // No key is given to this connection, so SQLite writes an ordinary readable file. The table is
    // made from the program's own definition, so that the manager finds the layout it expects.
    sqlite3_open_v2(QFile::encodeName(plain).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    ASSERT_EQ(sqlite3_exec(h,
                           (Database::createTableSql(savedQueryDef("QUERY5.TPS"), QString()) + ";" +
                            "INSERT INTO Queries(QUERY) VALUES ('Name * oldcedar')")
                               .toUtf8(),
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close_v2(h);
    ASSERT_FALSE(FolderRekey::isEnciphered(plain));
    FileManager queries(savedQueryDef(QStringLiteral("QUERY5.TPS")));
    ASSERT_EQ(queries.open(), 0);
    SavedQuery q;
    ASSERT_EQ(queries.first(0, q), 0);
    EXPECT_EQ(q.QUERY, "Name * oldcedar");
    queries.close();
    // Closing the database first means the raw bytes read below come from a file that nothing here
    // still has open.
    db().shutdown();
    EXPECT_TRUE(FolderRekey::isEnciphered(plain));
    QFile file(plain);
    file.open(QIODevice::ReadOnly);
    EXPECT_FALSE(file.readAll().contains("oldcedar"));
}

TEST(FileModes, FilesTheProgramMakesAreTheOwnersAloneWhateverTheUmask)
{
    // Under this mask new files would normally come out as 0644 and folders as 0755. The 0600 and
    // 0700 expected below must therefore be set by the program. The mask is changed before the
    // folder is made, so that the folder's files are covered too.
    const mode_t previous = ::umask(022);
    auto folder = std::make_unique<DataFolder>();
    ASSERT_EQ(fileOf<Cigar>().open(), 0);
    Cigar c;
    c.BRAND = QStringLiteral("Fuente");
    c.RANKING = 80;
    c.GAUGE = 50;
    c.LENGTH = 6;
    ASSERT_EQ(fileOf<Cigar>().insert(c), 0);
    QString made, error;
    ASSERT_TRUE(FolderBackup::take(folder->path(), delivered(), &made, &error)) << error.toStdString();
    ::umask(previous);
    auto mode = [](const QString& path) {
        // The structure starts zeroed, so a missing file gives mode 0 and fails the comparison.
        struct stat st = {};
        ::stat(QFile::encodeName(path).constData(), &st);
        return st.st_mode & 0777;
    };
    for (const char* f : {"QMD.TPS", "CIGARS.TPS", "Tabacora.Lck"})
        EXPECT_EQ(mode(folder->file(QString::fromLatin1(f))), 0600u) << f;
    EXPECT_EQ(mode(QDir(made).filePath("CIGARS.TPS")), 0600u);
    EXPECT_EQ(mode(made), 0700u);
}

TEST(ProcessHardening, TheProgramCannotLeaveACoreDump)
{
    // Hardening applies to the whole process, so it is done in a child and the test program keeps
    // its own settings. The child leaves by _exit, which skips the exit handlers and buffered
    // output it inherited, and its exit code carries the answer back.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        SecureFiles::hardenProcess();
        ::_exit(SecureFiles::processDumpable() ? 1 : 0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

} // namespace
