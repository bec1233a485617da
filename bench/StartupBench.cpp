// Cold start: the services of the entry sequence, the configuration loaded, the frame shown with its
// splash, and the first idle turn of the event loop. The baseline is what no start can avoid: one
// keyed open of the configuration file and a read of its schema, in raw SQLCipher.
#include "dictionary/ConfigurationFile.h"
#include "dictionary/Database.h"
#include "dictionary/Records.h"
#include "shell/EntrySequence.h"
#include "shell/Main.h"

#include <QApplication>
#include <QDir>
#include <QTemporaryDir>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

using namespace tbx;

namespace {

// A fresh data folder with the delivered configuration file, made the current folder.
struct StartFolder
{
    StartFolder()
    {
        ConfigurationFile::deliver(dir.path());
        previous = QDir::currentPath();
        QDir::setCurrent(dir.path());
    }
    ~StartFolder() { QDir::setCurrent(previous); }
    QTemporaryDir dir;
    QString previous;
};

void BM_ColdStartToIdle(benchmark::State& state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto folder = std::make_unique<StartFolder>();
        state.ResumeTiming();
        {
            ProgramServices services;
            Main frame;
            frame.open();
            // The first idle turn: everything the opening posted has been handled.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
            qApp->exec();
            benchmark::DoNotOptimize(frame.isVisible());
            state.PauseTiming();
            frame.close();
        }
        folder.reset();
        state.ResumeTiming();
    }
}

void BM_RawKeyedOpenBaseline(benchmark::State& state)
{
    StartFolder folder;
    const QByteArray path = QDir(folder.dir.path()).filePath(tableDef(T_Config).fileName()).toLocal8Bit();
    const QByteArray key = DataSettings().configPassword.toUtf8();
    for (auto _ : state) {
        sqlite3* handle = nullptr;
        sqlite3_open_v2(path.constData(), &handle, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_key(handle, key.constData(), int(key.size()));
        sqlite3_exec(handle, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr);
        sqlite3_close(handle);
    }
}

} // namespace

BENCHMARK(BM_ColdStartToIdle)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_RawKeyedOpenBaseline)->Unit(benchmark::kMillisecond)->Iterations(10);

int main(int argc, char** argv)
{
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
