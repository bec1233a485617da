// The statistics window on 1,000,000 enciphered cigars (with three humidors of 1,000 lines and
// 2,000 purchases of 5 lines each): every page read from a fresh start (nothing cached) by the
// window, from the request until the chart and the table beside it have been painted, against the
// page's aggregate query run raw on a keyed connection of its own in the same run (ratio_to_raw;
// ratio_shown stops when the page is set, before its layout and paint). While the window waits, a
// 1 ms timer on the window's thread records the longest time that thread was busy (busy_max_ms):
// the reader thread does the counting, the window only draws. A page's first visit (its chart made
// anew) is measured apart, against the same raw query: once chosen at once, and once after the
// window was left alone for a second, as a user looks at a page before choosing the next one (the
// window then reads the other pages ahead and makes their charts in idle turns).
#include "BenchData.h"
#include "WidgetBenchMain.h"
#include "statistics/CollectionStatistics.h"
#include "statistics/StatisticsQueries.h"

#include <QApplication>
#include <QChartView>
#include <QLabel>
#include <QListWidget>
#include <QSet>
#include <QTableView>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <benchmark/benchmark.h>
#include <sqlcipher/sqlite3.h>
#include <algorithm>
#include <memory>
#include <string>

using namespace tbx;

namespace {

constexpr int kCigars = 1000000;

// Humidor contents and purchases for the pages that read them, made once in the folder.
void addStockAndPurchases()
{
    FileManager& humidors = fileOf<Humidor>();
    FileManager& lines = fileOf<HumidorLine>();
    FileManager& headers = fileOf<PurchaseHeader>();
    FileManager& details = fileOf<PurchaseLine>();
    FileManager& shops = fileOf<Location>();
    for (FileManager* f : {&humidors, &lines, &headers, &details, &shops})
        f->open();
    if (humidors.countRecords() == 0) {
        db().begin({&Humidor::tableDef(), &HumidorLine::tableDef(), &PurchaseHeader::tableDef(),
                    &PurchaseLine::tableDef(), &Location::tableDef()});
        for (int h = 0; h < 3; ++h) {
            Humidor hum;
            hum.REFERENCE = QStringLiteral("Humidor %1").arg(h + 1);
            humidors.insert(hum);
            for (int i = 0; i < 1000; ++i) {
                HumidorLine l;
                l.HUMIDORREF = hum.REFERENCE;
                l.UCI = 1 + h * 300000 + i * 97;
                l.QTYSINGLES = i % 12;
                l.QTYBOXES = i % 3;
                lines.insert(l);
            }
        }
        for (int s = 0; s < 8; ++s) {
            Location loc;
            loc.CODE = QStringLiteral("S%1").arg(s);
            loc.NAME = QStringLiteral("Shop %1").arg(s);
            shops.insert(loc);
        }
        for (int p = 0; p < 2000; ++p) {
            PurchaseHeader ph;
            ph.LOCATION = QStringLiteral("S%1").arg(p % 8);
            ph.PURCHASDATE = p % 50 == 0 ? 0 : 80000 + p * 3;
            headers.insert(ph);
            for (int d = 0; d < 5; ++d) {
                PurchaseLine pl;
                pl.UPI = ph.UPI;
                pl.SEQUENCE = d + 1;
                pl.LOCATION = ph.LOCATION;
                pl.UCI = 1 + (p * 5 + d) * 37 % kCigars;
                pl.QTYSINGLES = d + 1;
                pl.PRICESINGLE = 4.5 + d;
                pl.QTYBOXES = d % 2;
                pl.PRICEBOX = 90;
                details.insert(pl);
            }
        }
        db().commit();
    }
    for (FileManager* f : {&shops, &details, &headers, &lines, &humidors})
        f->close();
}

// A keyed connection of its own, the way the reader makes one: the baseline.
struct RawConnection
{
    sqlite3* handle = nullptr;
    RawConnection()
    {
        sqlite3_open_v2(":memory:", &handle, SQLITE_OPEN_READWRITE, nullptr);
        sqlite3_exec(handle, "PRAGMA cipher_default_page_size = 4096", nullptr, nullptr, nullptr);
        for (const char* storage : {"CIGARS", "Humidors", "Purchase", "Locations"}) {
            const QByteArray key =
                db().settings().keyFor(QString::fromLatin1(storage) + QStringLiteral(".TPS"), false).toUtf8();
            const QByteArray path = QFile::encodeName(
                db().pathOf(QString::fromLatin1(storage) + QStringLiteral(".TPS")));
            sqlite3_stmt* st = nullptr;
            const QByteArray sql = QByteArray("ATTACH DATABASE ? AS \"") + storage + "\" KEY ?";
            sqlite3_prepare_v2(handle, sql.constData(), -1, &st, nullptr);
            sqlite3_bind_text(st, 1, path.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
            sqlite3_step(st);
            sqlite3_finalize(st);
            sqlite3_exec(handle, (QByteArray("PRAGMA \"") + storage + "\".cache_size = -8192").constData(), nullptr,
                         nullptr, nullptr);
        }
    }
    ~RawConnection() { sqlite3_close_v2(handle); }

    int run(const StatisticsQuery& q)
    {
        sqlite3_stmt* st = nullptr;
        const QByteArray sql = q.sql.toUtf8();
        if (sqlite3_prepare_v2(handle, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK)
            return -1;
        for (int i = 0; i < q.params.size(); ++i) {
            const QVariant& v = q.params.at(i);
            if (v.typeId() == QMetaType::Double)
                sqlite3_bind_double(st, i + 1, v.toDouble());
            else {
                const QByteArray t = v.toString().toUtf8();
                sqlite3_bind_text(st, i + 1, t.constData(), int(t.size()), SQLITE_TRANSIENT);
            }
        }
        int rows = 0;
        while (sqlite3_step(st) == SQLITE_ROW)
            ++rows;
        sqlite3_finalize(st);
        return rows;
    }
};

// Notes the paint events of a few widgets from the moment it is told to watch them.
class PaintWatch : public QObject
{
    Q_OBJECT
public:
    void watch(const QList<QWidget*>& widgets)
    {
        for (QWidget* w : std::as_const(m_widgets))
            w->removeEventFilter(this);
        m_widgets = widgets;
        m_waiting = QSet<QObject*>(widgets.begin(), widgets.end());
        for (QWidget* w : widgets)
            w->installEventFilter(this);
    }
    bool done() const { return !m_widgets.isEmpty() && m_waiting.isEmpty(); }
    ~PaintWatch() override { watch({}); }

signals:
    void painted();

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // Told once the paint is over, so that its time counts.
        if (e->type() == QEvent::Paint && m_waiting.contains(o))
            QMetaObject::invokeMethod(
                this,
                [this, o] {
                    m_waiting.remove(o);
                    emit painted();
                },
                Qt::QueuedConnection);
        return false;
    }

private:
    QList<QWidget*> m_widgets;
    QSet<QObject*> m_waiting;
};

struct Setup
{
    std::unique_ptr<RawConnection> raw;
    QPointer<CollectionStatistics> window;
    QueryFilter filter;

