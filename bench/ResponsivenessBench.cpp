// How long the window thread is busy in one go while long work runs, measured by an event-loop
// watchdog (a 1 ms timer: the longest gap between two of its turns, less the millisecond):
//  - the Dossier Summary's preview: time to its first page, to the whole layout, paging, Save as
//    PDF in the background; peak memory against the 1,000-cigar run;
//  - the same for the purchase tracking report over 10,000 and 100,000 purchase lines (a joined
//    view: shops, their purchases, the lines and each line's cigar);
//  - the first click on dossier columns without a key of their own (Name, Wrapper, Gauge, Total
//    Singles): the index is built off the window thread; against the raw CREATE INDEX.
#include "BenchData.h"
#include "BenchScreen.h"
#include "PurchaseFolder.h"
#include "Watchdog.h"
#include "WidgetBenchMain.h"
#include "browsetools/ColumnSorter.h"
#include "browsetools/QueryBar.h"
#include "browsetools/QueryByExample.h"
#include "dossier/BrowseCigars.h"
#include "reportengine/ReportPageStore.h"
#include "reportengine/ReportPreview.h"
#include "reportengine/ReportProgressWindow.h"
#include "reportengine/ReportRunner.h"
#include "reports/PrintDossierSummary.h"
#include "reports/PurchaseTrackingRpt.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseReader.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QScrollBar>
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

// The dossier over `cigars` sample cigars, open in a bench screen as the frame shows it; closed
// when done.
struct DossierOnScreen : bench::BenchScreen
{
    explicit DossierOnScreen(int cigars)
    {
        bench::useCigarFolder(cigars);
        window = new BrowseCigars;
        if (!window->openInArea(area.get()))
            std::abort();
        QApplication::processEvents();
    }
    ~DossierOnScreen() { close(); }
    void close()
    {
        if (!window)
            return;
        window->closeWindow();
        window = nullptr;
        QApplication::processEvents();
    }

    BrowseCigars* window = nullptr;
};

double g_hwmAfter1000 = -1;

// The window a report is run from: an MDI child of its own in a bench screen.
struct ReportCaller : bench::BenchScreen
{
    ReportCaller() : bench::BenchScreen(QSize(1200, 900))
    {
        caller = new QWidget;
        area->addSubWindow(caller)->show();
    }

    QWidget* caller = nullptr;
};

// What a report's preview cost, and the window thread's longest busy spell in each part.
struct PreviewRun
{
    double firstPage = 0, laidOut = 0, openBusy = 0, paging = 0, pagingBusy = 0, save = 0, saveBusy = 0;
    int pages = 0;
    bool offThread = false;
    bool wrotePdf = false;
};

// Runs the report into its preview from `caller` as the Reports menu does: the first page and the
// whole layout, next page ten times then the last and the first, Save as PDF as the Save button's
// dialog starts it, then Close.
PreviewRun runPreview(PreparedReport job, QWidget* caller, const QString& pdf)
{
    PreviewRun run;
    Watchdog dog;
    dog.start();
    QElapsedTimer clock;
    clock.start();
    ReportRunner* runner = runReport(std::move(job), caller);
    run.offThread = runner->laysOutOffThread();
    QPointer<ReportPreview> preview;
    QObject::connect(runner, &ReportRunner::previewReady, [&](ReportPreview* p) { preview = p; });
    waitFor([&] { return preview && preview->isVisible(); });
    run.firstPage = clock.elapsed();
    waitFor([&] { return preview->isLaidOut(); });
    run.laidOut = clock.elapsed();
    run.openBusy = dog.longestMs();
    run.pages = preview->pageCount();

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
    run.paging = clock.elapsed();
    run.pagingBusy = dog.longestMs();

    dog.start();
    clock.restart();
    bool saved = false;
    QObject::connect(preview, &ReportPreview::jobFinished, [&](bool) { saved = true; });
    preview->startPdfJob(pdf);
    waitFor([&] { return saved; });
    run.save = clock.elapsed();
    run.saveBusy = dog.longestMs();
    run.wrotePdf = QFile(pdf).size() > 0;
    preview->closeButton()->click();
    waitFor([&] { return preview.isNull() || !preview->isVisible(); });
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return run;
}

void reportPreviewCounters(benchmark::State& state, const PreviewRun& run)
{
    if (!run.wrotePdf)
        state.SkipWithError("no PDF written");
    state.counters["pages"] = run.pages;
    state.counters["first_page_ms"] = run.firstPage;
    state.counters["laid_out_ms"] = run.laidOut;
    state.counters["open_longest_busy_ms"] = run.openBusy;
    state.counters["paging_ms"] = run.paging;
    state.counters["paging_longest_busy_ms"] = run.pagingBusy;
    state.counters["save_pdf_ms"] = run.save;
    state.counters["save_longest_busy_ms"] = run.saveBusy;
    state.counters["laid_out_off_thread"] = run.offThread ? 1 : 0;
}

