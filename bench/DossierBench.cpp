// The dossier window on 10,000 and 1,000,000 enciphered cigars: opening it, a header click that
// re-sorts and the query "Brand * pad", each against the same page read raw in the same run (the
// SELECT the list needs for its first screen: same order, same condition, same LIMIT), and the
// process's peak memory with the dossier open. The work a reading leaves for the event loop (the
// scroll bar's count or estimate and the margin pages) is timed apart as deferred_ms.
//
// The raw page is read in the state the window's own reading starts from: after the same untimed
// steps (the previous reading's deferred work and the repaint) that come before each timed step
// (raw_ms, ratio_to_raw). The same SELECT repeated back to back keeps every page, row and
// allocation it touches in the processor's caches, which a reading of the window never finds
// after a repaint; that figure is kept as raw_hot_ms and ratio_to_hot_raw.
#include "BenchData.h"
#include "WidgetBenchMain.h"
#include "browsetools/ColumnSorter.h"
#include "dictionary/Globals.h"
#include "dossier/BrowseCigars.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMdiArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QMouseEvent>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <chrono>
#include <functional>
#include <memory>

using namespace tbx;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

using tbx::bench::statusKiB;

struct Dossier
{
    QTemporaryDir iniDir;
    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMdiArea> area;
    QPointer<BrowseCigars> window;

