// The password, backup and restore windows, driven as a user would.
#include "ShellFixture.h"

#include "dictionary/FolderBackup.h"
#include "dictionary/FolderRekey.h"
#include "shell/BackupData.h"
#include "shell/ChangePassword.h"
#include "shell/FolderUnlock.h"
#include "shell/Main.h"
#include "shell/RestoreData.h"

#include <QApplication>
#include <QCryptographicHash>
#include <QDirIterator>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace tbx;
using namespace tbx::test;

namespace {

const QString kOwn = QStringLiteral("Romeo y Julieta 1875");

// Every test starts with 20 cigars in its folder, so a later count of 20, 21 or 25 tells which
// state of the files is being read.
class FolderSecurityWindowsTest : public ShellTest
{
protected:
    void SetUp() override
    {
        ShellTest::SetUp();
        LoadConfiguration();
        addCigars(20);
    }
    void TearDown() override
    {
        // Pending events run first, so no window still closes or deletes itself while the base
        // fixture is being taken down.
        settle();
        ShellTest::TearDown();
    }

    // Opens and closes the file itself, so callers need no open file. Brand names restart at
    // "Partagas 0" on each call, so a second call inserts brands that are already there and still
    // expects return code 0. A failed ASSERT leaves only this helper, not the calling test.
    static void addCigars(int n)
    {
        FileManager& fm = fileOf<Cigar>();
        fm.open();
        for (int i = 0; i < n; ++i) {
            Cigar c;
            c.BRAND = QStringLiteral("Partagas %1").arg(i);
            c.RANKING = 85;
            c.GAUGE = 52;
            c.LENGTH = 5;
            ASSERT_EQ(fm.insert(c), 0);
        }
        fm.close();
    }
    // Walks the file from first to next until a non-zero code comes back. An empty file gives 0,
    // and a read error ends the count just as the end of the file does, so unreadable records show
    // up as a lower number.
    static int cigars()
    {
        FileManager& fm = fileOf<Cigar>();
        fm.open();
        int n = 0;
        Cigar c;
        for (int rc = fm.first(0, c); rc == 0; rc = fm.next(0, c))
            ++n;
        fm.close();
        return n;
    }
    // Selecting everything first makes the keystrokes replace the old text, so an entry can be
    // retyped without being cleared.
    void type(QLineEdit* e, const QString& text)
    {
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
    }
    // Maps each file's path to the SHA-1 of its content. Comparing two such maps shows a changed
    // file as well as an added or a missing one. Subfolders are not entered.
    QMap<QString, QByteArray> digests() const
    {
        QMap<QString, QByteArray> out;
        QDirIterator it(folder->path(), QDir::Files);
        while (it.hasNext()) {
            QFile f(it.next());
            f.open(QIODevice::ReadOnly);
            out.insert(f.fileName(), QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1));
        }
        return out;
    }
};

// Clicks OK three times in the same window: the first two attempts must be refused for different
// reasons, and the third rekeys the folder while the data layer stays in use.
TEST_F(FolderSecurityWindowsTest, ANewPasswordTypedTwicePutsTheFilesUnderItAndWorkGoesOn)
{
    auto* w = new ChangePassword;
    ASSERT_TRUE(w->openTopLevel(nullptr, Qt::ApplicationModal, ChangeRecord));
    EXPECT_FALSE(w->currentEntry()->isVisible()); // nothing to type for the delivered password
    // The QPointer turns null when the window is deleted, which lets the test check that an
    // accepted change disposes of the window. The raw pointer must not be used after that.
    QPointer<ChangePassword> guard(w);

    // Too short, then two that differ: refused with the reason, the files untouched.
    type(w->newEntry(), "short");
    EXPECT_TRUE(w->hint()->text().startsWith("Too short"));
    // Both entries hold the same text here, so the length is the only thing left to refuse.
    type(w->repeatEntry(), "short");
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    EXPECT_TRUE(presenter().lastText().contains("at least 8")) << presenter().lastText().toStdString();
    type(w->newEntry(), kOwn);
    EXPECT_EQ(w->hint()->text(), "Strong.");
    // The first entry is now valid at 20 characters and the second has 21, so only the difference
    // can be the reason.
    type(w->repeatEntry(), kOwn + "x");
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    EXPECT_TRUE(presenter().lastText().contains("differ"));
    EXPECT_FALSE(FolderRekey::ownPasswordSet(folder->path()));

    // Only the repeat entry is retyped. The new entry must still hold the password after the
    // refusal, or this click would fail too.
    type(w->repeatEntry(), kOwn);
    QTest::mouseClick(w->okButton(), Qt::LeftButton);
    EXPECT_TRUE(presenter().lastText().contains("new password")) << presenter().lastText().toStdString();
    // The window is deleted from the event loop, so the guard can be tested only after the events
    // have run.
    settle();
    EXPECT_FALSE(guard);
    EXPECT_TRUE(FolderRekey::ownPasswordSet(folder->path()));
    // The configuration file and a data file are both checked, because their delivered passwords
    // are separate settings and one new password replaces the two.
    for (const char* f : {"QMD.TPS", "CIGARS.TPS"})
        EXPECT_TRUE(FolderRekey::opens(folder->file(QString::fromLatin1(f)), kOwn)) << f;
    EXPECT_TRUE(db().settings().dataPassword.isEmpty());
    // The program goes on under the new keys: reading and writing.
    EXPECT_EQ(cigars(), 20);
    // The helper closes the file after inserting and the count opens it again, so 20 + 1 = 21
    // shows that the new record was written and read back under the new keys.
    addCigars(1);
    EXPECT_EQ(cigars(), 21);
    // No file holds the password, and the INI file does not either.
    const auto files = digests();
    // Only the keys of the map are used here, as a list of the paths to search.
    for (auto it = files.begin(); it != files.end(); ++it) {
        QFile f(it.key());
        f.open(QIODevice::ReadOnly);
        EXPECT_FALSE(f.readAll().contains(kOwn.toUtf8())) << it.key().toStdString();
    }
}

