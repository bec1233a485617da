#include "BatchInserter.h"
#include "ServerConnection.h"
#include "ServerSql.h"
#include "SqlNames.h"
#include "Soundex.h"

#include <QStringList>
#include <chrono>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

using Clock = std::chrono::steady_clock;

// Rows read per statement: a statement's read lock on the list's file lasts one page.
constexpr int kSourcePage = 20000;

// A statement of its own (not from a connection's cache), finalized when it goes.
struct Prepared
{
    sqlite3_stmt* st = nullptr;
    Prepared(sqlite3* handle, const QString& sql)
    {
        const QByteArray text = sql.toUtf8();
        // A failed preparation leaves st null, which the callers test before use; finalizing null
        // does nothing, so the destructor needs no check.
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK)
            st = nullptr;
    }
    ~Prepared() { sqlite3_finalize(st); }
    Prepared(const Prepared&) = delete;
    Prepared& operator=(const Prepared&) = delete;
};

void bindAll(sqlite3_stmt* st, const QVariantList& values)
{
    // SQLite counts parameters from 1 and the list from 0.
    for (int i = 0; i < values.size(); ++i)
        detail::bindValue(st, i + 1, values.at(i));
}

// The query for the highest number in use in the prototype's group (where the table numbers its
// records), with its values; numbered is the numbered field, or -1.
QString lastNumberSql(const TableDef& t, const Record& proto, const QString& table, QVariantList& params, int& numbered)
{
    numbered = -1;
    const KeyDef* k = t.autoNumberKey();
    if (!k)
        return {};
    const int pos = k->autoNumber == 1 ? 0 : k->autoNumber - 1;
    numbered = k->components[pos].field;
    QStringList where;
    for (int i = 0; i < pos; ++i) {
        const int f = k->components[i].field;
        where << t.fields[f].equalsParameter();
        params << t.fields[f].storedValue(proto);
    }
    return QStringLiteral("SELECT %1 FROM %2%3 ORDER BY %1 DESC LIMIT 1")
        .arg(quoted(t.fields[numbered].column()), table,
             where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
}

bool isServerStore()
{
    return db().isServerStore() && db().server();
}

} // namespace

// The connection the list is read on: the file store's own, or the server session.
struct BatchInserter::Link
{
    sqlite3* handle = nullptr;
    ReadConnection* server = nullptr;

    Statement prepare(const QString& sql) const
    {
        if (server)
            return server->prepare(sql);
        sqlite3_stmt* st = nullptr;
        const QByteArray text = sql.toUtf8();
        if (sqlite3_prepare_v2(handle, text.constData(), int(text.size()), &st, nullptr) != SQLITE_OK) {
            sqlite3_finalize(st);
            return {};
        }
        return Statement(st, true, nullptr);
    }
};

BatchInserter::BatchInserter(Source source, Target target, QObject* parent)
    : QObject(parent), m_source(std::move(source)), m_target(std::move(target)),
      m_sourceConnection(isServerStore() ? Database::OwnConnection() : db().ownConnection(*m_source.table)),
      m_targetConnection(isServerStore() ? Database::OwnConnection() : db().ownConnection(*m_target.table)),
      m_serverRecipe(isServerStore() ? ReadConnection::recipeFor(*m_target.table) : ReadConnection::Recipe()),
      m_sourceName(isServerStore() ? db().qualified(*m_source.table)
                                   : QStringLiteral("\"main\".") + quoted(m_source.table->label)),
      m_targetName(isServerStore() ? db().qualified(*m_target.table)
                                   : QStringLiteral("\"main\".") + quoted(m_target.table->label)),
      m_queuePath(db().pathOf(WriteQueue::fileName())), m_waitMs(db().settings().recoverSeconds * 1000)
{}

BatchInserter::~BatchInserter()
{
    // The worker uses this object's members, so it has to end before they are destroyed.
    // Cancelling first shortens the wait.
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void BatchInserter::start()
{
    // The thread stays joinable until the posted end of run() has joined it, so a new start is
    // possible from finished() on, not before.
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    m_result = Result();
    m_thread = std::thread([this] { run(); });
}

void BatchInserter::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_handle)
        sqlite3_interrupt(m_handle);
    if (m_server)
        m_server->interrupt();
}

bool BatchInserter::isCancelled()
{
    std::lock_guard lock(m_mutex);
    return m_cancelled;
}

void BatchInserter::setHandle(sqlite3* handle)
{
    // run() sets the handle to null before it closes the connection. As cancel() takes the same
    // mutex, it cannot interrupt a connection that is already closed.
    std::lock_guard lock(m_mutex);
    m_handle = handle;
    if (handle && m_cancelled)
        sqlite3_interrupt(handle);
}

