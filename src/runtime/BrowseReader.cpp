#include "BrowseReader.h"

#include <QElapsedTimer>
#include <QSet>

#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

// A key's index entry is a few of a row's columns: one range of the count holds this many entries
// for each row a range of the table's rows holds, for about the same time of reading (measured on a
// million cigars: a range of 65,536 brand entries takes some 3-5 ms, 8,192 rows some 2 ms).
constexpr qint64 kIndexEntriesPerRow = 8;

// At most this many rows through a condition are read by position and put in order (a sort of
// that many rows is quick). A condition that lets more through lets one row in a hundred or so
// through on a million, and the walk in the list's order finds a page of them well within its time.
constexpr qint64 kFewRows = 16384;

// The record positions the count of a few rows kept, for reading those rows by position: a table of
// the reader's own connection's, outside the data files.
constexpr const char* kPositions = "temp.\"tbx_positions\"";

// The bounds of a count's ranges through an index: rows read at random through the table, so many
// per range at most (the more, the closer to alike the ranges are; a range of 16 holds within 2x
// of the mean nearly always), so many in all at most (some 2.5 ms on a million cigars).
constexpr qint64 kBoundSamples = 1024;
constexpr qint64 kSamplesPerRange = 16;
// The time a range should take when the ranges go by the number of entries through the condition,
// and the fewest of those per range for which they go so.
constexpr qint64 kRangeMs = 5;
constexpr qint64 kFewestMatches = 256;

// The walk in the list's order for a page of rows is cut short where it finds none in the time
// this many rows of the page take at the pace that would fill the page within the walk's time (a
// walk that fills it in time finds none there once in some 150 readings, e^-5), or later as
// unlikely few of them.
constexpr qint64 kProbeRows = 5;
// How much longer the walk in the list's order may go on for the rest of its page once the first
// screen of it has been sent.
constexpr int kWalkAfterScreenMs = 5;

QElapsedTimer startedClock()
{
    QElapsedTimer c;
    c.start();
    return c;
}

// Notes how long one statement of a count held its read lock, when it ends, if longer than any before.
struct LockClock
{
    std::atomic<qint64>& longestUs;
    QElapsedTimer clock = startedClock();
    ~LockClock()
    {
        const qint64 us = clock.nsecsElapsed() / 1000;
        qint64 seen = longestUs.load();
        while (us > seen && !longestUs.compare_exchange_weak(seen, us)) {}
    }
};

// Stops the first page's walk once it has taken its time (the progress handler of the file store).
// With `found`, the walk stops as well once it finds rows at well below the pace that fills its
// page in time: none by `probeNs` (where that pace finds kProbeRows), one by where it finds 7.5,
// and so on (at under 0.4 times that pace at most, once in some 150 readings at that pace).
struct WalkBudget
{
    int ms;
    QElapsedTimer clock = started();
    bool spent = false;
    qint64 probeNs = -1;
    const int* found = nullptr; // the rows the walk has found so far
    bool probed = false;
    static QElapsedTimer started() { return startedClock(); }
    static int check(void* self)
    {
        auto* b = static_cast<WalkBudget*>(self);
        const qint64 ns = b->clock.nsecsElapsed();
        if (b->found && ns >= b->probeNs) {
            const double paced = double(kProbeRows) * double(ns) / double(qMax<qint64>(1, b->probeNs));
            const auto k = double(*b->found);
            b->probed = paced >= double(kProbeRows) + 2.5 * k;
        }
        b->spent = b->probed || ns >= qint64(b->ms) * 1000000;
        return b->spent ? 1 : 0;
    }
};

} // namespace

BrowseReader::BrowseReader(FileManager& file, QObject* parent)
    : QObject(parent), m_file(file), m_recipe(ReadConnection::recipeFor(file.def()))
{}

BrowseReader::~BrowseReader()
{
    cancel();
    join();
}

void BrowseReader::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void BrowseReader::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    ++m_request; // an answer on its way no longer counts
    if (m_running)
        m_running->interrupt();
    m_reading = false;
    m_readingFollowing = false;
    m_readingLast = false;
    m_counting = false;
}

void BrowseReader::read(const KeyOrder& order, const QString& where, const QVariantList& params, int count,
                        bool countAll)
{
    const QString& table = m_recipe.table;
    std::vector<Step> steps = {{m_file.firstPageSqlForOwnConnection(table, order, where), params}};
    Step last{m_file.firstPageSqlForOwnConnection(table, order.reversed(), where), params};
    // A condition that an index holds (a key's, or a dynamic one the file has when the reading
    // starts) and that lets few rows through would have the walk in the list's order read most of
    // the table's rows for them; those positions are found in the narrow index instead, then the
    // rows read by position and put in order.
    FewRows few;
    const std::optional<QSet<int>> fields = countAll && !where.isEmpty() && !m_recipe.server ? conditionFields(where)
                                                                                             : std::nullopt;
    few.possible = fields && !fields->isEmpty();
    // Where the list's own order walks an index that holds the condition, that walk tests the index
    // entries alone, as a count there would: nothing to gain.
    if (few.possible && !order.indexedBy().isEmpty()) {
        QSet<int> held;
        for (const KeyOrder::Term& term : order.terms())
            held.insert(term.field);
        if (held.contains(*fields))
            few.possible = false;
    }
    if (few.possible) {
        // The positions the count kept; the condition tested again on the rows as they are now.
        const auto byPosition = [&](const KeyOrder& o) {
            return QStringLiteral("SELECT %1 FROM %2 NOT INDEXED WHERE rowid IN (SELECT \"r\" FROM %3) AND (%4) "
                                  "ORDER BY %5 LIMIT ?")
                .arg(m_file.selectList(), table, QLatin1String(kPositions), where, o.orderBy());
        };
        few.page = {byPosition(order), params};
        few.lastRow = {byPosition(order.reversed()), params};
    }
    start(std::move(steps), count, std::move(last), where, params, countAll, &few);
}

