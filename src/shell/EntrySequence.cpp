#include "EntrySequence.h"
#include "BackupData.h"
#include "FolderUnlock.h"
#include "Main.h"
#include "SubsystemWindows.h"

#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/Globals.h"
#include "dictionary/RelationManager.h"
#include "dictionary/SecureFiles.h"
#include "dictionary/ServerSettings.h"
#include "runtime/IniManager.h"
#include "runtime/MessageBoxPresenter.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdlib>

namespace tbx {

QString g_helpFile;

ProgramServices::ProgramServices()
{
    // 1. The help file.
    g_helpFile = QStringLiteral("Tabacora.Hlp");

    // 2. The error manager with the system's message table.
    m_presenter = std::make_unique<MessageBoxPresenter>();
    ErrorManager& em = errors();
    em.init();
    em.setPresenter(m_presenter.get());
    em.setFatalHandler([] {
        db().shutdown();
        std::exit(EXIT_FAILURE);
    });

    // 3. The INI manager.
    m_ini = std::make_unique<IniManager>(QDir::current().filePath(QStringLiteral("Tabacora.Ini")));
    IniManager::setGlobal(m_ini.get());

    // 4. The file and relation managers of every table.
    DataManagers::create();

    if (ServerSettings::existsIn(db().folder())) {
        // The records are on a database server: no folder password to ask for; the server's own
        // password, when pgpass has none, is asked by the data layer when it connects.
        db().settings().askServerPassword = &FolderUnlock::askServerPassword;
    } else {
        // The folder's own password, when it has one, before any data file is read.
        const FolderUnlock::Outcome unlocked = FolderUnlock::unlock(db().folder(), &FolderUnlock::askWithDialog);
        if (unlocked != FolderUnlock::Unlocked) {
            if (unlocked == FolderUnlock::Refused)
                em.show(
                    Level::Notify, QStringLiteral("Tabacora"),
                    QStringLiteral("The password was refused %1 times. Tabacora ends; no file was opened or changed.")
                        .arg(FolderUnlock::tries));
            std::exit(EXIT_FAILURE);
        }
    }

    // 5, 6. The version, then the configuration.
    GLO = Globals();
    GLO.Version = QStringLiteral(TABACORA_VERSION);
    LoadConfiguration();
}

ProgramServices::~ProgramServices()
{
    // 8-10. Down in reverse.
    m_ini->kill();
    IniManager::setGlobal(nullptr);
    DataManagers::destroy();
    db().shutdown();
    errors().setPresenter(nullptr);
    errors().kill();
}

int runProgram(int argc, char** argv)
{
    // The derived keys live in this process: no core file, no other user's debugger; every file
    // made is the owner's alone.
    SecureFiles::hardenProcess();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabacora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));

    // The data files' keys are derived while the frame opens, not at the first use of each file.
    db().settings().deriveKeysAhead = true;
    ProgramServices services;

    // 7. The frame, until it closes (the help window, if open, goes with it).
    registerSubsystemWindows();
    int rc = 0;
    {
        Main frame;
        QObject::connect(&frame, &Main::closed, &app, &QCoreApplication::quit, Qt::QueuedConnection);
        frame.open();
        rc = app.exec();
    }
    // On a database server the backups are the administrator's: the folder's files are not the data.
    if (!ServerSettings::existsIn(db().folder()) && BackupData::backupAtClose()) {
        QString error;
        if (!BackupData::takeNow(nullptr, &error))
            errors().show(Level::Notify, QStringLiteral("Backup"),
                          QStringLiteral("The backup taken at close failed: %1").arg(error));
    }
    return rc;
}

} // namespace tbx
