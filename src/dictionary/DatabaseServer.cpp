// The driver's server store: the same tables, keys, transactions and failures as the file store,
// on a PostgreSQL database named by the data folder's connection file.
#include "Database.h"
#include "SqlNames.h"
#include "ErrorManager.h"
#include "Records.h"
#include "SecureFiles.h"
#include "ServerConnection.h"
#include "ServerSettings.h"
#include "ServerSql.h"
#include "Soundex.h"

#include <algorithm>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {} // namespace

bool Database::connectServer(int* level)
{
    ErrorManager& em = errors();
    em.setFile(tableDef(T_Config).messageName);
    const auto fail = [&](int msg) {
        reportError();
        m_server.reset();
        *level = int(em.throwMessage(msg));
        return false;
    };
    ServerSettings settings;
    QString error;
    if (!ServerSettings::read(folder(), &settings, &error)) {
        noteError(SQLITE_CANTOPEN, error);
        return fail(Msg::OpenError);
    }
    m_server = std::make_unique<ServerConnection>();
    bool open = m_server->open(settings);
    if (!open && m_server->needsPassword() && m_settings.askServerPassword) {
        // Asked once, used for this connection and forgotten; the client library keeps it for the
        // reconnects of this session only.
        QByteArray password = m_settings.askServerPassword(settings.user, settings.host);
        if (!password.isEmpty())
            open = m_server->open(settings, password);
        SecureFiles::wipe(password);
    }
    if (!open) {
        noteError();
        return fail(Msg::OpenError);
    }
    // The case-blind text type and the query language's "sounds like": made by the database's
    // owner once (the set-up a new user runs), only checked by everyone else.
    const bool hasText =
        m_server->value(QStringLiteral("SELECT count(*) FROM pg_extension WHERE extname = 'citext'")).toLongLong() > 0;
    const bool hasSoundex =
        m_server
            ->value(QStringLiteral("SELECT to_regprocedure(?) IS NOT NULL"),
                    {QStringLiteral("public.%1(text)").arg(QString::fromLatin1(kSoundexSqlFunction).toLower())})
            .toLongLong() == 1;
    if (!hasText || !hasSoundex) {
        for (const QString& sql : ServerSql::databaseSetupSql()) {
            if (!m_server->exec(sql)) {
                noteError(
                    m_server->lastCode(),
                    QStringLiteral("the database is not set up for this program (%1)").arg(m_server->lastMessage()));
                return fail(Msg::OpenError);
            }
        }
    }
    m_attached.insert(QStringLiteral("main"));
    return true;
}

int Database::attachServer(const TableDef& t)
{
    const QString schema = schemaOf(t);
    if (m_attached.contains(schema))
        return 0;
    ErrorManager& em = errors();
    em.setFile(t.messageName);
    const bool exists =
        m_server->value(QStringLiteral("SELECT count(*) FROM pg_namespace WHERE nspname = ?"), {schema.toLower()})
            .toLongLong() > 0;
    if (!exists) {
        if (!t.createWhenMissing) {
            noteError(SQLITE_CANTOPEN, QStringLiteral("file not found"));
            reportError();
            return int(em.throwMessage(Msg::OpenError));
        }
        if (!schemaWrite({ServerSql::createSchemaSql(schema)})) {
            reportError();
            return int(em.throwMessage(Msg::CreateError));
        }
    }
    m_attached.insert(schema);
    return 0;
}

