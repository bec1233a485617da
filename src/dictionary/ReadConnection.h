#pragma once
#include "Database.h"

#include <QElapsedTimer>
#include <QString>
#include <memory>
#include <mutex>

struct sqlite3;

namespace tbx {

class ServerConnection;

// A connection of its own to the store a table lives in, for long work on another thread (a list's
// scan, a count, an index build, a report's read-ahead, statistics), opened alike on both stores:
// on the file store the table's file as its main database, keyed like the program's connection; on
// the server store a second session on the same database with the same credentials. Used by one
// thread at a time; interrupt() may come from any thread.
class ReadConnection
{
public:
    ReadConnection() = default;
    ~ReadConnection();
    ReadConnection(const ReadConnection&) = delete;
    ReadConnection& operator=(const ReadConnection&) = delete;

    // What it takes to open one for the table, taken on the program connection's thread.
    struct Recipe
    {
        Database::OwnConnection file; // the file store
        bool server = false;
        ServerSettings serverSettings;
        QByteArray serverPassword; // held in memory only, wiped with the recipe
        QString table; // how the opened connection names the table
        Recipe() = default;
        // A copy holds secrets of its own: each is wiped by its holder, on whatever thread that
        // runs, with no buffer shared between threads.
        Recipe(const Recipe& o);
        Recipe& operator=(const Recipe& o);
        ~Recipe();
    };
    static Recipe recipeFor(const TableDef& t);

    // Opens it (costly: a key derivation or a login; not on the windows' thread). False with *error.
    bool open(const Recipe& recipe, QString* error);
    bool isOpen() const;
    void close();

    bool isServer() const { return m_server != nullptr; }
    sqlite3* handle() const { return m_db; } // the file store's connection (null on the server)
    ServerConnection* server() const { return m_server.get(); }
    // The table the recipe was made for, as this connection names it in SQL.
    const QString& table() const { return m_table; }

    // In the file store's dialect, either store. Invalid on failure, with errorMessage().
    Statement prepare(const QString& sql);
    bool exec(const QString& sql);
    QString errorMessage() const;

    // Stops what runs on it now: its step ends with SQLITE_INTERRUPT. Any thread.
    void interrupt();

private:
    void wakeServerSession();

    std::mutex m_mutex; // guards the handles against interrupt() from another thread
    QElapsedTimer m_lastUse; // of the server session
    sqlite3* m_db = nullptr;
    std::unique_ptr<ServerConnection> m_server;
    QString m_table;
    QString m_error;
};

} // namespace tbx