TEST_F(FolderSecurityWindowsTest, AtStartUpAWrongPasswordIsRefusedThreeTimesAndNothingChanges)
{
    // The data layer is shut down before the files are rekeyed and its settings replaced, so that
    // the unlock below begins as a fresh start of the program would.
    db().shutdown();
    QString error;
    ASSERT_TRUE(FolderRekey::run(folder->path(), {DataSettings().dataPassword, DataSettings().configPassword}, kOwn,
                                 true, &error));
    // Default settings know nothing of the new password. The folder has to be put back by hand,
    // since resetting the settings clears it.
    db().settings() = DataSettings();
    db().settings().folder = folder->path();
    // Taken after the rekeying, so the later comparison covers the refused attempts alone.
    const auto before = digests();
    int asked = 0;
    // The callback gets the number of tries left: 3, 2 and 1 on the three calls. After the third
    // wrong answer the result is Refused, without a fourth call.
    const auto outcome = FolderUnlock::unlock(folder->path(), [&](int left, bool*) {
        EXPECT_EQ(left, 3 - asked);
        ++asked;
        return QStringLiteral("Cohiba");
    });
    EXPECT_EQ(outcome, FolderUnlock::Refused);
    EXPECT_EQ(asked, 3);
    EXPECT_EQ(db().settings().dataPassword, DataSettings().dataPassword);
    EXPECT_EQ(digests(), before);

    // Right on the second try: the data layer gets it and the data opens.
    asked = 0;
    // The first call makes asked 1 and answers wrongly, the second makes it 2 and answers rightly.
    // The count staying at 2 shows that a right answer ends the questions.
    EXPECT_EQ(FolderUnlock::unlock(folder->path(),
                                   [&](int, bool*) { return ++asked == 2 ? kOwn : QStringLiteral("Cohiba"); }),
              FolderUnlock::Unlocked);
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(cigars(), 20);
    // Only keys derived per file stay in memory, not the password; a file made now still opens
    // under the password.
    EXPECT_TRUE(db().settings().dataPassword.isEmpty());
    EXPECT_TRUE(db().settings().configPassword.isEmpty());
    EXPECT_FALSE(db().settings().fileKeys.isEmpty());
    for (const QString& key : db().settings().fileKeys)
        EXPECT_FALSE(key.contains(kOwn));
    // The file must not exist yet, so that opening it below creates it after the unlock, when the
    // settings hold keys but no password.
    ASSERT_FALSE(QFileInfo::exists(folder->file("Humidors.TPS")));
    FileManager& humidors = fileOf<Humidor>();
    humidors.open();
    Humidor h;
    h.REFERENCE = QStringLiteral("Cabinet");
    ASSERT_EQ(humidors.insert(h), 0);
    // Closed before the check, so that the password is tried on the finished file.
    humidors.close();
    EXPECT_TRUE(FolderRekey::opens(folder->file("Humidors.TPS"), kOwn));
}

TEST_F(FolderSecurityWindowsTest, TheDeliveredPasswordStartsWithoutAQuestion)
{
    bool asked = false;
    EXPECT_EQ(FolderUnlock::unlock(folder->path(),
                                   [&](int, bool*) {
                                       asked = true;
                                       return QString();
                                   }),
              FolderUnlock::Unlocked);
    EXPECT_FALSE(asked);
}