void BrowseReader::readAfter(const KeyOrder& order, const QString& where, const QVariantList& params,
                             const QVariantList& termValues, int count, bool inclusive)
{
    // The seek by key values as the store's own page reads make it: one exact index range per
    // level, read one after the other until the rows are there.
    const QString filter = where.isEmpty() ? QString() : u'(' + where + QStringLiteral(") AND ");
    std::vector<Step> steps;
    for (int level = 0; level < order.levelCount(); ++level) {
        QVariantList values = params;
        values << order.levelValues(level, termValues);
        steps.push_back({m_file.pageSql(m_recipe.table, order, filter + order.levelPredicate(level, inclusive),
                                        order.orderByFrom(order.levelCount() - 1 - level), !where.isEmpty()),
                         values});
    }
    start(std::move(steps), count, {});
}

void BrowseReader::start(std::vector<Step> steps, int count, Step lastRow, QString countWhere, QVariantList countParams,
                         bool countAll, const FewRows* fewRows)
{
    FewRows few = fewRows ? *fewRows : FewRows();
    cancel();
    join(); // the interrupted statement ends within one step
    int request = 0;
    {
        std::lock_guard lock(m_mutex);
        m_cancelled = false;
        request = ++m_request;
    }
    m_reading = true;
    m_readingFollowing = false;
    m_readingLast = false;
    m_counting = false;
    m_longestLockUs = 0;
    const bool readsLastRow = m_readsLast;
    const int early = countAll ? m_earlyRows : 0;
    const qint64 chunk = m_countChunk;
    const int budgetMs = m_walkBudgetMs;
    const int rangeLimitMs = m_rangeLimitMs;
    const Guess guess = m_guess;
    m_thread = std::thread([this, steps = std::move(steps), lastRow = std::move(lastRow), count, request,
                            countWhere = std::move(countWhere), countParams = std::move(countParams), countAll, chunk,
                            few = std::move(few), budgetMs, rangeLimitMs, guess, readsLastRow, early]() mutable {
        QString error;
        auto rows = std::make_shared<Rows>();
        auto last = std::make_shared<std::unique_ptr<Record>>();
        bool complete = false;
        bool ok = false;
        ReadConnection& conn = m_connection;
        bool open = conn.isOpen() || conn.open(m_recipe, &error);
        if (open) {
            {
                std::lock_guard lock(m_mutex);
                m_running = m_cancelled ? nullptr : &conn;
            }
            // Each statement asks for what the rows still lack; the limit is its last value.
            const auto run = [&](const Step& step, int limit, const std::function<void(Statement&)>& take) {
                if (!m_running)
                    return false;
                Statement st = conn.prepare(step.sql);
                if (!st.isValid()) {
                    error = conn.errorMessage();
                    return false;
                }
                QVariantList values = step.values;
                values << limit;
                st.bindAll(values);
                int rc;
                while ((rc = st.step()) == SQLITE_ROW)
                    take(st);
                if (rc != SQLITE_DONE && rc != SQLITE_INTERRUPT)
                    error = conn.errorMessage();
                return rc == SQLITE_DONE;
            };
            // The first screen goes out as soon as it is found (the page's rows are what this
            // reading goes on to find); a reading of the list from its start again, after that,
            // passes over the rows sent.
            const bool lastMayFollow = readsLastRow && !lastRow.sql.isEmpty();
            int produced = 0; // rows the reading from the list's start has come to
            int posted = 0;
            WalkBudget* walk = nullptr; // the walk's budget while it runs under one
            qint64 postedLast = 0;
            bool skipping = false;
            const auto takeRow = [&](Statement& st) {
                ++produced;
                auto rec = m_file.def().create();
                m_file.readRow(st, *rec);
                if (skipping) {
                    skipping = rec->rowid != postedLast;
                    return;
                }
                rows->push_back(std::move(rec));
                if (posted == 0 && early > 0 && early < count && int(rows->size()) == early) {
                    posted = early;
                    postedLast = rows->back()->rowid;
                    auto screen = std::make_shared<Rows>(std::move(*rows));
                    rows->clear();
                    post(screen, false, true, QString(), request, lastMayFollow, countAll, true);
                    // The screen is shown; what the scroll bar waits for now is the count, which
                    // through the narrow index also brings the rest of a sparse page: the walk
                    // goes on only as long as a quick page takes.
                    if (walk)
                        walk->ms = qMin(walk->ms, int(walk->clock.elapsed()) + kWalkAfterScreenMs);
                }
            };
            const auto again = [&] {
                rows->clear();
                produced = 0;
                skipping = posted > 0;
            };
            const auto userCancelled = [this] {
                std::lock_guard lock(m_mutex);
                return m_cancelled;
            };
            qint64 known = -1; // the whole count, when it was taken first
            bool read = false;
            // The index the count goes through, as the file has it now.
            const std::optional<Cover> cover = countAll && !conn.isServer() ? coveringIndex(conn, countWhere)
                                                                            : std::nullopt;
            {
                std::lock_guard lock(m_indexMutex);
                m_countIndex = cover ? cover->index : QString();
            }
            m_skippedWalk = false;
            bool cut = false; // the walk was cut short for its pace
            if (few.possible && cover) {
                // The walk in the list's order, for as long as a page usually takes; cut short where
                // it finds rows at well below the pace that fills the page in that time (see
                // WalkBudget), or none at all (tests). A wrong guess costs time only: many rows
                // through the condition are read by the walk after their count.
                const bool skip = guess == Guess::Few;
                bool spent = skip;
                if (!skip) {
                    WalkBudget budget{budgetMs};
                    if (guess == Guess::Probe && count > kProbeRows) {
                        budget.probeNs = qint64(budgetMs) * 1000000 * kProbeRows / count;
                        budget.found = &produced;
                    }
                    sqlite3_progress_handler(conn.handle(), 1000, &WalkBudget::check, &budget);
                    walk = &budget;
                    ok = run(steps.front(), count, takeRow);
                    walk = nullptr;
                    sqlite3_progress_handler(conn.handle(), 0, nullptr, nullptr);
                    spent = !ok && budget.spent;
                    cut = spent && budget.probed;
                }
                read = true; // done, failed or cancelled, unless the walk took its time
                if (spent && !userCancelled()) {
                    m_skippedWalk = skip || cut;
                    error.clear();
                    again();
                    std::vector<qint64> positions;
                    known = countThroughKey(conn, cover->order, countWhere, countParams, chunk * kIndexEntriesPerRow,
                                            rangeLimitMs, &positions, kFewRows);
                    if (known >= 0 && known <= kFewRows) {
                        ok = keepPositions(conn, positions, &error) && run(few.page, count, takeRow);
                        lastRow = few.lastRow;
                    } else if (!userCancelled()) {
                        read = false; // many rows: the walk finds a page of them, without a limit now
                    }
                }
            }
            if (!read) {
                ok = true;
                for (const Step& step : steps) {
                    if (produced >= count)
                        break;
                    ok = run(step, count - produced, takeRow);
                    if (!ok)
                        break;
                }
            }
            complete = ok && produced < count;
            const bool counts = countAll && ok && !complete;
            // The list goes on: its last row, from the other end (where the estimate of the
            // scroll bar's position starts until the count comes), looked for after the first page
            // and the count are on their way: through a condition that lets few rows through near
            // the list's end it takes a scan of its own.
            const bool readsLast = ok && !complete && lastMayFollow;
            // What the first screen, sent before, said would follow it.
            const bool screenCounts = posted > 0 && countAll;
            const bool screenLast = posted > 0 && lastMayFollow;
            const qint64 whole = complete ? qint64(posted) + qint64(rows->size()) : -1;
            if (posted == 0)
                post(rows, complete, ok, error, request, readsLast, counts);
            else
                postFollowing(rows, postedLast, complete, ok, request,
                              counts || screenCounts || readsLast || screenLast);
            if (counts || screenCounts) {
                const qint64 total = !counts ? whole
                                     : known >= 0
                                         ? known
                                         : countRows(conn, countWhere, countParams, chunk, rangeLimitMs, cover);
                const bool lastFollows = readsLast || screenLast;
                QMetaObject::invokeMethod(
                    this,
                    [this, total, request, lastFollows] {
                        // A late count's thread is joined by the next start or the reader's end;
                        // joining here could wait for a newer request's thread.
                        if (request != m_request)
                            return; // a late count: a newer request came
                        if (!lastFollows)
                            join();
                        m_counting = false;
                        if (total >= 0)
                            emit countRead(total);
                    },
                    Qt::QueuedConnection);
            }
            if (readsLast || screenLast) {
                if (readsLast)
                    run(lastRow, 1, [&](Statement& st) {
                        *last = m_file.def().create();
                        m_file.readRow(st, **last);
                    });
                QMetaObject::invokeMethod(
                    this,
                    [this, last, request] {
                        if (request != m_request)
                            return; // a newer request, or a cancel, came after this one
                        join();
                        m_readingLast = false;
                        m_last = std::move(*last);
                        emit lastRowRead();
                    },
                    Qt::QueuedConnection);
            }
            {
                std::lock_guard lock(m_mutex);
                m_running = nullptr;
            }
        } else {
            post(rows, complete, ok, error, request, false, false);
        }
    });
}

