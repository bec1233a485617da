// The locations browse on 100,000 enciphered locations: opening it, a click on the City header
// that re-sorts (by turns with Name) and the query "Name * shop", each against the same page read
// raw in the same run (the SELECT the list needs for its first screen: same order, same condition,
// same LIMIT), read in the state the window's own reading starts from. The work a reading leaves for
// the event loop is timed apart as deferred_ms.
#include "BenchData.h"
#include "WidgetBenchMain.h"
#include "browsetools/ColumnSorter.h"
#include "contacts/BrowseLocations.h"
#include "runtime/BrowseModel.h"
#include "runtime/BrowseView.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QHeaderView>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMouseEvent>
#include <QTableView>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>
#include <memory>
#include <sqlcipher/sqlite3.h>

using namespace tbx;

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

const char* kKinds[] = {"Smoke Shop", "Cigar Lounge", "Tobacconist", "Humidor Club", "Cigar Shop", "Emporium"};
const char* kCities[] = {"Miami", "Austin", "Boston", "Chicago", "Denver", "Tampa", "Seattle", "Havana", "Geneva"};
const char* kStates[] = {"FL", "TX", "MA", "IL", "CO", "FL", "WA", "", ""};
const char* kCountries[] = {"USA", "USA", "USA", "USA", "USA", "USA", "USA", "Cuba", "Switzerland"};

Location sampleLocation(int i)
{
    Location l;
    l.CODE = QStringLiteral("%1").arg(i, 5, 36, QLatin1Char('0')).toUpper();
    l.NAME = QStringLiteral("%1 %2 %3")
                 .arg(QString::fromLatin1(bench::kBrands[(i * 7) % std::size(bench::kBrands)]),
                      QString::fromLatin1(kKinds[i % std::size(kKinds)]))
                 .arg(i % 997);
    l.CONTACT = QStringLiteral("Contact %1").arg(i % 4099);
    l.ADDRESS1 = QStringLiteral("%1 Main Street").arg(1 + i % 9000);
    const int city = (i / 3) % int(std::size(kCities));
    l.CITY = QString::fromLatin1(kCities[city]);
    l.ST = QString::fromLatin1(kStates[city]);
    l.ZIP = QStringLiteral("%1").arg(10000 + i % 89999);
    l.COUNTRY = QString::fromLatin1(kCountries[city]);
    l.PHONE = QStringLiteral("(555) 555-%1").arg(i % 10000, 4, 10, QLatin1Char('0'));
    l.INTERNET = QStringLiteral("www.shop%1.example").arg(i);
    return l;
}

// Points the data layer at a folder holding `count` sample locations, making it the first time.
void useLocationFolder(int count)
{
    bench::KeptFolder kept(QStringLiteral("tabacora-bench-locations-%1").arg(count));
    FileManager& fm = fileOf<Location>();
    fm.open();
    if (kept.ready())
        return;
    std::fprintf(stderr, "writing %d sample locations into %s ...\n", count, qPrintable(kept.path()));
    db().begin({&Location::tableDef()});
    for (int i = 0; i < count; ++i) {
        Location l = sampleLocation(i);
        fm.tryInsert(l);
    }
    db().commit();
    kept.markReady();
}

struct Contacts
{
    QTemporaryDir iniDir;
    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMdiArea> area;
    QPointer<BrowseLocations> window;

    explicit Contacts(int count)
    {
        useLocationFolder(count);
        ini = std::make_unique<IniManager>(iniDir.filePath(QStringLiteral("Tabacora.Ini")));
        IniManager::setGlobal(ini.get());
        area = std::make_unique<QMdiArea>();
        area->resize(1200, 800);
        area->show();
    }
    ~Contacts()
    {
        if (window)
            window->closeWindow();
        QApplication::processEvents();
        area.reset();
        IniManager::setGlobal(nullptr);
    }
    void open()
    {
        window = new BrowseLocations;
        if (!window->openInArea(area.get()))
            std::abort();
        window->subWindow()->resize(1000, 600);
        QApplication::processEvents();
    }
    BrowseModel* model() const { return window->model(); }
    double settle()
    {
        const auto t0 = Clock::now();
        model()->completePending();
        QApplication::processEvents();
        return seconds(t0);
    }
    // A click on the first line of a section's header.
    void clickHeader(int section)
    {
        QHeaderView* h = window->list()->table()->horizontalHeader();
        const QPointF at(h->sectionViewportPosition(section) + 4, h->height() / 4);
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
    FileManager& fm = fileOf<Location>();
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
        std::vector<std::unique_ptr<Record>> out;
        while (st.step() == SQLITE_ROW) {
            auto r = Location::tableDef().create();
            fm.readRow(st, *r);
            out.push_back(std::move(r));
        }
        benchmark::DoNotOptimize(out.data());
        total += seconds(t0);
    }
    return total / reps;
}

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

