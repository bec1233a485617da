// A station: a second program working on the same data folder, for the tests of several stations.
//   station insert  FOLDER N         inserts N cigars through the file manager, prints the numbers
//   station change  FOLDER UCI BRAND  rewrites one cigar's brand
//   station cascade FOLDER CODE       deletes a location through its relations (prints "started" first)
//   station import  FOLDER FILE       imports cigars from a CSV file, prints "half" when half the rows are
//                                     stored in its transaction and then waits to be killed
#include "dictionary/CsvImporter.h"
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
    return 2;
}
