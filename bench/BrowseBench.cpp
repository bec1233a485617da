// The paged list model on 10,000 and 1,000,000 enciphered cigars, against the same SELECT run raw
// on the same connection: the first page, a re-sort, paging down, a jump deep into the table, and
// the process's peak memory while browsing.
#include "BenchData.h"
#include "dictionary/ConfigurationFile.h"
#include "dictionary/Database.h"
#include "dictionary/ErrorManager.h"
#include "dictionary/Globals.h"
#include "dictionary/Records.h"
#include "dictionary/RelationManager.h"
#include "runtime/BrowseModel.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <random>

using namespace tbx;

namespace {

using Clock = std::chrono::steady_clock;

// Prints each message and answers Ok at every level, so a question raised by the data layer during
// a run is settled at once and needs nobody at the keyboard.
class StderrPresenter : public ErrorPresenter
{
public:
    Answer present(Level, const QString& title, const QString& text, int) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        return Answer::Ok;
    }
};

// Has static storage because main() hands its address to the error manager, and the shutdown calls
// at the end of main() can still report through it.
StderrPresenter g_presenter;
// One temporary folder per row count, owned here. An entry that is still null means the table of
// that size has not been built; destroying an entry deletes its files.
std::map<int, std::unique_ptr<QTemporaryDir>> g_folders;
// The row count the data layer is pointed at now. 0 stands for none, which works because no
// benchmark asks for an empty table.
int g_current = 0;

// Forty brands drawn evenly give about 250 rows each at 10,000 cigars and 25,000 each at
// 1,000,000, so a browse by brand crosses long runs of equal values.
const char* const kBrands[] = {"Arturo Fuente",
                               "Ashton",
                               "Avo",
                               "Bolivar",
                               "Cohiba",
                               "Cuaba",
                               "Davidoff",
                               "Diamond Crown",
                               "Don Tomas",
                               "El Rey del Mundo",
                               "Fonseca",
                               "Gurkha",
                               "H. Upmann",
                               "Hoyo de Monterrey",
                               "Joya de Nicaragua",
                               "Juan Lopez",
                               "La Aurora",
                               "La Gloria Cubana",
                               "Macanudo",
                               "Montecristo",
                               "My Father",
                               "Oliva",
                               "Padron",
                               "Partagas",
                               "Perdomo",
                               "Por Larranaga",
                               "Punch",
                               "Quai d'Orsay",
                               "Rafael Gonzalez",
                               "Ramon Allones",
                               "Rocky Patel",
                               "Romeo y Julieta",
                               "Saint Luis Rey",
                               "San Cristobal",
                               "Sancho Panza",
                               "Tatuaje",
                               "Trinidad",
                               "Vegas Robaina",
                               "Vegueros",
                               "Zino"};
const char* const kNames[] = {
    "Robusto", "Corona",    "Petit Corona",  "Churchill",      "Lancero",       "Torpedo",       "Belicoso",
    "Toro",    "Gran Toro", "Lonsdale",      "Panatela",       "Perfecto",      "Double Corona", "Short Robusto",
    "Gordo",   "Culebra",   "Piramide",      "Especial No. 2", "Siglo VI",      "Esplendido",    "No. 4",
    "Edmundo", "Magnum 50", "Hermoso No. 4", "Serie D No. 4",  "Epicure No. 2", "Behike 52",     "Maduro 5 Genios"};
const char* const kCountries[] = {"Cuba",   "Dominican Republic", "Nicaragua", "Honduras", "Mexico", "Ecuador",
                                  "Brazil", "Cameroon",           "Indonesia", "USA"};
const char* const kShapes[] = {"Parejo", "Figurado", "Torpedo", "Perfecto", "Box Pressed", "Culebra"};
const char* const kWrappers[] = {"Claro",  "Colorado Claro",    "Colorado", "Colorado Maduro", "Maduro",
                                 "Oscuro", "Connecticut Shade", "Habano",   "Sumatra",         "Corojo"};

// N comes from the array type, so a list can grow without other changes. Each call takes exactly
// one number from the engine; an added or removed call shifts every value drawn after it.
template<size_t N> QString pick(const char* const (&list)[N], std::mt19937& rng)
{
    return QString::fromLatin1(list[rng() % N]);
}