    static Setup& get(bool filtered)
    {
        static std::unique_ptr<Setup> plain, limited;
        std::unique_ptr<Setup>& s = filtered ? limited : plain;
        if (!s) {
            if (!plain && !limited) {
                bench::useCigarFolder(kCigars);
                addStockAndPurchases();
            }
            s = std::make_unique<Setup>();
            if (filtered)
                s->filter = {QStringLiteral("\"BRAND\" = ? COLLATE NOCASE"), {QStringLiteral("Padron")}};
            s->raw = std::make_unique<RawConnection>();
            s->window = new CollectionStatistics(s->filter, filtered ? QStringLiteral("Brand = Padron") : QString());
            s->window->openTopLevel(nullptr, Qt::NonModal);
            s->window->resize(1000, 640);
            waitShown(s->window); // the first page also pays the keyed attach
        }
        return *s;
    }

    // Runs the window's event loop until the page is on the screen: its table read and set, then the
    // chart and the table beside it painted (or the page's empty reason). The longest gap between
    // the ticks of a 1 ms timer is how long the window's thread was busy at most; `shownAfter` gets
    // the seconds until the page was set (pageShown), before its layout and paint. `justChosen`: the
    // page was chosen just now, and when it was set at once (its figures kept), its paint is waited
    // for all the same.
    static double waitShown(CollectionStatistics* w, double* busyMax = nullptr, double* shownAfter = nullptr,
                            bool justChosen = false)
    {
        QElapsedTimer since;
        since.start();
        QEventLoop loop;
        QElapsedTimer gap;
        double longest = 0;
        QTimer watchdog;
        watchdog.setInterval(1);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        PaintWatch painted;
        bool shown = false;
        auto done = [&] { return shown && painted.done(); };
        const auto set = [&] {
            if (w->isReading())
                return;
            shown = true;
            if (shownAfter)
                *shownAfter += double(since.nsecsElapsed()) / 1e9;
            // What was painted before belongs to the page replaced.
            painted.watch(w->currentTable().isEmpty()
                              ? QList<QWidget*>{w->emptyLabel()}
                              : QList<QWidget*>{w->chartView()->viewport(), w->tableView()->viewport()});
        };
        QObject::connect(w, &CollectionStatistics::pageShown, &loop, set);
        const bool setAlready = justChosen && !w->isReading();
        if (setAlready)
            set();
        QTimer::singleShot(20000, &loop, &QEventLoop::quit); // never stuck
        QObject::connect(&painted, &PaintWatch::painted, &loop, [&] {
            if (done())
                loop.quit();
        });
        gap.start();
        watchdog.start();
        if (w->isReading() || setAlready)
            loop.exec();
        longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
        if (busyMax)
            *busyMax = std::max(*busyMax, longest);
        return longest;
    }

