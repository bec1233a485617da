// Starting on a data folder kept on a database server: the server's password asked once in the
// program's small dialog when pgpass has none, used and not kept; and the folder's file-only items
// (its password, its backups and their restore) saying who does them there instead of touching files.
#include "ShellFixture.h"
#include "StoreWindowTest.h"

#include "dictionary/FolderBackup.h"
#include "dictionary/ServerConnection.h"
#include "shell/BackupData.h"
#include "shell/ChangePassword.h"
#include "shell/FolderUnlock.h"
#include "shell/Main.h"
#include "shell/RestoreData.h"

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tbx;
using namespace tbx::test;

namespace {

// Runs against a real PostgreSQL cluster to check how a data folder kept on a server behaves.
// passwordRole() makes the cluster demand a password of one role, the fixture points the folder at
// a database owned by that role, and DialogAnswer plays the user when the password dialog appears.
// The answer must be armed before the cigars are opened, because the modal dialog holds up the
// caller until it closes. The second fixture opens the main frame on a server folder and triggers
// its password, backup and restore items.
const QString kRole = QStringLiteral("keeper");
// Searched for as plain bytes in the folder's files and in the messages shown, so it has to be
// text that nothing else there contains.
const QByteArray kPassword = "Sesame-Maduro-42";

// A login role the cluster asks a password of (every other role keeps the socket's trust), owning a
// database set up for the server store. Made once per program: the rule stays for the cluster's life.
bool passwordRole(PgCluster* cluster, const QString& database, QString* error)
{
    const QString hbaPath = cluster->socketDir() + QStringLiteral("/data/pg_hba.conf");
    QFile hba(hbaPath);
    if (!hba.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("the cluster's pg_hba.conf cannot be read");
        return false;
    }
    const QByteArray rules = hba.readAll();
    hba.close();
    const QByteArray rule = "local all " + kRole.toUtf8() + " scram-sha-256\n";
    // The server uses the first rule that matches, so this one has to stand above the general
    // local rules. Finding it already on top means an earlier call did the role's setup, and only
    // the database steps below are run.
    if (!rules.startsWith(rule)) {
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate) || hba.write(rule + rules) < 0) {
            *error = QStringLiteral("the cluster's pg_hba.conf cannot be written");
            return false;
        }
        hba.close();
        // A role that already exists is not an error here: the block swallows duplicate_object,
        // and the ALTER ROLE that follows sets the password in either case.
        cluster->exec(QStringLiteral("DO $$BEGIN CREATE ROLE %1 LOGIN; EXCEPTION WHEN duplicate_object THEN NULL; "
                                     "END$$")
                          .arg(kRole));
        if (!cluster->exec(QStringLiteral("ALTER ROLE %1 PASSWORD '%2'").arg(kRole, QString::fromUtf8(kPassword)),
                           QStringLiteral("postgres"), error) ||
            !cluster->value(QStringLiteral("SELECT pg_reload_conf()"), QStringLiteral("postgres"), error)
                 .startsWith(u't'))
            return false;
    }
    if (!cluster->createStoreDatabase(database, error) ||
        !cluster->exec(QStringLiteral("ALTER DATABASE \"%1\" OWNER TO %2").arg(database, kRole),
                       QStringLiteral("postgres"), error))
        return false;
    // The reload is the server's own business: wait until the role is asked for its password.
    ServerConnection probe;
    // The probe has to fail, and fail for want of a password. A connection that opens means the
    // old rules are still in force, so it is tried again for up to ten seconds.
    const ServerSettings settings = cluster->settings(database, kRole);
    if (!QTest::qWaitFor([&] { return !probe.open(settings) && probe.needsPassword(); }, 10000)) {
        *error = QStringLiteral("the server does not ask %1 for a password").arg(kRole);
        return false;
    }
    return true;
}

