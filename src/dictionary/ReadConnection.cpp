#include "ReadConnection.h"
#include "SecureFiles.h"
#include "ServerConnection.h"
#include "ServerSql.h"
#include "SqlNames.h"
#include "Soundex.h"

#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

QByteArray ownCopy(const QByteArray& b)
{
    return QByteArray(b.constData(), b.size());
}

} // namespace

ReadConnection::Recipe::Recipe(const Recipe& o)
    : file(o.file), server(o.server), serverSettings(o.serverSettings), serverPassword(ownCopy(o.serverPassword)),
      table(o.table)
{
    file.key = ownCopy(o.file.key);
}

ReadConnection::Recipe& ReadConnection::Recipe::operator=(const Recipe& o)
{
    if (this != &o) {
        SecureFiles::wipe(serverPassword);
        SecureFiles::wipe(file.key);
        file = o.file;
        file.key = ownCopy(o.file.key);
        server = o.server;
        serverSettings = o.serverSettings;
        serverPassword = ownCopy(o.serverPassword);
        table = o.table;
    }
    return *this;
}

ReadConnection::Recipe::~Recipe()
{
    SecureFiles::wipe(serverPassword);
    SecureFiles::wipe(file.key);
}

ReadConnection::Recipe ReadConnection::recipeFor(const TableDef& t)
{
    Database& d = db();
    Recipe r;
    if (d.isServerStore() && d.server()) {
        r.server = true;
        r.serverSettings = d.server()->settings();
        r.serverPassword = d.server()->password();
        r.table = d.qualified(t);
    } else {
        r.file = d.ownConnection(t);
        r.table = QStringLiteral("\"main\".") + quoted(t.label);
    }
    return r;
}

ReadConnection::~ReadConnection()
{
    close();
}

bool ReadConnection::open(const Recipe& recipe, QString* error)
{
    close();
    m_table = recipe.table;
    if (recipe.server) {
        auto conn = std::make_unique<ServerConnection>();
        if (!conn->open(recipe.serverSettings, recipe.serverPassword)) {
            m_error = conn->lastMessage();
            if (error)
                *error = m_error;
            return false;
        }
        std::lock_guard lock(m_mutex);
        m_server = std::move(conn);
        return true;
    }
    sqlite3* h = recipe.file.open(error);
    if (!h) {
        if (error)
            m_error = *error;
        return false;
    }
    registerSoundexFunction(h); // a typed query may say "sounds like"
    std::lock_guard lock(m_mutex);
    m_db = h;
    return true;
}

bool ReadConnection::isOpen() const
{
    return m_db || m_server;
}

void ReadConnection::close()
{
    std::lock_guard lock(m_mutex);
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_server.reset();
}

// A session kept for the next long read may have lain idle through a restart of the server, which
// it learns of only at its next use: after a pause it is asked a cheap question first, so that a
// lost session is made again here and the read itself runs. The program's own connection reports
// such a loss once instead (its transaction may have gone with it); this one holds none between
// uses, and its user has seen the loss on the program's connection already.
void ReadConnection::wakeServerSession()
{
    if (m_lastUse.isValid() && m_lastUse.elapsed() > 500)
        m_server->exec(QStringLiteral("SELECT 1"));
    m_lastUse.start();
}

Statement ReadConnection::prepare(const QString& sql)
{
    m_error.clear();
    if (m_server) {
        wakeServerSession();
        ServerStatement st = m_server->prepare(sql);
        if (!st.isValid()) {
            m_error = m_server->lastMessage();
            return {};
        }
        return Statement(std::make_unique<ServerStatement>(std::move(st)));
    }
    if (!m_db) {
        m_error = QStringLiteral("not connected");
        return {};
    }
    sqlite3_stmt* raw = nullptr;
    const QByteArray text = sql.toUtf8();
    if (sqlite3_prepare_v2(m_db, text.constData(), int(text.size()), &raw, nullptr) != SQLITE_OK) {
        m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
        sqlite3_finalize(raw);
        return {};
    }
    return Statement(raw, true, nullptr);
}

bool ReadConnection::exec(const QString& sql)
{
    m_error.clear();
    if (m_server) {
        wakeServerSession();
        // Written in the file store's dialect, as for prepare(): the names and types translated.
        if (m_server->exec(ServerSql::translate(sql)))
            return true;
        m_error = m_server->lastMessage();
        return false;
    }
    if (!m_db) {
        m_error = QStringLiteral("not connected");
        return false;
    }
    if (sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, nullptr) == SQLITE_OK)
        return true;
    m_error = QString::fromUtf8(sqlite3_errmsg(m_db));
    return false;
}

QString ReadConnection::errorMessage() const
{
    if (!m_error.isEmpty())
        return m_error;
    if (m_server)
        return m_server->lastMessage();
    return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString();
}

void ReadConnection::interrupt()
{
    std::lock_guard lock(m_mutex);
    if (m_db)
        sqlite3_interrupt(m_db);
    if (m_server)
        m_server->interrupt();
}

} // namespace tbx
