// The dossier summary rendered to PDF from 1,000, 10,000 and 100,000 cigars, and the
// purchase-tracking report from 10,000 and 100,000 purchase lines (100 and 1,000 locations with 10
// purchases of 10 lines): time per run, pages, and the process's peak resident memory, to see that
// memory follows the page being drawn, not the records. The joined view is also read alone, beside
// one raw SQLCipher join over the same rows, to show what streaming it level by level costs.
// The summary's preview saved as PDF from 1,000 and 100,000 cigars: the whole save and the window
// thread's longest busy spell while it runs, against the straight run above.
#include "BenchData.h"
#include "PurchaseFolder.h"
#include "Watchdog.h"

#include "dictionary/Dates.h"
#include "reportengine/JoinedReportSource.h"
#include "reportengine/RecordedPageSink.h"
#include "reportengine/ReportPageStore.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportRenderer.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRunner.h"
#include "reports/PrintDossierSummary.h"
#include "reports/PurchaseTrackingRpt.h"

#include <sqlcipher/sqlite3.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QToolButton>
#include <benchmark/benchmark.h>

namespace {

using tbx::bench::kLinesPerPurchase;
using tbx::bench::kPurchasesPerLocation;
using tbx::bench::usePurchaseFolder;

// A line of /proc/self/status in KiB ("VmHWM", "VmRSS").
double statusKiB(const char* key)
{
    // The colon is added so the lookup matches the label as the status text writes it, such as
    // "VmRSS:". The temporary byte array lives until the whole expression ends, so the pointer
    // handed over stays valid during the call.
    return double(tbx::bench::statusKiB((QByteArray(key) + ':').constData()));
}

// Resident memory left by the 1,000-cigar run, kept for the larger runs later in the same process.
// While it is negative no such run has happened, and the growth counter is left out.
double g_rssAfter1000 = -1;

// Times preparing the report as well as rendering it, since the job is built anew inside the loop.
// The folder of cigars is set up before the loop and stays out of the time.
void BM_DossierSummaryToPdf(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    tbx::bench::useCigarFolder(cigars);
    // The directory and the PDF in it are removed when the function returns, so the file's size
    // has to be read before then. Each iteration writes to the same path.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("summary.pdf"));
    tbx::RenderResult result;
    for (auto _ : state) {
        tbx::PreparedReport job = tbx::dossierSummary();
        result = tbx::renderToPdf(job.report, *job.source, file);
        benchmark::DoNotOptimize(result.pageCount);
    }
    // Checks the last iteration's result; a run that printed fewer or more records than cigars is
    // reported as an error, not as a fast time.
    if (result.recordCount != cigars)
        state.SkipWithError("not every cigar printed");
    const double rss = statusKiB("VmRSS");
    state.counters["pages"] = result.pageCount;
    // VmHWM is the peak of the whole process and does not fall between runs, so a later run's
    // figure includes the earlier ones. VmRSS is the present size, read here after the loop's last
    // job has been destroyed.
    state.counters["VmHWM_KiB"] = statusKiB("VmHWM");
    state.counters["VmRSS_KiB"] = rss;
    state.counters["pdf_KiB"] = QFile(file).size() / 1024.0;
    if (cigars == 1000)
        g_rssAfter1000 = rss;
    else if (g_rssAfter1000 > 0)
        state.counters["RSS_growth_from_1000_KiB"] = rss - g_rssAfter1000;
}
// The sizes ascend because the 1,000 run must come first to give the others their starting point,
// and because a large run first would hide the peaks of the smaller ones.
BENCHMARK(BM_DossierSummaryToPdf)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Save as PDF from the summary's preview, its pages laid out already (as the preview's layout
// leaves them in its page store): the whole save as the Save button's dialog starts it, the
// window thread's longest busy spell meanwhile, and what the save added to the peak memory.
void BM_DossierSummaryPreviewSaveAsPdf(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    tbx::bench::useCigarFolder(cigars);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("summary.pdf"));
    tbx::PreparedReport job = tbx::dossierSummary();
    auto store = std::make_shared<tbx::ReportPageStore>();
    tbx::RenderResult laidOut;
    {
        tbx::RecordedPageSink sink(store);
        job.source->readAhead();
        tbx::ReportRenderer renderer(job.report, *job.source, sink);
        laidOut = renderer.run();
    }
    store->finish(laidOut.response == tbx::ReportResponse::Completed);
    if (laidOut.recordCount != cigars) {
        state.SkipWithError("not every cigar laid out");
        return;
    }
    tbx::ReportPreview preview(store, job.report.title());
    preview.show();
    QApplication::processEvents();
    const double hwmBefore = statusKiB("VmHWM");
    tbx::bench::Watchdog dog;
    double busy = 0;
    bool ok = false;
    for (auto _ : state) {
        bool done = false;
        auto connection = QObject::connect(&preview, &tbx::ReportPreview::jobFinished, [&](bool saved) {
            ok = saved;
            done = true;
        });
        dog.start();
        preview.startPdfJob(file);
        tbx::bench::waitFor([&] { return done; });
        busy = qMax(busy, dog.longestMs());
        QObject::disconnect(connection);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!ok)
        state.SkipWithError("the PDF was not written");
    state.counters["pages"] = store->count();
    state.counters["save_longest_busy_ms"] = busy;
    state.counters["HWM_growth_in_save_KiB"] = statusKiB("VmHWM") - hwmBefore;
    state.counters["pdf_KiB"] = QFile(file).size() / 1024.0;
}
BENCHMARK(BM_DossierSummaryPreviewSaveAsPdf)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Save as PDF started as soon as the preview shows its first page: the job writes beside the
// layout, which goes on on its thread, and ends with it. The whole save (from the first page
// shown) against the layout's own end, and the window thread's longest busy spell through both.
void BM_DossierSummaryPreviewSaveWhileLayingOut(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    tbx::bench::useCigarFolder(cigars);
    // As the dossier leaves it when the report runs from there.
    tbx::fileOf<tbx::Cigar>().useFile();
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("summary.pdf"));
    tbx::bench::Watchdog dog;
    double busy = 0, laidOutMs = 0;
    bool ok = false, offThread = false;
    int pages = 0;
    for (auto _ : state) {
        tbx::PreparedReport job = tbx::dossierSummary();
        auto* runner = new tbx::ReportRunner(job.report, std::move(job.source));
        QPointer<tbx::ReportPreview> preview;
        bool laidOut = false, saved = false;
        QObject::connect(runner, &tbx::ReportRunner::previewReady, [&](tbx::ReportPreview* p) { preview = p; });
        QElapsedTimer clock;
        QObject::connect(runner, &tbx::ReportRunner::laidOut, [&] {
            laidOut = true;
            laidOutMs = double(clock.elapsed());
        });
        dog.start();
        runner->start();
        offThread = runner->laysOutOffThread();
        tbx::bench::waitFor([&] { return preview && preview->isVisible(); });
        clock.start();
        double savedMs = 0;
        QObject::connect(preview, &tbx::ReportPreview::jobFinished, [&](bool done) {
            ok = done;
            saved = true;
            savedMs = double(clock.elapsed());
        });
        preview->startPdfJob(file);
        tbx::bench::waitFor([&] { return saved && laidOut; });
        state.SetIterationTime(savedMs / 1000.0);
        busy = qMax(busy, dog.longestMs());
        pages = preview->pageCount();
        preview->closeButton()->click();
        tbx::bench::waitFor([&] { return preview.isNull() || !preview->isVisible(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    if (!ok)
        state.SkipWithError("the PDF was not written");
    state.counters["pages"] = pages;
    state.counters["laid_out_off_thread"] = offThread ? 1 : 0;
    state.counters["longest_busy_ms"] = busy;
    state.counters["laid_out_from_first_page_ms"] = laidOutMs;
    state.counters["pdf_KiB"] = QFile(file).size() / 1024.0;
}
BENCHMARK(BM_DossierSummaryPreviewSaveWhileLayingOut)
    ->Arg(100000)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// Readings of the 10,000-line run, the base for the larger one. They are set together, so testing
// the first is enough to know that all three hold values.
double g_rssAfter10000Lines = -1, g_hwmAfter10000Lines = -1, g_sqliteAfter10000Lines = -1;

void BM_PurchaseTrackingToPdf(benchmark::State& state)
{
    const int locations = int(state.range(0));
    // 100 locations give 100 * 10 * 10 = 10,000 lines, and 1,000 give 100,000. Widening the first
    // factor makes the whole product 64-bit.
    const qint64 lines = qint64(locations) * kPurchasesPerLocation * kLinesPerPurchase;
    usePurchaseFolder(locations);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("tracking.pdf"));
    tbx::RenderResult result;
    for (auto _ : state) {
        tbx::PreparedReport job = tbx::purchaseTracking();
        result = tbx::renderToPdf(job.report, *job.source, file);
        benchmark::DoNotOptimize(result.pageCount);
    }
    if (result.recordCount != lines)
        state.SkipWithError("not every purchase line printed");
    const double rss = statusKiB("VmRSS"), hwm = statusKiB("VmHWM");
    // SQLite's own heap, mostly its page cache (at most 8 MiB per storage file): it holds the
    // data files' pages, so it grows with the files until the cache is full, not with the report.
    const double sqliteHwm = double(sqlite3_memory_highwater(0)) / 1024.0;
    // The argument 0 reads SQLite's high-water mark without resetting it, so like VmHWM it covers
    // the whole process so far.
    state.counters["sqlite_HWM_KiB"] = sqliteHwm;
    // The two peaks need not fall at the same moment, so the difference is an estimate of the
    // memory used outside SQLite.
    state.counters["VmHWM_less_sqlite_KiB"] = hwm - sqliteHwm;
    state.counters["lines"] = double(lines);
    state.counters["pages"] = result.pageCount;
    state.counters["VmHWM_KiB"] = hwm;
    state.counters["VmRSS_KiB"] = rss;
    state.counters["pdf_KiB"] = QFile(file).size() / 1024.0;
    // An iteration-invariant rate multiplies the value by the iterations before dividing by the
    // time: two iterations of 10,000 lines count as 20,000 lines.
    state.counters["lines_per_s"] = benchmark::Counter(double(lines), benchmark::Counter::kIsIterationInvariantRate);
    if (lines == 10000) {
        g_rssAfter10000Lines = rss;
        g_hwmAfter10000Lines = hwm;
        g_sqliteAfter10000Lines = sqliteHwm;
    } else if (g_rssAfter10000Lines > 0) {
        state.counters["HWM_less_sqlite_growth_from_10000_KiB"] = (hwm - sqliteHwm) -
                                                                  (g_hwmAfter10000Lines - g_sqliteAfter10000Lines);
        state.counters["RSS_growth_from_10000_KiB"] = rss - g_rssAfter10000Lines;
        state.counters["HWM_growth_from_10000_KiB"] = hwm - g_hwmAfter10000Lines;
    }
}
BENCHMARK(BM_PurchaseTrackingToPdf)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The view alone: location -> purchases -> lines -> cigar streamed into the record buffers.
void BM_PurchaseViewRead(benchmark::State& state)
{
    using namespace tbx;
    const int locations = int(state.range(0));
    usePurchaseFolder(locations);
    // These four records are the buffers the view fills. The key functions below capture them by
    // reference, so they are declared outside the loop and outlive each view.
    Location loc;
    PurchaseHeader pur;
    PurchaseLine dtl;
    Cigar cig;
    for (FileManager* f : {&fileOf<Location>(), &fileOf<PurchaseHeader>(), &fileOf<PurchaseLine>(), &fileOf<Cigar>()})
        f->open();
    qint64 rows = 0;
    for (auto _ : state) {
        // A new view for each iteration starts again from the first location; building it is part
        // of the time.
        JoinedReportSource view(fileOf<Location>(), loc, Location::tableDef().keyIndex(QStringLiteral("CODEKEY")));
        view.addChildren(fileOf<PurchaseHeader>(), pur, PurchaseHeader::tableDef().keyIndex(QStringLiteral("LOCKEY")),
                         [&] { return QVariantList{loc.CODE}; });
        view.addChildren(fileOf<PurchaseLine>(), dtl, PurchaseLine::tableDef().keyIndex(QStringLiteral("PRIMEKEY")),
                         [&] { return QVariantList{pur.UPI}; });
        // The lookup takes its key from the record passed to it. The cast relies on that record
        // being a PurchaseLine, the level added just before.
        view.addLookup(fileOf<Cigar>(), cig, Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")),
                       [](const Record& line) { return QVariantList{static_cast<const PurchaseLine&>(line).UCI}; });
        // Reset in each iteration, so the counter shows the rows of one pass and not the sum of
        // them.
        rows = 0;
        while (view.next())
            ++rows;
        benchmark::DoNotOptimize(cig.BRAND.size());
    }
    for (FileManager* f : {&fileOf<Cigar>(), &fileOf<PurchaseLine>(), &fileOf<PurchaseHeader>(), &fileOf<Location>()})
        f->close();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PurchaseViewRead)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

// The same view read as a report off the window thread reads it: through connections of its own
// (their opening included), the locations read ahead on a reader thread when there are enough.
void BM_PurchaseViewReadOwnConnections(benchmark::State& state)
{
    using namespace tbx;
    const int locations = int(state.range(0));
    usePurchaseFolder(locations);
    Location loc;
    PurchaseHeader pur;
    PurchaseLine dtl;
    Cigar cig;
    for (FileManager* f : {&fileOf<Location>(), &fileOf<PurchaseHeader>(), &fileOf<PurchaseLine>(), &fileOf<Cigar>()}) {
        f->open();
        f->useFile();
    }
    qint64 rows = 0;
    bool own = false;
    for (auto _ : state) {
        JoinedReportSource view(fileOf<Location>(), loc, Location::tableDef().keyIndex(QStringLiteral("CODEKEY")));
        view.addChildren(fileOf<PurchaseHeader>(), pur, PurchaseHeader::tableDef().keyIndex(QStringLiteral("LOCKEY")),
                         [&] { return QVariantList{loc.CODE}; });
        view.addChildren(fileOf<PurchaseLine>(), dtl, PurchaseLine::tableDef().keyIndex(QStringLiteral("PRIMEKEY")),
                         [&] { return QVariantList{pur.UPI}; });
        view.addLookup(fileOf<Cigar>(), cig, Cigar::tableDef().keyIndex(QStringLiteral("UCIKEY")),
                       [](const Record& line) { return QVariantList{static_cast<const PurchaseLine&>(line).UCI}; });
        // Asked once all levels are in place and before the first row is read. The second question
        // is put only if the first call returns true, and the last iteration's answer is the one
        // checked after the loop.
        own = view.readAhead() && view.readsOffThread();
        rows = 0;
        while (view.next())
            ++rows;
        benchmark::DoNotOptimize(cig.BRAND.size());
    }
    for (FileManager* f : {&fileOf<Cigar>(), &fileOf<PurchaseLine>(), &fileOf<PurchaseHeader>(), &fileOf<Location>()})
        f->close();
    if (!own)
        state.SkipWithError("the view did not read through connections of its own");
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_PurchaseViewReadOwnConnections)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

// Baseline: the same rows as one outer join in key order, stepped through by raw SQLCipher.
void BM_RawPurchaseJoin(benchmark::State& state)
{
    using namespace tbx;
    const int locations = int(state.range(0));
    usePurchaseFolder(locations);
    for (FileManager* f : {&fileOf<Location>(), &fileOf<PurchaseHeader>(), &fileOf<PurchaseLine>(), &fileOf<Cigar>()}) {
        f->open();
        f->useFile();
    }
    // The outer joins keep a location without purchases, or a purchase without lines, as a row
    // with nulls. Purchases of a shop come newest first, with the rowid deciding between equal
    // dates.
    const QString sql =
        QStringLiteral("SELECT l.CODE, l.NAME, p.PURCHASDATE, d.SEQUENCE, d.QTYSINGLES, d.PRICESINGLE, c.BRAND, c.NAME "
                       "FROM %1 l LEFT JOIN %2 p ON p.LOCATION = l.CODE COLLATE NOCASE "
                       "LEFT JOIN %3 d ON d.UPI = p.UPI LEFT JOIN %4 c ON c.UCI = d.UCI "
                       "ORDER BY l.CODE COLLATE NOCASE, p.PURCHASDATE DESC, p.rowid, d.SEQUENCE")
            .arg(fileOf<Location>().qualified(), fileOf<PurchaseHeader>().qualified(),
                 fileOf<PurchaseLine>().qualified(), fileOf<Cigar>().qualified());
    qint64 rows = 0;
    for (auto _ : state) {
        // Preparing is timed too. The statement ends with each iteration, so none is left open
        // when the files are closed.
        Statement st = db().prepare(sql);
        if (!st.isValid()) {
            state.SkipWithError("the join could not be prepared");
            break;
        }
        rows = 0;
        while (st.step() == 100 /* SQLITE_ROW */) {
            // Columns count from 0, so 7 is the cigar's name, the last one selected and one that
            // needs the innermost join.
            benchmark::DoNotOptimize(st.columnText(7));
            ++rows;
        }
    }
    for (FileManager* f : {&fileOf<Cigar>(), &fileOf<PurchaseLine>(), &fileOf<PurchaseHeader>(), &fileOf<Location>()})
        f->close();
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_RawPurchaseJoin)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    // The platform is chosen when the QApplication is constructed, so this must come first; with
    // it the benches run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
