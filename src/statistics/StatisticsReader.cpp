#include "StatisticsReader.h"
#include "StatisticsConnection.h"
#include "runtime/WindowRegistry.h"

#include <QElapsedTimer>
#include <QThread>
#include <utility>

namespace tbx {

StatisticsReader::StatisticsReader(const DataSettings& settings, QObject* parent)
    : QObject(parent), m_thread(new QThread), m_worker(new QObject),
      m_connection(std::make_unique<StatisticsConnection>(settings))
{
    qRegisterMetaType<tbx::StatisticsTable>();
    m_thread->setObjectName(QStringLiteral("StatisticsReader"));
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    m_thread->start();
}

StatisticsReader::~StatisticsReader()
{
    // A long query is cut short rather than waited for; what is queued behind it is dropped.
    m_connection->interrupt();
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

void StatisticsReader::request(quint64 ticket, StatisticsPage page, int rating, const QueryFilter& filter, int limitMs)
{
    // Asked here, on the window's thread: the registry belongs to it.
    const bool purchases = WindowRegistry::has(QStringLiteral("BrowsePurchase"));
    StatisticsConnection* connection = m_connection.get();
    m_latest = ticket;
    const quint64 running = m_running.load();
    if (running != 0 && running < ticket)
        connection->interrupt();
    // The destructor waits for the thread, so `this` outlives every request running there; a result
    // posted to a reader already gone is dropped by Qt.
    QMetaObject::invokeMethod(
        m_worker,
        [this, connection, ticket, page, rating, filter, purchases, limitMs] {
            if (ticket < m_latest)
                return; // superseded before it started
            QElapsedTimer clock;
            clock.start();
            m_running = ticket;
            // Looked at once running: a lift asked for since then reaches the connection itself.
            const int limit = m_unlimited == ticket ? 0 : limitMs;
            bool moved = false;
            StatisticsTable table = connection->run(page, rating, filter, purchases, &moved, limit);
            m_running = 0;
            // A change seen by a run whose table is dropped goes with the next table: the run took
            // the files' new mark, and no later look would see it.
            moved = std::exchange(m_changeUntold, false) || moved;
            if (ticket < m_latest) {
                m_changeUntold = moved;
                return; // superseded (perhaps interrupted) while it ran
            }
            const double ms = double(clock.nsecsElapsed()) / 1e6;
            QMetaObject::invokeMethod(
                this,
                [this, ticket, page, rating, table, ms, moved] {
                    emit ready(ticket, int(page), rating, table, ms, moved);
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

void StatisticsReader::liftLimit(quint64 ticket)
{
    m_unlimited = ticket;
    if (m_running == ticket)
        m_connection->liftLimit();
}

void StatisticsReader::checkForChanges()
{
    StatisticsConnection* connection = m_connection.get();
    QMetaObject::invokeMethod(
        m_worker,
        [this, connection] {
            // A change a dropped run took the files' mark for is one this look would not see.
            const bool moved = std::exchange(m_changeUntold, false) || connection->hasChanged();
            QMetaObject::invokeMethod(
                this,
                [this, moved] {
                    if (moved)
                        emit changed();
                    emit checked();
                },
                Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
}

} // namespace tbx