    // Runs the window's event loop for `ms` as a user looking at the page would leave it; the
    // longest time the window's thread was busy meanwhile goes to `busyMax`.
    static void leaveAlone(int ms, double* busyMax)
    {
        QEventLoop loop;
        QElapsedTimer gap;
        double longest = 0;
        QTimer watchdog;
        watchdog.setInterval(1);
        QObject::connect(&watchdog, &QTimer::timeout, [&] {
            longest = std::max(longest, double(gap.nsecsElapsed()) / 1e6);
            gap.restart();
        });
        QTimer::singleShot(ms, &loop, &QEventLoop::quit);
        gap.start();
        watchdog.start();
        loop.exec();
        *busyMax = std::max(*busyMax, longest);
    }
};

void BM_StatisticsPage(benchmark::State& state)
{
    const auto page = StatisticsPage(state.range(0));
    const bool filtered = state.range(1) != 0;
    Setup& s = Setup::get(filtered);
    const StatisticsQuery q = StatisticsQueries::query(page, 0, s.filter, {QStringLiteral("Locations")});
    s.window->showPage(page);
    s.window->setRating(0);
    Setup::waitShown(s.window);
    double rawSeconds = 0, windowSeconds = 0, shownSeconds = 0, busyMax = 0;
    int rows = 0;
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        rows = s.raw->run(q);
        rawSeconds += double(t.nsecsElapsed()) / 1e9;

        t.restart();
        s.window->refresh(); // nothing cached: the reader counts the page again
        Setup::waitShown(s.window, &busyMax, &shownSeconds);
        windowSeconds += double(t.nsecsElapsed()) / 1e9;
        if (s.window->currentTable().rows.isEmpty() && rows > 0)
            state.SkipWithError("the window showed nothing");
    }
    const double n = double(state.iterations());
    state.counters["raw_ms"] = rawSeconds / n * 1000;
    state.counters["window_ms"] = windowSeconds / n * 1000;
    state.counters["ratio_to_raw"] = windowSeconds / rawSeconds;
    // Up to the page set, without its paint: for comparison with runs that stopped there.
    state.counters["ratio_shown"] = shownSeconds / rawSeconds;
    state.counters["busy_max_ms"] = busyMax;
    state.counters["rows"] = rows;
    state.SetLabel(StatisticsQueries::pageTitle(page).toStdString() + (filtered ? " (Brand = Padron)" : ""));
}

// A page's first visit: chosen in the list while another page is on the screen and nothing of it
// was kept when that page was shown, until the chart and the table are painted; against the page's
// query run raw (while the window's reader is idle). The page before is a time line (a bar chart
// before the time line itself): a chart of another kind, and quick to read, which keeps the runs
// steady. The second argument is how long the window is left alone before the page is chosen: 0,
// its figures are read and its chart is made on the visit; 1000 ms, as a user takes at least to
// look at a page and choose the next, the window reads the pages nearest the one shown ahead and
// makes their charts (made_ahead: the share of visits that found the chart made; idle_busy_max_ms:
// the longest the window's thread was busy meanwhile, the work ahead included). A page slower to
// read than a page read ahead may take (the rankings here) is read on its visit all the same.
void BM_StatisticsFirstVisit(benchmark::State& state)
{
    const auto page = StatisticsPage(state.range(0));
    const int alone = int(state.range(1));
    const auto before = page == StatisticsPage::SpendingByMonth ? StatisticsPage::SpendingByShop
                                                                : StatisticsPage::SpendingByMonth;
    Setup& s = Setup::get(false);
    const StatisticsQuery q = StatisticsQueries::query(page, 0, s.filter, {QStringLiteral("Locations")});
    s.window->setRating(0);
    double rawSeconds = 0, windowSeconds = 0, busyMax = 0, idleBusyMax = 0, madeAhead = 0;
    int rows = 0;
    for (auto _ : state) {
        s.window->showPage(before);
        s.window->refresh(); // only the page before is kept
        Setup::waitShown(s.window);

        QElapsedTimer t;
        t.start();
        rows = s.raw->run(q);
        rawSeconds += double(t.nsecsElapsed()) / 1e9;

        if (alone > 0)
            Setup::leaveAlone(alone, &idleBusyMax);
        madeAhead += s.window->isMadeAhead(page) ? 1 : 0;
        t.restart();
        s.window->pageList()->setCurrentRow(int(page));
        Setup::waitShown(s.window, &busyMax, nullptr, true);
        windowSeconds += double(t.nsecsElapsed()) / 1e9;
        if (s.window->currentTable().rows.isEmpty() && rows > 0)
            state.SkipWithError("the window showed nothing");
    }
    const double n = double(state.iterations());
    state.counters["raw_ms"] = rawSeconds / n * 1000;
    state.counters["window_ms"] = windowSeconds / n * 1000;
    state.counters["ratio_to_raw"] = windowSeconds / rawSeconds;
    state.counters["busy_max_ms"] = busyMax;
    state.counters["made_ahead"] = madeAhead / n;
    if (alone > 0)
        state.counters["idle_busy_max_ms"] = idleBusyMax;
    state.counters["rows"] = rows;
    state.SetLabel(StatisticsQueries::pageTitle(page).toStdString() +
                   (alone > 0 ? " (after " + std::to_string(alone) + " ms alone)" : " (at once)"));
}

void pages(benchmark::internal::Benchmark* b)
{
    for (int p = 0; p < kStatisticsPageCount; ++p)
        b->Args({p, 0});
    for (int p : {int(StatisticsPage::Origin), int(StatisticsPage::Humidors), int(StatisticsPage::SpendingByShop)})
        b->Args({p, 1});
}

BENCHMARK(BM_StatisticsPage)->Apply(pages)->Unit(benchmark::kMillisecond)->MinTime(1.0)->UseRealTime();
BENCHMARK(BM_StatisticsFirstVisit)
    ->ArgsProduct({benchmark::CreateDenseRange(0, kStatisticsPageCount - 1, 1), {0, 1000}})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(1.0)
    ->UseRealTime();

} // namespace

#include "StatisticsBench.moc"

int main(int argc, char** argv)
{
    return tbx::bench::runWidgetBenchmarks(argc, argv);
}
