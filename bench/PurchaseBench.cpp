// The purchase browse on a shop of 10,000 purchases, one of them of 1,000 lines (10,000 enciphered
// cigars in the dossier): opening the window, choosing the shop, moving the highlight to another
// purchase, and scrolling the lines from the first screen to the last. Each step's reading is timed
// beside the raw reading of the same rows in the same run (the same SELECTs with the same LIMIT):
// window_ms, raw_ms and ratio_to_raw. Painting the lists afterwards, which reads the brand and name
// of each shown line's cigar, is timed apart as paint_ms.
//
// A step's time includes the queued calls it leaves, which run before the lists repaint (Qt posts
// its paint requests at a lower priority): work put off to a queued call is still counted. Both
// readings of a step start from a list just painted, the window's as the raw one's: painting the
// screen fills the processor's caches with other data, and a raw reading run straight after the
// window's (or after another raw reading) would find the same pages still there.
#include "BenchData.h"
#include "BenchScreen.h"
#include "WidgetBenchMain.h"
#include "purchases/BrowsePurchase.h"
#include "purchases/LocationSelector.h"
#include "purchases/PurchaseLineList.h"
#include "purchases/PurchaseLines.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QMdiArea>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>

using namespace tbx;

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kCigars = 10000, kPurchases = 10000, kLines = 1000;

double seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// The end of a window step: the queued calls it left (the list's re-reads, the freeing of a
// dropped window), as the event loop runs them before the paint.
double stepDone(Clock::time_point t0)
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    return seconds(t0);
}

// Shop "BIG" with 10,000 purchases, its newest of 1,000 lines and the others of 3; shop "AAA" (first
// in the selector) with one purchase.
void usePurchases()
{
    bench::useCigarFolder(kCigars);
    FileManager& loc = fileOf<Location>();
    FileManager& hdr = fileOf<PurchaseHeader>();
    FileManager& dtl = fileOf<PurchaseLine>();
    for (FileManager* f : {&loc, &hdr, &dtl})
        f->open();
    if (hdr.countRecords() == kPurchases + 1)
        return;
    db().begin({&Location::tableDef(), &PurchaseHeader::tableDef(), &PurchaseLine::tableDef()});
    for (const char* code : {"AAA", "BIG"}) {
        Location l;
        l.CODE = QString::fromLatin1(code);
        l.NAME = QStringLiteral("Shop ") + l.CODE;
        loc.tryInsert(l);
    }
    for (int p = 0; p <= kPurchases; ++p) {
        PurchaseHeader h;
        h.UPI = p + 1;
        h.LOCATION = QString::fromLatin1(p == kPurchases ? "AAA" : "BIG");
        h.PURCHASDATE = 80000 + p; // the last of BIG is its newest
        hdr.tryInsert(h);
        const int lines = p == kPurchases - 1 ? kLines : 3;
        for (int i = 0; i < lines; ++i) {
            PurchaseLine l;
            l.UPI = h.UPI;
            l.SEQUENCE = i + 1;
            l.UCI = (p * 7 + i * 13) % kCigars + 1;
            l.QTYSINGLES = i % 10;
            l.PRICESINGLE = 9.5;
            dtl.tryInsert(l);
        }
    }
    db().commit();
}

// The page of a table in an order, read raw, with the cigar of each row when `cigars`.
double rawPage(FileManager& fm, const KeyOrder& order, const QString& where, const QVariantList& params, int rows,
               bool cigars)
{
    const auto t0 = Clock::now();
    QString sql = QStringLiteral("SELECT %1 FROM %2%3 WHERE %4 ORDER BY %5 LIMIT ?")
                      .arg(fm.selectList(), fm.qualified(), order.indexedBy(), where, order.orderBy());
    QVariantList all = params;
    all << rows;
    Statement st = db().prepare(sql);
    st.bindAll(all);
    std::vector<std::unique_ptr<Record>> out;
    while (st.step() == 100) {
        auto r = fm.def().create();
        fm.readRow(st, *r);
        out.push_back(std::move(r));
    }
    if (cigars) {
        FileManager& cig = fileOf<Cigar>();
        Statement one = db().prepare(
            QStringLiteral("SELECT %1 FROM %2 WHERE UCI = ?").arg(cig.selectList(), cig.qualified()));
        for (const auto& r : out) {
            one.reset();
            one.bind(1, static_cast<const PurchaseLine&>(*r).UCI);
            if (one.step() == 100) {
                Cigar c;
                cig.readRow(one, c);
                benchmark::DoNotOptimize(c.BRAND);
            }
        }
    }
    benchmark::DoNotOptimize(out.data());
    return seconds(t0);
}

