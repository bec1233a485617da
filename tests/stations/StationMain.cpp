// A station: a second program working on the same data folder, for the tests of several stations.
//   station insert  FOLDER N         inserts N cigars through the file manager, prints the numbers
//   station change  FOLDER UCI BRAND  rewrites one cigar's brand
//   station cascade FOLDER CODE [STOP] deletes a location through its relations (prints "started"
//                                      first); with STOP it halts at that step of the cascade, after
//                                      printing "step STOP", until its input closes (a test kills it
//                                      there). STOP is the number of rows written so far, "commit"
//                                      (the commit about to be made) or "done" (committed).
//   station lines   FOLDER UPI N      adds N lines to one purchase through the file manager, prints
//                                     their sequence numbers
//   station halfway FOLDER N          inserts N cigars inside one transaction, prints "half N" and waits,
//                                     uncommitted, until its input closes (a test kills it there)
//   station hold    FOLDER            opens the cigars, prints "ready" and holds them until stdin closes
//   station rekey   FOLDER STEP       re-keys the folder, killing itself at STEP (-1: never); the old data
//                                     and configuration passwords and the new one come on stdin, a line each
//   station backup  FOLDER PERCENT    takes a backup, killing itself once PERCENT of it is copied; the
//                                     data and configuration passwords come on stdin
//   station import  FOLDER FILE       imports cigars from a CSV file, prints "half" when half the rows are
//                                     stored in its transaction and then waits to be killed
#include "dictionary/CsvImporter.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/FolderBackup.h"
#include "dictionary/FolderRekey.h"
#include "dictionary/Globals.h"
#include "dictionary/RelationManager.h"

#include <QCoreApplication>
#include <csignal>
#include <cstdio>
#include <iostream>
#include <sqlcipher/sqlite3.h>
#include <string>
#include <unistd.h>

using namespace tbx;

namespace {
struct YesPresenter : ErrorPresenter
{
    Answer present(Level level, const QString& title, const QString& text, int) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return level == Level::User ? Answer::Yes : Answer::Ok;
    }
};
// Where the cascade halts: the steps are reported by the connection's hooks, so that a test can
// stop the process at a known point of the transaction rather than after a guessed delay.
struct CascadeStop
{
    QByteArray stop;
    qint64 rows = 0;

    void halt(const QByteArray& step) const
    {
        if (step != stop)
            return;
        std::printf("step %s\n", step.constData());
        std::fflush(stdout);
        while (std::getchar() != EOF) {}
    }
    void install(sqlite3* handle)
    {
        sqlite3_update_hook(
            handle,
            [](void* self, int, const char*, const char*, sqlite3_int64) {
                auto* s = static_cast<CascadeStop*>(self);
                s->halt(QByteArray::number(++s->rows));
            },
            this);
        sqlite3_commit_hook(
            handle,
            [](void* self) {
                auto* s = static_cast<const CascadeStop*>(self);
                if (s->rows > 0) // the cascade's own commit, not a schema check's
                    s->halt("commit");
                return 0;
            },
            this);
    }
};

// Passwords come on stdin, never on the command line.
QString readLine()
{
    std::string line;
    std::getline(std::cin, line);
    return QString::fromStdString(line);
}