// The backup holds 20 cigars, five are added afterwards, and the restore must bring the count back
// to 20. The dossier is open across the restore, so its closing and reopening can be followed in
// the log of opened windows.
TEST_F(FolderSecurityWindowsTest, BackupThenRestoreThroughTheFrameReopensTheWindowsOnTheBackedUpData)
{
    // No start-up windows in the stored preferences either: the restore reloads them, and a late
    // splash tick would otherwise open the dossier a second time.
    FileManager& config = fileOf<ConfigRecord>();
    config.open();
    ConfigRecord cfg;
    // The record is read before the update so that the preferences not changed here keep their
    // stored values.
    ASSERT_EQ(config.first(0, cfg), 0);
    cfg.OPENCIGARWINDOWATSTARTUP = cfg.OPENHUMIDORWINOWATSTARTUP = 0;
    cfg.OPENPURCHASEWINDOWATSTARTUP = cfg.OPENCONTACTSWINDOWATSTARTUP = 0;
    ASSERT_EQ(config.update(cfg), 0);
    config.close();
    LoadConfiguration();
    setStartUp(false, false, false, false);
    Main frame;
    frame.open();
    settle();
    if (frame.splash())
        QTest::mouseClick(frame.splash(), Qt::LeftButton);
    settle();
    // The frame's clock tick opens the start-up windows once the splash is gone; let it pass now, or
    // it comes after the restore has loaded the backed-up preferences (the dossier at start-up) and
    // opens a second dossier.
    ASSERT_TRUE(QTest::qWaitFor([] { return !GLO.SplashClosed; }, 10000));

    // Backup from the File menu: its progress window runs and closes by itself.
    QAction* backup = frame.findChild<QAction*>(QStringLiteral("backup"));
    ASSERT_TRUE(backup);
    backup->trigger();
    // There are two waits because the backup can be listed while its progress window is still
    // visible.
    ASSERT_TRUE(QTest::qWaitFor([&] { return FolderBackup::list(folder->path()).size() == 1; }, 30000));
    ASSERT_TRUE(QTest::qWaitFor(
        [] {
            for (QWidget* w : QApplication::topLevelWidgets())
                if (qobject_cast<BackupData*>(w) && w->isVisible())
                    return false;
            return true;
        },
        10000));
    settle();

    // More cigars, and the dossier open.
    addCigars(5);
    // The backup does not hold this state, so a count of 20 at the end can only come from the
    // restored files.
    ASSERT_EQ(cigars(), 25);
    frame.findChild<QAction*>(QStringLiteral("startBrowseCigars"))->trigger();
    settle();
    ASSERT_EQ(frame.mdiArea()->subWindowList().size(), 1);

    frame.findChild<QAction*>(QStringLiteral("restore"))->trigger();
    settle();
    RestoreData* restore = nullptr;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* r = qobject_cast<RestoreData*>(w))
            restore = r;
    ASSERT_TRUE(restore);
    ASSERT_EQ(restore->list()->topLevelItemCount(), 1);
    // The answer is set ahead of the click, ready for the question that the restore asks.
    presenter().answer(Answer::Yes);
    QTest::mouseClick(restore->restoreButton(), Qt::LeftButton);
    settle();
    EXPECT_TRUE(presenter().lastText().contains("The backup is in place")) << presenter().lastText().toStdString();
    EXPECT_EQ(cigars(), 20);
    // The dossier came back, opened anew.
    QStringList titles;
    for (QMdiSubWindow* w : frame.mdiArea()->subWindowList())
        if (w->isVisible())
            titles << w->widget()->windowTitle();
    EXPECT_EQ(titles, QStringList({"BrowseCigars"}));
    // One opening came from the menu and one from the restore. A dossier left open throughout
    // would give 1, and an extra start-up dossier would give 3.
    EXPECT_EQ(opened.count("open BrowseCigars"), 2);
    frame.close();
    settle();
}

// Damages a good backup, then checks that the restore names the bad file and leaves the data
// folder byte for byte as it was.
TEST_F(FolderSecurityWindowsTest, RestoreRefusesABackupThatDoesNotOpenAndReplacesNothing)
{
    QString made, error;
    ASSERT_TRUE(FolderBackup::take(folder->path(), {DataSettings().dataPassword, DataSettings().configPassword}, &made,
                                   &error));
    QFile f(QDir(made).filePath("QMD.TPS"));
    // ReadWrite keeps the existing content, so only the 40 bytes from offset 20 change and the
    // file keeps its length.
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    f.seek(20);
    f.write(QByteArray(40, '\0'));
    f.close();
    auto* w = new RestoreData;
    ASSERT_TRUE(w->openTopLevel(nullptr, Qt::ApplicationModal, NoRequest));
    QPointer<RestoreData> guard(w);
    const auto before = digests();
    QTest::mouseClick(w->restoreButton(), Qt::LeftButton);
    EXPECT_TRUE(presenter().lastText().contains("cannot be restored")) << presenter().lastText().toStdString();
    EXPECT_TRUE(presenter().lastText().contains("QMD.TPS"));
    EXPECT_EQ(digests(), before);
    // A refused restore leaves its window open, so the test has to close it.
    ASSERT_TRUE(guard);
    guard->closeWindow();
}

} // namespace

namespace {

TEST_F(FolderSecurityWindowsTest, TheBackupAtCloseFollowsTheIniSettings)
{
    EXPECT_TRUE(BackupData::backupAtClose()); // on unless the INI file says otherwise
    // With a limit of 2, three backups in a row must leave two in the list.
    ini->update(QStringLiteral("Backup"), QStringLiteral("Keep"), 2);
    QString error;
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(BackupData::takeNow(nullptr, &error)) << error.toStdString();
    EXPECT_EQ(FolderBackup::list(folder->path()).size(), 2);
    ini->update(QStringLiteral("Backup"), QStringLiteral("AtClose"), QStringLiteral("No"));
    EXPECT_FALSE(BackupData::backupAtClose());
}

} // namespace
