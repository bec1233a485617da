// The server store beside the file store in the same run, on the same 1,000,000 sample cigars (a
// throwaway cluster on this machine, reached through its unix socket):
//   FirstPage/<store>         the first 50 cigars in brand order
//   ResortByKey/<store>       the first 50 in the ranking key's order
//   BrandContainsPad/<store>  the first 50 whose brand contains "pad" ("Brand * pad"), brand order
//   RawServerFirstPage        the server's floor for ResortByKey/1: the same statement through libpq
//                             alone, its values read as text, no record filled
//   ParallelInserts/<store>   8 processes adding 300 numbered cigars each at once: throughput and
//                             the worst wait of one insert, no question shown
//   PageUnderDeadline/<d>     the server's first page in brand order as a budgeted move reads it, d 1
//                             with a deadline far off (the price of reading under one), d 0 without
//   ScanCutAtDeadline/<ms>    a page through a condition no cigar meets (the server scans them all):
//                             how long the caller is held with a deadline of ms (0: none, to its end)
// Store 0 is the file store, 1 the server store.
#include "BenchData.h"
#include "PgCluster.h"
#include "dictionary/QueryParser.h"
#include "dictionary/ServerSql.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::bench;

namespace {

// Sizes both the file store's folder and the rows copied to the server, so changing it here keeps
// the two stores comparable.
constexpr int kCigars = 1000000;

QString serverFolder()
{
    // Created on the first call and kept until the process ends, when the folder is deleted. Every
    // server run of the page benchmarks therefore gets the same path.
    static QTemporaryDir dir;
    return dir.path();
}

// Fills the server's cigars once per run from the same sample the file store's folder holds.
bool fillServer(test::PgCluster* cluster)
{
    QString error;
    if (!cluster->createStoreDatabase(QStringLiteral("bench"), &error))
        return false;
    const TableDef& t = Cigar::tableDef();
    const TableDef& cfg = tableDef(T_Config);
    // Run in list order, stopping at the first failure: a schema has to exist before the table
    // made in it.
    QStringList script{ServerSql::createSchemaSql(QStringLiteral("CIGARS")), ServerSql::createTableSql(t, "CIGARS"),
                       ServerSql::createSchemaSql(QStringLiteral("main")), ServerSql::createTableSql(cfg, "main")};
    for (const QString& sql : script)
        if (!cluster->exec(sql, QStringLiteral("bench"), &error))
            return false;
    const ServerSettings s = cluster->settings(QStringLiteral("bench"));
    // The column list follows t.fields, and the row loop below walks the same list, so each value
    // lands in its own column. Changing the order of one without the other would mix up the data.
    QStringList cols;
    for (const FieldDef& f : t.fields)
        cols << f.column().toLower();
    ServerConnection conn;
    if (!conn.open(s))
        return false;
    std::fprintf(stderr, "copying %d sample cigars to the server ...\n", kCigars);
    // From here until PQputCopyEnd the connection is in copy mode and takes no other command.
    PGresult* r = PQexec(conn.handle(),
                         QStringLiteral("COPY cigars.cigars (%1) FROM STDIN").arg(cols.join(u',')).toUtf8());
    PQclear(r);
    QByteArray chunk;
    for (int i = 0; i < kCigars; ++i) {
        Cigar c = sampleCigar(i);
        // The sample index starts at 0 and the numbers at 1: index 0 becomes cigar 1, index
        // 999,999 becomes cigar 1,000,000.
        c.UCI = i + 1;
        for (int k = 0; k < int(t.fields.size()); ++k) {
            if (k)
                chunk += '\t';
            // Values go in as they are, while COPY's text format gives tab, newline and backslash
            // a special meaning, so sample text must contain none of them.
            chunk += t.fields[k].storedValue(c).toString().toUtf8();
        }
        chunk += '\n';
        // Sent in pieces of just over 1 MiB (1,048,576 bytes), which keeps memory small. The test
        // comes after the newline, so a piece ends on a whole row.
        if (chunk.size() > (1 << 20)) {
            PQputCopyData(conn.handle(), chunk.constData(), int(chunk.size()));
            chunk.clear();
        }
    }
    PQputCopyData(conn.handle(), chunk.constData(), int(chunk.size()));
    // A null message ends the copy normally; whether the server accepted the rows is known only
    // from the PQgetResult that follows.
    PQputCopyEnd(conn.handle(), nullptr);
    r = PQgetResult(conn.handle());
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        std::fprintf(stderr, "%s\n", PQresultErrorMessage(r));
    PQclear(r);
    // Indexes come after the rows, because building them once over the full table costs less than
    // updating them for each row.
    for (const QString& sql : ServerSql::createIndexSql(t, "CIGARS"))
        cluster->exec(sql, QStringLiteral("bench"));
    // Gives the planner fresh statistics before anything is timed. PostgreSQL refuses VACUUM
    // inside a transaction block, so it is sent on its own.
    cluster->exec(QStringLiteral("VACUUM ANALYZE"), QStringLiteral("bench"));
    return ok;
}

// The configuration a delivered folder holds, put on the server as the transfer would.
void deliverConfiguration(const QString& folder)
{
    // The managers are destroyed before the folder changes and created after it. Both callers
    // write the server settings into the folder first. On return the data layer is shut down again
    // but still points at this folder.
    db().shutdown();
    DataManagers::destroy();
    db().settings().folder = folder;
    DataManagers::create();
    FileManager& fm = DataManagers::file(T_Config);
    fm.open();
    ConfigRecord delivered = ConfigurationFile::deliveredRecord();
    fm.insert(delivered);
    fm.close();
    db().shutdown();
}

void useStore(int store)
{
    if (store == 0) {
        useCigarFolder(kCigars);
        return;
    }
    static bool filled = false;
    test::PgCluster* cluster = test::PgCluster::shared();
    if (!cluster) {
        std::fprintf(stderr, "no test server: %s\n", qPrintable(test::PgCluster::startError()));
        return;
    }
    // The benchmark library may call a benchmark function several times while it settles the
    // iteration count, so the copy is guarded by a static flag. A failed fill leaves it false and
    // the next call tries again.
    if (!filled) {
        filled = fillServer(cluster);
        cluster->settings(QStringLiteral("bench")).write(serverFolder(), nullptr);
        static QuietPresenter quiet;
        errors().setPresenter(&quiet);
        deliverConfiguration(serverFolder());
    }
    // Static because errors() goes on using the presenter after this function has returned.
    static QuietPresenter presenter;
    errors().setPresenter(&presenter);
    db().shutdown();
    DataManagers::destroy();
    db().settings().folder = serverFolder();
    DataManagers::create();
    fileOf<Cigar>().open();
}

void firstPage(benchmark::State& state, const KeyOrder& order, const QString& where, const QVariantList& params)
{
    FileManager& fm = fileOf<Cigar>();
    for (auto _ : state) {
        // Declared inside the loop, so each pass starts empty and the freeing of its 50 records is
        // timed too.
        std::vector<std::unique_ptr<Record>> rows;
        fm.readPage(order, nullptr, 50, where, params, rows);
        if (rows.size() != 50)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(rows);
    }
}

void FirstPage(benchmark::State& state)
{
    useStore(int(state.range(0)));
    firstPage(state, KeyOrder::forKey(Cigar::tableDef(), Cigar::tableDef().keyIndex("BRANDKEY")), {}, {});
}
BENCHMARK(FirstPage)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void ResortByKey(benchmark::State& state)
{
    useStore(int(state.range(0)));
    firstPage(state, KeyOrder::forKey(Cigar::tableDef(), Cigar::tableDef().keyIndex("RANKKEY")), {}, {});
}
BENCHMARK(ResortByKey)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void BrandContainsPad(benchmark::State& state)
{
    useStore(int(state.range(0)));
    const TableDef& t = Cigar::tableDef();
    std::vector<QueryColumn> columns{QueryColumn(QStringLiteral("Brand"), t, QStringLiteral("BRAND"))};
    QueryFilter filter;
    QString error;
    // Parsed once, before the timed loop, so the figure covers the reading alone.
    QueryParser().parse(QStringLiteral("Brand * pad"), columns, 0, &filter, &error);
    firstPage(state, KeyOrder::forKey(t, t.keyIndex("BRANDKEY")), filter.where, filter.params);
}
BENCHMARK(BrandContainsPad)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void RawServerFirstPage(benchmark::State& state)
{
    useStore(1);
    ServerConnection conn;
    if (!conn.open(test::PgCluster::shared()->settings(QStringLiteral("bench")))) {
        state.SkipWithError("no server");
        return;
    }
    const QByteArray sql = QStringLiteral("SELECT %1 FROM cigars.cigars ORDER BY ranking DESC, rowid LIMIT $1")
                               .arg(fileOf<Cigar>().selectList().toLower())
                               .toUtf8();
    PQclear(PQprepare(conn.handle(), "page", sql.constData(), 1, nullptr));
    const char* limit = "50";
    for (auto _ : state) {
        PGresult* r = PQexecPrepared(conn.handle(), "page", 1, &limit, nullptr, nullptr, 0);
        if (PQresultStatus(r) != PGRES_TUPLES_OK || PQntuples(r) != 50)
            state.SkipWithError("short page");
        qint64 bytes = 0;
        for (int row = 0; row < PQntuples(r); ++row)
            for (int col = 0; col < PQnfields(r); ++col)
                bytes += qstrlen(PQgetvalue(r, row, col));
        benchmark::DoNotOptimize(bytes);
        PQclear(r);
    }
}
BENCHMARK(RawServerFirstPage)->Unit(benchmark::kMicrosecond);

void PageUnderDeadline(benchmark::State& state)
{
    useStore(1);
    const bool deadline = state.range(0) != 0;
    FileManager& fm = fileOf<Cigar>();
    const KeyOrder order = KeyOrder::forKey(Cigar::tableDef(), Cigar::tableDef().keyIndex("BRANDKEY"));
    fm.countRecords(); // connected before the first read under a deadline
    ServerConnection* server = db().server();
    if (!server) {
        state.SkipWithError("no server");
        return;
    }
    for (auto _ : state) {
        if (deadline)
            server->setDeadline(std::chrono::steady_clock::now() + std::chrono::seconds(10));
        std::vector<std::unique_ptr<Record>> rows;
        fm.readPage(order, nullptr, 50, {}, {}, rows);
        server->clearDeadline();
        if (rows.size() != 50)
            state.SkipWithError("short page");
        benchmark::DoNotOptimize(rows);
    }
}
BENCHMARK(PageUnderDeadline)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

void ScanCutAtDeadline(benchmark::State& state)
{
    useStore(1);
    const int ms = int(state.range(0));
    FileManager& fm = fileOf<Cigar>();
    fm.countRecords(); // connected before the first read under a deadline
    ServerConnection* server = db().server();
    if (!server) {
        state.SkipWithError("no server");
        return;
    }
    // As a budgeted move reads it, the cut reported by the step (and not as a failed read).
    const QString sql = QStringLiteral("SELECT rowid FROM %1 WHERE \"NAME\" LIKE ? ORDER BY \"BRAND\", rowid LIMIT 50")
                            .arg(fm.qualified());
    int cut = 0;
    for (auto _ : state) {
        if (ms > 0)
            server->setDeadline(std::chrono::steady_clock::now() + std::chrono::milliseconds(ms));
        Statement st = db().prepare(sql);
        st.bindAll({QStringLiteral("%no such cigar%")});
        const int rc = st.step();
        cut += rc == SQLITE_INTERRUPT && server->deadlineHit() ? 1 : 0;
        server->clearDeadline();
        if (rc != SQLITE_DONE && rc != SQLITE_INTERRUPT)
            state.SkipWithError("the read failed");
    }
    state.counters["cut"] = double(cut) / double(state.iterations());
}
BENCHMARK(ScanCutAtDeadline)->Arg(0)->Arg(25)->Unit(benchmark::kMillisecond)->Iterations(5);

// A station of ParallelInserts: N numbered cigars, one at a time; prints the worst wait in µs.
int insertChild(const QString& folder, int n)
{
    // Runs in a process of its own and inherits no state from the parent: presenter, folder and
    // managers are all set up afresh.
    static QuietPresenter presenter;
    errors().setPresenter(&presenter);
    db().settings().folder = folder;
    DataManagers::create();
    FileManager& fm = fileOf<Cigar>();
    fm.open();
    qint64 worst = 0;
    for (int i = 0; i < n; ++i) {
        Cigar c = sampleCigar(i);
        QElapsedTimer t;
        // Started after the sample is built, so only the insert is measured.
        t.start();
        if (fm.insert(c) != 0)
            return 1;
        worst = std::max(worst, t.nsecsElapsed() / 1000);
    }
    // The parent reads the whole standard output as one number, so nothing else may be printed
    // there.
    std::printf("%lld\n", worst);
    return 0;
}

void ParallelInserts(benchmark::State& state)
{
    const int store = int(state.range(0));
    constexpr int kStations = 8, kEach = 300;
    static QTemporaryDir scratch;
    // Static, so names never repeat across calls: if the file store's run takes folder 1, the
    // server's takes folder 2 and database inserts2.
    static int round = 0;
    for (auto _ : state) {
        const QString folder = scratch.filePath(QString::number(++round));
        QDir().mkpath(folder);
        ConfigurationFile::deliver(folder);
        if (store == 1) {
            test::PgCluster* cluster = test::PgCluster::shared();
            const QString name = QStringLiteral("inserts%1").arg(round);
            cluster->createStoreDatabase(name);
            const TableDef& cfg = tableDef(T_Config);
            for (const QString& sql :
                 QStringList{ServerSql::createSchemaSql("main"), ServerSql::createTableSql(cfg, "main")})
                cluster->exec(sql, name);
            // The stations are given only the folder and a count, so the server's settings have to
            // be in the folder before they start.
            cluster->settings(name).write(folder, nullptr);
            deliverConfiguration(folder);
        }
        // The table made before the stations start, as in a folder in use.
        db().shutdown();
        DataManagers::destroy();
        db().settings().folder = folder;
        DataManagers::create();
        fileOf<Cigar>().open();
        fileOf<Cigar>().countRecords();
        db().shutdown();
        // The total time includes starting the eight processes and opening their stores; the worst
        // wait does not.
        QElapsedTimer timer;
        timer.start();
        std::vector<std::unique_ptr<QProcess>> stations;
        for (int i = 0; i < kStations; ++i) {
            stations.push_back(std::make_unique<QProcess>());
            stations.back()->start(QCoreApplication::applicationFilePath(),
                                   {QStringLiteral("--insert-child"), folder, QString::number(kEach)});
        }
        qint64 worst = 0;
        bool ok = true;
        for (auto& p : stations) {
            // ok stands last on purpose: put first, one failure would skip the wait for the
            // remaining stations. Each wait is limited to 600,000 ms, ten minutes.
            ok = p->waitForFinished(600000) && p->exitCode() == 0 && ok;
            worst = std::max(worst, p->readAllStandardOutput().trimmed().toLongLong());
        }
        const double seconds = timer.nsecsElapsed() / 1e9;
        if (!ok)
            state.SkipWithError("a station failed");
        state.SetIterationTime(seconds);
        // 8 stations with 300 cigars make 2,400 inserts; in 4 seconds that is 600 per second.
        state.counters["inserts_per_s"] = kStations * kEach / seconds;
        state.counters["worst_wait_ms"] = double(worst) / 1000.0;
    }
}
BENCHMARK(ParallelInserts)->Arg(0)->Arg(1)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    // Tested before the benchmark library starts, so a station only inserts and exits instead of
    // running the benchmarks and starting stations itself.
    if (argc == 4 && qstrcmp(argv[1], "--insert-child") == 0)
        return insertChild(QString::fromLocal8Bit(argv[2]), atoi(argv[3]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    // The data layer closes its connection while the server is still running; only then is the
    // cluster stopped.
    db().shutdown();
    test::PgCluster::stopShared();
    return 0;
}