    explicit Dossier(int cigars)
    {
        bench::useCigarFolder(cigars);
        ini = std::make_unique<IniManager>(iniDir.filePath(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        area = std::make_unique<QMdiArea>();
        area->resize(1200, 800);
        area->show();
    }
    ~Dossier()
    {
        if (window)
            window->closeWindow();
        QApplication::processEvents();
        area.reset();
        IniManager::setGlobal(nullptr);
    }
    void open()
    {
        window = new BrowseCigars;
        if (!window->openInArea(area.get()))
            std::abort();
        window->subWindow()->resize(1000, 600);
        QApplication::processEvents();
    }
    BrowseModel* model() const { return window->model(); }
    // Lets the model do what it left for the event loop; the time it took.
    double settle()
    {
        const auto t0 = Clock::now();
        model()->completePending();
        QApplication::processEvents();
        return seconds(t0);
    }
    void clickHeader(int column)
    {
        QHeaderView* h = window->list()->table()->horizontalHeader();
        const QPointF at(h->sectionViewportPosition(column) + 4, h->height() / 2);
        const QPointF global = h->viewport()->mapToGlobal(at);
        QMouseEvent press(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QMouseEvent release(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(h->viewport(), &press);
        QApplication::sendEvent(h->viewport(), &release);
    }
};

// The page the list reads for its first screen, read raw: prepare, bind, step, read the records.
double rawPage(const KeyOrder& order, int rows, const QString& where, const QVariantList& params, int reps)
{
    FileManager& fm = fileOf<Cigar>();
    QString sql = QStringLiteral("SELECT %1 FROM %2%3").arg(fm.selectList(), fm.qualified(), order.indexedBy());
    if (!where.isEmpty())
        sql += QStringLiteral(" WHERE ") + where;
    sql += QStringLiteral(" ORDER BY ") + order.orderBy() + QStringLiteral(" LIMIT ?");
    QVariantList all = params;
    all << rows;
    double total = 0;
    for (int i = 0; i < reps; ++i) {
        const auto t0 = Clock::now();
        Statement st = db().prepare(sql);
        st.bindAll(all);
        bench::readCigarRows(st);
        total += seconds(t0);
    }
    return total / reps;
}

// The raw page read once after each run of `before` (untimed): the state the timed step starts from.
double rawPageAfter(const std::function<void()>& before, const KeyOrder& order, int rows, const QString& where,
                    const QVariantList& params, int reps)
{
    double total = 0;
    for (int i = 0; i < reps; ++i) {
        before();
        total += rawPage(order, rows, where, params, 1);
    }
    return total / reps;
}

int pageRows(BrowseModel* m)
{
    return qMax(50, m->visibleRows());
}

void report(benchmark::State& state, double each, double raw, double rawHot, double deferred)
{
    state.counters["dossier_ms"] = each * 1000;
    state.counters["raw_ms"] = raw * 1000;
    state.counters["ratio_to_raw"] = raw > 0 ? each / raw : 0;
    state.counters["raw_hot_ms"] = rawHot * 1000;
    state.counters["ratio_to_hot_raw"] = rawHot > 0 ? each / rawHot : 0;
    state.counters["deferred_ms"] = deferred * 1000;
}

// Opening the dossier: the whole window (widgets, files, tools, settings), and the reading of its
// first page, which is what compares with the raw page.
void BM_FirstPage(benchmark::State& state)
{
    Dossier d(int(state.range(0)));
    double open = 0, page = 0, deferred = 0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        d.open();
        open += seconds(t0);
        deferred += d.settle();
        // The same first reading again on the open window: the list from the top in file order.
        const auto t1 = Clock::now();
        d.model()->setOrder(KeyOrder::forKey(Cigar::tableDef(), -1));
        page += seconds(t1);
        d.settle();
        ++n;
        state.PauseTiming();
        d.window->closeWindow();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    d.open();
    const KeyOrder fileOrder = KeyOrder::forKey(Cigar::tableDef(), -1);
    const int rows = pageRows(d.model());
    const double rawHot = rawPage(fileOrder, rows, {}, {}, 50);
    // As the timed reading: on a window just opened and settled.
    const double raw = rawPageAfter(
        [&d] {
            d.window->closeWindow();
            QApplication::processEvents();
            d.open();
            d.settle();
        },
        fileOrder, rows, {}, {}, 20);
    report(state, page / n, raw, rawHot, deferred / n);
    state.counters["open_window_ms"] = open / n * 1000;
}

// A click on the Origin header (its key) and back on Brand (its key), by turns.
void BM_HeaderResort(benchmark::State& state)
{
    Dossier d(int(state.range(0)));
    d.open();
    const int columns[] = {BrowseCigars::ColOrigin, BrowseCigars::ColBrand};
    double spent = 0, deferred = 0;
    int n = 0;
    for (auto _ : state) {
        const int column = columns[n % 2];
        const auto t0 = Clock::now();
        d.clickHeader(column);
        spent += seconds(t0);
        state.PauseTiming();
        deferred += d.settle();
        state.ResumeTiming();
        ++n;
    }
    double rawHot = 0;
    for (int column : columns)
        rawHot += rawPage(d.window->tools()->orderFor(column, false), pageRows(d.model()), {}, {}, 50);
    // As the timed click: after the other column's click has settled.
    double raw = 0;
    for (int i = 0; i < 2; ++i) {
        const int other = columns[1 - i];
        raw += rawPageAfter(
            [&d, other] {
                d.clickHeader(other);
                d.settle();
            },
            d.window->tools()->orderFor(columns[i], false), pageRows(d.model()), {}, {}, 20);
    }
    report(state, spent / n, raw / 2, rawHot / 2, deferred / n);
    // The model's share of a click: the same re-sorts without the header, the colours and the view.
    double model = 0;
    for (int i = 0; i < 20; ++i) {
        const KeyOrder order = d.window->tools()->orderFor(columns[i % 2], false);
        const auto t0 = Clock::now();
        d.model()->setOrder(order);
        model += seconds(t0);
        d.settle();
    }
    state.counters["model_only_ms"] = model / 20 * 1000;
}

// The query "Brand * pad" posted in the query box, by turns with the filter cleared.
void BM_FilterContains(benchmark::State& state)
{
    Dossier d(int(state.range(0)));
    d.open();
    QueryBar* filter = d.window->tools()->filter();
    double spent = 0, deferred = 0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!filter->applyQuery(QStringLiteral("Brand * pad")))
            std::abort();
        spent += seconds(t0);
        state.PauseTiming();
        deferred += d.settle();
        filter->clearQuery();
        d.settle();
        state.ResumeTiming();
        ++n;
    }
    const KeyOrder fileOrder = KeyOrder::forKey(Cigar::tableDef(), -1);
    const QString like = QStringLiteral("\"BRAND\" LIKE ? ESCAPE '\\'");
    const QVariantList pattern{QStringLiteral("%pad%")};
    const double rawHot = rawPage(fileOrder, pageRows(d.model()), like, pattern, 20);
    // As the timed query: after the previous query and its clearing have settled.
    const double raw = rawPageAfter(
        [&] {
            filter->applyQuery(QStringLiteral("Brand * pad"));
            d.settle();
            filter->clearQuery();
            d.settle();
        },
        fileOrder, pageRows(d.model()), like, pattern, 20);
    report(state, spent / n, raw, rawHot, deferred / n);
}

// Peak memory with the dossier open and used: the peak is reset first where the kernel allows.
void BM_DossierMemory(benchmark::State& state)
{
    Dossier d(int(state.range(0)));
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const qint64 before = statusKiB("VmRSS:");
    for (auto _ : state) {
        d.open();
        d.settle();
        for (int i = 0; i < 100; ++i)
            d.model()->scrollBy(50);
        d.clickHeader(BrowseCigars::ColOrigin);
        d.settle();
        d.model()->moveToLast();
        d.window->tools()->filter()->applyQuery(QStringLiteral("Brand * pad"));
        d.settle();
        d.model()->setAllMarked(true);
        d.window->closeWindow();
        QApplication::processEvents();
    }
    state.counters["VmHWM_KiB"] = double(statusKiB("VmHWM:"));
    state.counters["growth_KiB"] = double(statusKiB("VmHWM:") - before);
    state.SetLabel(reset ? "peak since reset" : "peak of the process (reset refused)");
}

} // namespace

BENCHMARK(BM_DossierMemory)->Arg(10000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderResort)->Arg(10000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterContains)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DossierMemory)->Arg(1000000)->Iterations(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FirstPage)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderResort)->Arg(1000000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FilterContains)->Arg(1000000)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tbx::bench::runWidgetBenchmarks(argc, argv);
}
