// What indexes for the dossier's sortable columns without a key of their own cost, to choose
// between building them ahead and building one at a column's first click: the bytes they take in
// the enciphered file of 100,000 cigars, the time to build them, and how much slower 5,000 cigars
// are inserted with them than without.
#include "BenchData.h"

#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/RelationManager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

using namespace tbx;

namespace {

constexpr int kInserted = 5000;

qint64 pragma(const QString& schema, const char* name)
{
    // Twice: the first step after a schema change may only re-prepare.
    for (int attempt = 0; attempt < 2; ++attempt) {
        Statement st = db().prepare(QStringLiteral("PRAGMA \"%1\".%2").arg(schema, QLatin1String(name)));
        if (st.isValid() && st.step() == SQLITE_ROW)
            return st.columnInt(0);
    }
    std::fprintf(stderr, "PRAGMA %s failed: %s\n", name, qPrintable(db().lastMessage()));
    return -1;
}

// Bytes of the file in use (freed pages of dropped indexes left out).
qint64 usedBytes()
{
    const QString schema = db().schemaOf(Cigar::tableDef());
    return (pragma(schema, "page_count") - pragma(schema, "freelist_count")) * pragma(schema, "page_size");
}

void dropDynamicIndexes()
{
    const QString schema = db().schemaOf(Cigar::tableDef());
    QStringList names;
    Statement st = db().prepare(
        QStringLiteral("SELECT name FROM \"%1\".sqlite_master WHERE type = 'index' AND name LIKE 'CIG_DYNAMICIDX%'")
            .arg(schema));
    while (st.step() == SQLITE_ROW)
        names << st.columnText(0);
    st = Statement();
    for (const QString& n : names)
        db().exec(QStringLiteral("DROP INDEX \"%1\".\"%2\"").arg(schema, n));
}

// Inserts kInserted cigars in one transaction, as a batch of new lines would; the milliseconds.
double insertBatch(int from)
{
    FileManager& fm = fileOf<Cigar>();
    QElapsedTimer clock;
    clock.start();
    db().begin({&Cigar::tableDef()});
    for (int i = 0; i < kInserted; ++i) {
        Cigar c = bench::sampleCigar(from + i);
        c.UCI = from + i + 1;
        fm.tryInsert(c);
    }
    db().commit();
    const double ms = clock.nsecsElapsed() / 1e6;
    db().begin({&Cigar::tableDef()});
    db().exec(QStringLiteral("DELETE FROM %1 WHERE UCI > %2").arg(fm.qualified()).arg(from));
    db().commit();
    return ms;
}

void BM_SortIndexCost(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    bench::useCigarFolder(cigars);
    FileManager& fm = fileOf<Cigar>();
    const TableDef& t = Cigar::tableDef();
    // The dossier's columns whose order no key leads: each gets its own index.
    const char* const fields[] = {"NAME", "WRAPPERTYPE", "GAUGE", "LENGTH", "TOTALSINGLES", "TOTALBOXES"};
    double without = 0, with = 0, build = 0;
    qint64 bytesWithout = 0, bytesWith = 0;
    for (auto _ : state) {
        dropDynamicIndexes();
        insertBatch(cigars); // warms the cache the same for both timed batches
        without = insertBatch(cigars);
        bytesWithout = usedBytes();
        QElapsedTimer clock;
        clock.start();
        for (const char* f : fields)
            fm.dynamicOrder({{t.fieldIndex(QString::fromLatin1(f)), false}});
        build = clock.elapsed();
        bytesWith = usedBytes();
        with = insertBatch(cigars);
        dropDynamicIndexes();
    }
    state.counters["indexes"] = double(std::size(fields));
    state.counters["file_MiB_without"] = bytesWithout / 1048576.0;
    state.counters["file_MiB_with"] = bytesWith / 1048576.0;
    state.counters["file_growth_pct"] = 100.0 * (bytesWith - bytesWithout) / double(bytesWithout);
    state.counters["build_all_ms"] = build;
    state.counters["insert5000_ms_without"] = without;
    state.counters["insert5000_ms_with"] = with;
    state.counters["insert_slowdown_pct"] = 100.0 * (with - without) / without;
}
BENCHMARK(BM_SortIndexCost)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    errors().init();
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    db().shutdown();
    DataManagers::destroy();
    return 0;
}