// Answers the next modal dialog as the user would, once it shows; notes its title and question.
struct DialogAnswer
{
    enum Kind { Type, Cancel };
    // Returns at once; the timer then polls every 20 ms from inside the dialog's own event loop.
    // The lambda writes to this object, so it must outlive the dialog it answers.
    void arm(Kind kind, const QByteArray& typed)
    {
        auto* timer = new QTimer;
        timer->setInterval(20);
        QObject::connect(timer, &QTimer::timeout, timer, [this, timer, kind, typed] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog || !dialog->isVisible())
                return;
            // Stopped before any key is sent, so that one arm() answers one dialog. The timer is
            // deleted later because its own slot is still running.
            timer->stop();
            timer->deleteLater();
            title = dialog->windowTitle();
            if (auto* label = dialog->findChild<QLabel*>(QStringLiteral("question")))
                question = label->text();
            auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("password"));
            // Stays false when the dialog has no field named "password", so a missing field also
            // fails the test's check.
            hidden = edit && edit->echoMode() == QLineEdit::Password;
            // A dialog without the expected field is dismissed too, otherwise it would block the
            // test in its event loop.
            if (kind == Cancel || !edit) {
                QTest::keyClick(dialog, Qt::Key_Escape);
                return;
            }
            QTest::keyClicks(edit, QString::fromUtf8(typed));
            QTest::keyClick(edit, Qt::Key_Return);
        });
        timer->start();
    }
    QString title, question;
    bool hidden = false;
};

// Puts the fixture's folder on the password-protected database and counts the password requests;
// TearDown undoes the changes to the environment and the global settings.
class ServerStartTest : public DataTest
{
protected:
    void SetUp() override
    {
        DataTest::SetUp();
        TBX_REQUIRE_SERVER();
        cluster = PgCluster::shared();
        QString error;
        if (!cluster->isRunning()) {
            ASSERT_TRUE(cluster->restart(&error)) << qPrintable(error);
        }
        ASSERT_TRUE(passwordRole(cluster, QStringLiteral("guarded"), &error)) << qPrintable(error);
        ASSERT_TRUE(cluster->settings(QStringLiteral("guarded"), kRole).write(folder->path(), &error))
            << qPrintable(error);
        // No pgpass file to find the password in: the user is asked.
        oldPassFile = qgetenv("PGPASSFILE");
        qputenv("PGPASSFILE", QFile::encodeName(folder->file(QStringLiteral("no-pgpass"))));
        // Counts the request, then shows the program's real dialog. The lambda holds this fixture,
        // so TearDown has to clear it.
        db().settings().askServerPassword = [this](const QString& user, const QString& server) {
            ++asked;
            return FolderUnlock::askServerPassword(user, server);
        };
    }
    void TearDown() override
    {
        db().shutdown();
        db().settings().askServerPassword = {};
        // Null means the variable was not set before, so it is removed again instead of being left
        // empty.
        if (oldPassFile.isNull())
            qunsetenv("PGPASSFILE");
        else
            qputenv("PGPASSFILE", oldPassFile);
        DataTest::TearDown();
    }
    // Opens the cigars: 0 when open, else the failure's message (the data layer's fatal one).
    QString openCigars()
    {
        try {
            // Success gives an empty string. Failure arrives in two ways, a nonzero level with its
            // text at the presenter or a thrown FatalError, and both become the returned message.
            const int level = db().openTable(Cigar::tableDef());
            return level == 0 ? QString() : presenter().lastText();
        } catch (const FatalError& e) {
            return QString::fromStdString(e.what());
        }
    }
    bool folderHoldsThePassword() const
    {
        QDirIterator it(folder->path(), QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            QFile f(it.next());
            if (f.open(QIODevice::ReadOnly) && f.readAll().contains(kPassword))
                return true;
        }
        return false;
    }

    PgCluster* cluster = nullptr;
    QByteArray oldPassFile;
    int asked = 0;
};

