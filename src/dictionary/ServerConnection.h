#pragma once
#include "ServerSettings.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <QVariantList>
#include <atomic>
#include <chrono>
#include <mutex>
#include <optional>

struct pg_conn;
struct pg_result;
struct pg_cancel;

namespace tbx {

class ServerConnection;

// A prepared statement on the server, used like the file store's: bind, step through the rows,
// read the columns. The first step runs it; the rows then come from its result. Results are the
// file store's codes (SQLITE_ROW, SQLITE_DONE, or the code a failure maps to), so that the managers
// above read both stores alike.
class ServerStatement
{
public:
    ServerStatement() = default;
    ServerStatement(ServerConnection* conn, QString sql, QByteArray name, int params);
    ServerStatement(ServerStatement&& o) noexcept;
    ServerStatement& operator=(ServerStatement&& o) noexcept;
    ~ServerStatement();

    bool isValid() const { return m_conn != nullptr; }
    void bind(int idx, const QVariant& v); // 1-based, as the file store's
    void bindAll(const QVariantList& values, int first = 1);
    int step();
    void reset();

    int columnCount() const;
    bool isNull(int col) const;
    qint64 columnInt(int col) const;
    double columnDouble(int col) const;
    QString columnText(int col) const;
    // Integers as qint64, reals as double, text as QString, byte strings as QByteArray, NULL empty.
    QVariant column(int col) const;
    // The value in the server's text form (nullptr for NULL), valid while the row is current.
    const char* rawText(int col, int* bytes) const;
    int changes() const { return m_changes; }

private:
    void clearResult();
    ServerConnection* m_conn = nullptr;
    QString m_sql;
    QByteArray m_name;
    QVariantList m_values;
    pg_result* m_result = nullptr;
    int m_row = -1;
    // The result's size, kept: every column read asks for it, and a page is thousands of reads.
    int m_rows = 0;
    int m_columns = 0;
    int m_changes = 0;
};

// One connection to the server store's database (libpq). Statements are prepared once per
// connection and kept. A lost connection is reported with a message of its own and the next use
// connects again (its prepared statements, and any transaction it had, are gone with it).
class ServerConnection
{
public:
    ServerConnection() = default;
    ~ServerConnection();
    ServerConnection(const ServerConnection&) = delete;
    ServerConnection& operator=(const ServerConnection&) = delete;

    // False with lastMessage() when the server cannot be reached or refuses; needsPassword() then
    // tells whether asking the user for a password may help.
    bool open(const ServerSettings& settings, const QByteArray& password = {});
    void close();
    bool isOpen() const;
    bool needsPassword() const { return m_needsPassword; }
    // Counts the connections made: a new one means the old session (and its transaction) ended.
    int session() const { return m_session; }
    // What it was opened with, so that a connection of its own for another thread can be opened
    // alike without asking the user again. The password stays in memory only (the client library
    // keeps it too, for its reconnects); empty when the server asked for none or pgpass gave it.
    const ServerSettings& settings() const { return m_settings; }
    QByteArray password() const;

    // Stops the statement under way on this connection from any thread (the server is asked to
    // cancel it); its step then ends with SQLITE_INTERRUPT, as on the file store.
    void interrupt();

    // A read outside a transaction that is still under way when the deadline passes is cancelled
    // (its step, or its prepare, then ends with SQLITE_INTERRUPT and deadlineHit() says so): a
    // window's read on its own thread kept to the time it may take. The wait for the statement's
    // end stays on the caller's thread, the cancel included, so that no cancel sent late reaches
    // the next statement. Writes, and anything inside a transaction, are never cancelled.
    void setDeadline(std::chrono::steady_clock::time_point at)
    {
        m_deadline = at;
        m_deadlineHit = false;
    }
    void clearDeadline() { m_deadline.reset(); }
    bool deadlineHit() const { return m_deadlineHit; }
    // Connected, with no transaction open and no statement under way.
    bool isIdle() const;

    ServerStatement prepare(const QString& sql); // in the file store's dialect
    bool exec(const QString& sql); // statements without values (schema work, transaction control)
    // The first column of the first row, or an empty value (failures in lastCode()).
    QVariant value(const QString& sql, const QVariantList& values = {});

    // What the last step changed, and the record position of the last record it added.
    int lastChanges() const { return m_lastChanges; }
    qint64 lastInsertRowid() const { return m_lastInsertRowid; }
    // A connection lost inside a transaction stays lost until its owner has ended the transaction:
    // the rest of the work must not go on in a new session as if the first half were there.
    void transactionEnded()
    {
        m_lostInTransaction = false;
        m_lastKnownInTransaction = false;
    }

    int lastCode() const { return m_lastCode; }
    QString lastMessage() const { return m_lastMessage; }
    QString lastState() const { return m_lastState; } // the server's SQLSTATE

    // The file store's code for a server failure: another station's lock or a conflict that trying
    // again may cure is "busy", a second record with a unique key a constraint, missing rights
    // read-only, a lost connection an I/O failure.
    static int codeOf(const QByteArray& sqlState);
    static QString lostMessage();

    pg_conn* handle() const { return m_conn; }

private:
    friend class ServerStatement;
    bool ensureConnected();
    void noteResult(pg_result* r);
    void noteLost();
    pg_result* run(const QString& sql, QByteArray name, const QVariantList& values);
    bool simple(const char* sql);
    void setUpSession();
    void noteTransactionState();
    static bool isWrite(const QString& sql);
    // The name of the statement prepared for `sql` with those parameter types (0: the server's guess).
    QByteArray prepared(const QString& sql, const QList<unsigned>& types);

    void keepCancel();
    // Whether the statement about to be sent runs under the deadline.
    bool timed(const QString& sql) const;
    // The answer to what was sent, under the deadline (see setDeadline).
    pg_result* awaitResult();
    // True (with the interrupt's code) when the deadline has passed before anything was sent.
    bool pastDeadline();

    pg_conn* m_conn = nullptr;
    ServerSettings m_settings;
    std::mutex m_cancelMutex; // guards m_cancel against an interrupt from another thread
    pg_cancel* m_cancel = nullptr;
    std::atomic<bool> m_interrupted{false};
    std::optional<std::chrono::steady_clock::time_point> m_deadline;
    bool m_cancelledForDeadline = false; // within awaitResult()
    bool m_deadlineHit = false;
    QHash<QString, QByteArray> m_prepared; // SQL and its parameter types -> statement name
    QHash<QByteArray, int> m_paramCount;
    int m_session = 0;
    qint64 m_lastName = 0;
    int m_lastChanges = 0;
    qint64 m_lastInsertRowid = 0;
    bool m_lostInTransaction = false;
    bool m_lastKnownInTransaction = false;
    bool m_needsPassword = false;
    int m_lastCode = 0;
    QString m_lastMessage;
    QString m_lastState;
};

} // namespace tbx
