// Stations contending for the write lock: four processes on one data folder each insert 2,000
// numbered cigars at once. Per insert, its wall time (the wait for the files and the write); per
// run, the worst and the 99th-percentile insert and how often the numbering question came.
//   StationsThroughFileManager: the data layer (write queue, short busy waits, retries)
//   StationsRaw: raw SQLCipher, BEGIN IMMEDIATE with SQLite's own busy timeout of 2 s, retried
//                until it succeeds; the wait a station sees without the queue
// Each run starts this program again as the stations: `DataContentionBench --station layer|raw DIR N`.
#include "BenchData.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::bench;

namespace {

struct CountingPresenter : ErrorPresenter
{
    int questions = 0;
    Answer present(Level level, const QString& title, const QString& text, int) override
    {
        std::fprintf(stderr, "%s: %s\n", qPrintable(title), qPrintable(text));
        if (level == Level::User)
            ++questions;
        return level == Level::User ? Answer::Yes : Answer::Ok;
    }
};

// One station through the data layer: prints each insert's microseconds, then "q <questions>".
int layerStation(const QString& folder, int n)
{
    CountingPresenter presenter;
    errors().setPresenter(&presenter);
    db().settings().folder = folder;
    DataManagers::create();
    FileManager& fm = fileOf<Cigar>();
    fm.open();
    for (int i = 0; i < n; ++i) {
        Cigar c;
        c.BRAND = QStringLiteral("Station %1").arg(QCoreApplication::applicationPid());
        c.RANKING = 80;
        c.GAUGE = 50;
        c.LENGTH = 6;
        QElapsedTimer t;
        t.start();
        if (fm.insert(c) != 0)
            return 1;
        std::printf("%lld\n", static_cast<long long>(t.nsecsElapsed() / 1000));
    }
    std::printf("q %d\n", presenter.questions);
    db().shutdown();
    return 0;
}

// One station over raw SQLCipher, numbering the same way (highest number plus one) in one
// immediate transaction per cigar.
int rawStation(const QString& folder, int n)
{
    sqlite3* h = nullptr;
    const QString path = QDir(folder).filePath(QStringLiteral("CIGARS.TPS"));
    if (sqlite3_open(QFile::encodeName(path).constData(), &h) != SQLITE_OK)
        return 1;
    const QByteArray key = DataSettings().dataPassword.toUtf8();
    sqlite3_key(h, key.constData(), int(key.size()));
    sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(h, 2000);
    sqlite3_stmt* next = nullptr;
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(h, "SELECT coalesce(max(UCI), 0) + 1 FROM CIGARS", -1, &next, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO CIGARS (UCI, BRAND, RANKING, GAUGE, LENGTH) VALUES (?, 'Raw', 80, 50, 6000)", -1,
                       &insert, nullptr);
    int retries = 0;
    for (int i = 0; i < n; ++i) {
        QElapsedTimer t;
        t.start();
        for (;;) {
            if (sqlite3_exec(h, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) {
                ++retries;
                continue;
            }
            sqlite3_step(next);
            sqlite3_bind_int64(insert, 1, sqlite3_column_int64(next, 0));
            sqlite3_reset(next);
            const int rc = sqlite3_step(insert);
            sqlite3_reset(insert);
            if (rc == SQLITE_DONE && sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
                break;
            sqlite3_exec(h, "ROLLBACK", nullptr, nullptr, nullptr);
            ++retries;
        }
        std::printf("%lld\n", static_cast<long long>(t.nsecsElapsed() / 1000));
    }
    // A raw station has no question; its timed-out waits are what the layer would have asked about.
    std::printf("q %d\n", retries);
    sqlite3_finalize(next);
    sqlite3_finalize(insert);
    sqlite3_close(h);
    return 0;
}

void runStations(benchmark::State& state, const char* kind)
{
    static QuietPresenter presenter;
    errors().setPresenter(&presenter);
    const int stations = int(state.range(0));
    const int each = int(state.range(1));
    std::vector<qint64> waits;
    qint64 questions = 0;
    for (auto _ : state) {
        state.PauseTiming();
        QTemporaryDir dir;
        ConfigurationFile::deliver(dir.path());
        // The file and its table exist before the stations start.
        db().shutdown();
        DataManagers::destroy();
        db().settings().folder = dir.path();
        DataManagers::create();
        fileOf<Cigar>().open();
        fileOf<Cigar>().countRecords();
        db().shutdown();
        state.ResumeTiming();
        std::vector<std::unique_ptr<QProcess>> procs;
        for (int i = 0; i < stations; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(QCoreApplication::applicationFilePath(),
                     {QStringLiteral("--station"), QString::fromLatin1(kind), dir.path(), QString::number(each)});
            procs.push_back(std::move(p));
        }
        for (auto& p : procs) {
            p->waitForFinished(-1);
            for (const QByteArray& line : p->readAllStandardOutput().split('\n')) {
                if (line.startsWith("q "))
                    questions += line.mid(2).toLongLong();
                else if (!line.isEmpty())
                    waits.push_back(line.toLongLong());
            }
            if (p->exitCode() != 0)
                state.SkipWithError("a station failed");
        }
    }
    std::sort(waits.begin(), waits.end());
    if (waits.empty())
        return;
    const auto at = [&](double q) { return double(waits[std::min(waits.size() - 1, size_t(q * waits.size()))]); };
    state.counters["inserts"] = double(waits.size());
    state.counters["median_ms"] = at(0.5) / 1000.0;
    state.counters["p99_ms"] = at(0.99) / 1000.0;
    state.counters["worst_ms"] = double(waits.back()) / 1000.0;
    state.counters[std::string(kind) == "raw" ? "timeouts" : "questions"] = double(questions);
}

void StationsThroughFileManager(benchmark::State& state)
{
    runStations(state, "layer");
}
BENCHMARK(StationsThroughFileManager)->Args({4, 2000})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

void StationsRaw(benchmark::State& state)
{
    runStations(state, "raw");
}
BENCHMARK(StationsRaw)->Args({4, 2000})->Unit(benchmark::kSecond)->Iterations(1)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc == 5 && QByteArray(argv[1]) == "--station") {
        const QString folder = QString::fromLocal8Bit(argv[3]);
        const int n = QByteArray(argv[4]).toInt();
        return QByteArray(argv[2]) == "raw" ? rawStation(folder, n) : layerStation(folder, n);
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    db().shutdown();
    return 0;
}
