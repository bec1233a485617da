// Backups and password changes of a whole data folder, against the plain work on the same bytes:
//   Backup vs PlainCopy: the online backup of every file (copied, then checked) against copying the
//     files' bytes with the file system
//   Rekey vs RawRekey: the crash-safe re-key (a checked copy under the new key, renamed over)
//     against SQLCipher's own in-place PRAGMA rekey of the same files
#include "BenchData.h"

#include "dictionary/FolderBackup.h"
#include "dictionary/FolderRekey.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>

using namespace tbx;
using namespace tbx::bench;

namespace {

// Times whole-folder work on closed data files: sourceFolder prepares a folder of cigars and shuts
// the connection down before any file is touched. The backup and the plain copy read that folder
// directly. The two re-key benchmarks change a working copy to this password, and the copy is
// renewed before each iteration, because files already re-keyed no longer open with the delivered
// passwords.
const QString kNewPassword = QStringLiteral("Benchmark Fortaleza 2026");

// A default-constructed DataSettings carries the passwords the files start with: data first, then
// configuration.
FolderRekey::Keys deliveredKeys()
{
    const DataSettings d;
    return {d.dataPassword, d.configPassword};
}

// Shutting down leaves no connection of this process on the files while they are copied, replaced
// or re-keyed.
QString sourceFolder(int cigars)
{
    useCigarFolder(cigars);
    const QString folder = db().folder();
    db().shutdown();
    return folder;
}

qint64 folderBytes(const QString& folder)
{
    qint64 n = 0;
    for (const QString& f : FolderRekey::encipheredFiles(folder))
        n += QFileInfo(QDir(folder).filePath(f)).size();
    return n;
}

void copyFolder(const QString& from, const QString& to)
{
    QDir().mkpath(to);
    for (const QString& f : FolderRekey::encipheredFiles(from)) {
        // QFile::copy refuses to overwrite an existing file. Without the removal, a second
        // iteration would keep the re-keyed files of the first.
        QFile::remove(QDir(to).filePath(f));
        QFile::copy(QDir(from).filePath(f), QDir(to).filePath(f));
    }
}

void Backup(benchmark::State& state)
{
    const QString folder = sourceFolder(int(state.range(0)));
    for (auto _ : state) {
        QString made, error;
        if (!FolderBackup::take(folder, deliveredKeys(), &made, &error))
            state.SkipWithError(qPrintable(error));
        state.PauseTiming();
        // Removed with the timing paused, so each iteration starts without earlier backups and the
        // disk does not fill up.
        QDir(FolderBackup::backupsFolder(folder)).removeRecursively();
        state.ResumeTiming();
    }
    state.counters["MB"] = double(folderBytes(folder)) / 1e6;
}
BENCHMARK(Backup)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void PlainCopy(benchmark::State& state)
{
    const QString folder = sourceFolder(int(state.range(0)));
    QTemporaryDir target;
    // The target outlives the iterations, so from the second one on the time includes removing the
    // previous copies.
    for (auto _ : state)
        copyFolder(folder, target.path());
}
BENCHMARK(PlainCopy)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

void Rekey(benchmark::State& state)
{
    const QString folder = sourceFolder(int(state.range(0)));
    QTemporaryDir work;
    for (auto _ : state) {
        state.PauseTiming();
        copyFolder(folder, work.path());
        state.ResumeTiming();
        QString error;
        if (!FolderRekey::run(work.path(), deliveredKeys(), kNewPassword, true, &error))
            state.SkipWithError(qPrintable(error));
    }
}
BENCHMARK(Rekey)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

void RawRekey(benchmark::State& state)
{
    const QString folder = sourceFolder(int(state.range(0)));
    QTemporaryDir work;
    const FolderRekey::Keys old = deliveredKeys();
    for (auto _ : state) {
        state.PauseTiming();
        copyFolder(folder, work.path());
        state.ResumeTiming();
        for (const QString& f : FolderRekey::encipheredFiles(work.path())) {
            sqlite3* h = nullptr;
            sqlite3_open_v2(QFile::encodeName(QDir(work.path()).filePath(f)).constData(), &h, SQLITE_OPEN_READWRITE,
                            nullptr);
            // QMD.TPS is enciphered with the configuration password and the other files with the
            // data password. Afterwards they all share the new one.
            const QByteArray key = (f == QLatin1String("QMD.TPS") ? old.config : old.data).toUtf8();
            const QByteArray fresh = kNewPassword.toUtf8();
            // The key and then the page size must be set before the first read of the file, as
            // SQLCipher needs both to decipher a page.
            sqlite3_key(h, key.constData(), int(key.size()));
            sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
            sqlite3_rekey(h, fresh.constData(), int(fresh.size()));
            sqlite3_close_v2(h);
        }
    }
}
BENCHMARK(RawRekey)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    // No database shutdown follows, since sourceFolder has already done it for each benchmark.
    benchmark::Shutdown();
    return 0;
}
