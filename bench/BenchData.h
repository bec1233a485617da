#pragma once
// Data folders for the benchmarks: made once per size and kept between runs in the system's
// temporary folder, since a million enciphered cigars take a while to write.
#include "dictionary/ConfigurationFile.h"
#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/RelationManager.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <benchmark/benchmark.h>
#include <memory>
#include <vector>
#include <cstdio>

namespace tbx::bench {

struct QuietPresenter : ErrorPresenter
{
    Answer present(Level level, const QString& title, const QString& text, int) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return level == Level::User ? Answer::Yes : Answer::Ok;
    }
};

// A line of /proc/self/status in KiB ("VmHWM:", "VmRSS:"); -1 where there is none.
inline qint64 statusKiB(const char* key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key))
            return line.mid(int(qstrlen(key))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

inline const char* kBrands[] = {"Arturo Fuente", "Padron",
                                "Cohiba",        "Montecristo",
                                "Partagas",      "Romeo y Julieta",
                                "Davidoff",      "Oliva",
                                "My Father",     "Ashton",
                                "Rocky Patel",   "Perdomo",
                                "Drew Estate",   "La Flor Dominicana",
                                "Tatuaje",       "Alec Bradley",
                                "Macanudo",      "Hoyo de Monterrey",
                                "Punch",         "H. Upmann",
                                "Camacho",       "Plasencia",
                                "AJ Fernandez",  "Joya de Nicaragua"};
inline const char* kNames[] = {"Robusto", "Toro",         "Churchill", "Corona",   "Belicoso",      "Lancero",
                               "Gordo",   "Petit Corona", "Torpedo",   "Perfecto", "Double Corona", "Lonsdale"};
inline const char* kCountries[] = {"Nicaragua", "Dominican Republic", "Honduras", "Cuba", "Mexico", "Ecuador"};
inline const char* kWrappers[] = {"Maduro", "Connecticut", "Habano", "Corojo", "Oscuro", "Cameroon"};

inline Cigar sampleCigar(int i)
{
    Cigar c;
    c.BRAND = QString::fromLatin1(kBrands[(i * 7) % std::size(kBrands)]);
    c.NAME = QStringLiteral("%1 %2").arg(QString::fromLatin1(kNames[(i / 3) % std::size(kNames)])).arg(i % 97);
    c.WRAPPERTYPE = QString::fromLatin1(kWrappers[i % std::size(kWrappers)]);
    c.ORIGIN = QString::fromLatin1(kCountries[(i / 5) % std::size(kCountries)]);
    c.SIZE_SHAPE = QString::fromLatin1(kNames[i % std::size(kNames)]);
    c.RANKING = 60 + i % 41;
    c.GAUGESTRENGTH = c.GAUGECONSTRUCTION = c.GAUGEFLAVOR = c.GAUGEBURN = c.RANKING;
    c.GAUGE = qint16(38 + i % 30);
    c.LENGTH = 4 + (i % 40) / 5.0;
    c.FILLER1 = QString::fromLatin1(kCountries[(i / 2) % std::size(kCountries)]);
    c.BINDER = QString::fromLatin1(kCountries[(i / 7) % std::size(kCountries)]);
    c.WRAPPER = QString::fromLatin1(kCountries[(i / 11) % std::size(kCountries)]);
    c.FLAVORS = QStringLiteral("cedar, leather, coffee");
    c.LASTSMOKED = 80000 + i % 3000;
    c.PRICEEACH = 5 + i % 20;
    c.TOTALSINGLES = i % 25;
    return c;
}

// Reads the rows of a cigar page statement into records, as the layer's lists hold them.
inline size_t readCigarRows(Statement& st)
{
    FileManager& fm = fileOf<Cigar>();
    std::vector<std::unique_ptr<Record>> rows;
    while (st.step() == 100 /* SQLITE_ROW */) {
        auto r = Cigar::tableDef().create();
        fm.readRow(st, *r);
        rows.push_back(std::move(r));
    }
    benchmark::DoNotOptimize(rows.data());
    return rows.size();
}

// Points the data layer at a folder holding `cigars` sample cigars (and nothing else), making it
// the first time.
inline void useCigarFolder(int cigars)
{
    static QuietPresenter presenter;
    errors().setPresenter(&presenter);
    const QString folder = QDir::temp().filePath(QStringLiteral("tabacora-bench-%1").arg(cigars));
    const bool ready = QFileInfo::exists(folder + QStringLiteral("/ready"));
    db().shutdown();
    DataManagers::destroy();
    if (!ready) {
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        ConfigurationFile::deliver(folder);
    }
    db().settings().folder = folder;
    DataManagers::create();
    FileManager& fm = fileOf<Cigar>();
    fm.open();
    if (ready)
        return;
    std::fprintf(stderr, "writing %d sample cigars into %s ...\n", cigars, qPrintable(folder));
    db().begin({&Cigar::tableDef()});
    for (int i = 0; i < cigars; ++i) {
        Cigar c = sampleCigar(i);
        c.UCI = i + 1;
        fm.tryInsert(c);
        if (i % 100000 == 99999) {
            db().commit();
            db().begin({&Cigar::tableDef()});
        }
    }
    db().commit();
    QFile f(folder + QStringLiteral("/ready"));
    f.open(QIODevice::WriteOnly);
}

} // namespace tbx::bench
