// How long the window thread is busy in one go while long work runs, measured by an event-loop
// watchdog (a 1 ms timer: the longest gap between two of its turns, less the millisecond):
//  - the Dossier Summary's preview: time to its first page, to the whole layout, paging, Save as
//    PDF in the background; peak memory against the 1,000-cigar run;
//  - the first click on dossier columns without a key of their own (Name, Wrapper, Gauge, Total
//    Singles): the index is built off the window thread; against the raw CREATE INDEX.
#include "BenchData.h"
#include "Watchdog.h"
#include "WidgetBenchMain.h"
#include "browsetools/ColumnSorter.h"
#include "dossier/BrowseCigars.h"
#include "reportengine/ReportPageStore.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRunner.h"
#include "reports/PrintDossierSummary.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <benchmark/benchmark.h>
#include <functional>
#include <sqlcipher/sqlite3.h>

using namespace tbx;

namespace {

using bench::waitFor;
using bench::Watchdog;

double statusKiB(const char* key)
{
    return double(bench::statusKiB((QByteArray(key) + ':').constData()));
}

double g_hwmAfter1000 = -1;

void BM_SummaryPreview(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    bench::useCigarFolder(cigars);
    QTemporaryDir dir;
    IniManager ini(dir.filePath(QStringLiteral("Tabacora.Ini")));
    IniManager::setGlobal(&ini);
    QMdiArea area;
    area.resize(1200, 900);
    area.show();
    auto* caller = new QWidget;
    area.addSubWindow(caller)->show();
    Watchdog dog;
    double firstPage = 0, laidOut = 0, openBusy = 0, paging = 0, pagingBusy = 0, save = 0, saveBusy = 0;
    int pages = 0;
    for (auto _ : state) {
        dog.start();
        QElapsedTimer clock;
        clock.start();
        ReportRunner* runner = runReport(dossierSummary(), caller);
        QPointer<ReportPreview> preview;
        QObject::connect(runner, &ReportRunner::previewReady, [&](ReportPreview* p) { preview = p; });
        waitFor([&] { return preview && preview->isVisible(); });
        firstPage = clock.elapsed();
        waitFor([&] { return preview->isLaidOut(); });
        laidOut = clock.elapsed();
        openBusy = dog.longestMs();
        pages = preview->pageCount();

        // Paging: next page ten times, then the last and the first.
        dog.start();
        clock.restart();
        for (int i = 0; i < 10; ++i) {
            preview->nextButton()->click();
            QApplication::processEvents();
        }
        preview->lastButton()->click();
        QApplication::processEvents();
        preview->firstButton()->click();
        QApplication::processEvents();
        paging = clock.elapsed();
        pagingBusy = dog.longestMs();

        // Save as PDF, as the Save button's dialog starts it.
        const QString file = dir.filePath(QStringLiteral("summary.pdf"));
        dog.start();
        clock.restart();
        bool saved = false;
        QObject::connect(preview, &ReportPreview::jobFinished, [&](bool ok) { saved = ok || true; });
        preview->startPdfJob(file);
        waitFor([&] { return saved; });
        save = clock.elapsed();
        saveBusy = dog.longestMs();
        if (QFile(file).size() == 0)
            state.SkipWithError("no PDF written");
        preview->closeButton()->click();
        waitFor([&] { return preview.isNull() || !preview->isVisible(); });
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    IniManager::setGlobal(nullptr);
    const double hwm = statusKiB("VmHWM");
    state.counters["pages"] = pages;
    state.counters["first_page_ms"] = firstPage;
    state.counters["laid_out_ms"] = laidOut;
    state.counters["open_longest_busy_ms"] = openBusy;
    state.counters["paging_ms"] = paging;
    state.counters["paging_longest_busy_ms"] = pagingBusy;
    state.counters["save_pdf_ms"] = save;
    state.counters["save_longest_busy_ms"] = saveBusy;
    state.counters["VmHWM_KiB"] = hwm;
    if (cigars == 1000)
        g_hwmAfter1000 = hwm;
    else if (g_hwmAfter1000 > 0)
        state.counters["HWM_growth_from_1000_KiB"] = hwm - g_hwmAfter1000;
}
BENCHMARK(BM_SummaryPreview)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// Every dynamic index of the cigars, dropped so that the next click builds its own.
void dropDynamicIndexes()
{
    FileManager& fm = fileOf<Cigar>();
    const QString schema = db().schemaOf(fm.def());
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

void BM_FirstHeaderClick(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    const int column = int(state.range(1));
    bench::useCigarFolder(cigars);
    QTemporaryDir dir;
    IniManager ini(dir.filePath(QStringLiteral("Tabacora.Ini")));
    IniManager::setGlobal(&ini);
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    auto* window = new BrowseCigars;
    if (!window->openInArea(&area))
        std::abort();
    QApplication::processEvents();
    ColumnSorter* tools = window->tools();
    Watchdog dog;
    double clickMs = 0, busy = 0, rawMs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        dropDynamicIndexes();
        tools->sortBy(-1, false);
        window->model()->completePending();
        QApplication::processEvents();
        state.ResumeTiming();

        dog.start();
        QElapsedTimer clock;
        clock.start();
        QHeaderView* h = window->list()->table()->horizontalHeader();
        const QPointF at(h->sectionViewportPosition(column) + 4, h->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, h->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, h->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &press);
        QApplication::sendEvent(h->viewport(), &release);
        waitFor([&] { return !tools->isSorting() && tools->sortColumn() == column; });
        window->model()->completePending();
        QApplication::processEvents();
        clickMs = clock.elapsed();
        busy = dog.longestMs();

        // The same index built raw, on the window's connection.
        state.PauseTiming();
        dropDynamicIndexes();
        const auto terms = std::vector<KeyOrder::Term>{{window->model()->columnField(column), false}};
        FileManager::DynamicIndex index = fileOf<Cigar>().dynamicIndex(terms);
        QString sql = index.createSql;
        sql.replace(QStringLiteral("\"main\"."), QStringLiteral("\"%1\".").arg(db().schemaOf(Cigar::tableDef())));
        clock.restart();
        db().exec(sql);
        rawMs = clock.elapsed();
        state.ResumeTiming();
    }
    state.counters["click_to_sorted_ms"] = clickMs;
    state.counters["longest_busy_ms"] = busy;
    state.counters["raw_single_column_index_ms"] = rawMs;
    window->closeWindow();
    QApplication::processEvents();
    dropDynamicIndexes();
    IniManager::setGlobal(nullptr);
}
// Columns 1 Name, 2 Wrapper, 6 Gauge, 9 Total Singles.
BENCHMARK(BM_FirstHeaderClick)
    ->ArgsProduct({{100000, 1000000}, {1, 2, 6, 9}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A typed filter on the dossier, applied as the query bar applies it (through the sorting tool,
// which reads the first page of a large table off the window thread): nothing matches, or ten
// cigars spread through the file. Time until the list shows the rows and their count, the
// window thread's longest busy spell meanwhile, and the same first page read raw.
void BM_Filter(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    const bool none = state.range(1) == 0;
    bench::useCigarFolder(cigars);
    QTemporaryDir dir;
    IniManager ini(dir.filePath(QStringLiteral("Tabacora.Ini")));
    IniManager::setGlobal(&ini);
    QMdiArea area;
    area.resize(1200, 800);
    area.show();
    auto* window = new BrowseCigars;
    if (!window->openInArea(&area))
        std::abort();
    QApplication::processEvents();
    BrowseModel* model = window->model();
    ColumnSorter* tools = window->tools();
    // Conditions no key serves: every record is read.
    const QString where = none ? QStringLiteral("\"NAME\" = ?") : QStringLiteral("(\"UCI\" % ?) = 7");
    const QVariantList params = {none ? QVariant(QStringLiteral("No Such Name")) : QVariant(cigars / 10)};
    Watchdog dog;
    double filterMs = 0, busy = 0, rawMs = 0;
    qint64 count = -1;
    for (auto _ : state) {
        dog.start();
        QElapsedTimer clock;
        clock.start();
        tools->applyFilter(where, params);
        waitFor([&] { return !tools->isFiltering() && model->filterWhere() == where; });
        model->completePending();
        filterMs = clock.elapsed();
        QApplication::processEvents();
        busy = dog.longestMs();
        count = model->exactCount();
        state.PauseTiming();
        FileManager& fm = fileOf<Cigar>();
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 50")
                                .arg(fm.selectList(), fm.qualified(), where, model->order().orderBy());
        clock.restart();
        Statement st = db().prepare(sql);
        st.bindAll(params);
        bench::readCigarRows(st);
        rawMs = clock.elapsed();
        tools->applyFilter({}, {});
        model->completePending();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["filter_and_count_ms"] = filterMs;
    state.counters["longest_busy_ms"] = busy;
    state.counters["raw_first_page_ms"] = rawMs;
    state.counters["rows"] = double(count);
    window->closeWindow();
    QApplication::processEvents();
    IniManager::setGlobal(nullptr);
}
// Two runs each: the counters are the second's, with the file in the cache as the raw read finds it.
BENCHMARK(BM_Filter)->ArgsProduct({{100000, 1000000}, {0, 10}})->Unit(benchmark::kMillisecond)->Iterations(2);

} // namespace

int main(int argc, char** argv)
{
    return tbx::bench::runWidgetBenchmarks(argc, argv);
}