void BatchInserter::setServer(ReadConnection* conn)
{
    std::lock_guard lock(m_mutex);
    m_server = conn;
    if (conn && m_cancelled)
        conn->interrupt();
}

void BatchInserter::report(qint64 done, qint64 total)
{
    // The signal is emitted on the thread of this object and not on the worker, so receivers may
    // touch widgets.
    QMetaObject::invokeMethod(
        this, [this, done, total] { emit progress(done, total); }, Qt::QueuedConnection);
}

void BatchInserter::fail(sqlite3* handle, int rc, Result& r)
{
    if (r.code)
        return; // the first cause is the one told
    r.code = rc;
    // The low byte of an extended result code is its primary code: 517, a kind of busy, gives 5,
    // SQLITE_BUSY. An error that arrives after a cancel counts as the cancel and gets no error
    // text.
    if ((rc & 0xFF) == SQLITE_INTERRUPT || isCancelled())
        r.cancelled = true;
    else
        r.error = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QString::fromUtf8(sqlite3_errstr(rc));
}

void BatchInserter::failServer(ReadConnection& conn, Result& r)
{
    if (r.code)
        return;
    const int rc = conn.server() ? conn.server()->lastCode() : 0;
    r.code = rc ? rc : SQLITE_ERROR;
    if ((rc & 0xFF) == SQLITE_INTERRUPT || isCancelled())
        r.cancelled = true;
    else
        r.error = conn.errorMessage();
}

bool BatchInserter::exec(sqlite3* handle, const char* sql, Result& r)
{
    const int rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK)
        fail(handle, rc, r);
    return rc == SQLITE_OK;
}

void BatchInserter::run()
{
    Result r;
    if (m_serverRecipe.server) {
        runServer(r);
    } else {
        std::vector<qint64> values;
        QString error, targetError;
        // The target's connection is opened (its key derived) while the list is read.
        sqlite3* target = nullptr;
        std::thread opener([this, &target, &targetError] { target = m_targetConnection.open(&targetError); });
        sqlite3* source = m_sourceConnection.open(&error);
        bool read = false;
        if (!source) {
            r.code = SQLITE_CANTOPEN;
            r.error = error;
        } else {
            registerSoundexFunction(source); // a typed query may say "sounds like"
            setHandle(source);
            Link link{source, nullptr};
            read = readSource(link, values, r);
            setHandle(nullptr);
            sqlite3_close_v2(source);
        }
        opener.join();
        if (read && !values.empty() && !isCancelled()) {
            if (!target) {
                r.code = SQLITE_CANTOPEN;
                r.error = targetError;
            } else {
                setHandle(target);
                r.ok = writeTarget(target, values, r);
                setHandle(nullptr);
            }
        } else if (read) {
            r.ok = !isCancelled();
        }
        if (target)
            sqlite3_close_v2(target);
    }
    if (!r.ok && !r.code && isCancelled())
        r.cancelled = true;
    if (r.cancelled)
        r.ok = false;
    QMetaObject::invokeMethod(
        this,
        [this, r] {
            if (m_thread.joinable())
                m_thread.join();
            m_running = false;
            m_result = r;
            emit finished();
        },
        Qt::QueuedConnection);
}