// Writes the cigars the fastest way the store allows: keys dropped, rows inserted in one
// transaction, keys built again by sorting.
void generate(int count)
{
    const TableDef& t = Cigar::tableDef();
    FileManager& fm = fileOf<Cigar>();
    // Any failure while building ends the program, since timings on a half-filled table would be
    // worthless.
    if (fm.useFile() != 0)
        std::abort();
    const QString schema = db().schemaOf(t);
    // Dynamic keys and keys without components are passed over. With the indexes gone, an insert
    // only adds to the table itself instead of also placing an entry at a random spot in each
    // index.
    for (const KeyDef& k : t.keys)
        if (!k.dynamic && !k.components.empty())
            db().exec(QStringLiteral("DROP INDEX IF EXISTS \"%1\".\"%2\"").arg(schema, Database::indexName(t, k)));
    QStringList cols, marks;
    // Column names and question marks are collected in the order of t.fields, and the bind loop
    // below counts on that same order.
    for (const FieldDef& f : t.fields) {
        cols << u'"' + f.column() + u'"';
        marks << QStringLiteral("?");
    }
    const QString sql =
        QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(fm.qualified(), cols.join(u','), marks.join(u','));
    // The fixed seed makes the data the same in each run. It also makes the 10,000 cigars equal to
    // the first 10,000 of the larger table, as both start the same sequence.
    std::mt19937 rng(20240611);
    if (db().begin({&t}) != 0)
        std::abort();
    // One record serves all rows. The fields assigned in the loop are set anew each round, and the
    // others keep their initial values throughout.
    Cigar c;
    for (int i = 1; i <= count; ++i) {
        c.UCI = i;
        c.BRAND = pick(kBrands, rng);
        if (rng() % 20 == 0)
            c.BRAND = c.BRAND.toUpper(); // typed in capitals now and then
        c.NAME = pick(kNames, rng);
        c.WRAPPERTYPE = pick(kWrappers, rng);
        c.ORIGIN = pick(kCountries, rng);
        c.SIZE_SHAPE = pick(kShapes, rng);
        // Rankings run from 1 to 100, so the filter above 50 in BM_BrowseMemory lets about half
        // the rows through.
        c.RANKING = int(1 + rng() % 100);
        c.GAUGE = qint16(30 + rng() % 40);
        // Dividing by 10.0 keeps the tenths: a draw of 37 gives 4 + 3.7 = 7.7, and the range is
        // 4.0 to 8.9.
        c.LENGTH = 4 + (rng() % 50) / 10.0;
        // About three rows in four get a day number from 75000 to 83999; the rest get 0. The
        // second number is drawn only in the first case.
        c.LASTSMOKED = rng() % 4 ? int(75000 + rng() % 9000) : 0;
        c.FILLER1 = pick(kCountries, rng);
        c.BINDER = pick(kCountries, rng);
        c.WRAPPER = pick(kCountries, rng);
        c.TOTALSINGLES = int(rng() % 50);
        Statement st = db().prepare(sql);
        // SQLite numbers parameters from 1, so field f goes to parameter f + 1.
        for (int f = 0; f < int(t.fields.size()); ++f)
            t.fields[f].bind(st.get(), f + 1, c, t.fields[f]);
        if (st.step() != SQLITE_DONE)
            std::abort();
    }
    // The indexes are created inside the transaction that holds the inserts, so rows and keys are
    // committed together or not at all.
    for (const QString& s : Database::createIndexSql(t, schema))
        if (!db().exec(s))
            std::abort();
    if (db().commit() != 0)
        std::abort();
}