[[noreturn]] void die()
{
    std::fflush(stdout);
    ::kill(::getpid(), SIGKILL);
    std::_Exit(9);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 3)
        return 2;
    YesPresenter presenter;
    errors().setPresenter(&presenter);
    errors().setFatalHandler([] { std::_Exit(3); });
    db().settings().folder = args.at(2);
    DataManagers::create();
    const QString cmd = args.at(1);
    if (cmd == QLatin1String("insert")) {
        FileManager& fm = fileOf<Cigar>();
        fm.open();
        const int n = args.value(3).toInt();
        for (int i = 0; i < n; ++i) {
            Cigar c;
            c.BRAND = QStringLiteral("Station %1").arg(QCoreApplication::applicationPid());
            c.RANKING = 80;
            c.GAUGE = 50;
            c.LENGTH = 6;
            if (fm.insert(c) != 0)
                return 1;
            std::printf("%d\n", c.UCI);
        }
        return 0;
    }
    if (cmd == QLatin1String("lines")) {
        FileManager& fm = fileOf<PurchaseLine>();
        fm.open();
        const qint32 upi = args.value(3).toInt();
        const int n = args.value(4).toInt();
        for (int i = 0; i < n; ++i) {
            PurchaseLine line;
            line.UPI = upi;
            line.UCI = qint32(QCoreApplication::applicationPid());
            if (fm.insert(line) != 0)
                return 1;
            std::printf("%d\n", line.SEQUENCE);
        }
        return 0;
    }
    if (cmd == QLatin1String("change")) {
        FileManager& fm = fileOf<Cigar>();
        fm.open();
        Cigar c;
        c.UCI = args.value(3).toInt();
        if (fm.fetch(0, c) != 0)
            return 1;
        c.BRAND = args.value(4);
        return fm.update(c) == 0 ? 0 : 1;
    }
    if (cmd == QLatin1String("cascade")) {
        RelationManager& rm = relationsOf<Location>();
        rm.open();
        Location loc;
        loc.CODE = args.value(3);
        if (rm.file().fetch(0, loc) != 0)
            return 1;
        CascadeStop stop;
        stop.stop = args.value(4).toUtf8();
        if (!stop.stop.isEmpty())
            stop.install(db().handle());
        std::printf("started\n");
        std::fflush(stdout);
        if (rm.deleteRecord(loc, false) != 0)
            return 1;
        stop.halt("done");
        return 0;
    }
    if (cmd == QLatin1String("halfway")) {
        FileManager& fm = fileOf<Cigar>();
        fm.open();
        const int n = args.value(3).toInt();
        if (fm.useFile() != 0 || db().begin({&Cigar::tableDef()}) != 0)
            return 1;
        for (int i = 0; i < n; ++i) {
            Cigar c;
            c.BRAND = QStringLiteral("Halfway");
            c.RANKING = 80;
            c.GAUGE = 50;
            c.LENGTH = 6;
            if (fm.insert(c) != 0)
                return 1;
        }
        std::printf("half %d\n", n);
        std::fflush(stdout);
        while (std::getchar() != EOF) {}
        return 1;
    }
    if (cmd == QLatin1String("import")) {
        FileManager& fm = fileOf<Cigar>();
        fm.open();
        CsvImporter imp(fm);
        if (!imp.open(args.value(3)))
            return 1;
        imp.startImport(CsvImporter::Mode::AllOrNothing);
        if (!imp.step(2000))
            return 1;
        std::printf("half %lld\n", imp.stored());
        std::fflush(stdout);
        (void)std::getchar();
        return 1;
    }
    if (cmd == QLatin1String("hold")) {
        FileManager& fm = fileOf<Cigar>();
        Cigar c;
        if (fm.open() != 0 || fm.first(0, c) > 1) // opened for real by the first read
            return 1;
        std::printf("ready\n");
        std::fflush(stdout);
        std::string line;
        std::getline(std::cin, line);
        return 0;
    }
    if (cmd == QLatin1String("rekey")) {
        FolderRekey::Keys old;
        old.data = readLine();
        old.config = readLine();
        const QString fresh = readLine();
        const int stopAt = args.value(3).toInt();
        QString error;
        const bool ok = FolderRekey::run(args.at(2), old, fresh, true, &error, [stopAt](int step) {
            if (step == stopAt)
                die();
        });
        if (!ok)
            std::fprintf(stderr, "%s\n", qPrintable(error));
        return ok ? 0 : 1;
    }
    if (cmd == QLatin1String("backup")) {
        FolderRekey::Keys keys;
        keys.data = readLine();
        keys.config = readLine();
        const double stopAt = args.value(3).toDouble() / 100.0;
        QString error;
        const bool ok = FolderBackup::take(args.at(2), keys, nullptr, &error, [stopAt](double done) {
            if (done >= stopAt)
                die();
            return true;
        });
        return ok ? 0 : 1;
    }
    return 2;
}