void BrowseReader::post(const std::shared_ptr<Rows>& rows, bool complete, bool ok, const QString& error, int request,
                        bool last, bool counts, bool following)
{
    QMetaObject::invokeMethod(
        this,
        [this, rows, complete, ok, error, request, last, counts, following] {
            // Checked first: a late answer's thread is joined by the next start or the reader's
            // end, and joining here could wait for a newer request's thread.
            if (request != m_request)
                return; // a newer request, or a cancel, came after this one
            if (!last && !counts && !following)
                join(); // the thread ends with this answer
            m_reading = false;
            m_readingFollowing = following;
            m_readingLast = last;
            m_counting = counts;
            m_rows = std::move(*rows);
            m_complete = complete;
            m_last.reset();
            emit firstPageRead(ok, error);
        },
        Qt::QueuedConnection);
}

void BrowseReader::postFollowing(const std::shared_ptr<Rows>& rows, qint64 after, bool complete, bool ok, int request,
                                 bool more)
{
    QMetaObject::invokeMethod(
        this,
        [this, rows, after, complete, ok, request, more] {
            if (request != m_request)
                return; // a newer request, or a cancel, came after this one
            if (!more)
                join();
            m_readingFollowing = false;
            m_rows = std::move(*rows);
            m_complete = complete;
            m_followingAfter = after;
            emit followingRowsRead(ok);
        },
        Qt::QueuedConnection);
}