double rawPurchases(const QString& code, int rows)
{
    const TableDef& t = PurchaseHeader::tableDef();
    return rawPage(fileOf<PurchaseHeader>(), KeyOrder::forKey(t, t.keyIndex(QStringLiteral("LOCKEY"))),
                   QStringLiteral("\"LOCATION\" >= ? AND \"LOCATION\" <= ?"), {code, code}, rows, false);
}

double rawLines(qint32 upi, int rows, qint32 afterSequence = 0, bool cigars = true)
{
    const TableDef& t = PurchaseLine::tableDef();
    return rawPage(fileOf<PurchaseLine>(), KeyOrder::forKey(t, t.keyIndex(QStringLiteral("PRIMEKEY"))),
                   QStringLiteral("\"UPI\" >= ? AND \"UPI\" <= ? AND \"SEQUENCE\" > ?"), {upi, upi, afterSequence},
                   rows, cigars);
}

struct Window : bench::BenchScreen
{
    QPointer<BrowsePurchase> window;

    Window() { usePurchases(); }
    ~Window() { close(); }
    void open()
    {
        window = new BrowsePurchase;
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
    BrowseModel* purchases() const { return window->purchaseModel(); }
    BrowseModel* lines() const { return window->lines()->model(); }
    void paint() const
    {
        window->purchaseList()->table()->viewport()->repaint();
        window->lines()->list()->table()->viewport()->repaint();
    }
};

void report(benchmark::State& state, double each, double raw, double paint)
{
    state.counters["window_ms"] = each * 1000;
    state.counters["raw_ms"] = raw * 1000;
    state.counters["ratio_to_raw"] = raw > 0 ? each / raw : 0;
    state.counters["paint_ms"] = paint * 1000;
}

int pageRows(BrowseModel* m)
{
    return qMax(50, m->visibleRows());
}

// The raw reading of what choosing a shop reads: its first page of purchases, the first page of
// the lines of its newest purchase.
double rawShop(const QString& code, qint32 newest, Window& w)
{
    return rawPurchases(code, pageRows(w.purchases())) + rawLines(newest, pageRows(w.lines()), 0, false);
}

// Opening: the window made, its locations read, the first shop chosen and shown. The reading is
// compared with the same readings raw (the locations, the shop's first purchases, the newest
// purchase's first lines); the whole opening is open_window_ms.
void BM_PurchaseOpen(benchmark::State& state)
{
    Window w;
    double each = 0, raw = 0, open = 0, paint = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w.open();
        open += seconds(t0);
        state.PauseTiming();
        QApplication::processEvents();
        // The same reading again on the open window, from the other shop.
        w.window->chooseLocation(QStringLiteral("BIG"));
        QApplication::processEvents();
        w.paint();
        state.ResumeTiming();
        const auto t1 = Clock::now();
        w.window->selector()->reload();
        w.window->chooseLocation(w.window->selector()->codeAt(0));
        each += stepDone(t1);
        state.PauseTiming();
        const auto t2 = Clock::now();
        w.paint();
        paint += seconds(t2);
        QApplication::processEvents();
        w.paint();
        const auto t3 = Clock::now();
        rawPage(fileOf<Location>(), KeyOrder::forKey(Location::tableDef(), 1), QStringLiteral("1"), {}, 500, false);
        raw += seconds(t3) + rawShop(QStringLiteral("AAA"), kPurchases + 1, w);
        w.close();
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    report(state, each / n, raw / n, paint / n);
    state.counters["open_window_ms"] = open / n * 1000;
}

// Choosing the big shop (from the small one): its first purchases and the lines of the newest.
void BM_PurchaseChooseShop(benchmark::State& state)
{
    Window w;
    w.open();
    QApplication::processEvents();
    double each = 0, raw = 0, paint = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.window->chooseLocation(QStringLiteral("AAA"));
        QApplication::processEvents();
        w.paint();
        state.ResumeTiming();
        const auto t0 = Clock::now();
        w.window->chooseLocation(QStringLiteral("BIG"));
        each += stepDone(t0);
        state.PauseTiming();
        const auto t1 = Clock::now();
        w.paint();
        paint += seconds(t1);
        QApplication::processEvents();
        w.window->chooseLocation(QStringLiteral("AAA"));
        QApplication::processEvents();
        w.paint();
        raw += rawShop(QStringLiteral("BIG"), kPurchases, w);
        state.ResumeTiming();
    }
    if (w.lines()->isEmpty())
        state.SkipWithError("the newest purchase's lines are not listed");
    const double n = double(state.iterations());
    report(state, each / n, raw / n, paint / n);
}