// Makes the data folder of that size the current one, building it the first time.
void useTable(int count)
{
    // The benchmark library may call a function several times while it settles the number of
    // iterations. Those calls, and later cases of the same size, return here.
    if (g_current == count)
        return;
    // The connection is closed and the managers are destroyed before the folder setting changes,
    // so nothing tied to the old folder is carried into the new one.
    db().shutdown();
    DataManagers::destroy();
    // Looking up a new count inserts a null pointer, which is what marks the folder as fresh. This
    // must be read before the pointer is filled.
    auto& dir = g_folders[count];
    const bool fresh = !dir;
    if (fresh) {
        dir = std::make_unique<QTemporaryDir>();
        QString error;
        if (!ConfigurationFile::write(dir->path(), ConfigurationFile::deliveredRecord(), db().settings().configPassword,
                                      &error))
            std::abort();
    }
    db().settings().folder = dir->path();
    DataManagers::create();
    fileOf<Cigar>().open();
    if (fresh) {
        const auto t0 = Clock::now();
        generate(count);
        std::fprintf(stderr, "built %d cigars in %.1f s\n", count,
                     std::chrono::duration<double>(Clock::now() - t0).count());
    }
    // Set only after the build, which aborts on failure, so a count stored here stands for a
    // finished table.
    g_current = count;
}

int fieldOf(const char* name)
{
    return Cigar::tableDef().fieldIndex(QString::fromLatin1(name));
}
// The same order object goes to the model and to rawPage(), so both sides of a comparison sort
// alike.
KeyOrder keyOrder(const char* key)
{
    return KeyOrder::forKey(Cigar::tableDef(), Cigar::tableDef().keyIndex(QString::fromLatin1(key)));
}

// Sets the model up without calling reload(). BM_FirstPage thus times set-up and loading together,
// while the other timed cases load before their loop starts.
std::unique_ptr<BrowseModel> makeModel(const KeyOrder& order)
{
    auto m = std::make_unique<BrowseModel>(fileOf<Cigar>());
    const TableDef& t = Cigar::tableDef();
    m->addColumn(QStringLiteral("Brand"), t.fieldIndex("BRAND"), QStringLiteral("s30"), 80);
    m->addColumn(QStringLiteral("Name"), t.fieldIndex("NAME"), QStringLiteral("s20"), 69);
    m->addColumn(QStringLiteral("Ranking"), t.fieldIndex("RANKING"), QStringLiteral("N3"), 28);
    // Matches the LIMIT 50 in rawPage(); change both together or the ratio compares pages of
    // different lengths.
    m->setVisibleRows(50);
    m->setOrder(order);
    return m;
}

// The same page read raw: prepare from the cache, bind, step and read 50 records into buffers. Deep
// pages are a range on the leading column, the cheapest way SQL has to land there.
double rawPage(const KeyOrder& order, const QString& where, const QVariantList& params, int reps = 200)
{
    // The format puts indexedBy() right behind the table name with no blank, the place where
    // SQLite takes an INDEXED BY clause.
    FileManager& fm = fileOf<Cigar>();
    QString sql = QStringLiteral("SELECT %1 FROM %2%3").arg(fm.selectList(), fm.qualified(), order.indexedBy());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + order.orderBy() + QStringLiteral(" LIMIT 50");
    // The clock starts after the SQL text is put together. The result is the mean in seconds over
    // all repetitions, by default 200 reads of up to 50 rows each.
    const auto t0 = Clock::now();
    for (int i = 0; i < reps; ++i) {
        Statement st = db().prepare(sql);
        st.bindAll(params);
        bench::readCigarRows(st);
    }
    return std::chrono::duration<double>(Clock::now() - t0).count() / reps;
}

// Keeps its own clock, since the ratio needs the mean time per call in the same unit as raw, which
// is seconds. With raw 0.0002 and a mean of 0.0003 the counters show 0.2, 0.3 and a ratio of 1.5;
// above 1 the model is slower. A raw time of 0 gives a ratio of 0 instead of a division by zero.
template<class F> void timed(benchmark::State& state, double raw, F&& op)
{
    double spent = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        op();
        spent += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    const double each = spent / double(state.iterations());
    state.counters["raw_ms"] = raw * 1000;
    state.counters["model_ms"] = each * 1000;
    state.counters["ratio_to_raw"] = raw > 0 ? each / raw : 0;
}

// Opening the list: what the window pays before it shows its first page.
void BM_FirstPage(benchmark::State& state)
{
    useTable(int(state.range(0)));
    const KeyOrder order = keyOrder("BRANDKEY");
    // The raw reads run before the measured loop, so the first page has already been read from the
    // file when the model asks for it.
    const double raw = rawPage(order, {}, {});
    // The model is local to the lambda, so destroying it counts in the time as well.
    timed(state, raw, [&] {
        auto m = makeModel(order);
        m->reload();
        benchmark::DoNotOptimize(m->rowidAt(0));
    });
}

