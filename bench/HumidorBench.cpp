// The humidor window on a humidor of 100 and of 10,000 contents lines (10,000 enciphered cigars in
// the dossier): opening it on that humidor, and scrolling its contents from the first screen to the
// last, painting each screen (which reads brand, name and ranking of the shown cigars). The work a
// reading leaves for the event loop (the scroll bar's count and the margin pages) is timed apart as
// deferred_ms.
//
// Select all, then Select, in the humidor's cigar selection over 100,000 and 1,000,000 cigars: the
// time from the click until every line is committed and the window has closed, the window thread's
// longest busy spell meanwhile (an event-loop watchdog), and the same lines written raw by one
// INSERT ... SELECT in the list's order on the window's connection, in the same run.
#include "BenchData.h"
#include "BenchScreen.h"
#include "Watchdog.h"
#include "dossier/CigarMultSelect.h"
#include "WidgetBenchMain.h"
#include "dictionary/Globals.h"
#include "humidors/BrowseHumidor.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <chrono>
#include <memory>

using namespace tbx;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCigars = 10000;

double seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Makes the folder's only humidor hold `lines` lines (one per cigar), unless it does already.
void useHumidor(int lines)
{
    bench::useCigarFolder(kCigars);
    FileManager& hum = fileOf<Humidor>();
    FileManager& dtl = fileOf<HumidorLine>();
    hum.open();
    dtl.open();
    const QString reference = QStringLiteral("Bench %1").arg(lines);
    if (hum.countRecords() == 1 && dtl.countRecords() == lines &&
        hum.countRecords(QStringLiteral("REFERENCE = ?"), {reference}) == 1) {
        return;
    }
    db().begin({&Humidor::tableDef(), &HumidorLine::tableDef()});
    db().exec(QStringLiteral("DELETE FROM %1").arg(dtl.qualified()));
    db().exec(QStringLiteral("DELETE FROM %1").arg(hum.qualified()));
    Humidor h;
    h.REFERENCE = reference;
    hum.tryInsert(h);
    for (int i = 0; i < lines; ++i) {
        HumidorLine l;
        l.HUMIDORREF = reference;
        l.UCI = i + 1;
        l.QTYSINGLES = i % 25;
        l.QTYBOXES = i % 3;
        dtl.tryInsert(l);
    }
    db().commit();
}

struct Window : bench::BenchScreen
{
    QPointer<BrowseHumidor> window;

    explicit Window(int lines) { useHumidor(lines); }
    ~Window() { close(); }
    void open()
    {
        window = new BrowseHumidor;
        if (!window->openInArea(area.get()))
            std::abort();
    }
    void close()
    {
        if (window)
            window->closeWindow();
        QApplication::processEvents();
        delete window.data();
    }
    BrowseModel* contents() const { return window->contentsModel(); }
};

void BM_HumidorOpen(benchmark::State& state)
{
    Window w(int(state.range(0)));
    double deferred = 0;
    for (auto _ : state) {
        w.open();
        state.PauseTiming();
        const auto t0 = Clock::now();
        QApplication::processEvents();
        w.window->contentsModel()->completePending();
        deferred += seconds(t0);
        if (w.contents()->isEmpty())
            state.SkipWithError("the humidor's contents are not listed");
        w.close();
        state.ResumeTiming();
    }
    state.counters["deferred_ms"] = benchmark::Counter(1000 * deferred / double(state.iterations()));
}

void BM_HumidorScrollThrough(benchmark::State& state)
{
    Window w(int(state.range(0)));
    w.open();
    QApplication::processEvents();
    QTableView* table = w.window->contentsList()->table();
    int screens = 0;
    for (auto _ : state) {
        w.contents()->scrollToTop();
        screens = 0;
        while (!w.contents()->atBottom()) {
            w.contents()->scrollBy(w.contents()->visibleRows());
            table->viewport()->repaint();
            ++screens;
        }
    }
    state.counters["screens"] = screens;
    state.counters["rows_per_screen"] = w.contents()->visibleRows();
}

