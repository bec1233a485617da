// Copies a data folder's records to a PostgreSQL database and back, and points a folder at it.
//   tabacora-transfer to-server FOLDER SERVER-OPTIONS [--point]
//   tabacora-transfer to-folder FOLDER SERVER-OPTIONS
//   SERVER-OPTIONS: --host H [--port P] --database D --user U [--tls MODE] [--root-certificate FILE]
// The password is taken from the user's pgpass file, or asked on the terminal (never echoed, never
// stored). Each table is listed with its rows and checksum once read back from where it landed.
// --point writes the folder's connection file after a verified copy, so the program then works on
// the server.
#include "dictionary/ErrorManager.h"
#include "dictionary/SecureFiles.h"
#include "dictionary/ServerConnection.h"
#include "dictionary/StoreTransfer.h"

#include <QCoreApplication>
#include <QStringList>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

using namespace tbx;

namespace {

struct PrintingPresenter : ErrorPresenter
{
    Answer present(Level level, const QString& title, const QString& text, int) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return level == Level::User ? Answer::No : Answer::Ok;
    }
};

QByteArray askPassword(const ServerSettings& s)
{
    std::fprintf(stderr, "Password for %s on %s: ", qPrintable(s.user), qPrintable(s.host));
    termios old{};
    const bool tty = ::tcgetattr(STDIN_FILENO, &old) == 0;
    if (tty) {
        termios quiet = old;
        quiet.c_lflag &= ~tcflag_t(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSANOW, &quiet);
    }
    QByteArray line;
    for (int c; (c = std::getchar()) != EOF && c != '\n';)
        line += char(c);
    if (tty)
        ::tcsetattr(STDIN_FILENO, TCSANOW, &old);
    std::fprintf(stderr, "\n");
    return line;
}

int usage()
{
    std::fprintf(stderr, "usage: tabacora-transfer to-server|to-folder FOLDER --host H [--port P] --database D "
                         "--user U [--tls MODE] [--root-certificate FILE] [--point]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    PrintingPresenter presenter;
    errors().setPresenter(&presenter);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return usage();
    const QString command = args.at(1), folder = args.at(2);
    ServerSettings server;
    bool point = false;
    for (int i = 3; i < args.size(); ++i) {
        const QString& a = args.at(i);
        const QString value = args.value(i + 1);
        if (a == QLatin1String("--point")) {
            point = true;
            continue;
        }
        if (value.isEmpty())
            return usage();
        if (a == QLatin1String("--host"))
            server.host = value;
        else if (a == QLatin1String("--port"))
            server.port = value.toInt();
        else if (a == QLatin1String("--database"))
            server.database = value;
        else if (a == QLatin1String("--user"))
            server.user = value;
        else if (a == QLatin1String("--tls"))
            server.tls = value;
        else if (a == QLatin1String("--root-certificate"))
            server.rootCertificate = value;
        else
            return usage();
        ++i;
    }
    if (server.host.isEmpty() || server.database.isEmpty() || server.user.isEmpty() ||
        (command != QLatin1String("to-server") && command != QLatin1String("to-folder")))
        return usage();

    QByteArray password;
    {
        ServerConnection probe;
        if (!probe.open(server)) {
            if (!probe.needsPassword()) {
                std::fprintf(stderr, "%s\n", qPrintable(probe.lastMessage()));
                return 1;
            }
            password = askPassword(server);
        }
    }
    std::vector<StoreTransfer::Table> tables;
    QString error;
    const bool ok = command == QLatin1String("to-server")
                        ? StoreTransfer::toServer(folder, server, password, &tables, &error)
                        : StoreTransfer::toFolder(server, password, folder, &tables, &error);
    SecureFiles::wipe(password);
    for (const auto& t : tables)
        std::printf("%-24s %10lld  %s  %s\n", qPrintable(t.name), t.rows, t.checksum.constData(),
                    t.verified ? "verified" : "DIFFERS");
    if (!ok) {
        std::fprintf(stderr, "nothing was copied: %s\n", qPrintable(error));
        return 1;
    }
    if (point && command == QLatin1String("to-server")) {
        if (!server.write(folder, &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        std::printf("%s now names the server store (%s): the program started there works on the server\n",
                    qPrintable(folder), qPrintable(ServerSettings::fileName()));
    }
    return 0;
}
