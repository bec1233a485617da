// The contact tree on 1,000 locations with 10 purchases of 10 lines each (100,000 lines, 2,000
// enciphered cigars): Expand All, the rebuild on gaining the focus with everything open and with the
// tree contracted to the locations, against the same reading done with raw SQLCipher statements in
// the same run. The time of each includes the list's layout and one paint (view_ms of it).
#include "BenchData.h"
#include "WidgetBenchMain.h"
#include "contacts/ContactTree.h"
#include "contacts/ContactTreeList.h"
#include "contacts/ContactTreeModel.h"
#include "dictionary/Dates.h"
#include "runtime/IniManager.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <chrono>
#include <memory>
#include <sqlcipher/sqlite3.h>

using namespace tbx;

namespace {

using Clock = std::chrono::steady_clock;
// Also part of the kept folder's name, so another number leads to another folder with its own
// cigars.
constexpr int kCigars = 2000;
// With the two constants below this gives 10,000 purchases and 100,000 lines. Changing one of the
// three makes the counts in useContacts() differ, and the records are written again.
constexpr int kLocations = 1000;
constexpr int kPurchases = 10; // per location
constexpr int kLines = 10; // per purchase

double seconds(Clock::time_point t0)
{
    return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Fills the kept cigar folder with locations, purchases and lines unless they are there already.
// Only the counts are compared, so kept records with matching counts stay in use whatever values
// they hold.
void useContacts()
{
    // Has to come first: it points the data layer at the folder in which the three files below are
    // then opened.
    bench::useCigarFolder(kCigars);
    FileManager& loc = fileOf<Location>();
    FileManager& pur = fileOf<PurchaseHeader>();
    FileManager& dtl = fileOf<PurchaseLine>();
    for (FileManager* f : {&loc, &pur, &dtl})
        f->open();
    if (loc.countRecords() == kLocations && pur.countRecords() == kLocations * kPurchases &&
        dtl.countRecords() == kLocations * kPurchases * kLines)
        return;
    std::fprintf(stderr, "writing %d locations with their purchases ...\n", kLocations);
    db().begin({&Location::tableDef(), &PurchaseHeader::tableDef(), &PurchaseLine::tableDef()});
    // Clears what a differing earlier set left, lines before purchases before locations, in the
    // same transaction as the inserts, so the old set is replaced as a whole.
    for (FileManager* f : {&dtl, &pur, &loc})
        db().exec(QStringLiteral("DELETE FROM %1").arg(f->qualified()));
    const qint32 firstDay = dayNumber(QDate(2020, 1, 1));
    // Counts lines across all purchases, from 0 to 99,999, and is never restarted, so cigars and
    // quantities vary from one purchase to the next.
    int n = 0;
    for (int i = 0; i < kLocations; ++i) {
        Location l;
        // Padded to four digits, L0000 to L0999, so that sorting the codes as text gives the order
        // of the numbers.
        l.CODE = QStringLiteral("L%1").arg(i, 4, 10, QLatin1Char('0'));
        l.NAME = QStringLiteral("Tobacconist number %1").arg(i);
        loc.tryInsert(l);
        for (int p = 0; p < kPurchases; ++p) {
            PurchaseHeader h;
            h.LOCATION = l.CODE;
            // Purchases of one location lie 101 days apart before the remainder is taken, and 9 *
            // 101 is below 2500, so its ten dates all differ. Location 1 starts at day 37, then
            // 138.
            h.PURCHASDATE = firstDay + (i * 37 + p * 101) % 2500;
            // UPI is not assigned in this loop, so the lines copy the value h holds after the
            // insert. They must be written after it.
            pur.tryInsert(h);
            for (int d = 0; d < kLines; ++d, ++n) {
                PurchaseLine line;
                line.UPI = h.UPI;
                line.LOCATION = l.CODE;
                // 7 and 2000 share no factor, so the lines go through all 2,000 cigars before
                // repeating, 50 times over. Adding 1 fits the cigars' numbers, which start at 1.
                line.UCI = (n * 7) % kCigars + 1;
                line.QTYSINGLES = n % 11;
                line.PRICESINGLE = line.QTYSINGLES ? 5 + n % 20 : 0;
                line.QTYBOXES = n % 3;
                line.PRICEBOX = line.QTYBOXES ? 90 + n % 200 : 0;
                dtl.tryInsert(line);
            }
        }
    }
    db().commit();
}

// The contact tree in a shown MDI area with an INI file of its own. The temporary folder is
// declared first and so is destroyed last, after the INI manager that uses a file in it.
struct Window
{
    QTemporaryDir iniDir;
    std::unique_ptr<IniManager> ini;
    std::unique_ptr<QMdiArea> area;
    // Becomes null by itself if closing the window destroys the tree, which the destructor relies
    // on.
    QPointer<ContactTree> tree;

    Window()
    {
        useContacts();
        ini = std::make_unique<IniManager>(iniDir.filePath(QStringLiteral("Tabacora.Ini")));
        // The INI file is made global before the tree is created, so the tree finds this one and
        // not the user's.
        IniManager::setGlobal(ini.get());
        area = std::make_unique<QMdiArea>();
        area->resize(1200, 800);
        area->show();
        tree = new ContactTree;
        if (!tree->openInArea(area.get()))
            std::abort();
        tree->subWindow()->showMaximized();
        // Works off the events from opening and maximizing now, so they do not fall into the first
        // measured round.
        QApplication::processEvents();
    }
    ~Window()
    {
        if (tree)
            tree->closeWindow();
        QApplication::processEvents();
        // Deleting null does nothing, so this is right whether or not the close already destroyed
        // the tree. It goes before the area does, and the global INI pointer is cleared before its
        // object is freed.
        delete tree.data();
        IniManager::setGlobal(nullptr);
    }
    // The list laid out and painted as the user would see it.
    double show()
    {
        const auto t0 = Clock::now();
        tree->tree()->doItemsLayout();
        // repaint() paints before it returns, whereas update() would only queue the painting for
        // an event loop that is not running here.
        tree->tree()->viewport()->repaint();
        return seconds(t0);
    }
};

// The reported time covers the work and the view together; view_ms is the view's mean share. Five
// rounds with 0.1 s of view in all give 20.
template<class Work> void timed(benchmark::State& state, Window& w, Work work)
{
    double view = 0;
    for (auto _ : state) {
        work();
        view += w.show();
    }
    state.counters["rows"] = w.tree->model()->size();
    state.counters["view_ms"] = benchmark::Counter(1000 * view / double(state.iterations()));
}

// Has its own loop because the tree must be contracted again before each round. That happens with
// the timer paused and includes a paint, so the layout it leaves pending is not charged to the
// expansion.
void BM_TreeExpandAll(benchmark::State& state)
{
    Window w;
    double view = 0;
    for (auto _ : state) {
        state.PauseTiming();
        w.tree->contractAll();
        w.show();
        state.ResumeTiming();
        w.tree->expandAll();
        view += w.show();
    }
    state.counters["rows"] = w.tree->model()->size();
    state.counters["view_ms"] = benchmark::Counter(1000 * view / double(state.iterations()));
    state.counters["rss_mb"] = double(bench::statusKiB("VmRSS:")) / 1024;
}

void BM_TreeRefreshExpanded(benchmark::State& state)
{
    Window w;
    w.tree->expandAll();
    // A row deep in the open tree. The data does not change between rounds, so a refresh that
    // keeps the highlight must end on this same row number, which is checked after the loop.
    w.tree->tree()->selectRow(50000);
    timed(state, w, [&] { w.tree->refresh(); });
    if (w.tree->tree()->currentRow() != 50000)
        state.SkipWithError("the highlighted row moved");
}

void BM_TreeRefreshContracted(benchmark::State& state)
{
    Window w;
    w.tree->contractAll();
    // Row 500 lies among the 1,000 locations, the rows that remain when the tree is contracted.
    w.tree->tree()->selectRow(500);
    timed(state, w, [&] { w.tree->refresh(); });
}

// The baseline: the same records read with prepared raw statements, into plain values.
struct Raw
{
    // Borrowed from the data layer and not closed here; only the four statements belong to this
    // struct.
    sqlite3* handle = nullptr;
    sqlite3_stmt* locations = nullptr;
    sqlite3_stmt* purchases = nullptr;
    sqlite3_stmt* lines = nullptr;
    sqlite3_stmt* cigar = nullptr;

    Raw()
    {
        // Preparing a statement needs its table to be reachable on the connection, so all four
        // files are put in use first.
        for (FileManager* f :
             {&fileOf<Location>(), &fileOf<PurchaseHeader>(), &fileOf<PurchaseLine>(), &fileOf<Cigar>()})
            f->useFile();
        handle = db().handle();
        auto prepare = [this](const QString& sql) {
            sqlite3_stmt* st = nullptr;
            if (sqlite3_prepare_v2(handle, sql.toUtf8().constData(), -1, &st, nullptr) != SQLITE_OK) {
                std::fprintf(stderr, "%s: %s\n", qPrintable(sql), sqlite3_errmsg(handle));
                std::abort();
            }
            return st;
        };
        locations = prepare(
            QStringLiteral("SELECT rowid, CODE, NAME FROM %1 ORDER BY CODE, NAME").arg(fileOf<Location>().qualified()));
        // The second parameter is the row limit, which lets one statement serve both the full read
        // and the look ahead.
        purchases = prepare(QStringLiteral("SELECT rowid, UPI, PURCHASDATE FROM %1 WHERE LOCATION = ? COLLATE NOCASE "
                                           "ORDER BY LOCATION, PURCHASDATE DESC LIMIT ?")
                                .arg(fileOf<PurchaseHeader>().qualified()));
        lines = prepare(QStringLiteral("SELECT rowid, UCI, QTYSINGLES, QTYBOXES, PRICESINGLE, PRICEBOX FROM %1 "
                                       "WHERE UPI = ? ORDER BY UPI, SEQUENCE LIMIT ?")
                            .arg(fileOf<PurchaseLine>().qualified()));
        cigar = prepare(QStringLiteral("SELECT BRAND, NAME FROM %1 WHERE UCI = ?").arg(fileOf<Cigar>().qualified()));
    }
    // Unfinished statements would keep the connection from closing, so they are finalized here,
    // while it is still open.
    ~Raw()
    {
        for (sqlite3_stmt* st : {locations, purchases, lines, cigar})
            sqlite3_finalize(st);
    }
    // Makes a copy, because SQLite's pointer is no longer valid after the next step or reset.
    static QString text(sqlite3_stmt* st, int col)
    {
        return QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, col)),
                                 sqlite3_column_bytes(st, col));
    }
    // Every location; with `all` every purchase and line too, else one look ahead per location. In
    // one read transaction, so each file is locked once.
    size_t read(bool all)
    {
        sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr);
        const size_t rows = readAll(all);
        sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr);
        return rows;
    }
    size_t readAll(bool all)
    {
        size_t rows = 0;
        // Remembers cigars already read within one pass, so 100,000 lines cost 2,000 lookups.
        QHash<qint32, std::pair<QString, QString>> cigars;
        std::vector<QString> codes;
        while (sqlite3_step(locations) == SQLITE_ROW) {
            codes.push_back(text(locations, 1));
            benchmark::DoNotOptimize(text(locations, 2));
            ++rows;
        }
        // A reset makes the statement ready for the next pass; the bound values of the others
        // survive it until they are bound again.
        sqlite3_reset(locations);
        for (const QString& code : codes) {
            const QByteArray c = code.toUtf8();
            sqlite3_bind_text(purchases, 1, c.constData(), c.size(), SQLITE_TRANSIENT);
            // 10,000 is far above the ten purchases a location has, so nothing is cut off; 1 only
            // finds out whether there is a purchase.
            sqlite3_bind_int(purchases, 2, all ? kPurchases * 1000 : 1);
            std::vector<qint32> upis;
            while (sqlite3_step(purchases) == SQLITE_ROW)
                upis.push_back(sqlite3_column_int(purchases, 1));
            sqlite3_reset(purchases);
            // The purchase found by looking ahead is not counted, so a contracted pass returns
            // 1,000 rows. A full one returns 1,000 + 10,000 + 100,000 = 111,000.
            if (!all)
                continue;
            rows += upis.size();
            for (qint32 upi : upis) {
                sqlite3_bind_int(lines, 1, upi);
                sqlite3_bind_int(lines, 2, kLines * 1000);
                while (sqlite3_step(lines) == SQLITE_ROW) {
                    const qint32 uci = sqlite3_column_int(lines, 1);
                    if (!cigars.contains(uci)) {
                        sqlite3_bind_int(cigar, 1, uci);
                        if (sqlite3_step(cigar) == SQLITE_ROW)
                            cigars.insert(uci, {text(cigar, 0), text(cigar, 1)});
                        sqlite3_reset(cigar);
                    }
                    benchmark::DoNotOptimize(sqlite3_column_double(lines, 4));
                    ++rows;
                }
                sqlite3_reset(lines);
            }
        }
        return rows;
    }
};

// Times reading alone, with no layout or paint, so compare it with the tree's time less view_ms.
void BM_RawReadExpanded(benchmark::State& state)
{
    useContacts();
    Raw raw;
    size_t rows = 0;
    for (auto _ : state)
        rows = raw.read(true);
    state.counters["rows"] = double(rows);
}

void BM_RawReadContracted(benchmark::State& state)
{
    useContacts();
    Raw raw;
    size_t rows = 0;
    for (auto _ : state)
        rows = raw.read(false);
    state.counters["rows"] = double(rows);
}

} // namespace

// Iterations are fixed, and each raw read has the same number as the tree refresh it is the
// baseline for: 5 expanded, 20 contracted.
BENCHMARK(BM_TreeExpandAll)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeRefreshExpanded)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadExpanded)->Iterations(5)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TreeRefreshContracted)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RawReadContracted)->Iterations(20)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    return tbx::bench::runWidgetBenchmarks(argc, argv);
}
