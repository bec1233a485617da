#pragma once
#include "TableDef.h"
#include "KeyWarmup.h"
#include "ServerConnection.h"
#include "WriteQueue.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <chrono>
#include <functional>
#include <memory>

struct sqlite3;
struct sqlite3_stmt;

namespace tbx {

class ServerConnection;
class ServerStatement;

// Settings of the data layer. The owner passwords are never logged, shown or put into a message.
struct DataSettings
{
    QString folder; // the data folder; empty means the current folder
    QString dataPassword = QStringLiteral("MaduroLeafQZ741");
    QString configPassword = QStringLiteral("MaduroLeafQZSetup");
    // Under the owner's own password the password itself is not kept: each file's key is derived
    // once (SQLCipher's raw key with the file's salt, "x'...'"), by file name; the entry under the
    // empty name keys files made later (they take the configuration file's salt, so the password
    // still opens them). Empty when the files are under the delivered passwords.
    QHash<QString, QString> fileKeys;
    // The key a storage file is opened with: its derived key, or the password of its kind.
    QString keyFor(const QString& fileName, bool configuration) const;
    int recoverSeconds = 10; // how long an open waits for another station's lock
    int transactionWaitMs = 2000; // how long a transaction waits to start
    int cacheKiB = 8192; // page cache per storage file
    // Whether a file or folder may be written; replaceable so the read-only path can be tested
    // where the tests run with rights that ignore file modes.
    std::function<bool(const QString&)> isWritable;
    // Asked for the server store's password when the server wants one and the user's pgpass file
    // has none (the windows ask through the error manager's presenter); the answer is used for the
    // connection and forgotten. Empty: no password to give.
    std::function<QByteArray(const QString& user, const QString& server)> askServerPassword;
    // Whether the data files' keys are derived ahead on a thread of their own once the connection
    // is made (the program; tests open folders by the hundred and leave it off).
    bool deriveKeysAhead = false;
};

// A prepared statement from the connection's cache; reset when it goes out of scope so that no
// read lock outlives the statement and blocks another station.
class Statement
{
public:
    Statement() = default;
    Statement(sqlite3_stmt* st, bool owned, QSet<sqlite3_stmt*>* inUse) : m_st(st), m_owned(owned), m_inUse(inUse) {}
    // A statement of the server store: the same calls, the same result codes.
    explicit Statement(std::unique_ptr<ServerStatement> server);
    Statement(Statement&& o) noexcept;
    Statement& operator=(Statement&& o) noexcept;
    ~Statement();

    bool isValid() const { return m_st != nullptr || m_server != nullptr; }
    bool isServer() const { return m_server != nullptr; }
    ServerStatement* server() const { return m_server.get(); }
    sqlite3_stmt* get() const { return m_st; }
    void bind(int idx, const QVariant& v);
    void bindAll(const QVariantList& values, int first = 1);
    int step(); // the SQLite result code
    void reset();

    qint64 columnInt(int col) const;
    QString columnText(int col) const;
    QVariant column(int col) const;

private:
    void release();
    sqlite3_stmt* m_st = nullptr;
    bool m_owned = false; // not from the cache: finalized when done
    QSet<sqlite3_stmt*>* m_inUse = nullptr; // the cache's record of statements handed out
    std::unique_ptr<ServerStatement> m_server;
};

// The driver: one connection per process over enciphered SQLite files, one file per storage name
// ("CIGARS.TPS", "Reference.TPS", ...). The configuration file is the connection's main database, so
// that a transaction over several files commits all of them or none; the others are attached the
// first time one of their tables is used and stay attached (key derivation is costly, an idle
// attachment holds no lock).
class Database
{
public:
    static Database& instance();

    DataSettings& settings() { return m_settings; }
    QString folder() const;
    QString pathOf(const QString& fileName) const;

    // Closes the connection and forgets every file (tests, shutdown, and after files were replaced or
    // re-keyed: tables open again by themselves on their next use).
    void shutdown();

    // Makes the table usable: connects, attaches its file, creates what is missing, checks its keys.
    // Shows the messages of a failed open and returns their level (0 when usable).
    int openTable(const TableDef& t);
    bool isOpen(const TableDef& t) const { return m_openTables.contains(qualified(t)); }
    bool isReadOnly(const TableDef& t) const { return m_readOnly.contains(schemaOf(t)); }