// A click on another column's header: by its key (Origin) and by a field without one (Name), which
// the store serves with a dynamic index built on first use (its building is printed, not timed).
void BM_Resort(benchmark::State& state)
{
    useTable(int(state.range(0)));
    const bool byKey = state.range(1) != 0;
    KeyOrder other = keyOrder("ORIGINKEY");
    if (!byKey) {
        const auto t0 = Clock::now();
        // Each call of this function prints the line below, but only the first one for a table
        // includes the building of the index.
        other = fileOf<Cigar>().dynamicOrder({{fieldOf("NAME"), false}});
        std::fprintf(stderr, "dynamic index on NAME for %lld rows: %.2f s (first use only)\n",
                     qlonglong(state.range(0)), std::chrono::duration<double>(Clock::now() - t0).count());
    }
    const KeyOrder brand = keyOrder("BRANDKEY");
    // The raw page is in the other column's order only, while the model's mean covers turns in
    // both directions.
    const double raw = rawPage(other, {}, {});
    auto m = makeModel(brand);
    m->reload();
    // Starts true because the model is already in brand order; the first timed call is then a real
    // change of order.
    bool toOther = true;
    timed(state, raw, [&] {
        // Each iteration is one re-sort, to the other column and back by turns.
        m->setOrder(toOther ? other : brand);
        toOther = !toOther;
        benchmark::DoNotOptimize(m->rowidAt(0));
    });
    state.SetLabel(byKey ? "by key" : "by a field without key");
}

// Page Down through the table, compared with one keyset page read raw.
void BM_PageDown(benchmark::State& state)
{
    useTable(int(state.range(0)));
    const KeyOrder order = keyOrder("BRANDKEY");
    auto m = makeModel(order);
    m->reload();
    m->scrollToFraction(0.3);
    // The reference points at a record the model holds, so it is used up before the timed loop
    // moves the model.
    const auto& top = *static_cast<const Cigar*>(m->recordAt(0));
    // The strict comparison lands on the first row after this brand. With brands spread evenly,
    // plenty of them still follow at 0.3 of the table, so the raw page is full.
    const double raw = rawPage(order, QStringLiteral("\"BRAND\" > ?"), {top.BRAND});
    timed(state, raw, [&] {
        // A result of 0 means the list could not move further, and paging starts over from the
        // top. With 10,000 rows the end comes after about 140 pages, as 7,000 rows lie below the
        // starting point.
        if (m->scrollBy(50) == 0)
            m->scrollToTop();
    });
    state.counters["window_rows"] = m->windowRows();
}

// A jump deep into the table (thumb drag, locate): a seek, never reading what lies between.
void BM_DeepSeek(benchmark::State& state)
{
    useTable(int(state.range(0)));
    const KeyOrder order = keyOrder("BRANDKEY");
    auto m = makeModel(order);
    m->reload();
    m->scrollToFraction(0.73);
    // Copied by value, since the jumps below replace the records the model holds.
    const QString brand = static_cast<const Cigar*>(m->recordAt(0))->BRAND;
    const double raw = rawPage(order, QStringLiteral("\"BRAND\" >= ?"), {brand});
    double f = 0.05;
    timed(state, raw, [&] {
        // Visits 13 places by turns: 0.1231, 0.1962 and so on up to 0.9272, then back to 0.05. A
        // step skips about 73,100 of 1,000,000 rows, far more than the 50 visible.
        f = f > 0.9 ? 0.05 : f + 0.0731;
        m->scrollToFraction(f);
        benchmark::DoNotOptimize(m->rowidAt(0));
    });
}

