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
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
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

// A data folder kept in the temporary folder between runs, made the first time it is asked for.
// Bench programs started together may ask for the same unmade folder: the first to lock it makes it
// while the others wait (a second maker removing the files under the first one's open connection
// left a damaged file). Points the data layer at the folder; the lock is held until this is gone.
class KeptFolder
{
public:
    explicit KeptFolder(const QString& name) : m_folder(QDir::temp().filePath(name))
    {
        static QuietPresenter presenter;
        errors().setPresenter(&presenter);
        m_lock = ::open(QFile::encodeName(m_folder + QStringLiteral(".lock")).constData(), O_RDWR | O_CREAT | O_CLOEXEC,
                        0600);
        if (m_lock >= 0)
            ::flock(m_lock, LOCK_EX);
        m_ready = QFileInfo::exists(m_folder + QStringLiteral("/ready"));
        db().shutdown();
        DataManagers::destroy();
        if (!m_ready) {
            QDir(m_folder).removeRecursively();
            QDir().mkpath(m_folder);
            ConfigurationFile::deliver(m_folder);
        }
        db().settings().folder = m_folder;
        DataManagers::create();
    }
    ~KeptFolder()
    {
        if (m_lock >= 0)
            ::close(m_lock);
    }
    KeptFolder(const KeptFolder&) = delete;
    KeptFolder& operator=(const KeptFolder&) = delete;

    const QString& path() const { return m_folder; }
    bool ready() const { return m_ready; }
    // Called when the records are written and committed.
    void markReady()
    {
        QFile f(m_folder + QStringLiteral("/ready"));
        f.open(QIODevice::WriteOnly);
        m_ready = true;
    }

private:
    QString m_folder;
    int m_lock = -1;
    bool m_ready = false;
};

// Points the data layer at a folder holding `cigars` sample cigars (and nothing else), making it
// the first time.
inline void useCigarFolder(int cigars)
{
    KeptFolder kept(QStringLiteral("tabacora-bench-%1").arg(cigars));
    FileManager& fm = fileOf<Cigar>();
    fm.open();
    if (kept.ready())
        return;
    std::fprintf(stderr, "writing %d sample cigars into %s ...\n", cigars, qPrintable(kept.path()));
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
    kept.markReady();
}

} // namespace tbx::bench