TEST_F(ServerStartTest, ThePasswordIsAskedOnceInTheProgramsDialogUsedAndNotKept)
{
    const struct
    {
        const char* what;
        DialogAnswer::Kind kind;
        QByteArray typed;
        bool opens;
    } cases[] = {
        {"cancelled", DialogAnswer::Cancel, {}, false},
        {"a wrong password", DialogAnswer::Type, "Cohiba", false},
        {"the right password", DialogAnswer::Type, kPassword, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Drops the connection of the case before, so that each case has to log in afresh.
        db().shutdown();
        presenter().clear();
        asked = 0;
        DialogAnswer answer;
        answer.arm(c.kind, c.typed);
        const QString failure = openCigars();
        EXPECT_EQ(asked, 1) << "asked once, not again after a wrong answer";
        EXPECT_EQ(answer.title, QStringLiteral("Tabacora"));
        EXPECT_EQ(answer.question, QStringLiteral("Password of %1 on the database server of this machine:").arg(kRole));
        EXPECT_TRUE(answer.hidden) << "the typed password is not shown";
        if (c.opens) {
            EXPECT_TRUE(failure.isEmpty()) << qPrintable(failure);
            // Storing a row shows that the connection really works. It is also the one record
            // counted at the end, after a new login.
            Cigar cigar;
            cigar.BRAND = QStringLiteral("Padron");
            cigar.RANKING = 88;
            cigar.GAUGE = 50;
            cigar.LENGTH = 5;
            fileOf<Cigar>().open();
            EXPECT_EQ(fileOf<Cigar>().insert(cigar), 0) << qPrintable(presenter().lastText());
            fileOf<Cigar>().close();
        } else {
            EXPECT_TRUE(failure.contains(QStringLiteral("could not be opened"))) << qPrintable(failure);
        }
        for (const auto& shown : presenter().shown)
            EXPECT_FALSE(shown.text.contains(QString::fromUtf8(kPassword))) << qPrintable(shown.text);
    }
    // Not kept past the session: opened again, the user is asked again; the folder never holds it.
    db().shutdown();
    // Reset so that the count covers the second login alone.
    asked = 0;
    DialogAnswer again;
    again.arm(DialogAnswer::Type, kPassword);
    EXPECT_TRUE(openCigars().isEmpty());
    EXPECT_EQ(asked, 1);
    fileOf<Cigar>().open();
    EXPECT_EQ(fileOf<Cigar>().countRecords(), 1);
    fileOf<Cigar>().close();
    EXPECT_FALSE(folderHoldsThePassword());
}

// The frame on a server folder: the file-only items say who does them and change no file.
class ServerFrameTest : public StoreWindowTest
{
protected:
    void SetUp() override
    {
        StoreWindowTest::SetUp();
        // A skip or fatal failure in the base SetUp returns from that function only, so it has to
        // be checked here before going on.
        if (IsSkipped() || HasFatalFailure())
            return;
        for (const QString& name : WindowRegistry::names())
            WindowRegistry::remove(name);
        LoadConfiguration();
        // Set after the configuration is loaded, so that loaded values cannot switch the startup
        // windows back on.
        GLO.OpenCigarWindowAtStartup = GLO.OpenHumidorWindowAtStartup = false;
        GLO.OpenPurchaseWindowAtStartup = GLO.OpenContactsWindowAtStartup = false;
    }
    void TearDown() override
    {
        QApplication::processEvents();
        StoreWindowTest::TearDown();
    }
};

TEST_P(ServerFrameTest, PasswordBackupAndRestoreSayTheyAreTheServersAdministratorsWork)
{
    Main frame;
    frame.open();
    QApplication::processEvents();
    if (frame.splash())
        QTest::mouseClick(frame.splash(), Qt::LeftButton);
    QApplication::processEvents();
    for (const char* name : {"changePassword", "backup", "restore"}) {
        SCOPED_TRACE(name);
        // Without this, the message of the item before could satisfy the check for this one.
        presenter().clear();
        QAction* item = frame.findChild<QAction*>(QString::fromLatin1(name));
        ASSERT_TRUE(item);
        EXPECT_TRUE(item->statusTip().contains(QStringLiteral("administrator")));
        item->trigger();
        QApplication::processEvents();
        EXPECT_TRUE(presenter().lastText().contains(QStringLiteral("on the database server by its administrator")))
            << qPrintable(presenter().lastText());
        // The casts give null for other widgets, so only a visible window of these three kinds
        // fails the check.
        for (QWidget* w : QApplication::topLevelWidgets())
            EXPECT_FALSE(
                (qobject_cast<ChangePassword*>(w) || qobject_cast<BackupData*>(w) || qobject_cast<RestoreData*>(w)) &&
                w->isVisible());
    }
    // The backup item was triggered above, yet the folder must list no backup.
    EXPECT_TRUE(FolderBackup::list(folder->path()).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(Stores, ServerFrameTest, ::testing::Values(Store::Server), storeName);

} // namespace