// An empty humidor named `reference`, the only one, in the folder of `cigars` cigars.
void useEmptyHumidor(int cigars, const QString& reference)
{
    bench::useCigarFolder(cigars);
    FileManager& hum = fileOf<Humidor>();
    FileManager& dtl = fileOf<HumidorLine>();
    hum.open();
    dtl.open();
    db().begin({&Humidor::tableDef(), &HumidorLine::tableDef()});
    db().exec(QStringLiteral("DELETE FROM %1").arg(dtl.qualified()));
    db().exec(QStringLiteral("DELETE FROM %1").arg(hum.qualified()));
    Humidor h;
    h.REFERENCE = reference;
    hum.tryInsert(h);
    db().commit();
}

void BM_SelectAllIntoHumidor(benchmark::State& state)
{
    const int cigars = int(state.range(0));
    const QString reference = QStringLiteral("Everything");
    useEmptyHumidor(cigars, reference);
    bench::BenchScreen screen;
    bench::Watchdog dog;
    double selectMs = 0, busy = 0, rawMs = 0;
    qint64 added = 0, rawAdded = 0;
    QString rawError;
    for (auto _ : state) {
        state.PauseTiming();
        useEmptyHumidor(cigars, reference);
        auto* w = new CigarMultSelect(reference);
        bool closed = false;
        QObject::connect(w, &ProcedureWindow::finished, [&closed] { closed = true; });
        if (!w->openInArea(screen.area.get(), SelectRecord))
            std::abort();
        QApplication::processEvents();
        w->model()->completePending();
        w->selectAllBox()->click();
        QApplication::processEvents();
        const QString order = w->model()->order().orderBy();
        state.ResumeTiming();

        dog.start();
        QElapsedTimer clock;
        clock.start();
        w->selectButton()->click();
        bench::waitFor([&] { return closed; });
        selectMs = clock.elapsed();
        busy = dog.longestMs();

        state.PauseTiming();
        added = fileOf<HumidorLine>().countRecords();
        useEmptyHumidor(cigars, reference);
        // The same lines raw: one statement in the list's order, in one transaction.
        const TableDef& t = HumidorLine::tableDef();
        if (db().openTable(Cigar::tableDef()) != 0 || db().openTable(t) != 0)
            std::abort();
        clock.restart();
        db().exec(QStringLiteral("BEGIN"));
        Statement st = db().prepare(QStringLiteral("INSERT INTO %1 (HUMIDORREF, UCI, QTYBOXES, QTYSINGLES) "
                                                   "SELECT ?, UCI, 0, 0 FROM %2 ORDER BY %3")
                                        .arg(db().qualified(t), db().qualified(Cigar::tableDef()), order));
        st.bind(1, reference);
        if (st.step() != SQLITE_DONE)
            rawError = QStringLiteral("the raw INSERT ... SELECT failed: ") +
                       QString::fromUtf8(sqlite3_errmsg(db().handle()));
        st = Statement();
        db().exec(QStringLiteral("COMMIT"));
        rawMs = clock.elapsed();
        rawAdded = fileOf<HumidorLine>().countRecords();
        state.ResumeTiming();
    }
    if (!rawError.isEmpty())
        state.SkipWithError(qPrintable(rawError));
    state.counters["select_ms"] = selectMs;
    state.counters["longest_busy_ms"] = busy;
    state.counters["raw_insert_select_ms"] = rawMs;
    state.counters["ratio_to_raw"] = rawMs > 0 ? selectMs / rawMs : 0;
    state.counters["lines"] = double(added);
    state.counters["raw_lines"] = double(rawAdded);
    useEmptyHumidor(cigars, reference);
}

} // namespace

BENCHMARK(BM_SelectAllIntoHumidor)->Arg(100000)->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HumidorOpen)->Arg(100)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HumidorOpen)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HumidorScrollThrough)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HumidorScrollThrough)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tbx::bench::runWidgetBenchmarks(argc, argv);
}
