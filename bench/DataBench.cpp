// The data layer against raw SQLCipher statements on the same connection and files.
//   InsertThroughFileManager vs RawInsert: one cigar per transaction (numbering and rules included)
//   InsertBatched*: the same inside one transaction, where the layer's own cost shows
//   PageThroughFileManager vs RawPage: 50 cigars in brand-key order after a record deep in 1,000,000
//   CascadeDelete*: a location with 1,000 purchases of 10 lines each, deleted in one transaction
//   FirstUseOfAFile/<ahead>: the first open of the cigar file after the connection is made (what a
//     window's first use of it costs the window thread), without (0) and with (1) the keys
//     derived ahead (given the time the frame takes to open before that first use)
#include "BenchData.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QThread>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::bench;

namespace {

// The directory is made at the first call and removed at program exit, so the folders of all runs
// sit side by side until then.
QTemporaryDir* scratch()
{
    static QTemporaryDir dir;
    return &dir;
}

// Each call moves the data layer to a new, numbered subfolder. The benchmark library may call a
// benchmark function several times while it settles the iteration count, and this way no call
// meets rows left by an earlier one.
void useEmptyFolder()
{
    // Static because its address is handed to errors() and must stay valid after this function
    // returns.
    static QuietPresenter presenter;
    errors().setPresenter(&presenter);
    // The connection and the managers go before the folder changes, and the managers are made
    // again only once the setting names the new folder.
    db().shutdown();
    DataManagers::destroy();
    static int n = 0;
    const QString folder = scratch()->filePath(QString::number(++n));
    QDir().mkpath(folder);
    ConfigurationFile::deliver(folder);
    db().settings().folder = folder;
    DataManagers::create();
    for (int id = 0; id < TableCount; ++id)
        DataManagers::file(id).open();
}

void FirstUseOfAFile(benchmark::State& state)
{
    useEmptyFolder(); // every file made
    const QString folder = db().settings().folder;
    // Set before the loop, whose first step drops the connection, so each connection the loop
    // makes comes up under this setting.
    db().settings().deriveKeysAhead = state.range(0) == 1;
    for (auto _ : state) {
        state.PauseTiming();
        // Without this, only the first iteration would measure a first open; the later ones would
        // find the cigar file already in use.
        db().shutdown();
        // Reading the configuration brings the connection up while the clock is paused, which
        // leaves only the cigar file's own opening to the timed part.
        if (DataManagers::file(T_Config).countRecords() < 0) // the configuration read at start-up
            state.SkipWithError("no connection");
        QThread::msleep(500); // the frame opening
        state.ResumeTiming();
        if (fileOf<Cigar>().countRecords() < 0)
            state.SkipWithError("open failed");
    }
    // The settings are shared by the whole process, so the benchmarks that run after this one
    // would otherwise inherit the choice.
    db().settings().deriveKeysAhead = false;
}
// The count is fixed because the 500 ms sleep falls in paused time: a count chosen by measured
// time alone could make the run very long.
BENCHMARK(FirstUseOfAFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6);

// Columns and marks follow the order of t.fields, and bindCigar relies on the same order to put
// each value in its column.
QString rawInsertSql()
{
    const TableDef& t = Cigar::tableDef();
    QStringList cols, marks;
    for (const FieldDef& f : t.fields) {
        cols << u'"' + f.column() + u'"';
        marks << QStringLiteral("?");
    }
    return QStringLiteral("INSERT INTO \"CIGARS\".\"CIGARS\" (%1) VALUES (%2)").arg(cols.join(u','), marks.join(u','));
}

// SQLite numbers parameters from 1, so field 0 goes to parameter 1.
void bindCigar(sqlite3_stmt* st, const Cigar& c)
{
    const TableDef& t = Cigar::tableDef();
    for (int i = 0; i < int(t.fields.size()); ++i)
        t.fields[i].bind(st, i + 1, c, t.fields[i]);
}

void InsertThroughFileManager(benchmark::State& state)
{
    useEmptyFolder();
    FileManager& fm = fileOf<Cigar>();
    int i = 0;
    for (auto _ : state) {
        // UCI is left unset, so the numbering is part of the measured insert.
        Cigar c = sampleCigar(i++);
        if (fm.insert(c) != 0)
            state.SkipWithError("insert failed");
    }
}
BENCHMARK(InsertThroughFileManager)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void RawInsert(benchmark::State& state)
{
    useEmptyFolder();
    fileOf<Cigar>().countRecords(); // attaches and creates the file
    // Prepared after the count above, because the statement names the CIGARS schema, which must be
    // attached by then. No transaction is begun here, so each step commits by itself.
    Statement st = db().prepare(rawInsertSql());
    int i = 0;
    for (auto _ : state) {
        Cigar c = sampleCigar(i);
        // The first cigar is sample 0 with number 1; counting up from an empty table keeps the
        // numbers unique without asking the file.
        c.UCI = ++i;
        bindCigar(st.get(), c);
        if (st.step() != SQLITE_DONE)
            state.SkipWithError("insert failed");
        // A statement that has run must be reset before new values can be bound to it.
        st.reset();
    }
}
BENCHMARK(RawInsert)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void InsertBatchedThroughFileManager(benchmark::State& state)
{
    useEmptyFolder();
    FileManager& fm = fileOf<Cigar>();
    db().begin({&Cigar::tableDef()});
    int i = 0;
    for (auto _ : state) {
        Cigar c = sampleCigar(i++);
        fm.insert(c);
    }
    // Outside the loop, so the cost of the commit is not in the time per insert.
    db().commit();
}
BENCHMARK(InsertBatchedThroughFileManager)->Unit(benchmark::kMicrosecond);

void InsertBatchedRaw(benchmark::State& state)
{
    useEmptyFolder();
    fileOf<Cigar>().countRecords();
    db().begin({&Cigar::tableDef()});
    Statement st = db().prepare(rawInsertSql());
    int i = 0;
    for (auto _ : state) {
        Cigar c = sampleCigar(i);
        c.UCI = ++i;
        bindCigar(st.get(), c);
        st.step();
        st.reset();
    }
    // Replaces the prepared insert with an empty statement, so that it is not held across the
    // commit.
    st = Statement();
    db().commit();
}
BENCHMARK(InsertBatchedRaw)->Unit(benchmark::kMicrosecond);

// A record deep in the brand order to page after.
Cigar deepCigar(const KeyOrder& order)
{
    FileManager& fm = fileOf<Cigar>();
    Cigar probe;
    // In the sample, 17 of the 24 equally frequent brands sort before Partagas, about 708,000 of
    // 1,000,000 cigars. The probe equals no sample exactly, since sampleCigar puts a number after
    // each name.
    probe.BRAND = QStringLiteral("Partagas");
    probe.NAME = QStringLiteral("Lonsdale");
    fm.seek(order, probe);
    return probe;
}

void PageThroughFileManager(benchmark::State& state)
{
    // The first run on a machine writes the cigars here, before the loop and so outside the
    // measured time.
    useCigarFolder(int(state.range(0)));
    FileManager& fm = fileOf<Cigar>();
    const KeyOrder order = KeyOrder::forKey(Cigar::tableDef(), Cigar::tableDef().keyIndex("BRANDKEY"));
    const Cigar after = deepCigar(order);
    for (auto _ : state) {
        // Made anew in each iteration, so creating and freeing the 50 records counts towards the
        // page's time.
        std::vector<std::unique_ptr<Record>> rows;
        fm.readPage(order, &after, 50, {}, {}, rows);
        if (rows.size() != 50)
            state.SkipWithError("short page");
        state.counters["rows"] = double(rows.size());
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(PageThroughFileManager)->Arg(1000000)->Unit(benchmark::kMicrosecond);

void RawPage(benchmark::State& state)
{
    // The same page by hand: the key index's ranges after the record, one after the other, each
    // statement prepared once; columns read straight off the statement.
    useCigarFolder(int(state.range(0)));
    FileManager& fm = fileOf<Cigar>();
    const KeyOrder order = KeyOrder::forKey(Cigar::tableDef(), Cigar::tableDef().keyIndex("BRANDKEY"));
    const Cigar after = deepCigar(order);
    const QVariantList values = order.termValues(after);
    std::vector<sqlite3_stmt*> levels;
    for (int level = 0; level < order.levelCount(); ++level) {
        // The levels run from the range nearest the record outwards. With three levels, level 0
        // sorts from term 2, level 1 from term 1 and level 2 from term 0.
        const QString sql = QStringLiteral("SELECT %1 FROM \"CIGARS\".\"CIGARS\"%2 WHERE %3 ORDER BY %4 LIMIT ?")
                                .arg(fm.selectList(), order.indexedBy(), order.levelPredicate(level, false),
                                     order.orderByFrom(order.levelCount() - 1 - level));
        sqlite3_stmt* st = nullptr;
        sqlite3_prepare_v2(db().handle(), sql.toUtf8().constData(), -1, &st, nullptr);
        levels.push_back(st);
    }
    // Must not exceed the number of columns selectList() yields, since SQLite leaves reading a
    // column out of range undefined.
    const int columns = int(Cigar::tableDef().fields.size()) + 2;
    for (auto _ : state) {
        int n = 0;
        for (int level = 0; level < int(levels.size()) && n < 50; ++level) {
            sqlite3_stmt* st = levels[level];
            const QVariantList v = order.levelValues(level, values);
            for (int i = 0; i < v.size(); ++i)
                detail::bindValue(st, i + 1, v.at(i));
            // The limit is the last parameter, after the range's own values. If the first range
            // gave 30 rows, the next is asked for 20.
            sqlite3_bind_int(st, int(v.size()) + 1, 50 - n);
            while (sqlite3_step(st) == SQLITE_ROW) {
                for (int c = 0; c < columns; ++c) {
                    if (sqlite3_column_type(st, c) == SQLITE_TEXT)
                        benchmark::DoNotOptimize(detail::readText(st, c));
                    else
                        benchmark::DoNotOptimize(sqlite3_column_int64(st, c));
                }
                ++n;
            }
            // Needed even when the rows ran out: the next iteration binds new values to this same
            // statement.
            sqlite3_reset(st);
        }
        state.counters["rows"] = n;
    }
    // These were prepared directly through SQLite, without a Statement to own them, so they are
    // finalized by hand.
    for (sqlite3_stmt* st : levels)
        sqlite3_finalize(st);
}
BENCHMARK(RawPage)->Arg(1000000)->Unit(benchmark::kMicrosecond);

// A location with 1,000 purchases of 10 lines each, written in one transaction.
void makeLocation(const QString& code)
{
    db().begin({&Location::tableDef(), &PurchaseHeader::tableDef(), &PurchaseLine::tableDef()});
    Location loc;
    loc.CODE = code;
    fileOf<Location>().insert(loc);
    for (int p = 0; p < 1000; ++p) {
        PurchaseHeader pur;
        pur.LOCATION = code;
        // Must come before the lines, which take their UPI from the header once it has been
        // inserted.
        fileOf<PurchaseHeader>().insert(pur);
        for (int l = 0; l < 10; ++l) {
            PurchaseLine line;
            line.UPI = pur.UPI;
            line.SEQUENCE = l + 1;
            line.UCI = l;
            fileOf<PurchaseLine>().tryInsert(line);
        }
    }
    db().commit();
}

void CascadeDeleteThroughRelationManager(benchmark::State& state)
{
    useEmptyFolder();
    for (auto _ : state) {
        state.PauseTiming();
        // Each iteration deletes what it measures, so the 11,001 records are written again while
        // the clock is paused.
        makeLocation(QStringLiteral("CASA"));
        Location loc;
        loc.CODE = QStringLiteral("CASA");
        fileOf<Location>().fetch(0, loc);
        state.ResumeTiming();
        if (relationsOf<Location>().deleteRecord(loc, false) != 0)
            state.SkipWithError("delete failed");
    }
}
BENCHMARK(CascadeDeleteThroughRelationManager)->Unit(benchmark::kMillisecond)->Iterations(5);

void CascadeDeleteRaw(benchmark::State& state)
{
    useEmptyFolder();
    for (auto _ : state) {
        state.PauseTiming();
        makeLocation(QStringLiteral("CASA"));
        state.ResumeTiming();
        db().begin({&Location::tableDef(), &PurchaseHeader::tableDef(), &PurchaseLine::tableDef()});
        // The lines go first because they are found through their headers; with the headers
        // already deleted, the subquery would be empty and the lines would stay.
        db().exec(QStringLiteral("DELETE FROM \"Purchase\".\"PURDTL\" WHERE UPI IN "
                                 "(SELECT UPI FROM \"Purchase\".\"PURHdr\" WHERE LOCATION = 'CASA')"));
        db().exec(QStringLiteral("DELETE FROM \"Purchase\".\"PURHdr\" WHERE LOCATION = 'CASA'"));
        db().exec(QStringLiteral("DELETE FROM \"Locations\".\"Locations\" WHERE CODE = 'CASA'"));
        // Inside the timed part, since making the deletion durable belongs to its cost.
        db().commit();
    }
}
BENCHMARK(CascadeDeleteRaw)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // Closes the connection while the scratch directory still exists; that static is destroyed,
    // and its files removed, only after main returns.
    db().shutdown();
    return 0;
}
