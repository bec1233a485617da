#pragma once
#include "StatisticsQueries.h"
#include "StatisticsTable.h"
#include "dictionary/Database.h"

#include <QObject>
#include <QString>
#include <atomic>
#include <memory>

class QThread;

namespace tbx {

class StatisticsConnection;

// Reads the statistics off the window's thread: a thread of its own with its own read-only
// connection to the data files (keyed once, when the first query needs each file, and kept for the
// life of the reader), or on the server store a session of its own. Requests queue in order; each result comes back as a signal on the thread
// that made the reader. Nothing here waits for the store on the caller's thread except the
// destructor, which interrupts a running query first.
class StatisticsReader : public QObject
{
    Q_OBJECT
public:
    // The data layer's settings, copied (the folder made absolute). Made on the program
    // connection's thread: on the server store the session's credentials are taken from it.
    explicit StatisticsReader(const DataSettings& settings, QObject* parent = nullptr);
    ~StatisticsReader() override;

    // Computes the page; ready() brings the table back with the same ticket. A newer request
    // supersedes the older ones: those not started are dropped, a running one is interrupted.
    // `limitMs` (0 for none): a query that runs longer is stopped (on the file store; see
    // StatisticsConnection::run), and its table says it failed.
    void request(quint64 ticket, StatisticsPage page, int rating, const QueryFilter& filter, int limitMs = 0);
    // The request is no longer stopped at its limit, whether it runs already or not yet.
    void liftLimit(quint64 ticket);
    // Looks whether another connection committed a change to a file read so far (or a missing file
    // appeared); changed() follows when one did, then checked(). It runs after the queries asked
    // for before it, whose tables come first.
    void checkForChanges();

signals:
    // `changed`: another connection committed to the files since the reader's last query, whose
    // figures (and those of any page read before) are then out of date.
    void ready(quint64 ticket, int page, int rating, const tbx::StatisticsTable& table, double milliseconds,
               bool changed);
    void changed();
    void checked();

private:
    std::atomic<quint64> m_latest{0}; // the newest ticket asked for
    std::atomic<quint64> m_running{0}; // the ticket of the query running, 0 when none
    std::atomic<quint64> m_unlimited{0}; // the ticket whose limit was lifted
    QThread* m_thread;
    QObject* m_worker; // on m_thread: the context the requests run in
    std::unique_ptr<StatisticsConnection> m_connection; // used on m_thread only
    bool m_changeUntold = false; // on m_thread: a change seen by a run whose table was dropped
};

} // namespace tbx