// The marked rows' values in the list's order, a page per statement from where the last page ended.
bool BatchInserter::readSource(Link& link, std::vector<qint64>& values, Result& r)
{
    const auto failed = [&](int rc) {
        if (link.server)
            failServer(*link.server, r);
        else
            fail(link.handle, rc ? rc : sqlite3_errcode(link.handle), r);
        return false;
    };
    const TableDef& t = *m_source.table;
    const KeyOrder& order = m_source.order;
    QStringList columns = {quoted(t.fields[m_source.valueField].column()), QStringLiteral("rowid")};
    for (const KeyOrder::Term& term : order.terms())
        columns << (term.field < 0 ? QStringLiteral("rowid") : quoted(t.fields[term.field].column()));
    const QString head = QStringLiteral("SELECT %1 FROM %2%3").arg(columns.join(u','), m_sourceName, order.indexedBy());
    const QString filter = m_source.where.isEmpty() ? QString() : u'(' + m_source.where + QStringLiteral(") AND ");
    const int termCount = int(order.terms().size());
    QVariantList last; // the term values of the last row read
    qint64 seen = 0;
    for (;;) {
        int got = 0;
        const int levels = last.isEmpty() ? 1 : order.levelCount();
        QVariantList next;
        for (int level = 0; level < levels && got < kSourcePage; ++level) {
            QString sql = head;
            QVariantList params = m_source.params;
            if (last.isEmpty()) {
                if (!m_source.where.isEmpty())
                    sql += QStringLiteral(" WHERE ") + m_source.where;
                sql += QStringLiteral(" ORDER BY ") + order.orderBy();
            } else {
                sql += QStringLiteral(" WHERE ") + filter + order.levelPredicate(level, false);
                params << order.levelValues(level, last);
                sql += QStringLiteral(" ORDER BY ") + order.orderByFrom(order.levelCount() - 1 - level);
            }
            sql += QStringLiteral(" LIMIT ?");
            params << (kSourcePage - got);
            Statement st = link.prepare(sql);
            if (!st.isValid())
                return failed(0);
            st.bindAll(params);
            int rc;
            while ((rc = st.step()) == SQLITE_ROW) {
                ++got;
                const qint64 rowid = st.columnInt(1);
                if (m_source.marked.contains(rowid) != m_source.allMarked)
                    values.push_back(st.columnInt(0));
                // Each range reads only what the page still lacks: the row that fills it is its last.
                if (got == kSourcePage) {
                    next.clear();
                    for (int k = 0; k < termCount; ++k)
                        next << st.column(2 + k);
                }
            }
            if (rc != SQLITE_DONE)
                return failed(rc);
        }
        seen += got;
        if (got < kSourcePage)
            break;
        last = next;
        if (isCancelled())
            return false;
        report(seen, 0);
    }
    r.listed = qint64(values.size());
    return true;
}