// Counts the rows through the condition one range of record positions at a time: each statement
// ends its read transaction when reset, so a writer waits for one range at most, never the scan.
qint64 BrowseReader::countRows(ReadConnection& conn, const QString& where, const QVariantList& params, qint64 chunk,
                               int rangeLimitMs, const std::optional<Cover>& cover)
{
    const QString& table = conn.table();
    const auto prepare = [&conn](const QString& sql) { return conn.prepare(sql); };
    if (conn.isServer()) {
        // The server's readers never hold up a writer: one statement counts them all.
        Statement st = prepare(QStringLiteral("SELECT count(*) FROM ") + table + QStringLiteral(" WHERE ") + where);
        if (!st.isValid())
            return -1;
        st.bindAll(params);
        return st.step() == SQLITE_ROW ? st.columnInt(0) : -1;
    }
    const auto cancelled = [this] {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    };
    if (cover) {
        const qint64 n = countThroughKey(conn, cover->order, where, params, chunk * kIndexEntriesPerRow, rangeLimitMs);
        // An index dropped meanwhile (or another failure there): the table's own ranges then.
        if (n >= 0 || cancelled())
            return n;
        std::lock_guard lock(m_indexMutex);
        m_countIndex.clear();
    }
    qint64 top = -1;
    {
        Statement bounds = prepare(QStringLiteral("SELECT max(rowid) FROM ") + table);
        if (!bounds.isValid() || bounds.step() != SQLITE_ROW)
            return -1;
        top = bounds.columnInt(0);
    }
    Statement st = prepare(QStringLiteral("SELECT count(*) FROM ") + table +
                           QStringLiteral(" WHERE rowid BETWEEN ? AND ? AND (") + where + u')');
    if (!st.isValid())
        return -1;
    qint64 total = 0;
    for (qint64 from = 0; from <= top; from += chunk) {
        if (cancelled())
            return -1;
        QVariantList values;
        values << from << from + chunk - 1;
        values << params;
        st.reset();
        st.bindAll(values);
        LockClock lock{m_longestLockUs};
        if (st.step() != SQLITE_ROW)
            return -1; // interrupted or failed: no count rather than a wrong one
        total += st.columnInt(0);
        st.reset();
    }
    st.reset();
    return total;
}

bool BrowseReader::keepPositions(ReadConnection& conn, const std::vector<qint64>& positions, QString* error)
{
    const QString table = QLatin1String(kPositions);
    if (conn.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (\"r\" INTEGER PRIMARY KEY)").arg(table)) &&
        conn.exec(QStringLiteral("DELETE FROM ") + table) && conn.exec(QStringLiteral("BEGIN"))) {
        Statement insert = conn.prepare(QStringLiteral("INSERT OR IGNORE INTO %1 VALUES (?)").arg(table));
        bool ok = insert.isValid();
        for (size_t i = 0; ok && i < positions.size(); ++i) {
            insert.bind(1, positions[i]);
            ok = insert.step() == SQLITE_DONE;
            insert.reset();
        }
        if (!ok)
            *error = conn.errorMessage();
        insert = Statement();
        if (!conn.exec(ok ? QStringLiteral("COMMIT") : QStringLiteral("ROLLBACK")) && ok) {
            ok = false;
            *error = conn.errorMessage();
        }
        return ok;
    }
    *error = conn.errorMessage();
    return false;
}

