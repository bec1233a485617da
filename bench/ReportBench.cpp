// The dossier summary rendered to PDF from 1,000, 10,000 and 100,000 cigars: time per run, pages, and the
// process's peak resident memory, to see that memory follows the page being drawn, not the cigars.
#include "BenchData.h"

#include "reportengine/ReportRenderer.h"
#include "reports/PrintDossierSummary.h"

#include <QApplication>
#include <QFile>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
double statusKiB(const char* key)
{
    return double(tbx::bench::statusKiB((QByteArray(key) + ':').constData()));
}

double g_rssAfter1000 = -1;

void BM_DossierSummaryToPdf(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    tbx::bench::useCigarFolder(cigars);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("summary.pdf"));
    tbx::RenderResult result;
    for (auto _ : state) {
        tbx::PreparedReport job = tbx::dossierSummary();
        result = tbx::renderToPdf(job.report, *job.source, file);
        benchmark::DoNotOptimize(result.pageCount);
    }
    if (result.recordCount != cigars)
        state.SkipWithError("not every cigar printed");
    const double rss = statusKiB("VmRSS");
    state.counters["pages"] = result.pageCount;
    state.counters["VmHWM_KiB"] = statusKiB("VmHWM");
    state.counters["VmRSS_KiB"] = rss;
    state.counters["pdf_KiB"] = QFile(file).size() / 1024.0;
    if (cigars == 1000)
        g_rssAfter1000 = rss;
    else if (g_rssAfter1000 > 0)
        state.counters["RSS_growth_from_1000_KiB"] = rss - g_rssAfter1000;
}
BENCHMARK(BM_DossierSummaryToPdf)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
