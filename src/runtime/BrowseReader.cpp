/*
 * Reads the first rows of a list, or the rows after a given place, on a worker thread with its own
 * SQLite connection, and can then count the whole list. Each request first cancels and joins the
 * one before, so a single worker uses the connection at a time. The worker sends its rows, and
 * later the count, as queued calls to the object's own thread, which stores them and emits the
 * signals. Every request has a number, and an answer whose number is no longer current is dropped.
 * The mutex guards the connection handles and the cancel flag shared by the two threads.
 */
#include "BrowseReader.h"
#include "dictionary/Soundex.h"

#include <functional>
#include <sqlcipher/sqlite3.h>

namespace tbx {

BrowseReader::BrowseReader(FileManager& file, QObject* parent)
    : QObject(parent), m_file(file), m_connection(db().ownConnection(file.def()))
{}

BrowseReader::~BrowseReader()
{
    // The order matters: the interrupt shortens the wait, and the connection may be closed only
    // after the worker, which uses it and this object, has ended.
    cancel();
    join();
    if (m_handle)
        sqlite3_close_v2(m_handle);
}

void BrowseReader::join()
{
    if (m_thread.joinable())
        m_thread.join();
}

void BrowseReader::cancel()
{
    // The lock keeps the worker from clearing m_running between the test and the interrupt.
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    ++m_request; // an answer on its way no longer counts
    if (m_running)
        sqlite3_interrupt(m_running);
    m_reading = false;
    m_counting = false;
}

void BrowseReader::read(const KeyOrder& order, const QString& where, const QVariantList& params, int count,
                        bool countAll)
{
    std::vector<Step> steps = {{m_file.firstPageSqlForOwnConnection(order, where), params}};
    // The first row of the reversed order is the last row of the list, so it is found without
    // walking through the rows between.
    Step last{m_file.firstPageSqlForOwnConnection(order.reversed(), where), params};
    start(std::move(steps), count, std::move(last), where, params, countAll);
}

void BrowseReader::readAfter(const KeyOrder& order, const QString& where, const QVariantList& params,
                             const QVariantList& termValues, int count)
{
    // The seek by key values as the store's own page reads make it: one exact index range per
    // level, read one after the other until the rows are there.
    const QString head = QStringLiteral("SELECT %1 FROM \"main\".\"%2\"%3")
                             .arg(m_file.selectList(), m_file.def().label, order.indexedBy());
    const QString filter = where.isEmpty() ? QString() : u'(' + where + QStringLiteral(") AND ");
    std::vector<Step> steps;
    // The rows are appended as the statements run, so the levels must go in list order. With three
    // levels, orderByFrom() gets 2, then 1, then 0.
    for (int level = 0; level < order.levelCount(); ++level) {
        // Values are bound by position: the condition's first, then the level's, and the limit
        // that the worker appends last.
        QVariantList values = params;
        values << order.levelValues(level, termValues);
        steps.push_back({head + QStringLiteral(" WHERE ") + filter + order.levelPredicate(level, false) +
                             QStringLiteral(" ORDER BY ") + order.orderByFrom(order.levelCount() - 1 - level) +
                             QStringLiteral(" LIMIT ?"),
                         values});
    }
    // The empty last step means that no statement for the list's last row is run.
    start(std::move(steps), count, {});
}

void BrowseReader::start(std::vector<Step> steps, int count, Step lastRow, QString countWhere, QVariantList countParams,
                         bool countAll)
{
    // Without the cancel, the join would wait for the old reading and its count to finish.
    cancel();
    join(); // the interrupted statement ends within one step
    int request = 0;
    {
        std::lock_guard lock(m_mutex);
        // Cleared only after the join; earlier, the old worker could miss its cancel and go on
        // counting.
        m_cancelled = false;
        request = ++m_request;
    }
    m_reading = true;
    m_counting = false;
    const qint64 chunk = m_countChunk;
    m_thread = std::thread([this, steps = std::move(steps), lastRow = std::move(lastRow), count, request,
                            countWhere = std::move(countWhere), countParams = std::move(countParams), countAll, chunk] {
        QString error;
        // Shared pointers let the queued call take over the results while the records themselves
        // are not copied.
        auto rows = std::make_shared<Rows>();
        auto last = std::make_shared<std::unique_ptr<Record>>();
        bool complete = false;
        bool ok = false;
        sqlite3* handle = nullptr;
        {
            std::lock_guard lock(m_mutex);
            handle = m_handle;
        }
        // Opened by the first reading and kept for later ones. After a failed opening m_handle
        // stays null, so the next request tries again.
        if (!handle) {
            handle = m_connection.open(&error);
            if (handle)
                registerSoundexFunction(handle); // a typed query may say "sounds like"
        }
        if (handle) {
            {
                std::lock_guard lock(m_mutex);
                m_handle = handle;
                // A cancel during the opening had no statement to interrupt. It is noticed here:
                // m_running stays null and run() then starts nothing.
                m_running = m_cancelled ? nullptr : handle;
            }
            // Each statement asks for what the rows still lack; the limit is its last value.
            const auto run = [&](const Step& step, int limit, const std::function<void(Statement&)>& take) {
                sqlite3_stmt* raw = nullptr;
                const QByteArray text = step.sql.toUtf8();
                if (!m_running ||
                    sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK) {
                    if (m_running)
                        error = QString::fromUtf8(sqlite3_errmsg(handle));
                    return false;
                }
                Statement st(raw, true, nullptr);
                QVariantList values = step.values;
                values << limit;
                st.bindAll(values);
                int rc;
                while ((rc = st.step()) == SQLITE_ROW)
                    take(st);
                // An interrupt is a wanted end, so it returns false without an error text.
                if (rc != SQLITE_DONE && rc != SQLITE_INTERRUPT)
                    error = QString::fromUtf8(sqlite3_errmsg(handle));
                return rc == SQLITE_DONE;
            };
            ok = true;
            for (const Step& step : steps) {
                if (int(rows->size()) >= count)
                    break;
                // With 50 rows wanted and 12 found by the first statement, the second is asked for
                // 38.
                ok = run(step, count - int(rows->size()), [&](Statement& st) {
                    auto rec = m_file.def().create();
                    m_file.readRow(st, *rec);
                    rows->push_back(std::move(rec));
                });
                if (!ok)
                    break;
            }
            // Fewer rows than asked for, after every statement ran to its end, means the list ends
            // here. A list of exactly `count` rows is not reported as complete.
            complete = ok && int(rows->size()) < count;
            // The list goes on: its last row, from the other end (where the estimate of the
            // scroll bar's position starts).
            if (ok && !complete && !lastRow.sql.isEmpty())
                run(lastRow, 1, [&](Statement& st) {
                    *last = m_file.def().create();
                    m_file.readRow(st, **last);
                });
            // A complete reading needs no count: its rows are the whole list.
            const bool counts = countAll && ok && !complete;
            // Posted before the count begins, so the rows can be shown while the scan goes on.
            post(rows, last, complete, ok, error, request, counts);
            const qint64 total = counts ? countRows(handle, countWhere, countParams, chunk) : -1;
            {
                std::lock_guard lock(m_mutex);
                // From here on a cancel has nothing left to interrupt.
                m_running = nullptr;
            }
            if (counts)
                QMetaObject::invokeMethod(
                    this,
                    [this, total, request] {
                        join();
                        if (request != m_request)
                            return; // a late count: a newer request came
                        m_counting = false;
                        // A count that failed or was interrupted is -1 and gives no signal; only
                        // m_counting is cleared.
                        if (total >= 0)
                            emit countRead(total);
                    },
                    Qt::QueuedConnection);
        } else {
            post(rows, last, complete, ok, error, request, false);
        }
    });
}

void BrowseReader::post(const std::shared_ptr<Rows>& rows, const std::shared_ptr<std::unique_ptr<Record>>& last,
                        bool complete, bool ok, const QString& error, int request, bool counts)
{
    QMetaObject::invokeMethod(
        this,
        [this, rows, last, complete, ok, error, request, counts] {
            // While a count follows, joining here would hold this thread until the scan ended; the
            // count's own answer joins instead.
            if (!counts)
                join(); // the thread ends with this answer
            if (request != m_request)
                return; // a newer request, or a cancel, came after this one
            m_reading = false;
            m_counting = counts;
            m_rows = std::move(*rows);
            m_complete = complete;
            m_last = std::move(*last);
            // Emitted last, so that a listener finds the rows and flags in place and can start the
            // next request from its slot.
            emit firstPageRead(ok, error);
        },
        Qt::QueuedConnection);
}

// Counts the rows through the condition one range of record positions at a time: each statement
// ends its read transaction when reset, so a writer waits for one range at most, never the scan.
qint64 BrowseReader::countRows(sqlite3* handle, const QString& where, const QVariantList& params, qint64 chunk)
{
    const QString table = QStringLiteral("\"main\".\"%1\"").arg(m_file.def().label);
    const auto prepare = [handle](const QString& sql) {
        sqlite3_stmt* raw = nullptr;
        const QByteArray text = sql.toUtf8();
        sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &raw, nullptr);
        return Statement(raw, true, nullptr);
    };
    const auto cancelled = [this] {
        std::lock_guard lock(m_mutex);
        return m_cancelled;
    };
    qint64 top = -1;
    {
        Statement bounds = prepare(QStringLiteral("SELECT max(rowid) FROM ") + table);
        if (!bounds.isValid() || bounds.step() != SQLITE_ROW)
            return -1;
        top = bounds.columnInt(0);
    }
    // The parentheses keep an OR in the condition from reaching outside the range of positions.
    Statement st = prepare(QStringLiteral("SELECT count(*) FROM ") + table +
                           QStringLiteral(" WHERE rowid BETWEEN ? AND ? AND (") + where + u')');
    if (!st.isValid())
        return -1;
    qint64 total = 0;
    // With a chunk of 1000 and a highest position of 2500, the ranges are 0 to 999, 1000 to 1999
    // and 2000 to 2999. Gaps left by deleted rows just count as nothing.
    for (qint64 from = 0; from <= top; from += chunk) {
        // An interrupt that falls between two statements stops neither, so the flag is asked
        // before each range.
        if (cancelled())
            return -1;
        QVariantList values;
        values << from << from + chunk - 1;
        values << params;
        // SQLite refuses new values for a statement that has been stepped and not reset.
        st.reset();
        st.bindAll(values);
        if (st.step() != SQLITE_ROW)
            return -1; // interrupted or failed: no count rather than a wrong one
        total += st.columnInt(0);
    }
    st.reset();
    return total;
}

} // namespace tbx