std::optional<QSet<int>> BrowseReader::conditionFields(const QString& where) const
{
    // The names the condition reads: quoted ones, and bare words that name a column (keywords,
    // functions and the values' placeholders name none); text in single quotes is a value.
    const TableDef& t = m_file.def();
    QSet<int> fields;
    for (qsizetype i = 0; i < where.size();) {
        const QChar c = where.at(i);
        if (c == u'\'') {
            i = where.indexOf(u'\'', i + 1);
            if (i < 0)
                return std::nullopt;
            ++i;
            continue;
        }
        QString name;
        if (c == u'"') {
            const qsizetype end = where.indexOf(u'"', i + 1);
            if (end < 0)
                return std::nullopt;
            name = where.mid(i + 1, end - i - 1);
            i = end + 1;
        } else if (c.isLetter() || c == u'_') {
            const qsizetype start = i;
            while (i < where.size() && (where.at(i).isLetterOrNumber() || where.at(i) == u'_'))
                ++i;
            name = where.mid(start, i - start);
        } else {
            ++i;
            continue;
        }
        if (name.compare(QLatin1String("rowid"), Qt::CaseInsensitive) == 0)
            continue; // in every index
        const int f = t.fieldIndex(name);
        if (f >= 0)
            fields.insert(f);
        else if (c == u'"')
            return std::nullopt; // a name this table does not know
    }
    return fields;
}

int BrowseReader::coveringKey(const QString& where) const
{
    const TableDef& t = m_file.def();
    const std::optional<QSet<int>> read = conditionFields(where);
    if (!read || read->isEmpty())
        return -1; // left to the table's own scan
    const QSet<int>& fields = *read;
    int best = -1;
    for (int k = 0; k < int(t.keys.size()); ++k) {
        const KeyDef& key = t.keys[k];
        if (key.dynamic || key.components.empty())
            continue;
        QSet<int> held;
        for (const KeyComponent& comp : key.components)
            held.insert(comp.field);
        if (held.contains(fields) && (best < 0 || key.components.size() < t.keys[best].components.size()))
            best = k;
    }
    return best;
}

QString BrowseReader::countIndex() const
{
    std::lock_guard lock(m_indexMutex);
    return m_countIndex;
}

std::optional<BrowseReader::Cover> BrowseReader::coveringIndex(ReadConnection& conn, const QString& where) const
{
    const TableDef& t = m_file.def();
    const std::optional<QSet<int>> read = conditionFields(where);
    if (!read || read->isEmpty())
        return std::nullopt;
    std::optional<Cover> best;
    int width = 0;
    if (const int key = coveringKey(where); key >= 0) {
        best = Cover{KeyOrder::forKey(t, key), t.prefix + u'_' + t.keys[size_t(key)].name};
        width = int(t.keys[size_t(key)].components.size());
    }
    // The dynamic indexes the file has now (one may have been built or dropped since the window
    // last looked), their columns as the file holds them.
    const KeyDef* dynamic = nullptr;
    for (const KeyDef& k : t.keys)
        if (k.dynamic)
            dynamic = &k;
    if (!dynamic || conn.isServer())
        return best;
    const QString prefix = t.prefix + u'_' + dynamic->name + u'_';
    QStringList found;
    {
        Statement names = conn.prepare(QStringLiteral(
            "SELECT name FROM \"main\".sqlite_master WHERE type = 'index' AND substr(name, 1, ?) = ? ORDER BY name"));
        if (!names.isValid())
            return best;
        names.bindAll({qlonglong(prefix.size()), prefix});
        while (names.step() == SQLITE_ROW)
            found << names.columnText(0);
    }
    for (const QString& name : std::as_const(found)) {
        // The name as the file spells it (a pragma takes no value in its place).
        QString quotedName = name;
        quotedName.replace(u'"', QStringLiteral("\"\""));
        Statement columns = conn.prepare(QStringLiteral("PRAGMA \"main\".index_xinfo(\"%1\")").arg(quotedName));
        if (!columns.isValid())
            continue;
        std::vector<KeyOrder::Term> terms;
        QSet<int> held;
        bool usable = true;
        int rc = SQLITE_DONE;
        while (usable && (rc = columns.step()) == SQLITE_ROW) {
            if (columns.columnInt(5) == 0)
                continue; // the record position at the end of every entry
            const QString column = columns.columnText(2);
            const int f = column.isEmpty() ? -1 : t.fieldIndex(column);
            usable = f >= 0; // not an expression, nor a column this table does not know
            terms.push_back({f, columns.columnInt(3) != 0});
            held.insert(f);
        }
        usable = usable && rc == SQLITE_DONE;
        if (usable && !terms.empty() && held.contains(*read) && (!best || int(terms.size()) < width)) {
            width = int(terms.size());
            KeyOrder order = KeyOrder::forTerms(t, std::move(terms));
            order.setIndex(name);
            best = Cover{std::move(order), name};
        }
    }
    return best;
}

namespace {

// The values of a key's term, equal as the index holds them (text case-blind in ASCII, as NOCASE).
bool sameTerm(const QVariant& a, const QVariant& b)
{
    if (a.typeId() != QMetaType::QString || b.typeId() != QMetaType::QString)
        return a == b;
    const QString x = a.toString(), y = b.toString();
    if (x.size() != y.size())
        return false;
    for (qsizetype i = 0; i < x.size(); ++i) {
        const char16_t c = x.at(i).unicode(), d = y.at(i).unicode();
        if (c != d && (c > 127 || d > 127 || QChar::toLower(c) != QChar::toLower(d)))
            return false;
    }
    return true;
}

} // namespace

