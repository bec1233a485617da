#pragma once
#include "StatisticsQueries.h"
#include "StatisticsTable.h"
#include "dictionary/Database.h"
#include "dictionary/ServerSettings.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <atomic>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tbx {

class ServerConnection;

// The statistics reader's own connection, used only on the reader's thread. On the file store an
// in-memory main database with the data files attached read-only under their key, each the first
// time a query needs it; on the server store a session of its own on the program's database. A
// file (a table on the server) that does not exist yet is left out and looked for again at the
// next query.
class StatisticsConnection
{
public:
    // Made on the program connection's thread. The data layer's settings, copied: the folder
    // (absolute) and how each file is keyed; on the server store what the program's session was
    // opened with (the password kept in memory only until this one is open).
    explicit StatisticsConnection(const DataSettings& settings);
    ~StatisticsConnection();
    StatisticsConnection(const StatisticsConnection&) = delete;
    StatisticsConnection& operator=(const StatisticsConnection&) = delete;

    // Runs the page's query; the table says why when it is empty or failed. `changed` (when given)
    // says whether another connection committed to the files since the last run: the figures read
    // before this one are then out of date. `limitMs` (0 for none): on the file store the query is
    // stopped once it has run that long (keying the files is not counted), as by interrupt(),
    // unless liftLimit() came first.
    StatisticsTable run(StatisticsPage page, int rating, const QueryFilter& filter, bool purchaseWindowsExist,
                        bool* changed = nullptr, int limitMs = 0);
    // The running query (or the next one to start) is no longer stopped at its limit (any thread).
    void liftLimit();
    // Whether another connection committed to a file read so far, or a missing file appeared,
    // since the last run().
    bool hasChanged();
    // Stops a running query (from any thread).
    void interrupt();

private:
    StatisticsTable runOnServer(StatisticsPage page, int rating, const QueryFilter& filter, bool* changed);
    bool openServer(QString* error);
    // The storage names whose every table the pages read is on the server, and a mark of what
    // those tables hold that any write by anyone changes.
    bool lookOnServer(QSet<QString>* present, QByteArray* mark, QString* error);

    bool open(QString* error);
    bool attach(const QString& storage, QString* error);
    QString fileOf(const QString& storage) const;

    DataSettings m_settings;
    sqlite3* m_db = nullptr;
    std::atomic<sqlite3*> m_interruptible{nullptr};
    std::atomic<qint64> m_deadline{0}; // when the running query stops (steady clock, ns), 0 for never
    std::atomic<bool> m_lifted{false};
    static int pastDeadline(void* self);
    qint64 changeMark();

    QSet<QString> m_attached;
    QHash<QString, sqlite3_stmt*> m_versionReads; // per attached file: its PRAGMA data_version
    QHash<QByteArray, sqlite3_stmt*> m_statements; // the pages' statements, by their SQL, reset
    qint64 m_mark = -1; // changeMark() after the last run

    bool m_onServer = false;
    ServerSettings m_serverSettings;
    QByteArray m_serverPassword; // until the session is open, then wiped
    std::unique_ptr<ServerConnection> m_server;
    std::atomic<ServerConnection*> m_serverInterruptible{nullptr};
    QByteArray m_serverMark; // the mark before the last run; empty before the first
    bool m_serverFailed = false; // the last run could not read the figures
};

} // namespace tbx
