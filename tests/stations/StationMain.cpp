// A station: a second program working on the same data folder, for the tests of several stations.
//   station insert  FOLDER N         inserts N cigars through the file manager, prints the numbers
//   station change  FOLDER UCI BRAND  rewrites one cigar's brand
//   station cascade FOLDER CODE       deletes a location through its relations (prints "started" first)
//   station lines   FOLDER UPI N      adds N lines to one purchase through the file manager, prints
//                                     their sequence numbers
#include "dictionary/ErrorManager.h"
#include "dictionary/Globals.h"
#include "dictionary/RelationManager.h"

#include <QCoreApplication>
#include <cstdio>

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
        std::printf("started\n");
        std::fflush(stdout);
        return rm.deleteRecord(loc, false) == 0 ? 0 : 1;
    }
    return 2;
}