void BM_SummaryPreview(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    bench::useCigarFolder(cigars);
    // The program runs the report from the dossier, whose cigar file is attached already: its key
    // derivation is not the report's to pay for.
    fileOf<Cigar>().useFile();
    ReportCaller from;
    PreviewRun run;
    for (auto _ : state)
        run = runPreview(dossierSummary(), from.caller, from.iniDir.filePath(QStringLiteral("summary.pdf")));
    const double hwm = statusKiB("VmHWM");
    reportPreviewCounters(state, run);
    state.counters["VmHWM_KiB"] = hwm;
    if (cigars == 1000)
        g_hwmAfter1000 = hwm;
    else if (g_hwmAfter1000 > 0)
        state.counters["HWM_growth_from_1000_KiB"] = hwm - g_hwmAfter1000;
}
BENCHMARK(BM_SummaryPreview)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(1);

// The purchase tracking report's preview over `locations` shops of 100 purchase lines each: time to
// the first page and to the whole layout, paging, Save as PDF, and the window thread's longest
// busy spell in each. The view's files are attached already, as the purchase windows leave them.
void BM_PurchaseTrackingPreview(benchmark::State& state)
{
    const int locations = int(state.range(0));
    bench::usePurchaseFolder(locations);
    const std::initializer_list<FileManager*> files{&fileOf<Location>(), &fileOf<PurchaseHeader>(),
                                                    &fileOf<PurchaseLine>(), &fileOf<Cigar>()};
    for (FileManager* f : files) {
        f->open();
        f->useFile();
    }
    ReportCaller from;
    PreviewRun run;
    for (auto _ : state)
        run = runPreview(purchaseTracking(), from.caller, from.iniDir.filePath(QStringLiteral("tracking.pdf")));
    for (FileManager* f : files)
        f->close();
    reportPreviewCounters(state, run);
    state.counters["VmHWM_KiB"] = statusKiB("VmHWM");
}
BENCHMARK(BM_PurchaseTrackingPreview)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(1);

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
    DossierOnScreen screen(cigars);
    BrowseCigars* window = screen.window;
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
    screen.close();
    dropDynamicIndexes();
}
// Columns 1 Name, 2 Wrapper, 6 Gauge, 9 Total Singles.
BENCHMARK(BM_FirstHeaderClick)
    ->ArgsProduct({{100000, 1000000}, {1, 2, 6, 9}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The time the raw store takes to count the rows through a condition, in one statement on the
// window's connection.
double rawCountMs(const QString& where, const QVariantList& params)
{
    QElapsedTimer clock;
    clock.start();
    Statement st = db().prepare(
        QStringLiteral("SELECT count(*) FROM %1 WHERE %2").arg(fileOf<Cigar>().qualified(), where));
    st.bindAll(params);
    st.step();
    return double(clock.nsecsElapsed()) / 1e6;
}

// A typed filter on the dossier, applied as the query bar applies it (through the sorting tool,
// which reads the first page of a large table off the window thread): nothing matches, or ten
// cigars spread through the file. Time until the list shows the rows and their count, the
// window thread's longest busy spell meanwhile, and the same first page read raw; the time until
// the list has its whole count, beside the raw count through the same condition.
void BM_Filter(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    const int matching = int(state.range(1));
    DossierOnScreen screen(cigars);
    BrowseCigars* window = screen.window;
    BrowseModel* model = window->model();
    ColumnSorter* tools = window->tools();
    // Conditions no key serves: every record is read. Matching nothing, ten cigars spread through
    // the file, or (-1) many: then the first page comes at once and the whole count follows; or
    // (-2) many at the list's start and none near its end (the brands of one initial, in the
    // brands' order): the first page comes at once, the list's last row after a long look.
    const QString where = matching == 0    ? QStringLiteral("\"NAME\" = ?")
                          : matching > 0   ? QStringLiteral("(\"UCI\" % ?) = 7")
                          : matching == -1 ? QStringLiteral("\"BRAND\" LIKE ?")
                                           : QStringLiteral("substr(\"BRAND\", 1, 1) = ?");
    const QVariantList params = {matching == 0    ? QVariant(QStringLiteral("No Such Name"))
                                 : matching > 0   ? QVariant(cigars / 10)
                                 : matching == -1 ? QVariant(QStringLiteral("%o%"))
                                                  : QVariant(QStringLiteral("A"))};
    if (matching == -2)
        tools->sortBy(0, false); // by Brand
    Watchdog dog;
    double filterMs = 0, busy = 0, rawMs = 0, countMs = 0, rawCount = 0, rawLastMs = 0;
    qint64 count = -1;
    waitFor([&] { return !tools->isFiltering(); });
    for (auto _ : state) {
        dog.start();
        QElapsedTimer clock;
        clock.start();
        tools->applyFilter(where, params);
        waitFor([&] { return !tools->isFiltering() && model->filterWhere() == where; });
        model->completePending();
        filterMs = clock.elapsed();
        waitFor([&] { return !tools->isCounting() && model->isPositionExact(); });
        countMs = double(clock.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        busy = dog.longestMs();
        count = model->exactCount();
        state.PauseTiming();
        rawCount = rawCountMs(where, params);
        FileManager& fm = fileOf<Cigar>();
        const QString sql = QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 50")
                                .arg(fm.selectList(), fm.qualified(), where, model->order().orderBy());
        clock.restart();
        Statement st = db().prepare(sql);
        st.bindAll(params);
        bench::readCigarRows(st);
        rawMs = clock.elapsed();
        // What the first page waited for when it came with the list's last row.
        clock.restart();
        Statement lastSt = db().prepare(
            QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 1")
                .arg(fm.selectList(), fm.qualified(), where, model->order().reversed().orderBy()));
        lastSt.bindAll(params);
        bench::readCigarRows(lastSt);
        rawLastMs = double(clock.nsecsElapsed()) / 1e6;
        tools->applyFilter({}, {});
        model->completePending();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["filter_and_count_ms"] = filterMs;
    state.counters["longest_busy_ms"] = busy;
    state.counters["raw_first_page_ms"] = rawMs;
    state.counters["full_count_ms"] = countMs;
    state.counters["raw_count_ms"] = rawCount;
    state.counters["raw_last_row_ms"] = rawLastMs;
    state.counters["rows"] = double(count);
}
// Two runs each: the counters are the second's, with the file in the cache as the raw read finds it.
BENCHMARK(BM_Filter)->ArgsProduct({{100000, 1000000}, {0, 10, -1, -2}})->Unit(benchmark::kMillisecond)->Iterations(2);

// The reader's whole count through a key's index on its own, as the list has it taken after a
// first page: ten cigars spread through the file, or many. The time until the count is posted, the
// longest one of its statements held its read lock (the longest a writer waits for it), and the raw
// count through the same condition on the window's connection (which walks the same index: SCAN
// ... USING COVERING INDEX).
void BM_ReaderCount(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    const int matching = int(state.range(1));
    bench::useCigarFolder(cigars);
    const QString where = matching > 0 ? QStringLiteral("(\"UCI\" % ?) = 7") : QStringLiteral("\"BRAND\" LIKE ?");
    const QVariantList params = {matching > 0 ? QVariant(cigars / 10) : QVariant(QStringLiteral("%o%"))};
    const TableDef& t = Cigar::tableDef();
    const KeyOrder order = KeyOrder::forKey(t, t.keyIndex(QStringLiteral("BRANDKEY")));
    fileOf<Cigar>().useFile(); // for the raw count on the window's connection
    BrowseReader reader(fileOf<Cigar>());
    // The few cigars found in the number's index at once (as after the walk's time, with their
    // positions kept); the many's first page comes at once.
    if (matching > 0)
        reader.setWalkBudgetMs(0);
    qint64 count = -1;
    QElapsedTimer clock;
    double pageMs = 0;
    QObject::connect(&reader, &BrowseReader::firstPageRead, [&] { pageMs = double(clock.nsecsElapsed()) / 1e6; });
    QObject::connect(&reader, &BrowseReader::countRead, [&](qint64 n) { count = n; });
    double countMs = 0, lockMs = 0, rawCount = 0;
    for (auto _ : state) {
        count = -1;
        clock.start();
        reader.read(order, where, params, 1, true);
        waitFor([&] { return count >= 0; });
        countMs = double(clock.nsecsElapsed()) / 1e6;
        lockMs = double(reader.longestCountLockUs()) / 1e3;
        state.PauseTiming();
        rawCount = rawCountMs(where, params);
        state.ResumeTiming();
    }
    // The count follows the first page (and the list's last row) on the reader's thread.
    state.counters["first_page_ms"] = pageMs;
    state.counters["count_after_page_ms"] = countMs - pageMs;
    state.counters["longest_lock_ms"] = lockMs;
    state.counters["raw_count_ms"] = rawCount;
    state.counters["rows"] = double(count);
}
BENCHMARK(BM_ReaderCount)->ArgsProduct({{1000000}, {10, -1}})->Unit(benchmark::kMillisecond)->Iterations(2);

// The time a raw statement takes to its first row (or to its end when it has none).
double rawFirstRowMs(const QString& sql, const QVariantList& params)
{
    QElapsedTimer clock;
    clock.start();
    Statement st = db().prepare(sql);
    st.bindAll(params);
    st.step();
    return double(clock.nsecsElapsed()) / 1e6;
}

// End, then Home, pressed in the dossier's list (in the Brand order), as a user presses them: the
// time until the last (first) screen shows, the window thread's longest busy spell, and the raw
// query's time to the first row of that screen.
void BM_EndHome(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    DossierOnScreen screen(cigars);
    BrowseCigars* window = screen.window;
    BrowseModel* model = window->model();
    window->tools()->sortBy(0, false);
    model->completePending();
    QApplication::processEvents();
    QWidget* table = window->list()->table();
    const auto press = [table](Qt::Key key) {
        QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(table, &down);
    };
    Watchdog dog;
    double endMs = 0, endBusy = 0, homeMs = 0, homeBusy = 0, rawLastMs = 0, rawFirstMs = 0;
    for (auto _ : state) {
        dog.start();
        QElapsedTimer clock;
        clock.start();
        press(Qt::Key_End);
        waitFor([&] { return model->atBottom(); });
        endMs = double(clock.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        endBusy = dog.longestMs();

        dog.start();
        clock.restart();
        press(Qt::Key_Home);
        waitFor([&] { return model->atTop(); });
        homeMs = double(clock.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        homeBusy = dog.longestMs();

        state.PauseTiming();
        FileManager& fm = fileOf<Cigar>();
        const QString head = QStringLiteral("SELECT %1 FROM %2%3 ORDER BY ")
                                 .arg(fm.selectList(), fm.qualified(), model->order().indexedBy());
        const QString tail = QStringLiteral(" LIMIT %1").arg(model->visibleRows());
        rawLastMs = rawFirstRowMs(head + model->order().reversed().orderBy() + tail, {});
        rawFirstMs = rawFirstRowMs(head + model->order().orderBy() + tail, {});
        state.ResumeTiming();
    }
    state.counters["end_ms"] = endMs;
    state.counters["end_longest_busy_ms"] = endBusy;
    state.counters["raw_last_screen_first_row_ms"] = rawLastMs;
    state.counters["home_ms"] = homeMs;
    state.counters["home_longest_busy_ms"] = homeBusy;
    state.counters["raw_first_screen_first_row_ms"] = rawFirstMs;
}
BENCHMARK(BM_EndHome)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(3);

// The query form's OK on the dossier: Name equal to a name no cigar has (every record is read), or
// to one that one cigar in a thousand has, spread through the file (2: the same with the Name
// column's dynamic index in the file, as after a sort by Name). The time until the first rows
// show, until the list is measured (its count or estimate) and until it has its whole count, the
// window thread's longest busy spell meanwhile, the raw query's time to its first row in the same
// order and the raw count through the condition; then ten Page Downs through the filtered list and
// the longest busy spell they cause.
void BM_QueryFormOk(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    const bool none = state.range(1) == 0;
    const bool nameIndex = state.range(1) == 2;
    DossierOnScreen screen(cigars);
    BrowseCigars* window = screen.window;
    BrowseModel* model = window->model();
    ColumnSorter* tools = window->tools();
    int nameColumn = -1;
    const auto& columns = tools->filter()->columns();
    for (int c = 0; c < int(columns.size()); ++c)
        if (columns[size_t(c)].isValid() && columns[size_t(c)].fieldDef().name == QStringLiteral("NAME"))
            nameColumn = c;
    if (nameColumn < 0)
        std::abort();
    const QString name = none ? QStringLiteral("No Such Name") : QStringLiteral("Robusto 5");
    dropDynamicIndexes();
    if (nameIndex) {
        const FileManager::DynamicIndex index = fileOf<Cigar>().dynamicIndex(
            {{Cigar::tableDef().fieldIndex(QStringLiteral("NAME")), false}});
        QString sql = index.createSql;
        sql.replace(QStringLiteral("\"main\"."), QStringLiteral("\"%1\".").arg(db().schemaOf(Cigar::tableDef())));
        if (!db().exec(sql))
            std::abort();
    }
    Watchdog dog;
    double firstRowsMs = 0, measuredMs = 0, countMs = 0, rawCount = 0, busy = 0, rawMs = 0, scrollMs = 0,
           scrollBusy = 0, rawScreenMs = 0;
    qint64 rows = -1;
    for (auto _ : state) {
        auto* form = new QueryByExample(tools->filter(), window->procedure());
        if (!form->openInArea(screen.area.get()))
            std::abort();
        form->setConditions({{nameColumn, QueryOperator::Equals, name}});
        QApplication::processEvents();
        dog.start();
        QElapsedTimer clock;
        clock.start();
        form->okButton()->click();
        waitFor([&] { return !tools->isFiltering() && !model->filterWhere().isEmpty(); });
        firstRowsMs = double(clock.nsecsElapsed()) / 1e6;
        waitFor([&] { return model->isMeasured(); });
        measuredMs = double(clock.nsecsElapsed()) / 1e6;
        waitFor([&] { return !tools->isCounting() && model->isPositionExact(); });
        countMs = double(clock.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        busy = dog.longestMs();
        // Paging down the filtered list, screen by screen, past what the first reading brought.
        QWidget* table = window->list()->table();
        dog.start();
        clock.restart();
        for (int i = 0; i < 10 && !model->atBottom(); ++i) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(table, &down);
            QApplication::processEvents();
        }
        // A Page Down past the rows read waits for them from the reader.
        waitFor([&] { return !model->isWaitingForRows(); });
        scrollMs = double(clock.nsecsElapsed()) / 1e6;
        scrollBusy = dog.longestMs();
        state.PauseTiming();
        rows = model->exactCount();
        FileManager& fm = fileOf<Cigar>();
        QVariantList params;
        const QString where = model->listedWhere(&params);
        rawMs = rawFirstRowMs(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT 50")
                                  .arg(fm.selectList(), fm.qualified(), where, model->order().orderBy()),
                              params);
        {
            // What the user waits for: a screen of rows.
            QElapsedTimer raw;
            raw.start();
            Statement st = db().prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY %4 LIMIT ?")
                                            .arg(fm.selectList(), fm.qualified(), where, model->order().orderBy()));
            QVariantList values = params;
            values << model->visibleRows();
            st.bindAll(values);
            bench::readCigarRows(st);
            rawScreenMs = double(raw.nsecsElapsed()) / 1e6;
        }
        rawCount = rawCountMs(where, params);
        tools->applyFilter({}, {});
        waitFor([&] { return !tools->isFiltering() && model->filterWhere().isEmpty(); });
        model->completePending();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["first_rows_ms"] = firstRowsMs;
    state.counters["measured_ms"] = measuredMs;
    state.counters["longest_busy_ms"] = busy;
    state.counters["raw_first_row_ms"] = rawMs;
    state.counters["raw_first_screen_ms"] = rawScreenMs;
    state.counters["full_count_ms"] = countMs;
    state.counters["raw_count_ms"] = rawCount;
    state.counters["rows"] = double(rows);
    state.counters["ten_page_downs_ms"] = scrollMs;
    state.counters["page_down_longest_busy_ms"] = scrollBusy;
    screen.close();
    dropDynamicIndexes();
}
BENCHMARK(BM_QueryFormOk)->ArgsProduct({{100000, 1000000}, {0, 1, 2}})->Unit(benchmark::kMillisecond)->Iterations(2);

// The thumb dragged down the bar in ten steps, one every 30 ms, as a hand drags it: the time until
// the list has done them all; `after` runs before the window thread's longest busy spell is taken.
double dragThumbDown(QScrollBar* bar, const BrowseModel* model, Watchdog& dog, double* busy,
                     const std::function<void()>& after)
{
    dog.start();
    QElapsedTimer clock;
    clock.start();
    bar->setSliderDown(true);
    const int steps = 10;
    int step = 0;
    QTimer move;
    move.setInterval(30);
    QObject::connect(&move, &QTimer::timeout, [&] {
        if (step == steps)
            return;
        ++step;
        bar->setSliderPosition(int(qint64(bar->maximum()) * step / (steps + 1)));
    });
    move.start();
    waitFor([&] { return step == steps && !model->isWaitingForRows(); });
    bar->setSliderDown(false);
    const double ms = double(clock.nsecsElapsed()) / 1e6;
    after();
    *busy = dog.longestMs();
    return ms;
}

// A held Page Down (a key every 30 ms, as the keyboard repeats it) through the dossier filtered by
// a condition no key serves that lets `matching` cigars through, spread evenly through the file,
// then a held Page Up back, then End and Home: the time until the last (first) screen shows and
// the window thread's longest busy spell in each. A page the list has not read yet is read through
// the condition, which walks some thousands of records per row found.
void BM_SparsePaging(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    const int matching = int(state.range(1));
    DossierOnScreen screen(cigars);
    BrowseCigars* window = screen.window;
    BrowseModel* model = window->model();
    ColumnSorter* tools = window->tools();
    window->tools()->sortBy(0, false);
    model->completePending();
    const QString where = QStringLiteral("(\"UCI\" % ?) = 7");
    const QVariantList params = {cigars / matching};
    QWidget* table = window->list()->table();
    Watchdog dog;
    // Presses the key `presses` times, one every 30 ms; the time until the list has done them all.
    const auto hold = [&](Qt::Key key, int presses, double* busy) {
        dog.start();
        QElapsedTimer clock;
        clock.start();
        int sent = 0;
        QTimer repeat;
        repeat.setInterval(30);
        QObject::connect(&repeat, &QTimer::timeout, [&] {
            if (sent == presses)
                return;
            QKeyEvent down(QEvent::KeyPress, key, Qt::NoModifier);
            QApplication::sendEvent(table, &down);
            ++sent;
        });
        repeat.start();
        waitFor([&] { return sent == presses && !model->isWaitingForRows(); });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        *busy = dog.longestMs();
        return ms;
    };
    // The thumb dragged down in ten steps, one every 30 ms, once the list has its whole count (an
    // exact position: each step reads the rows from a row number on).
    const auto drag = [&](double* busy) {
        return dragThumbDown(window->list()->scrollBar(), model, dog, busy, [] { QApplication::processEvents(); });
    };
    double downMs = 0, downBusy = 0, upMs = 0, upBusy = 0, endMs = 0, endBusy = 0, homeMs = 0, homeBusy = 0;
    double thumbMs = 0, thumbBusy = 0, thumbAtOnceMs = 0, thumbAtOnceBusy = 0, downAfterThumbMs = 0,
           downAfterThumbBusy = 0;
    bool reachedEnd = false, reachedStart = false;
    for (auto _ : state) {
        state.PauseTiming();
        tools->applyFilter(where, params);
        waitFor([&] { return !tools->isFiltering() && model->filterWhere() == where; });
        model->completePending();
        QApplication::processEvents();
        state.ResumeTiming();
        const int presses = qMin(60, matching / qMax(1, model->visibleRows()) + 2);
        downMs = hold(Qt::Key_PageDown, presses, &downBusy);
        reachedEnd = model->atBottom();
        upMs = hold(Qt::Key_PageUp, presses, &upBusy);
        reachedStart = model->atTop();
        // End and Home from a window that holds neither end of the list.
        for (int i = 0; i < 3 && !model->windowReachesEnd(); ++i)
            hold(Qt::Key_PageDown, 1, &endBusy);
        endMs = hold(Qt::Key_End, 1, &endBusy);
        homeMs = hold(Qt::Key_Home, 1, &homeBusy);
        state.PauseTiming();
        waitFor([&] { return !tools->isCounting() && model->isPositionExact(); });
        state.ResumeTiming();
        if (model->exactCount() > 2 * model->visibleRows()) {
            thumbMs = drag(&thumbBusy);
            // The current record is where it was before the drag, out of the rows held.
            downAfterThumbMs = hold(Qt::Key_Down, 1, &downAfterThumbBusy);
            // The same drag with every read on the window thread, as lists read before.
            double scratch = 0;
            hold(Qt::Key_Home, 1, &scratch);
            const int budget = tools->pageBudgetMs();
            tools->setPageBudgetMs(-1);
            thumbAtOnceMs = drag(&thumbAtOnceBusy);
            tools->setPageBudgetMs(budget);
            hold(Qt::Key_Home, 1, &scratch);
        }
        state.PauseTiming();
        tools->applyFilter({}, {});
        model->completePending();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["page_downs_ms"] = downMs;
    state.counters["page_down_longest_busy_ms"] = downBusy;
    state.counters["reached_end"] = reachedEnd ? 1 : 0;
    state.counters["page_ups_ms"] = upMs;
    state.counters["page_up_longest_busy_ms"] = upBusy;
    state.counters["reached_start"] = reachedStart ? 1 : 0;
    state.counters["end_ms"] = endMs;
    state.counters["end_longest_busy_ms"] = endBusy;
    state.counters["home_ms"] = homeMs;
    state.counters["home_longest_busy_ms"] = homeBusy;
    state.counters["thumb_ms"] = thumbMs;
    state.counters["thumb_longest_busy_ms"] = thumbBusy;
    state.counters["thumb_at_once_ms"] = thumbAtOnceMs;
    state.counters["thumb_at_once_longest_busy_ms"] = thumbAtOnceBusy;
    state.counters["down_after_thumb_ms"] = downAfterThumbMs;
    state.counters["down_after_thumb_longest_busy_ms"] = downAfterThumbBusy;
}
BENCHMARK(BM_SparsePaging)->ArgsProduct({{1000000}, {10, 200, 1000}})->Unit(benchmark::kMillisecond)->Iterations(1);

// The dossier filtered by a condition no key serves that lets `matching` cigars through, spread
// evenly through the file, then maximised and put back, a few screens down the list: the time until
// the taller screen is full, and the window thread's longest busy spell meanwhile; with the page
// budget (the rows the screen lacks are read off the window thread) or without it (read there).
void BM_ResizeWhileFiltered(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    const int matching = int(state.range(1));
    const bool budget = state.range(2) != 0;
    bench::BenchScreen screen(QSize(1600, 1200));
    bench::useCigarFolder(cigars);
    auto* window = new BrowseCigars;
    if (!window->openInArea(screen.area.get()))
        std::abort();
    QApplication::processEvents();
    BrowseModel* model = window->model();
    ColumnSorter* tools = window->tools();
    tools->sortBy(0, false);
    model->completePending();
    if (!budget)
        tools->setPageBudgetMs(-1);
    tools->applyFilter(QStringLiteral("(\"UCI\" % ?) = 7"), {cigars / matching});
    waitFor([&] { return !tools->isFiltering() && !tools->isCounting(); });
    QWidget* table = window->list()->table();
    for (int i = 0; i < 3; ++i) {
        QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
        QApplication::sendEvent(table, &down);
        waitFor([&] { return !model->isWaitingForRows(); });
    }
    QWidget* sub = window->parentWidget();
    Watchdog dog;
    double growMs = 0, growBusy = 0, shrinkBusy = 0;
    for (auto _ : state) {
        const int before = model->visibleRows();
        dog.start();
        QElapsedTimer clock;
        clock.start();
        sub->showMaximized();
        waitFor([&] {
            return model->visibleRows() > before && model->rowCount() == model->visibleRows() &&
                   !model->isWaitingForRows();
        });
        growMs = double(clock.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        growBusy = dog.longestMs();
        dog.start();
        sub->showNormal();
        waitFor([&] { return model->visibleRows() == before; });
        QApplication::processEvents();
        shrinkBusy = dog.longestMs();
    }
    state.counters["taller_full_ms"] = growMs;
    state.counters["taller_longest_busy_ms"] = growBusy;
    state.counters["back_longest_busy_ms"] = shrinkBusy;
    window->closeWindow();
    QApplication::processEvents();
}
BENCHMARK(BM_ResizeWhileFiltered)
    ->ArgsProduct({{1000000}, {200, 1000}, {1, 0}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// The dossier filtered by a condition no key serves that lets `matching` cigars through, spread
// evenly through the file, counted, then paged down a few screens; then the list read again as it
// is once a record has been saved (it keeps its place, and it has no count until one is made): the
// list's reading alone (as after a delete), with the saved record made current (as after a
// change), and the current order read again around the current record. Then the thumb dragged
// down in ten steps, one every 30 ms, while the list has an estimated position only (each step
// seeks by a key value through the condition). The window thread's longest busy spell in each,
// the reading's time until it has its margins and position, and the drag's until its last step
// shows; `estimated` is 1 where the drag ran on an estimate.
void BM_FilteredReloadAndThumb(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    const int matching = int(state.range(1));
    DossierOnScreen screen(cigars);
    BrowseCigars* window = screen.window;
    BrowseModel* model = window->model();
    ColumnSorter* tools = window->tools();
    tools->sortBy(0, false);
    model->completePending();
    const QString where = QStringLiteral("(\"UCI\" % ?) = 7");
    const QVariantList params = {cigars / matching};
    QWidget* table = window->list()->table();
    Watchdog dog;
    // The list is done with the move: no wait, its position measured, and the turns after it run.
    const auto settled = [&] {
        waitFor([&] { return !model->isWaitingForRows() && model->isMeasured(); });
        QElapsedTimer after;
        after.start();
        while (after.elapsed() < 50)
            QApplication::processEvents();
    };
    const auto timed = [&](const std::function<void()>& action, double* busy) {
        dog.start();
        QElapsedTimer clock;
        clock.start();
        action();
        waitFor([&] { return !model->isWaitingForRows() && model->isMeasured(); });
        const double ms = double(clock.nsecsElapsed()) / 1e6;
        settled();
        *busy = dog.longestMs();
        return ms;
    };
    double reloadMs = 0, reloadBusy = 0, saveMs = 0, saveBusy = 0, aroundMs = 0, aroundBusy = 0, thumbMs = 0,
           thumbBusy = 0, downAfterThumbMs = 0, downAfterThumbBusy = 0, escapeMs = 0, escapeBusy = 0;
    bool estimated = false, keptCurrent = true;
    for (auto _ : state) {
        state.PauseTiming();
        tools->applyFilter(where, params);
        waitFor([&] { return !tools->isFiltering() && model->filterWhere() == where; });
        waitFor([&] { return !tools->isCounting() && model->isPositionExact(); });
        for (int i = 0; i < 5; ++i) {
            QKeyEvent down(QEvent::KeyPress, Qt::Key_PageDown, Qt::NoModifier);
            QApplication::sendEvent(table, &down);
            settled();
        }
        state.ResumeTiming();
        const qint64 current = model->currentRowid();
        reloadMs = timed([&] { model->reload(); }, &reloadBusy);
        keptCurrent = keptCurrent && model->currentRowid() == current;
        saveMs = timed(
            [&] {
                model->reload();
                model->selectRowid(current);
            },
            &saveBusy);
        keptCurrent = keptCurrent && model->currentRowid() == current;
        aroundMs = timed([&] { model->setOrder(model->order(), true); }, &aroundBusy);
        keptCurrent = keptCurrent && model->currentRowid() == current;

        estimated = !model->isPositionExact();
        thumbMs = dragThumbDown(window->list()->scrollBar(), model, dog, &thumbBusy, settled);
        // The current record is where it was before the drag, out of the rows held: Down reads
        // the list around it again.
        downAfterThumbMs = timed(
            [&] {
                QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
                QApplication::sendEvent(table, &down);
            },
            &downAfterThumbBusy);
        // The list read again, and Esc pressed while its rows are read: the rows held stay.
        escapeMs = timed(
            [&] {
                model->reload();
                QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
                QApplication::sendEvent(table, &escape);
            },
            &escapeBusy);

        state.PauseTiming();
        tools->applyFilter({}, {});
        model->completePending();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    if (!keptCurrent)
        state.SkipWithError("the current record was lost");
    state.counters["reload_ms"] = reloadMs;
    state.counters["reload_longest_busy_ms"] = reloadBusy;
    state.counters["save_reload_ms"] = saveMs;
    state.counters["save_reload_longest_busy_ms"] = saveBusy;
    state.counters["around_current_ms"] = aroundMs;
    state.counters["around_current_longest_busy_ms"] = aroundBusy;
    state.counters["estimated"] = estimated ? 1 : 0;
    state.counters["thumb_ms"] = thumbMs;
    state.counters["thumb_longest_busy_ms"] = thumbBusy;
    state.counters["down_after_thumb_ms"] = downAfterThumbMs;
    state.counters["down_after_thumb_longest_busy_ms"] = downAfterThumbBusy;
    state.counters["reload_escaped_ms"] = escapeMs;
    state.counters["reload_escaped_longest_busy_ms"] = escapeBusy;
}
BENCHMARK(BM_FilteredReloadAndThumb)
    ->ArgsProduct({{1000000}, {200, 1000}})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(1);

// A header click while a condition is still being read (ten cigars spread through the file, the
// first page a whole scan away): the sort column clicked again, reversed through its key. Then
// the search box's Tab through a condition letting 200 cigars through, once the list has its
// count. The time until the list shows the new order (the located row) and the window thread's
// longest busy spell in each.
void BM_ClickAndLocateWhileFiltered(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    DossierOnScreen screen(cigars);
    BrowseCigars* window = screen.window;
    BrowseModel* model = window->model();
    ColumnSorter* tools = window->tools();
    tools->sortBy(0, false);
    model->completePending();
    // No key holds both columns: every record is read.
    const QString where = QStringLiteral("(\"UCI\" % ?) = 7 AND \"NAME\" LIKE ?");
    Watchdog dog;
    double clickMs = 0, clickBusy = 0, locateMs = 0, locateBusy = 0;
    for (auto _ : state) {
        tools->applyFilter(where, {cigars / 10, QStringLiteral("%")});
        dog.start();
        QElapsedTimer clock;
        clock.start();
        QHeaderView* h = window->list()->table()->horizontalHeader();
        const QPointF at(h->sectionViewportPosition(0) + 4, h->height() / 2);
        QMouseEvent press(QEvent::MouseButtonPress, at, h->viewport()->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                          Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, h->viewport()->mapToGlobal(at), Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &press);
        QApplication::sendEvent(h->viewport(), &release);
        waitFor([&] {
            return !tools->isSorting() && !tools->isFiltering() && model->filterWhere() == where &&
                   tools->isDescending();
        });
        model->completePending();
        clickMs = double(clock.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        clickBusy = dog.longestMs();

        state.PauseTiming();
        tools->sortBy(0, false);
        tools->applyFilter(where, {cigars / 200, QStringLiteral("%")});
        waitFor([&] { return !tools->isFiltering() && model->filterWhere() == where; });
        waitFor([&] { return !tools->isCounting() && model->isPositionExact(); });
        model->completePending();
        QApplication::processEvents();
        state.ResumeTiming();
        QLineEdit* search = tools->controls().search;
        search->setText(QStringLiteral("M"));
        dog.start();
        clock.restart();
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
        QApplication::sendEvent(search, &tab);
        waitFor([&] { return !model->isWaitingForRows(); });
        locateMs = double(clock.nsecsElapsed()) / 1e6;
        QApplication::processEvents();
        locateBusy = dog.longestMs();

        state.PauseTiming();
        tools->applyFilter({}, {});
        model->completePending();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    state.counters["click_while_filtering_ms"] = clickMs;
    state.counters["click_longest_busy_ms"] = clickBusy;
    state.counters["locate_ms"] = locateMs;
    state.counters["locate_longest_busy_ms"] = locateBusy;
}
BENCHMARK(BM_ClickAndLocateWhileFiltered)->Arg(1000000)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace

int main(int argc, char** argv)
{
    return tbx::bench::runWidgetBenchmarks(argc, argv);
}