// Waits for this station's turn in the write queue and for the target file's write lock, for the
// lock-recover time in all, looking at Cancel in between.
bool BatchInserter::waitForTurn(sqlite3* handle, Result& r)
{
    const auto until = Clock::now() + std::chrono::milliseconds(m_waitMs);
    const auto left = [&until] {
        return int(std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count());
    };
    sqlite3_busy_timeout(handle, 100);
    const QByteArray lock = QStringLiteral("DELETE FROM %1 WHERE 0").arg(m_targetName).toUtf8();
    for (;;) {
        if (isCancelled()) {
            r.cancelled = true;
            return false;
        }
        // The empty write takes the file's write lock now, as every write transaction does.
        if (sqlite3_exec(handle, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK) {
            const int rc = sqlite3_exec(handle, lock.constData(), nullptr, nullptr, nullptr);
            if (rc == SQLITE_OK)
                return true;
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            if (!Database::isBusy(rc) || left() <= 0) {
                fail(handle, rc, r);
                return false;
            }
        } else {
            fail(handle, sqlite3_errcode(handle), r);
            return false;
        }
    }
}

bool BatchInserter::writeTarget(sqlite3* handle, const std::vector<qint64>& values, Result& r)
{
    const TableDef& t = *m_target.table;
    const Record& proto = *m_target.prototype;
    // The stations take turns through the queue; the queue's wait is sliced so Cancel is seen.
    WriteQueue queue;
    const auto until = Clock::now() + std::chrono::milliseconds(m_waitMs);
    for (;;) {
        if (isCancelled()) {
            r.cancelled = true;
            return false;
        }
        if (queue.acquire(m_queuePath, 100))
            break;
        if (Clock::now() >= until) {
            r.code = SQLITE_BUSY;
            r.error = QStringLiteral("database is locked");
            return false;
        }
    }
    if (!waitForTurn(handle, r))
        return false;
    sqlite3_busy_timeout(handle, m_waitMs);

    // The next number of the group, taken inside the transaction that holds the file.
    int numbered = -1;
    qint64 number = 0;
    QVariantList numberParams;
    const QString lastNumber = lastNumberSql(t, proto, m_targetName, numberParams, numbered);
    if (numbered >= 0) {
        Prepared st(handle, lastNumber);
        if (!st.st) {
            fail(handle, sqlite3_errcode(handle), r);
            exec(handle, "ROLLBACK", r);
            return false;
        }
        bindAll(st.st, numberParams);
        const int rc = sqlite3_step(st.st);
        if (rc == SQLITE_ROW)
            number = sqlite3_column_int64(st.st, 0);
        else if (rc != SQLITE_DONE) {
            fail(handle, rc, r);
            sqlite3_finalize(st.st);
            st.st = nullptr;
            sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
            return false;
        }
    }

    // Many lines per statement: the prototype's values are bound once, as ?1..?n, and each line
    // adds its own value (and number). A statement binds at most 999 values on this SQLite.
    const int n = int(t.fields.size());
    const int perLine = numbered >= 0 ? 2 : 1;
    const int linesPerStatement = qBound(1, m_batchRows, (999 - n) / perLine);
    QStringList cols;
    for (const FieldDef& f : t.fields)
        cols << quoted(f.column());
    const QString head = QStringLiteral("INSERT%1 INTO %2 (%3) VALUES ")
                             .arg(m_target.skipExisting ? QStringLiteral(" OR IGNORE") : QString(), m_targetName,
                                  cols.join(u','));
    const auto sqlFor = [&](int lines) {
        QStringList tuples;
        int next = n + 1;
        for (int i = 0; i < lines; ++i) {
            QStringList v;
            for (int f = 0; f < n; ++f)
                v << QStringLiteral("?%1").arg(f == m_target.valueField || f == numbered ? next++ : f + 1);
            tuples << u'(' + v.join(u',') + u')';
        }
        return head + tuples.join(u',');
    };
    // Where a line's own values go among its parameters (in the order of the fields).
    const int valueOffset = numbered >= 0 && numbered < m_target.valueField ? 1 : 0;
    const int numberOffset = 1 - valueOffset;

    const qint64 total = qint64(values.size());
    bool ok = true;
    {
        std::unique_ptr<Prepared> insert;
        int preparedLines = 0;
        qint64 done = 0;
        while (ok && done < total) {
            const int lines = int(qMin<qint64>(linesPerStatement, total - done));
            if (lines != preparedLines) {
                insert = std::make_unique<Prepared>(handle, sqlFor(lines));
                preparedLines = lines;
                if (!insert->st) {
                    fail(handle, sqlite3_errcode(handle), r);
                    ok = false;
                    break;
                }
                for (int i = 0; i < n; ++i)
                    t.fields[i].bind(insert->st, i + 1, proto, t.fields[i]);
            }
            for (int i = 0; i < lines; ++i) {
                const int first = n + 1 + i * perLine;
                sqlite3_bind_int64(insert->st, first + valueOffset, values[size_t(done + i)]);
                if (numbered >= 0)
                    sqlite3_bind_int64(insert->st, first + numberOffset, number + 1 + i);
            }
            const int rc = sqlite3_step(insert->st);
            sqlite3_reset(insert->st);
            if (rc != SQLITE_DONE) {
                fail(handle, rc, r);
                ok = false;
                break;
            }
            if (!batchWritten(sqlite3_changes(handle), lines, number, done, total, r)) {
                ok = false;
                break;
            }
        }
    }
    ok = ok && pastCancelling(r);
    if (ok && sqlite3_exec(handle, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
        fail(handle, sqlite3_errcode(handle), r);
        ok = false;
    }
    if (!ok) {
        sqlite3_exec(handle, "ROLLBACK", nullptr, nullptr, nullptr);
        r.added = 0;
        r.firstNumber = 0;
    }
    return ok;
}

void BatchInserter::runServer(Result& r)
{
    ReadConnection conn;
    QString error;
    if (!conn.open(m_serverRecipe, &error)) {
        r.code = SQLITE_CANTOPEN;
        r.error = error;
        return;
    }
    setServer(&conn);
    std::vector<qint64> values;
    Link link{nullptr, &conn};
    const bool read = readSource(link, values, r);
    if (read && !values.empty() && !isCancelled())
        r.ok = writeServer(conn, values, r);
    else if (read)
        r.ok = !isCancelled();
    setServer(nullptr);
}

// The lines in one transaction on the list's session. Each batch is one INSERT ... SELECT over its
// values (an array bound as one parameter), in the list's order, so the record positions follow it;
// the record position and the row version are the table's own defaults, as for any record added.
bool BatchInserter::writeServer(ReadConnection& conn, const std::vector<qint64>& values, Result& r)
{
    ServerConnection& server = *conn.server();
    const TableDef& t = *m_target.table;
    const Record& proto = *m_target.prototype;
    const auto exec = [&](const QString& sql) {
        if (server.exec(ServerSql::translate(sql)))
            return true;
        failServer(conn, r);
        return false;
    };
    const auto rollback = [&] {
        server.exec(QStringLiteral("ROLLBACK"));
        server.transactionEnded();
        r.added = 0;
        r.firstNumber = 0;
        return false;
    };
    if (isCancelled()) {
        r.cancelled = true;
        return false;
    }
    // As every writer's transaction on this store: committed reads, and the target locked against
    // the other writers (readers go on) before its numbers are looked at. The lock is waited for the
    // lock-recover time, or until Cancel interrupts the wait.
    if (!exec(QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED")))
        return false;
    if (!exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(qMax(m_waitMs, 1))) ||
        !exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(m_targetName)))
        return rollback();
    if (isCancelled()) {
        r.cancelled = true;
        return rollback();
    }

    int numbered = -1;
    qint64 number = 0;
    QVariantList numberParams;
    const QString lastNumber = lastNumberSql(t, proto, m_targetName, numberParams, numbered);
    if (numbered >= 0) {
        Statement st = conn.prepare(lastNumber);
        if (!st.isValid()) {
            failServer(conn, r);
            return rollback();
        }
        st.bindAll(numberParams);
        const int rc = st.step();
        if (rc == SQLITE_ROW) {
            number = st.columnInt(0);
        } else if (rc != SQLITE_DONE) {
            failServer(conn, r);
            return rollback();
        }
    }

    // The prototype's values (and the batch's first number) are bound for each batch; each line
    // takes its value and its place in the batch from the array. A bound value is cast to its
    // column's type: in a SELECT the server would take it for text.
    QStringList cols, exprs;
    QVariantList params;
    int numberParam = -1;
    for (int f = 0; f < int(t.fields.size()); ++f) {
        const FieldDef& field = t.fields[f];
        cols << quoted(field.column());
        if (f == m_target.valueField) {
            exprs << QStringLiteral("v.x");
            continue;
        }
        if (f == numbered) {
            exprs << QStringLiteral("?::bigint + v.o");
            numberParam = int(params.size()) + 1;
            params << qint64(0);
            continue;
        }
        // The column's type without its constraints ("citext COLLATE "C"", "bigint", ...).
        exprs << QStringLiteral("?::") + ServerSql::columnType(field).section(QStringLiteral(" NOT NULL"), 0, 0);
        params << field.storedValue(proto);
    }
    const int arrayParam = int(params.size()) + 1;
    params << QString();
    const QString sql = QStringLiteral(
                            "INSERT INTO %1 (%2) SELECT %3 FROM unnest(?::bigint[]) WITH ORDINALITY AS v(x, o) "
                            "ORDER BY v.o%4")
                            .arg(m_targetName, cols.join(u','), exprs.join(u','),
                                 m_target.skipExisting ? QStringLiteral(" ON CONFLICT DO NOTHING") : QString());
    Statement insert = conn.prepare(sql);
    if (!insert.isValid()) {
        failServer(conn, r);
        return rollback();
    }
    insert.bindAll(params);

    const qint64 total = qint64(values.size());
    bool ok = true;
    qint64 done = 0;
    QByteArray array;
    while (done < total) {
        const int lines = int(qMin<qint64>(m_batchRows, total - done));
        array.clear();
        array += '{';
        for (int i = 0; i < lines; ++i) {
            if (i)
                array += ',';
            array += QByteArray::number(values[size_t(done + i)]);
        }
        array += '}';
        if (numberParam > 0)
            insert.bind(numberParam, number);
        insert.bind(arrayParam, QString::fromLatin1(array));
        const int rc = insert.step();
        const int added = server.lastChanges();
        insert.reset();
        if (rc != SQLITE_DONE) {
            failServer(conn, r);
            ok = false;
            break;
        }
        if (!batchWritten(added, lines, number, done, total, r)) {
            ok = false;
            break;
        }
    }
    ok = ok && pastCancelling(r);
    if (ok && !exec(QStringLiteral("COMMIT")))
        ok = false;
    if (!ok)
        return rollback();
    server.transactionEnded();
    return true;
}

// A batch written: its lines counted, numbered on, reported; false when a Cancel came meanwhile.
bool BatchInserter::batchWritten(int added, int lines, qint64& number, qint64& done, qint64 total, Result& r)
{
    if (added > 0 && r.added == 0)
        r.firstNumber = number + 1;
    r.added += added;
    number += lines;
    done += lines;
    if (m_batchHook)
        m_batchHook(done);
    if (isCancelled()) {
        r.cancelled = true;
        return false;
    }
    report(done, total);
    return true;
}

// The point of no return, just before the commit: a Cancel from here on comes too late to undo the
// lines, so it no longer interrupts anything. False when one came before it.
bool BatchInserter::pastCancelling(Result& r)
{
    std::lock_guard lock(m_mutex);
    if (m_cancelled) {
        r.cancelled = true;
        return false;
    }
    m_handle = nullptr;
    m_server = nullptr;
    return true;
}

} // namespace tbx