// Counts through an index (a key's or a dynamic one) that holds every column the condition reads:
// its entries are far smaller than the table's rows, so far fewer pages are read (and deciphered),
// as the raw count reads them. One range of about `chunk` index entries per statement, each its own read transaction:
// a writer waits for one range at most. The entries are read once, and tested there as the raw count
// tests them (a range read through a subquery with a limit costs a copy of every entry on top; a
// range whose end is found first by stepping over it reads it twice):
//  - the ranges' bounds are the key values of rows read at random through the table, so that they
//    hold about as many entries each; a range between two is counted as exact ranges of the index
//    (one seek each), its end tested on every entry (a fifth more than the raw count's time);
//  - where one lets many entries through, the next ranges go by their number: the entry that many
//    entries through the condition on is looked for, with no end to test (its count known so),
//    each on from the last by the key's levels, as a list's page goes on;
//  - a range that takes longer than `rangeLimitMs` (or three times what the ranges took so far;
//    few through the condition there, or a guess gone wrong) stops, and the count goes on from
//    where it got to in ranges whose end is found first by stepping over `chunk` entries.
// With `positions`, the record positions through the condition are kept as well (read from the
// same ranges) while there are no more than `positionLimit` of them (emptied past that).
qint64 BrowseReader::countThroughKey(ReadConnection& conn, const KeyOrder& order, const QString& where,
                                     const QVariantList& params, qint64 chunk, int rangeLimitMs,
                                     std::vector<qint64>* positions, qint64 positionLimit)
{
    const TableDef& t = m_file.def();
    const std::vector<KeyOrder::Term>& terms = order.terms();
    const int n = int(terms.size());
    QStringList cols;
    for (const KeyOrder::Term& term : terms)
        cols << (term.field < 0 ? QStringLiteral("rowid") : u'"' + t.fields[term.field].column() + u'"');
    const QString table = conn.table();
    const QString from = table + order.indexedBy();
    // One exact range of the index: terms equal to a bound's, then one term between bounds.
    struct Piece
    {
        QStringList sql;
        std::vector<std::pair<bool, int>> values; // (of the range's end, term)
    };
    const auto bound = [&](Piece& p, int term, bool end) {
        const bool down = terms[size_t(term)].descending;
        const char* op = !end            ? (down ? " < ?" : " > ?")
                         : term == n - 1 ? (down ? " >= ?" : " <= ?")
                                         : (down ? " > ?" : " < ?");
        p.sql << cols[term] + QLatin1String(op);
        p.values.emplace_back(end, term);
    };
    const auto equal = [&](Piece& p, int leading, bool end) {
        for (int i = 0; i < leading; ++i) {
            p.sql << cols[i] + QStringLiteral(" = ?");
            p.values.emplace_back(end, i);
        }
    };
    // The entries after the start (where there is one) up to and with the end (where there is one),
    // whose first `common` terms are equal: the start's levels from `deepest` up to `common` (each
    // with the terms before it equal to the start's, it after the start's; the one at `common`
    // below the end's as well), then the end's levels below it. Without either, the whole index.
    struct Shape
    {
        bool hasStart, hasEnd;
        int common, deepest;
        auto operator<=>(const Shape&) const = default;
    };
    const auto pieces = [&](const Shape& sh) {
        std::vector<Piece> out;
        if (sh.hasStart) {
            for (int j = sh.deepest; j > sh.common; --j) {
                Piece p;
                equal(p, j, false);
                bound(p, j, false);
                out.push_back(std::move(p));
            }
            Piece p;
            equal(p, sh.common, false);
            bound(p, sh.common, false);
            if (sh.hasEnd)
                bound(p, sh.common, true);
            out.push_back(std::move(p));
        }
        if (sh.hasEnd)
            for (int i = sh.hasStart ? sh.common + 1 : 0; i < n; ++i) {
                Piece p;
                equal(p, i, true);
                bound(p, i, true);
                out.push_back(std::move(p));
            }
        if (out.empty())
            out.emplace_back();
        return out;
    };
    const auto filter = [&](const Piece& p) {
        return QStringLiteral(" FROM %1 WHERE %2(%3)")
            .arg(from, p.sql.isEmpty() ? QString() : p.sql.join(QStringLiteral(" AND ")) + QStringLiteral(" AND "),
                 where);
    };
    struct Prepared
    {
        std::vector<Piece> pieces;
        Statement count, rows;
    };
    std::map<Shape, Prepared> shapes;
    const auto prepared = [&](const Shape& sh, bool rows) -> Prepared* {
        Prepared& s = shapes[sh];
        Statement& st = rows ? s.rows : s.count;
        if (!st.isValid()) {
            s.pieces = pieces(sh);
            QStringList parts;
            for (const Piece& p : s.pieces)
                parts << (rows ? QStringLiteral("SELECT rowid") + filter(p)
                               : QStringLiteral("(SELECT count(*)") + filter(p) + u')');
            st = conn.prepare(rows ? parts.join(QStringLiteral(" UNION ALL "))
                                   : QStringLiteral("SELECT ") + parts.join(QStringLiteral(" + ")));
            if (!st.isValid())
                return nullptr;
        }
        return &s;
    };
    const auto cancelled = [this] {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    };
    bool keeping = positions != nullptr;
    if (positions)
        positions->clear();
    qint64 total = 0;
    QVariantList start, end;
    // Counts (or reads the positions of) one range; false when it failed, was cancelled or, with a
    // time limit, ran past it (*late then).
    const auto countRange = [&](const Shape& sh, int limitMs, bool* late) {
        QVariantList values;
        const auto bind = [&](Statement& st, const std::vector<Piece>& ps) {
            values.clear();
            for (const Piece& p : ps) {
                for (const auto& [ofEnd, term] : p.values)
                    values << (ofEnd ? end : start).at(term);
                values << params;
            }
            st.bindAll(values);
        };
        LockClock lock{m_longestLockUs};
        WalkBudget budget{limitMs};
        if (limitMs >= 0)
            sqlite3_progress_handler(conn.handle(), 1000, &WalkBudget::check, &budget);
        qint64 counted = -1;
        bool failed = false;
        const size_t before = positions ? positions->size() : 0;
        if (keeping) {
            Prepared* s = prepared(sh, true);
            failed = !s;
            if (s) {
                bind(s->rows, s->pieces);
                int r;
                while ((r = s->rows.step()) == SQLITE_ROW && qint64(positions->size()) <= positionLimit)
                    positions->push_back(s->rows.columnInt(0));
                s->rows.reset();
                if (r != SQLITE_ROW && r != SQLITE_DONE) {
                    failed = true;
                    positions->resize(before);
                } else if (qint64(positions->size()) <= positionLimit) {
                    counted = qint64(positions->size() - before);
                } else {
                    keeping = false; // too many to keep: this range is counted again, and the rest
                    positions->clear();
                }
            }
        }
        if (counted < 0 && !failed) {
            Prepared* s = prepared(sh, false);
            if (s) {
                bind(s->count, s->pieces);
                counted = s->count.step() == SQLITE_ROW ? s->count.columnInt(0) : -1;
                s->count.reset();
            }
        }
        if (limitMs >= 0)
            sqlite3_progress_handler(conn.handle(), 0, nullptr, nullptr);
        *late = counted < 0 && budget.spent && !cancelled();
        if (counted < 0)
            return false;
        total += counted;
        return true;
    };

    // The bounds: key values of rows at positions spread through the table, in the key's order.
    std::vector<QVariantList> bounds;
    qint64 entriesPerRange = chunk; // about
    {
        // Each on its own: both in one statement would read every row for them.
        Statement span = conn.prepare(
            QStringLiteral("SELECT (SELECT min(rowid) FROM %1), (SELECT max(rowid) FROM %1)").arg(table));
        if (!span.isValid() || span.step() != SQLITE_ROW)
            return -1;
        const qint64 low = span.columnInt(0), high = span.columnInt(1);
        span = Statement();
        const qint64 ranges = (high - low) / chunk + 1;
        if (ranges > 1) {
            const qint64 each = std::clamp<qint64>(kBoundSamples / ranges, 4, kSamplesPerRange); // rows read per range
            const qint64 stride = qMax<qint64>(1, (high - low + 1) / (ranges * each));
            entriesPerRange = each * stride;
            Statement sample = conn.prepare(
                QStringLiteral("WITH RECURSIVE at(p) AS (SELECT ?1 UNION ALL SELECT p + ?2 FROM at WHERE p + ?2 <= ?3) "
                               "SELECT %1 FROM %2 NOT INDEXED WHERE rowid IN (SELECT (SELECT s.rowid FROM %2 AS s NOT "
                               "INDEXED WHERE s.rowid >= at.p + abs(random() % ?2) ORDER BY s.rowid LIMIT 1) FROM at) "
                               "ORDER BY %3")
                    .arg(cols.join(QStringLiteral(", ")), table, order.orderBy()));
            if (!sample.isValid())
                return -1;
            sample.bindAll({low, stride, high});
            LockClock lock{m_longestLockUs};
            int rc;
            qint64 taken = 0;
            while ((rc = sample.step()) == SQLITE_ROW)
                if (++taken % each == 0) {
                    QVariantList b;
                    for (int c = 0; c < n; ++c)
                        b << sample.column(c);
                    bounds.push_back(std::move(b));
                }
            if (rc != SQLITE_DONE)
                return -1;
        }
    }
    // The ranges between those bounds, for as long as each keeps within its time. Where one lets
    // many entries through, the next ranges go by a number of them instead: the entry that many
    // entries through the condition on (their count known so, with no bound to test each entry
    // against), each range on from the last by the key's levels.
    int level = n - 1; // where the count goes on after `start` (-1: from the index's start)
    // Late is well past what the ranges take here so far (a slower machine takes longer for each).
    qint64 rangesMs = 0, ranges = 0;
    const auto limit = [&] {
        return rangeLimitMs == 0 || ranges == 0 ? rangeLimitMs : int(qMax<qint64>(rangeLimitMs, 3 * rangesMs / ranges));
    };
    qint64 matches = 0; // through the condition per range, when the ranges go by them
    bool late = false;
    for (size_t b = 0; b <= bounds.size() && !late; ++b) {
        if (cancelled())
            return -1;
        const bool hasEnd = b < bounds.size();
        Shape sh{!start.isEmpty(), hasEnd, 0, n - 1};
        if (hasEnd)
            end = bounds[b];
        else
            end.clear();
        if (sh.hasStart && hasEnd) {
            while (sh.common < n && sameTerm(start.at(sh.common), end.at(sh.common)))
                ++sh.common;
            if (sh.common == n)
                continue; // the same entry again: nothing between
        }
        const qint64 before = total;
        const QElapsedTimer took = startedClock();
        if (!countRange(sh, limit(), &late)) {
            if (!late)
                return -1; // interrupted or failed: no count rather than a wrong one
            level = start.isEmpty() ? -1 : n - 1;
            break;
        }
        if (!hasEnd)
            return total;
        rangesMs += took.elapsed();
        ++ranges;
        start = end;
        if (const qint64 many = (total - before) * chunk / entriesPerRange; !keeping && many >= kFewestMatches) {
            matches = many;
            break;
        }
    }
    std::vector<Statement> nths(static_cast<size_t>(n));
    while (matches > 0) {
        if (cancelled())
            return -1;
        // The rest of a narrower level (the entries equal to the start's on the terms before it)
        // is counted at once where that takes no longer than a range: its end is tested on every
        // entry either way.
        if (level > 0) {
            if (countRange(Shape{true, false, level, level}, limit(), &late)) {
                --level;
                continue;
            }
            if (!late)
                return -1;
            late = false;
        }
        Statement& st = nths[size_t(level)];
        if (!st.isValid()) {
            st = conn.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 AND (%4) ORDER BY %5 LIMIT 1 OFFSET ?")
                                  .arg(cols.join(QStringLiteral(", ")), from,
                                       order.levelPredicate(n - 1 - level, false), where, order.orderByFrom(level)));
            if (!st.isValid())
                return -1;
        }
        QVariantList values = start.mid(0, level + 1);
        values << params << matches - 1;
        st.bindAll(values);
        WalkBudget budget{limit()};
        sqlite3_progress_handler(conn.handle(), 1000, &WalkBudget::check, &budget);
        std::optional<LockClock> lock{std::in_place, m_longestLockUs};
        const int rc = st.step();
        sqlite3_progress_handler(conn.handle(), 0, nullptr, nullptr);
        const qint64 tookMs = budget.clock.elapsed();
        end.clear();
        if (rc == SQLITE_ROW)
            for (int c = 0; c < n; ++c)
                end << st.column(c);
        st.reset();
        lock.reset();
        if (rc == SQLITE_ROW) {
            total += matches;
            start = end;
            level = n - 1;
            // As many as take about the time a range should.
            matches = std::clamp<qint64>(matches * kRangeMs / qMax<qint64>(1, tookMs), matches / 4 + 1, matches * 2);
        } else if (rc == SQLITE_DONE) {
            // Fewer than that in the rest of this level: counted there (from the pages just read),
            // then the next wider level.
            if (!countRange(Shape{true, false, level, level}, -1, &late))
                return -1;
            if (--level < 0)
                return total;
        } else if (budget.spent && !cancelled()) {
            break; // few through the condition here: on in ranges of known length
        } else {
            return -1;
        }
    }

    // From where the count got to when a range took too long: each range's end found by stepping
    // over it.
    std::vector<Statement> walks(size_t(n + 1));
    for (;;) {
        if (cancelled())
            return -1;
        Statement& w = walks[size_t(level + 1)];
        if (!w.isValid()) {
            const QString seek = level < 0 ? QString()
                                           : QStringLiteral(" WHERE ") + order.levelPredicate(n - 1 - level, false);
            w = conn.prepare(QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %4 LIMIT 1 OFFSET ?")
                                 .arg(cols.join(QStringLiteral(", ")), from, seek, order.orderByFrom(qMax(0, level))));
            if (!w.isValid())
                return -1;
        }
        QVariantList values = start.mid(0, level + 1);
        values << chunk - 1;
        w.bindAll(values);
        std::optional<LockClock> lock{std::in_place, m_longestLockUs};
        const int rc = w.step();
        end.clear();
        if (rc == SQLITE_ROW)
            for (int c = 0; c < n; ++c)
                end << w.column(c);
        w.reset();
        lock.reset();
        if (rc != SQLITE_ROW && rc != SQLITE_DONE)
            return -1;
        const bool hasEnd = !end.isEmpty();
        // The end, where there is one, shares the start's terms before `level`.
        if (!countRange(Shape{level >= 0, hasEnd, qMax(0, level), qMax(0, level)}, -1, &late))
            return -1;
        if (hasEnd) {
            start = end; // on after it, from the narrowest level
            level = n - 1;
        } else if (level <= 0) {
            break;
        } else {
            --level; // this level is used up: the next wider one
        }
    }
    return total;
}

} // namespace tbx
