#pragma once
#include "Database.h"
#include "KeyOrder.h"
#include "ReadConnection.h"

#include <QObject>
#include <QSet>
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct sqlite3;

namespace tbx {

// Adds one record to a table for each marked row of a list (a humidor's or a purchase's lines for
// the cigars marked in a multi-select), set-wise, on a thread and connections of its own: the
// windows stay live while a million lines go in.
//
// First the listed rows are read in their order, a page per statement (no read lock outlives a
// page), keeping one value of each marked row. Then the lines are written in ONE transaction on the
// target's file: the write takes its turn in the data folder's write queue like every other write
// of any station, locks the file, numbers the lines after the highest number of their group (where
// the target numbers its records within a group) in the list's order, and inserts them in batches
// of one statement each. Cancel (or the end of the inserter) interrupts at once and rolls the
// transaction back: nothing is half-added. The window's own connection reads the committed lines.
//
// On the server store both tables are in the one database: the list is read and the lines are
// written on one session of its own, the lines in one transaction that locks the target table as
// every writer of any station does (numbering stays safe between stations), a batch per statement
// (INSERT ... SELECT over the batch's values).
//
// progress() and finished() arrive on the thread that made the inserter.
class BatchInserter : public QObject
{
    Q_OBJECT
public:
    // The rows of a list: its order and condition (filter and range) over the source table, and
    // its marks by record position ("all" with the exceptions the user unmarked).
    struct Source
    {
        const TableDef* table = nullptr;
        KeyOrder order;
        QString where;
        QVariantList params;
        QSet<qint64> marked;
        bool allMarked = false;
        int valueField = -1; // the source's field copied into each new record
    };
    // The new records: the prototype's values, with the source's value in valueField and, where
    // the table numbers its records, the next numbers of the prototype's group.
    struct Target
    {
        const TableDef* table = nullptr;
        std::shared_ptr<const Record> prototype;
        int valueField = -1;
        // A record the table's unique keys already hold is left out without a word.
        bool skipExisting = false;
    };
    struct Result
    {
        bool ok = false;
        bool cancelled = false;
        qint64 listed = 0; // marked rows found
        qint64 added = 0;
        qint64 firstNumber = 0; // the number of the first line added, where numbered
        int code = 0; // SQLite's result code of a failure
        QString error;
    };

    BatchInserter(Source source, Target target, QObject* parent = nullptr);
    ~BatchInserter() override;

    // Lines written per statement (at most what one statement can bind), between two looks at
    // Cancel and two progress reports.
    void setBatchRows(int rows) { m_batchRows = qMax(1, rows); }
    // Called on the inserter's thread after each batch written, inside the transaction (tests).
    void setBatchHook(std::function<void(qint64 written)> hook) { m_batchHook = std::move(hook); }

    void start();
    void cancel();
    bool isRunning() const { return m_running; }
    const Result& result() const { return m_result; }

signals:
    // done of total: rows read while the list is read (total 0, not known yet), then lines written.
    void progress(qint64 done, qint64 total);
    void finished();

private:
    struct Link;
    void run();
    void runServer(Result& r);
    bool readSource(Link& link, std::vector<qint64>& values, Result& r);
    bool writeServer(ReadConnection& conn, const std::vector<qint64>& values, Result& r);
    void failServer(ReadConnection& conn, Result& r);
    bool writeTarget(sqlite3* handle, const std::vector<qint64>& values, Result& r);
    bool waitForTurn(sqlite3* handle, Result& r);
    bool exec(sqlite3* handle, const char* sql, Result& r);
    void fail(sqlite3* handle, int rc, Result& r);
    bool isCancelled();
    bool batchWritten(int added, int lines, qint64& number, qint64& done, qint64 total, Result& r);
    bool pastCancelling(Result& r);
    void setHandle(sqlite3* handle);
    void setServer(ReadConnection* conn);
    void report(qint64 done, qint64 total);

    Source m_source;
    Target m_target;
    Database::OwnConnection m_sourceConnection, m_targetConnection; // the file store
    ReadConnection::Recipe m_serverRecipe; // the server store (m_serverRecipe.server)
    QString m_sourceName, m_targetName; // the tables as the inserter's connection names them
    QString m_queuePath;
    int m_waitMs = 0; // how long the write waits for its turn and its lock
    int m_batchRows = 1000;
    std::function<void(qint64)> m_batchHook;
    std::thread m_thread;
    std::mutex m_mutex; // guards m_handle and m_server against an interrupt while it changes
    sqlite3* m_handle = nullptr;
    ReadConnection* m_server = nullptr;
    bool m_cancelled = false;
    bool m_running = false;
    std::atomic<qint64> m_reported{-1};
    Result m_result;
};

} // namespace tbx