// The same page by OFFSET, for scale: what the keyset seek avoids.
void BM_DeepOffsetRaw(benchmark::State& state)
{
    useTable(int(state.range(0)));
    FileManager& fm = fileOf<Cigar>();
    const QString sql = QStringLiteral("SELECT %1 FROM %2 ORDER BY %3 LIMIT 50 OFFSET ?")
                            .arg(fm.selectList(), fm.qualified(), keyOrder("BRANDKEY").orderBy());
    for (auto _ : state) {
        Statement st = db().prepare(sql);
        // Multiplying first keeps the integer arithmetic exact: 1,000,000 * 73 / 100 is 730,000,
        // whereas 73 / 100 alone would be 0. The depth matches the 0.73 used in BM_DeepSeek.
        st.bind(1, qint64(state.range(0) * 73 / 100));
        int n = 0;
        // Rows are counted without being read into records, so the time is that of SQLite stepping
        // past the skipped rows.
        while (st.step() == SQLITE_ROW)
            ++n;
        benchmark::DoNotOptimize(n);
    }
}

using tbx::bench::statusKiB;

// Peak memory while browsing: the peak is reset first (where the kernel allows it), then the list
// is opened, paged, jumped about, re-sorted, filtered and marked.
void BM_BrowseMemory(benchmark::State& state)
{
    useTable(int(state.range(0)));
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    // QFile buffers what is written, so closing makes sure the byte has been sent before memory is
    // read and browsing starts.
    clear.close();
    // Taken after useTable(), so memory still held from building the table belongs to the starting
    // point and not to the growth.
    const qint64 before = statusKiB("VmRSS:");
    int window = 0;
    for (auto _ : state) {
        auto m = makeModel(keyOrder("BRANDKEY"));
        m->reload();
        // Asks for 20,000 rows of paging: more than the small table has, so it spends the later
        // calls at the bottom, and 2 percent of the large one.
        for (int i = 0; i < 400; ++i)
            m->scrollBy(50);
        for (double f = 0.05; f < 1; f += 0.05)
            m->scrollToFraction(f);
        m->moveToLast();
        // Moves the current row up 5,000 rows from the end, the opposite direction to the paging
        // above.
        for (int i = 0; i < 100; ++i)
            m->moveCurrent(-50);
        m->setOrder(keyOrder("RANKKEY"));
        m->setFilter(QStringLiteral("\"RANKING\" > ?"), {50});
        m->setAllMarked(true);
        m->locate(40);
        // Read at the end of each round; the largest of the rounds is reported.
        window = qMax(window, m->windowRows());
    }
    // The highest resident size so far. If it is 75,000 KiB and the starting size was 60,000,
    // growth_KiB shows 15,000. Where the reset was refused, an earlier peak may be included, which
    // is what the label tells.
    state.counters["VmHWM_KiB"] = double(statusKiB("VmHWM:"));
    state.counters["VmRSS_before_KiB"] = double(before);
    // What browsing added on top of the process as it was: the model's share.
    state.counters["growth_KiB"] = double(statusKiB("VmHWM:") - before);
    state.counters["window_rows"] = window;
    state.SetLabel(reset ? "peak since reset" : "peak of the process (reset refused)");
}

} // namespace

// Sizes in order, so each table is built once: every 10,000-row case, then every 1,000,000 one.
BENCHMARK(BM_BrowseMemory)->Arg(10000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resort)->Args({10000, 1})->Args({10000, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown)->Arg(10000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepSeek)->Arg(10000)->Unit(benchmark::kMicrosecond);
// The first case of this size, so its useTable() call builds the million rows, outside the
// measured loop. Standing ahead of the others also keeps their memory use out of its peak.
BENCHMARK(BM_BrowseMemory)->Arg(1000000)->Iterations(3)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resort)->Args({1000000, 1})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Resort)->Args({1000000, 0})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PageDown)->Arg(1000000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DeepSeek)->Arg(1000000)->Unit(benchmark::kMicrosecond);
// Iterations are fixed at two because each one walks past 730,000 rows.
BENCHMARK(BM_DeepOffsetRaw)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    ErrorManager& em = errors();
    // The error manager is ready and has its presenter before any benchmark opens data, so
    // messages from the first build already go to stderr.
    em.init();
    em.setPresenter(&g_presenter);
    GLO = Globals();
    // Takes the library's own flags out of argc and argv before the benchmarks are run.
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The connection and the managers go first and the folders last, so no file is deleted while
    // it is open. Clearing the map here also keeps that work out of the destruction of statics
    // after main().
    db().shutdown();
    DataManagers::destroy();
    g_folders.clear();
    return 0;
}
