/*
 * Runs one SQL statement on a worker thread with its own connection and reports the result on the
 * builder's thread. m_mutex guards the handle and the cancel flag, which both threads use, while
 * m_running and the thread object are touched only on the builder's side.
 */
#include "IndexBuilder.h"
#include "Database.h"

#include <sqlcipher/sqlite3.h>

namespace tbx {

IndexBuilder::IndexBuilder(const TableDef& table, const QString& createSql, QObject* parent)
    : QObject(parent), m_connection(db().ownConnection(table)), m_sql(createSql)
{}

IndexBuilder::~IndexBuilder()
{
    cancel();
    if (m_thread.joinable())
        m_thread.join();
}

void IndexBuilder::start()
{
    if (m_running || m_thread.joinable())
        return;
    m_running = true;
    m_thread = std::thread([this] { run(); });
}

void IndexBuilder::cancel()
{
    std::lock_guard lock(m_mutex);
    m_cancelled = true;
    if (m_handle)
        sqlite3_interrupt(m_handle);
}

void IndexBuilder::run()
{
    QString error;
    sqlite3* handle = m_connection.open(&error);
    bool cancelled = false;
    bool ok = false;
    if (handle) {
        {
            // A cancel that came before the handle was published could not interrupt anything, so
            // its flag is read here under the same lock.
            std::lock_guard lock(m_mutex);
            m_handle = handle;
            cancelled = m_cancelled;
        }
        if (!cancelled) {
            const QByteArray sql = m_sql.toUtf8();
            const int rc = sqlite3_exec(handle, sql.constData(), nullptr, nullptr, nullptr);
            ok = rc == SQLITE_OK;
            if (!ok && rc != SQLITE_INTERRUPT)
                error = QString::fromUtf8(sqlite3_errmsg(handle));
        }
        // Closing under the lock means cancel() sees either an open handle or null.
        std::lock_guard lock(m_mutex);
        cancelled = m_cancelled;
        m_handle = nullptr;
        sqlite3_close_v2(handle);
    }
    if (cancelled)
        ok = false;
    // Queued so that the join and finished() run on the builder's thread.
    QMetaObject::invokeMethod(
        this,
        [this, ok, cancelled, error] {
            m_running = false;
            if (m_thread.joinable())
                m_thread.join();
            emit finished(ok, cancelled, error);
        },
        Qt::QueuedConnection);
}

} // namespace tbx