int Database::prepareServerTable(const TableDef& t, const QString& schema)
{
    ErrorManager& em = errors();
    em.setFile(t.messageName);
    const QString name = qualified(t).toLower();
    const QVariant oid = m_server->value(QStringLiteral("SELECT to_regclass(?)::oid"), {name});
    if (m_server->lastCode() == SQLITE_IOERR) {
        noteError();
        reportError();
        return int(em.throwMessage(Msg::OpenError));
    }
    if (oid.isNull()) {
        if (!t.createWhenMissing) {
            noteError(SQLITE_ERROR, QStringLiteral("no such table: %1").arg(t.label));
            reportError();
            return int(em.throwMessage(Msg::OpenError));
        }
        QStringList script{ServerSql::createTableSql(t, schema)};
        script << ServerSql::createIndexSql(t, schema);
        if (!schemaWrite(script)) {
            reportError();
            return int(em.throwMessage(Msg::CreateError));
        }
    } else {
        // Columns of an older layout and keys whose index is missing are added, as on the file store.
        QSet<QString> columns;
        {
            ServerStatement st = m_server->prepare(QStringLiteral(
                "SELECT attname FROM pg_attribute WHERE attrelid = ?::oid AND attnum > 0 AND NOT attisdropped"));
            st.bind(1, oid);
            while (st.isValid() && st.step() == SQLITE_ROW)
                columns.insert(st.columnText(0).toUpper());
        }
        QSet<QString> indexes;
        {
            ServerStatement st = m_server->prepare(
                QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = ? AND tablename = ?"));
            st.bindAll({schema.toLower(), t.label.toLower()});
            while (st.isValid() && st.step() == SQLITE_ROW)
                indexes.insert(st.columnText(0).toUpper());
        }
        QStringList script;
        for (const FieldDef& f : t.fields)
            if (!columns.contains(f.column().toUpper()))
                script << QStringLiteral("ALTER TABLE %1 ADD COLUMN IF NOT EXISTS %2 %3")
                              .arg(name, serverQuoted(f.column()), ServerSql::columnType(f));
        const QStringList wanted = ServerSql::createIndexSql(t, schema);
        int i = 0;
        for (const KeyDef& k : t.keys) {
            if (k.dynamic || k.components.empty())
                continue;
            const QString sql = wanted.at(i++);
            if (!indexes.contains(indexName(t, k).toUpper()))
                script << sql;
        }
        if (!script.isEmpty() && !schemaWrite(script)) {
            reportError();
            return int(em.throwMessage(Msg::KeyNotBuilt));
        }
    }
    // A role that may only read: the program opens the table read-only, as a read-only file.
    const bool canWrite = m_server
                              ->value(QStringLiteral("SELECT has_table_privilege(?, 'INSERT, UPDATE, DELETE')"), {name})
                              .toLongLong() == 1;
    if (!canWrite && !m_readOnly.contains(schema)) {
        em.throwMessage(Msg::AccessDenied);
        m_readOnly.insert(schema);
    }
    return 0;
}

// Isolation: READ COMMITTED with explicit table locks. Readers never wait (each statement sees the
// committed data of its moment, as a page read on the file store does), and a writer first takes
// its tables in SHARE ROW EXCLUSIVE mode, which only one transaction holds at a time and which
// plain reads ignore: the stations write one table in turn, as they write one file in turn on the
// file store. Numbering (the highest number plus one, within a group too) is then safe without a
// retry loop, the row-version check of a rewrite sees another station's committed change (the
// rewrite's WHERE is evaluated again on the newest row), and the tables are locked in name order
// so that two stations never wait on each other. SERIALIZABLE would instead fail whole transactions
// at commit and need every caller to replay its work.
int Database::beginServer(const std::vector<const TableDef*>& tables, int waitMs)
{
    if (m_depth > 0) {
        if (!exec(QStringLiteral("SAVEPOINT tbx_%1").arg(m_depth + 1)))
            return m_lastCode ? m_lastCode : SQLITE_ERROR;
        ++m_depth;
        return 0;
    }
    if (waitMs < 0)
        waitMs = m_settings.transactionWaitMs;
    QStringList names;
    for (const TableDef* t : tables)
        if (!names.contains(qualified(*t)))
            names << qualified(*t);
    std::sort(names.begin(), names.end());
    const bool readOnly = std::any_of(tables.begin(), tables.end(),
                                      [&](const TableDef* t) { return m_readOnly.contains(schemaOf(*t)); });
    if (!exec(QStringLiteral("BEGIN ISOLATION LEVEL READ COMMITTED")))
        return m_lastCode ? m_lastCode : SQLITE_ERROR;
    bool ok = exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(std::max(waitMs, 1)));
    if (ok && !readOnly && !names.isEmpty())
        ok = exec(QStringLiteral("LOCK TABLE %1 IN SHARE ROW EXCLUSIVE MODE").arg(names.join(QStringLiteral(", "))));
    if (ok)
        ok = exec(QStringLiteral("SET LOCAL lock_timeout = %1").arg(m_settings.recoverSeconds * 1000));
    if (!ok) {
        const int code = m_lastCode;
        const QString msg = m_lastMessage;
        exec(QStringLiteral("ROLLBACK"));
        m_server->transactionEnded();
        noteError(code, msg);
        return code ? code : SQLITE_BUSY;
    }
    m_depth = 1;
    m_failed = false;
    return 0;
}

} // namespace tbx
