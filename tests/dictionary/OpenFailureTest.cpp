// What happens when a data file cannot be used as it is: each case gets its message and loses nothing.
#include "DataFixture.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// Lets a test swap its data folder and put damaged files in it. A file must be spoiled before the
// first call that really needs it, because FileManager::open alone does not touch the disk.
class OpenFailureTest : public DataTest
{
public:
    // The reset comes first because a plain assignment would build the new folder before
    // destroying the old one.
    void fresh(bool withConfig)
    {
        folder.reset(); // the old folder's clean-up must not undo the new one's settings
        folder = std::make_unique<DataFolder>(withConfig);
    }
    Brand brand(const QString& name)
    {
        Brand b;
        b.NAME = name;
        return b;
    }
    // The destructor of f closes the file, so the bytes are on disk at return. A failed ASSERT
    // leaves just this helper; the calling test goes on.
    void writeFile(const QString& name, const QByteArray& bytes)
    {
        QFile f(folder->file(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // Leaves a Reference.TPS with one brand, then starts over as a new run of the program.
    void makeReferenceFile()
    {
        // The insert brings the file into being, as open does not create it. The shutdown at the
        // end makes the next access open the file anew, so that a changed password or spoiled
        // bytes are met at all.
        FileManager& fm = fileOf<Brand>();
        fm.open();
        Brand b = brand("Padron");
        ASSERT_EQ(fm.insert(b), 0);
        fm.close();
        db().shutdown();
    }
};

TEST_F(OpenFailureTest, MissingTablesAreCreatedOnFirstUse)
{
    EXPECT_FALSE(QFile::exists(folder->file("Reference.TPS")));
    FileManager& fm = fileOf<Brand>();
    fm.open();
    EXPECT_FALSE(QFile::exists(folder->file("Reference.TPS"))); // opening only counts the user
    // Counting is the first access that needs the table, so it creates the file and finds 0 rows.
    // Only the file asked for appears: CIGARS.TPS is still absent afterwards.
    EXPECT_EQ(fm.countRecords(), 0);
    EXPECT_TRUE(QFile::exists(folder->file("Reference.TPS")));
    EXPECT_FALSE(QFile::exists(folder->file("CIGARS.TPS")));
    EXPECT_TRUE(presenter().shown.empty());
}

TEST_F(OpenFailureTest, BadFilesEndTheProgramWithTheirMessage)
{
    struct Case
    {
        const char* name;
        // Runs after the good file is written and before its bytes are recorded, so it may change
        // either the settings or the file.
        std::function<void(OpenFailureTest*)> spoil;
        const char* title;
        const char* text;
    };
    // A wrong key and random bytes both end in SQLite's code 26, since a page that does not
    // decipher looks the same either way. The truncated case fixes just the start of its message
    // and leaves SQLite's own wording open.
    const Case cases[] = {
        {"wrong password", [](OpenFailureTest*) { db().settings().dataPassword = QStringLiteral("NotTheOne"); },
         "File Access Error",
         "File (Reference\\!Brands) could not be opened.  Error: file is encrypted or is not a database (26)."},
        {"garbage", [](OpenFailureTest* t) { t->writeFile("Reference.TPS", QByteArray(8192, 'x')); },
         "File Access Error",
         "File (Reference\\!Brands) could not be opened.  Error: file is encrypted or is not a database (26)."},
        {"truncated",
         [](OpenFailureTest* t) {
             // ReadWrite keeps the content, whereas WriteOnly would empty the file at once. The
             // 100 bytes left are less than one page of 4096.
             QFile f(t->folder->file("Reference.TPS"));
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.resize(100);
         },
         "File Access Error", "File (Reference\\!Brands) could not be opened.  Error: "},
    };
    for (const Case& c : cases) {
        // A new folder for each case keeps one case's damage out of the next one's file.
        fresh(true);
        makeReferenceFile();
        c.spoil(this);
        // Taken after the spoiling, so the later comparison asks whether the program altered the
        // damaged file. The lambda's QFile is closed again before the insert needs the file.
        const QByteArray before = [&] {
            QFile f(folder->file("Reference.TPS"));
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }();
        FileManager& fm = fileOf<Brand>();
        fm.open();
        Brand b = brand("Cohiba");
        // An unusable file surfaces here and not at open, and as an exception instead of an error
        // code.
        EXPECT_THROW(fm.insert(b), FatalError) << c.name;
        EXPECT_EQ(presenter().lastTitle(), c.title) << c.name;
        EXPECT_TRUE(presenter().lastText().startsWith(QString::fromLatin1(c.text)))
            << presenter().lastText().toStdString();
        EXPECT_TRUE(presenter().lastText().endsWith("  Press OK to end this application"));
        // A default DataSettings still holds the password the file was written with, while
        // db().settings() holds the replaced one in the first case.
        EXPECT_FALSE(presenter().lastText().contains(DataSettings().dataPassword));
        QFile f(folder->file("Reference.TPS"));
        f.open(QIODevice::ReadOnly);
        EXPECT_EQ(f.readAll(), before) << c.name << ": the file was changed";
    }
}

TEST_F(OpenFailureTest, MissingOrEmptyConfiguration)
{
    // Missing: the open itself ends the program.
    fresh(false);
    GLO.Version = QStringLiteral("1.0.0");
    EXPECT_THROW(LoadConfiguration(), FatalError);
    EXPECT_EQ(presenter().lastTitle(), "File Access Error");
    EXPECT_TRUE(presenter().lastText().startsWith("File (QMD\\!Config) could not be opened.  Error: "));
    EXPECT_FALSE(QFile::exists(folder->file("QMD.TPS"))); // never created by the program

    // Present but without its record.
    fresh(false);
    QString error;
    // Leaves a valid file with its table but no row, so opening succeeds and reading the first
    // record is what fails.
    ASSERT_TRUE(ConfigurationFile::writeEmpty(folder->path(), db().settings().configPassword, &error));
    EXPECT_THROW(LoadConfiguration(), FatalError);
    EXPECT_EQ(presenter().lastText(), "File Error Accessing the configuration File!!!");

    // A zero-byte file holds no configuration table at all.
    fresh(false);
    // SQLite takes a zero-byte file for an empty database, so no code 26 arises. The failure comes
    // later, when the table is looked up, as code 1.
    writeFile("QMD.TPS", {});
    EXPECT_THROW(LoadConfiguration(), FatalError);
    EXPECT_EQ(presenter().lastText(), "File (QMD\\!Config) could not be opened.  Error: no such table: Config (1).  "
                                      "Press OK to end this application");
}

TEST_F(OpenFailureTest, LoadConfigurationFillsTheGlobals)
{
    // Starts from the delivered values and changes three, so that finding them in GLO shows they
    // were read from the file. The purchase window's flag is left alone and must stay 0.
    ConfigRecord cfg = ConfigurationFile::deliveredRecord();
    cfg.DEFAULTRANK = 88;
    cfg.DEFAULTLENGTH = 6.25;
    cfg.OPENHUMIDORWINOWATSTARTUP = 1;
    fresh(false);
    QString error;
    ASSERT_TRUE(ConfigurationFile::write(folder->path(), cfg, db().settings().configPassword, &error));
    // The trailing blanks must not reach the window title.
    GLO.Version = QStringLiteral("1.0.0   ");
    LoadConfiguration();
    EXPECT_EQ(GLO.AppTitle, "Tabacora v1.0.0");
    EXPECT_EQ(GLO.DefaultRank, 88);
    EXPECT_DOUBLE_EQ(GLO.DefaultLength, 6.25);
    EXPECT_EQ(GLO.OpenHumidorWindowAtStartup, 1);
    EXPECT_EQ(GLO.OpenPurchaseWindowAtStartup, 0);
    // LoadConfiguration has to give back the use of the file it took, or the count would stay
    // above 0.
    EXPECT_EQ(DataManagers::file(T_Config).users(), 0);
    EXPECT_TRUE(takePendingCaption()); // no frame yet: the caption event waits for it
}

TEST_F(OpenFailureTest, ReadOnlyFolderFallsBackToReading)
{
    makeReferenceFile();
    // Set after makeReferenceFile, which itself needs write access to create the file. The
    // callback answers for the whole folder, so creating CIGARS.TPS is refused further down too.
    db().settings().isWritable = [](const QString&) { return false; };
    FileManager& fm = fileOf<Brand>();
    fm.open();
    EXPECT_EQ(fm.countRecords(), 1);
    EXPECT_EQ(presenter().titles(), QStringList{"Access Denied"});
    EXPECT_EQ(presenter().lastText(), "Could not get write access to Reference\\!Brands so trying read-only.");
    Brand b = brand("Cohiba");
    // A refused write returns an error code and leaves the program running, unlike a table that
    // cannot be created, which throws.
    EXPECT_NE(fm.insert(b), 0);
    EXPECT_EQ(presenter().lastTitle(), "File Is Read-Only"); // the cause, not a failed insert
    EXPECT_EQ(fm.countRecords(), 1);

    // A table that would have to be created cannot be.
    FileManager& cig = fileOf<Cigar>();
    cig.open();
    EXPECT_THROW(cig.countRecords(), FatalError);
    EXPECT_EQ(presenter().lastTitle(), "File Creation Error");
    EXPECT_FALSE(QFile::exists(folder->file("CIGARS.TPS")));
}

TEST_F(OpenFailureTest, InvalidKeysAreRebuilt)
{
    makeReferenceFile();
    // A key that does not match the dictionary: dropped, and another one changed.
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(QFile::encodeName(folder->file("Reference.TPS")).constData(), &h), SQLITE_OK);
    const QByteArray key = db().settings().dataPassword.toUtf8();
    // SQLCipher needs the key and then the page size before the first statement that reads the
    // file; otherwise the DROP INDEX would fail.
    sqlite3_key(h, key.constData(), int(key.size()));
    sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    ASSERT_EQ(sqlite3_exec(h, "DROP INDEX BRA_NAMEKEY", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(h);

    FileManager& fm = fileOf<Brand>();
    fm.open();
    EXPECT_EQ(fm.countRecords(), 1);
    EXPECT_EQ(presenter().titles(), QStringList{"Invalid Key"});
    EXPECT_EQ(presenter().lastText(), "Reference\\!Brands key file is invalid. Key must be rebuilt.");
    presenter().clear();
    db().shutdown();
    // No second open is needed: the manager reaches its file again by itself after the shutdown.
    EXPECT_EQ(fm.countRecords(), 1);
    EXPECT_TRUE(presenter().shown.empty()); // rebuilt once, valid from then on
}

TEST_F(OpenFailureTest, FilesAreEncipheredAndReadableWithTheStandardShell)
{
    FileManager& fm = fileOf<Cigar>();
    fm.open();
    // The brand and the word in the notes are odd enough not to turn up by chance among enciphered
    // bytes.
    Cigar c;
    c.BRAND = QStringLiteral("Zzyzxbrand");
    c.NOTES = QStringLiteral("Notes of cedar and leather");
    c.RANKING = 90;
    c.GAUGE = 52;
    c.LENGTH = 6.5;
    ASSERT_EQ(fm.insert(c), 0);
    db().shutdown();
    for (const char* file : {"CIGARS.TPS", "QMD.TPS"}) {
        QFile f(folder->file(file));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        EXPECT_FALSE(bytes.contains("Zzyzxbrand")) << file;
        EXPECT_FALSE(bytes.contains("cedar")) << file;
        // A plain SQLite file begins with these words, so their absence shows that the header is
        // enciphered along with the rows.
        EXPECT_FALSE(bytes.contains("SQLite format")) << file;
        EXPECT_FALSE(bytes.contains("CREATE TABLE")) << file;
    }
    // The skip ends the test here, but the byte checks above have already run and count.
    if (QStandardPaths::findExecutable("sqlcipher").isEmpty())
        GTEST_SKIP() << "the sqlcipher shell is not installed";
    QProcess shell;
    shell.setWorkingDirectory(folder->path());
    shell.start("sqlcipher", {"CIGARS.TPS"});
    ASSERT_TRUE(shell.waitForStarted());
    shell.write("PRAGMA key = '" + DataSettings().dataPassword.toUtf8() +
                "';\n"
                "PRAGMA cipher_page_size = 4096;\n"
                ".tables\n"
                "PRAGMA table_info(CIGARS);\n"
                "SELECT UCI, BRAND, LENGTH FROM CIGARS;\n");
    // The shell leaves when its input ends. With the channel open it would wait for more commands
    // until the 20 seconds ran out.
    shell.closeWriteChannel();
    ASSERT_TRUE(shell.waitForFinished(20000));
    const QString out = QString::fromUtf8(shell.readAllStandardOutput());
    EXPECT_TRUE(out.contains("CIGARS")) << out.toStdString();
    for (const char* col : {"UCI", "BRAND", "SIZE_SHAPE", "GAUGEAFTERTASTE", "LASTSMOKED", "TOTALBOXES", "NOTES"})
        EXPECT_TRUE(out.contains(QString::fromLatin1(col))) << col;
    EXPECT_TRUE(out.contains("1|Zzyzxbrand|65")) << out.toStdString();
}

} // namespace
