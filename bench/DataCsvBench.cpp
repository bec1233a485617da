// CSV export and import of 1,000,000 cigars against raw SQLCipher in the same run.
//   ExportThroughCsvExporter vs RawSelectToFile: every field in brand-key order to a file; the
//     exporter pages by keyset seeks and writes RFC 4180 with the fields' text rules, the baseline
//     is one SELECT in the same order whose columns are written as they come
//   ImportThroughCsvImporter vs RawBatchedInsert: the exported file into an empty folder, every row
//     parsed, checked by the rules, numbered and inserted in one transaction; the baseline inserts
//     the same cigars, already built and in the file's order, with one prepared statement in one
//     transaction
#include "BenchData.h"
#include "dictionary/CsvExporter.h"
#include "dictionary/CsvImporter.h"

#include <QCoreApplication>
#include <algorithm>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::bench;

namespace {

// Every benchmark here makes a single pass over this many cigars, so a measured time is that of
// the whole job. The two exports read a prepared folder in brand-key order, while the two imports
// each fill a new empty one. The exporter's file stays in the shared temporary directory and is
// the importer's input; if it is absent, the importer's benchmark writes it first, untimed, so
// either can run alone. The exports and the importer also compare their row count with this
// constant, so a partial run is not reported as a fast one.
constexpr int kRows = 1000000;

QTemporaryDir* scratch()
{
    static QTemporaryDir dir;
    return &dir;
}

QString exportPath()
{
    return scratch()->filePath(QStringLiteral("cigars.csv"));
}

// Shuts down the old connection and managers before the folder changes, then opens only the cigar
// table. Called with the timing paused, so none of this is measured.
void useEmptyFolder()
{
    static QuietPresenter presenter;
    errors().setPresenter(&presenter);
    db().shutdown();
    DataManagers::destroy();
    static int n = 0;
    const QString folder = scratch()->filePath(QString::number(++n));
    QDir().mkpath(folder);
    ConfigurationFile::deliver(folder);
    db().settings().folder = folder;
    DataManagers::create();
    fileOf<Cigar>().open();
    // Makes the file and its table exist now, so that their creation does not fall into the timed
    // insert.
    fileOf<Cigar>().countRecords();
}

// Shared by the exporter and the raw SELECT, so both walk the same index and their rows come in
// the same order.
KeyOrder brandOrder()
{
    const TableDef& t = Cigar::tableDef();
    return KeyOrder::forKey(t, t.keyIndex(QStringLiteral("BRANDKEY")));
}

void ExportThroughCsvExporter(benchmark::State& state)
{
    useCigarFolder(kRows);
    for (auto _ : state) {
        CsvExporter e(fileOf<Cigar>(), brandOrder(), {}, {}, CsvExporter::allFields(Cigar::tableDef()));
        if (!e.run(exportPath()) || e.rowsWritten() != kRows)
            state.SkipWithError("export failed");
    }
    // VmHWM is the highest resident memory of the process so far, not of this benchmark alone: a
    // benchmark that ran earlier in the same process can have set it. For a figure of its own, run
    // the benchmark by itself with a filter.
    state.counters["peak_rss_MiB"] = double(statusKiB("VmHWM:")) / 1024.0;
    state.counters["file_MiB"] = double(QFileInfo(exportPath()).size()) / (1024.0 * 1024.0);
}
BENCHMARK(ExportThroughCsvExporter)->Unit(benchmark::kMillisecond)->Iterations(1);

void RawSelectToFile(benchmark::State& state)
{
    useCigarFolder(kRows);
    fileOf<Cigar>().countRecords(); // attaches the file
    const TableDef& t = Cigar::tableDef();
    const KeyOrder order = brandOrder();
    QStringList cols;
    for (const FieldDef& f : t.fields)
        cols << u'"' + f.column() + u'"';
    const QString sql = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4")
                            .arg(cols.join(u','), fileOf<Cigar>().qualified(), order.indexedBy(), order.orderBy());
    const QByteArray path = QFile::encodeName(scratch()->filePath(QStringLiteral("raw.csv")));
    for (auto _ : state) {
        // Binary mode keeps the line ends as written on every platform.
        FILE* out = std::fopen(path.constData(), "wb");
        Statement st = db().prepare(sql);
        if (!st.isValid()) {
            state.SkipWithError(qPrintable(db().lastMessage()));
            break;
        }
        const int n = int(t.fields.size());
        qint64 rows = 0;
        while (st.step() == SQLITE_ROW) {
            for (int c = 0; c < n; ++c) {
                // The comma goes before each column but the first, so three columns give two
                // commas and none trails.
                if (c)
                    std::fputc(',', out);
                // The text must be fetched before its length: this call turns numbers into UTF-8,
                // and sqlite3_column_bytes then reports the size of that form. A NULL column gives
                // no text, so the field stays empty between its commas.
                const unsigned char* text = sqlite3_column_text(st.get(), c);
                if (text)
                    std::fwrite(text, 1, size_t(sqlite3_column_bytes(st.get(), c)), out);
            }
            std::fputs("\r\n", out);
            ++rows;
        }
        // Closing is timed, since it writes out what the stream still buffers.
        std::fclose(out);
        // The loop above ends on an error just as it does after the last row, and only the count
        // tells the two apart.
        if (rows != kRows)
            state.SkipWithError(qPrintable(QStringLiteral("%1 rows: %2").arg(rows).arg(db().lastMessage())));
    }
}
BENCHMARK(RawSelectToFile)->Unit(benchmark::kMillisecond)->Iterations(1);

void ImportThroughCsvImporter(benchmark::State& state)
{
    // Needed when a filter leaves out the export benchmark. It runs before the loop and is not
    // timed.
    if (!QFileInfo::exists(exportPath())) {
        useCigarFolder(kRows);
        CsvExporter e(fileOf<Cigar>(), brandOrder(), {}, {}, CsvExporter::allFields(Cigar::tableDef()));
        e.run(exportPath());
    }
    for (auto _ : state) {
        state.PauseTiming();
        useEmptyFolder();
        state.ResumeTiming();
        CsvImporter imp(fileOf<Cigar>());
        if (!imp.open(exportPath()))
            state.SkipWithError("open failed");
        imp.startImport(CsvImporter::Mode::AllOrNothing);
        // Each call does a portion of the work and returns true while more remains, so the body is
        // empty.
        while (imp.step(10000)) {}
        // The end of the loop does not by itself mean success; the phase and the number of stored
        // rows decide.
        if (imp.phase() != CsvImporter::Phase::Done || imp.stored() != kRows)
            state.SkipWithError(qPrintable(imp.errorText()));
    }
    state.counters["peak_rss_MiB"] = double(statusKiB("VmHWM:")) / 1024.0;
}
BENCHMARK(ImportThroughCsvImporter)->Unit(benchmark::kMillisecond)->Iterations(1);

void RawBatchedInsert(benchmark::State& state)
{
    const TableDef& t = Cigar::tableDef();
    QStringList cols, marks;
    for (const FieldDef& f : t.fields) {
        cols << u'"' + f.column() + u'"';
        marks << QStringLiteral("?");
    }
    for (auto _ : state) {
        state.PauseTiming();
        useEmptyFolder();
        std::vector<Cigar> cigars;
        // Room for all cigars is taken at once, so the vector does not move them while it grows.
        cigars.reserve(kRows);
        for (int i = 0; i < kRows; ++i)
            cigars.push_back(sampleCigar(i));
        // In the file's order (the brand key), as the import meets them: the order decides how
        // the key indexes grow.
        std::stable_sort(cigars.begin(), cigars.end(), [](const Cigar& a, const Cigar& b) {
            // Case is ignored, so "cohiba" and "COHIBA" tie and the name decides. Each later field
            // counts only when all earlier ones are equal, and cigars equal in all five keep their
            // sample order through the stable sort.
            const auto cmp = [](const QString& x, const QString& y) { return x.compare(y, Qt::CaseInsensitive); };
            if (int c = cmp(a.BRAND, b.BRAND))
                return c < 0;
            if (int c = cmp(a.NAME, b.NAME))
                return c < 0;
            if (int c = cmp(a.WRAPPERTYPE, b.WRAPPERTYPE))
                return c < 0;
            if (a.GAUGE != b.GAUGE)
                return a.GAUGE < b.GAUGE;
            return a.LENGTH < b.LENGTH;
        });
        state.ResumeTiming();
        db().begin({&t});
        Statement st = db().prepare(QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                        .arg(fileOf<Cigar>().qualified(), cols.join(u','), marks.join(u',')));
        int uci = 0;
        for (Cigar& c : cigars) {
            // Numbered after the sort, so UCI runs from 1 to 1,000,000 in the order of insertion.
            c.UCI = ++uci;
            for (int i = 0; i < int(t.fields.size()); ++i)
                t.fields[i].bind(st.get(), i + 1, c, t.fields[i]);
            st.step();
            st.reset();
        }
        // The statement is let go before the commit; both are still inside the timed part, as are
        // the begin and the prepare.
        st = Statement();
        db().commit();
    }
}
BENCHMARK(RawBatchedInsert)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    db().shutdown();
    return 0;
}
