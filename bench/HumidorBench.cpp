// The humidor window on a humidor of 100 and of 10,000 contents lines (10,000 enciphered cigars in
// the dossier): opening it on that humidor, and scrolling its contents from the first screen to the
// last, painting each screen (which reads brand, name and ranking of the shown cigars). The work a
// reading leaves for the event loop (the scroll bar's count and the margin pages) is timed apart as
// deferred_ms.
#include "BenchData.h"
#include "WidgetBenchMain.h"
#include "dictionary/Globals.h"
#include "humidors/BrowseHumidor.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QMdiArea>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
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

struct Window
{
    QTemporaryDir iniDir;
    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMdiArea> area;
    QPointer<BrowseHumidor> window;

    explicit Window(int lines)
    {
        useHumidor(lines);
        ini = std::make_unique<IniManager>(iniDir.filePath(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        area = std::make_unique<QMdiArea>();
        area->resize(1200, 800);
        area->show();
    }
    ~Window()
    {
        close();
        IniManager::setGlobal(nullptr);
    }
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

} // namespace

BENCHMARK(BM_HumidorOpen)->Arg(100)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HumidorOpen)->Arg(10000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HumidorScrollThrough)->Arg(100)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HumidorScrollThrough)->Arg(10000)->Iterations(5)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tbx::bench::runWidgetBenchmarks(argc, argv);
}