void report(benchmark::State& state, double each, double raw, double deferred)
{
    state.counters["browse_ms"] = each * 1000;
    state.counters["raw_ms"] = raw * 1000;
    state.counters["ratio_to_raw"] = raw > 0 ? each / raw : 0;
    state.counters["deferred_ms"] = deferred * 1000;
}

// Opening the browse, and its first reading (the list from the top in file order) on the open window.
void BM_LocationsOpen(benchmark::State& state)
{
    Contacts c(int(state.range(0)));
    double open = 0, page = 0, deferred = 0;
    int n = 0;
    const KeyOrder fileOrder = KeyOrder::forKey(Location::tableDef(), -1);
    for (auto _ : state) {
        const auto t0 = Clock::now();
        c.open();
        open += seconds(t0);
        deferred += c.settle();
        const auto t1 = Clock::now();
        c.model()->setOrder(fileOrder);
        page += seconds(t1);
        c.settle();
        ++n;
        state.PauseTiming();
        c.window->closeWindow();
        QApplication::processEvents();
        state.ResumeTiming();
    }
    c.open();
    const int rows = pageRows(c.model());
    const double raw = rawPageAfter(
        [&c] {
            c.window->closeWindow();
            QApplication::processEvents();
            c.open();
            c.settle();
        },
        fileOrder, rows, {}, {}, 20);
    report(state, page / n, raw, deferred / n);
    state.counters["open_window_ms"] = open / n * 1000;
}

// A click on City (city, then country and state) and back on Name (name, then code), by turns.
void BM_LocationsResortCity(benchmark::State& state)
{
    Contacts c(int(state.range(0)));
    c.open();
    // Both orders' dynamic indexes exist before the timing, as after a user's first clicks.
    for (int section : {int(BrowseLocations::ColCity), int(BrowseLocations::ColName)}) {
        c.clickHeader(section);
        c.settle();
    }
    const int sections[] = {BrowseLocations::ColCity, BrowseLocations::ColName};
    double spent = 0, deferred = 0, cityOnly = 0;
    int n = 0, cities = 0;
    for (auto _ : state) {
        const int section = sections[n % 2];
        const auto t0 = Clock::now();
        c.clickHeader(section);
        const double s = seconds(t0);
        spent += s;
        if (section == BrowseLocations::ColCity) {
            cityOnly += s;
            ++cities;
        }
        state.PauseTiming();
        deferred += c.settle();
        state.ResumeTiming();
        ++n;
    }
    if (c.window->tools()->sortColumn() != BrowseLocations::ColName)
        std::abort();
    const KeyOrder cityOrder = c.window->tools()->orderFor(BrowseLocations::ColCity, false);
    const double raw = rawPageAfter(
        [&c] {
            c.clickHeader(BrowseLocations::ColName);
            c.settle();
        },
        cityOrder, pageRows(c.model()), {}, {}, 20);
    // The figure asked for: the click on City against the raw page in the city order.
    report(state, cityOnly / qMax(1, cities), raw, deferred / n);
    state.counters["both_clicks_ms"] = spent / n * 1000;
}

// The query "Name * shop" posted in the query box, by turns with the filter cleared.
void BM_LocationsFilterShop(benchmark::State& state)
{
    Contacts c(int(state.range(0)));
    c.open();
    QueryBar* filter = c.window->tools()->filter();
    double spent = 0, deferred = 0;
    int n = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        if (!filter->applyQuery(QStringLiteral("Name * shop")))
            std::abort();
        spent += seconds(t0);
        state.PauseTiming();
        deferred += c.settle();
        filter->clearQuery();
        c.settle();
        state.ResumeTiming();
        ++n;
    }
    const KeyOrder fileOrder = KeyOrder::forKey(Location::tableDef(), -1);
    const QString like = QStringLiteral("\"NAME\" LIKE ? ESCAPE '\\'");
    const QVariantList pattern{QStringLiteral("%shop%")};
    const double raw = rawPageAfter(
        [&] {
            filter->applyQuery(QStringLiteral("Name * shop"));
            c.settle();
            filter->clearQuery();
            c.settle();
        },
        fileOrder, pageRows(c.model()), like, pattern, 20);
    report(state, spent / n, raw, deferred / n);
}

} // namespace

BENCHMARK(BM_LocationsOpen)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocationsResortCity)->Arg(100000)->Iterations(40)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LocationsFilterShop)->Arg(100000)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tbx::bench::runWidgetBenchmarks(argc, argv);
}
