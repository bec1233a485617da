#include "EntrySequence.h"
#include "Main.h"

#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/Globals.h"
#include "dictionary/RelationManager.h"
#include "runtime/IniManager.h"
#include "runtime/MessageBoxPresenter.h"

#include <QApplication>
#include <QDir>
#include <QIcon>
#include <cstdlib>

namespace tbx {

QString g_helpFile;

int runProgram(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tabacora"));
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/images/app.png")));

    // 1. The help file.
    g_helpFile = QStringLiteral("Tabacora.Hlp");

    // 2. The error manager with the system's message table.
    static MessageBoxPresenter presenter;
    ErrorManager& em = errors();
    em.init();
    em.setPresenter(&presenter);
    em.setFatalHandler([] {
        db().shutdown();
        std::exit(EXIT_FAILURE);
    });

    // 3. The INI manager.
    IniManager ini(QDir::current().filePath(QStringLiteral("Tabacora.Ini")));
    IniManager::setGlobal(&ini);

    // 4. The file and relation managers of every table.
    DataManagers::create();

    // 5, 6. The version, then the configuration.
    GLO = Globals();
    GLO.Version = QStringLiteral("1.0.0");
    LoadConfiguration();

    // 7. The frame, until it closes.
    int rc = 0;
    {
        Main frame;
        frame.open();
        rc = app.exec();
    }

    // 8-10. Down in reverse.
    ini.kill();
    IniManager::setGlobal(nullptr);
    DataManagers::destroy();
    db().shutdown();
    em.kill();
    return rc;
}

} // namespace tbx
