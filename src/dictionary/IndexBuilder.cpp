/*
 * Runs one SQL statement on a worker thread. A queued call hands the outcome back to the builder's
 * thread. The flags under the mutex let cancel() reach the worker before or during the statement.
 */
#include "IndexBuilder.h"
#include "Database.h"

#include <sqlcipher/sqlite3.h>

namespace tbx {

IndexBuilder::IndexBuilder(const TableDef& table, const QString& createSql, QObject* parent)
    : QObject(parent), m_recipe(ReadConnection::recipeFor(table)), m_sql(createSql)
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
    if (m_open)
        m_connection.interrupt();
}

void IndexBuilder::run()
{
    QString error;
    bool cancelled = false;
    bool ok = false;
    if (m_connection.open(m_recipe, &error)) {
        {
            std::lock_guard lock(m_mutex);
            m_open = true;
            // A cancel made before the connection opened interrupted nothing, so it is picked up
            // here.
            cancelled = m_cancelled;
        }
        if (!cancelled) {
            ok = m_connection.exec(m_sql);
            if (!ok)
                error = m_connection.errorMessage();
        }
        std::lock_guard lock(m_mutex);
        cancelled = m_cancelled;
        m_open = false;
        m_connection.close();
    }
    // A cancel noted just after the statement succeeded also reports ok as false.
    if (cancelled)
        ok = false;
    QMetaObject::invokeMethod(
        this,
        [this, ok, cancelled, error] {
            m_running = false;
            // Posting this call was the worker's last act, so the join is brief.
            if (m_thread.joinable())
                m_thread.join();
            emit finished(ok, cancelled, error);
        },
        Qt::QueuedConnection);
}

} // namespace tbx