    QString schemaOf(const TableDef& t) const; // "main" for the configuration file
    QString qualified(const TableDef& t) const; // "\"CIGARS\".\"CIGARS\""

    Statement prepare(const QString& sql);
    bool exec(const QString& sql);

    // Write transactions over the named tables: the stations take turns through the data folder's
    // write queue, then the files are locked in a fixed order, waiting at most `waitMs` in all.
    // Nested calls make a savepoint inside the outer transaction: rolling one back undoes only its
    // own work, and the outer transaction goes on.
    int begin(const std::vector<const TableDef*>& tables, int waitMs = -1);
    int commit();
    void rollback();
    bool inTransaction() const { return m_depth > 0; }

    int changes() const;
    qint64 lastInsertRowid() const;
    int lastCode() const { return m_lastCode; }
    QString lastMessage() const { return m_lastMessage; }
    // Notes the connection's current error (after a failed step).
    void captureError() { noteError(); }
    void noteFailure(int code, const QString& message) { noteError(code, message); }
    // Whether trying again can help: another station holds the file.
    static bool isBusy(int code);
    // The message that names the cause of the last failure to write (a full disk, a read-only or a
    // damaged file), or `fallback` when trying again may help or no cause has a message of its own.
    int writeFailureMessage(int fallback) const;
    // Copies the driver's last error into the error manager's %ErrorText.
    void reportError() const;
    void setBusyTimeout(int ms);

    sqlite3* handle() const { return m_db; }
    // Whether the data folder's records are on a server (its connection file says so).
    bool isServerStore() const { return m_server != nullptr; }
    ServerConnection* server() const { return m_server.get(); }

    // What it takes to open a connection of its own on a table's file (as its main database),
    // keyed and set up like this one, for work on another thread: a long read or an index build
    // that must not hold up the windows. Taken on this connection's thread; open() may then run on
    // any thread (the key derivation it costs is why it should not run on the windows' thread).
    struct OwnConnection
    {
        QString path;
        QByteArray key;
        int cacheKiB = 0;
        int busyMs = 0;
        // The caller closes the connection (sqlite3_close_v2); nullptr with *error when it fails.
        sqlite3* open(QString* error) const;
    };
    OwnConnection ownConnection(const TableDef& t);

    // Creates the configuration file with its table (used by the maker of the delivered file and tests).
    static bool createConfigurationFile(const QString& path, const QString& password, QString* error);
    // SQL of the table and its keys, from the dictionary.
    static QString createTableSql(const TableDef& t, const QString& schema);
    static QStringList createIndexSql(const TableDef& t, const QString& schema);
    static QString indexName(const TableDef& t, const KeyDef& k) { return t.prefix + u'_' + k.name; }

private:
    Database();
    ~Database();
    bool connect(const TableDef& t, int* level);
    int attach(const TableDef& t);
    int prepareTable(const TableDef& t, const QString& schema);
    bool schemaWrite(const QStringList& script);
    void noteError();
    void noteError(int code, const QString& message);
    QString passwordFor(const TableDef& t) const;
    // The key a file is opened with: its key derived ahead when there is one, else its password.
    QString keyToOpen(const TableDef& t, const QString& path);
    bool writable(const QString& path) const;
    static int busyWait(void* self, int count);
    void endTransaction();
    bool connectServer(int* level);
    int attachServer(const TableDef& t);
    int prepareServerTable(const TableDef& t, const QString& schema);
    int beginServer(const std::vector<const TableDef*>& tables, int waitMs);

    DataSettings m_settings;
    sqlite3* m_db = nullptr;
    QString m_mainPath;
    QHash<QString, sqlite3_stmt*> m_cache;
    QSet<sqlite3_stmt*> m_inUse;
    QSet<QString> m_attached; // schema names
    QSet<QString> m_readOnly; // schema names opened read-only
    QSet<QString> m_openTables; // qualified names checked and ready
    int m_depth = 0;
    int m_busyMs = 0;
    std::chrono::steady_clock::time_point m_busySince;
    WriteQueue m_queue;
    bool m_failed = false;
    int m_lastCode = 0;
    QString m_lastMessage;
    std::unique_ptr<ServerConnection> m_server;
    KeyWarmup m_warmKeys;
};

inline Database& db()
{
    return Database::instance();
}

} // namespace tbx