// The highlight between the newest purchase (1,000 lines) and the next (3 lines), both ways.
void BM_PurchaseMoveHighlight(benchmark::State& state)
{
    Window w;
    w.open();
    w.window->chooseLocation(QStringLiteral("BIG"));
    QApplication::processEvents();
    double each = 0, raw = 0, paint = 0;
    int step = 1;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        w.purchases()->moveCurrent(step);
        each += stepDone(t0);
        state.PauseTiming();
        const auto t1 = Clock::now();
        w.paint();
        paint += seconds(t1);
        QApplication::processEvents();
        const qint32 upi = static_cast<const PurchaseHeader*>(w.purchases()->currentRecord())->UPI;
        w.paint();
        raw += rawLines(upi, pageRows(w.lines()), 0, false);
        w.paint();
        step = -step;
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    report(state, each / n, raw / n, paint / n);
    // The line model's share: the same readings without the window around it.
    double model = 0;
    const int loops = 40;
    for (int i = 0; i < loops; ++i) {
        const qint32 upi = i % 2 ? kPurchases : kPurchases - 1;
        const auto t0 = Clock::now();
        w.lines()->setFilter(PurchaseLines::purchaseFilter(), {upi, upi});
        model += seconds(t0);
        QApplication::processEvents();
    }
    state.counters["model_only_ms"] = model / loops * 1000;
    // A model of the same lines with no list over it: what the list's own handling of a reading adds.
    BrowseModel bare(fileOf<PurchaseLine>());
    bare.setOrder(w.lines()->order());
    bare.setVisibleRows(w.lines()->visibleRows());
    bare.setFilter(PurchaseLines::purchaseFilter(), {kPurchases, kPurchases});
    bare.reload();
    double alone = 0;
    for (int i = 0; i < loops; ++i) {
        const qint32 upi = i % 2 ? kPurchases : kPurchases - 1;
        const auto t0 = Clock::now();
        bare.setFilter(PurchaseLines::purchaseFilter(), {upi, upi});
        alone += seconds(t0);
        QApplication::processEvents();
    }
    state.counters["model_without_list_ms"] = alone / loops * 1000;
}

// The 1,000 lines from the first screen to the last; the raw reading is the same lines in the
// model's pages, and painting each screen (with the brand and name of its cigars) is paint_ms.
void BM_PurchaseScrollLines(benchmark::State& state)
{
    Window w;
    w.area->resize(1200, 1000);
    w.open();
    w.window->host()->showMaximized();
    w.window->chooseLocation(QStringLiteral("BIG"));
    QApplication::processEvents();
    w.lines()->completePending();
    QTableView* table = w.window->lines()->list()->table();
    const int rows = w.lines()->visibleRows();
    double each = 0, raw = 0, paint = 0;
    int screens = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.lines()->scrollToTop();
        QApplication::processEvents();
        state.ResumeTiming();
        screens = 0;
        while (!w.lines()->atBottom()) {
            const auto t0 = Clock::now();
            w.lines()->scrollBy(rows);
            each += stepDone(t0);
            const auto t1 = Clock::now();
            table->viewport()->repaint();
            paint += seconds(t1);
            ++screens;
        }
        state.PauseTiming();
        const int page = pageRows(w.lines());
        for (int from = 0; from < kLines; from += page) {
            table->viewport()->repaint();
            raw += rawLines(kPurchases, page, from, false);
        }
        state.ResumeTiming();
    }
    const double n = double(state.iterations());
    state.counters["screens"] = screens;
    state.counters["rows_per_screen"] = rows;
    report(state, each / n, raw / n, paint / n);
}

} // namespace

// Steps of a tenth of a millisecond: enough of them that a busy machine's noise averages out.
BENCHMARK(BM_PurchaseOpen)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseChooseShop)->Iterations(60)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseMoveHighlight)->Iterations(200)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PurchaseScrollLines)->Iterations(10)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tbx::bench::runWidgetBenchmarks(argc, argv);
}
