/*
 * Moves tables between a folder's SQLite files and a PostgreSQL database, in either direction.
 * Rows stream from one store in rowid order through a callback that hashes them and writes them to
 * the other; the written table is then read back and hashed again. The hashes can only match if
 * both sides yield the same bytes, so both readers take their columns from columnList() and all
 * value text comes from canonical(). The receiving side keeps one transaction open until the last
 * table is verified, and a failure while copying rolls back all of it. The file side is the shared
 * db() object, shut down and pointed at the given folder first.
 */
#include "StoreTransfer.h"
#include "SqlNames.h"
#include "ConfigurationFile.h"
#include "Database.h"
#include "Records.h"
#include "ServerConnection.h"
#include "ServerSql.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <functional>
#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

// Every column of a table as stored, the record position and the row version last.
QString columnList(const TableDef& t)
{
    // The order is a contract: both SELECTs, the COPY and the INSERT use it, and the row callbacks
    // take the two positions after the fields as rowid and row version. Another extra column would
    // also need the "+ 2" counts in both readers and toFolder() changed.
    QStringList cols;
    for (const FieldDef& f : t.fields)
        cols << quoted(f.column());
    cols << QStringLiteral("rowid") << QStringLiteral("\"_VERSION\"");
    return cols.join(QStringLiteral(", "));
}

// One value as the checksum and the copy see it: the same text whichever store it came from.
QByteArray canonical(const QVariant& v, const FieldDef* f)
{
    // Seventeen significant digits bring a double back exactly: 0.1 goes over as
    // 0.10000000000000001 and reads back as the same number. With fewer, two different values
    // could look alike to the checksum.
    if (f && f->type == FieldType::Real)
        return QByteArray::number(v.toDouble(), 'g', 17);
    if (f && f->isText())
        return v.toString().toUtf8();
    // The rowid and the row version come with a null f and land here as integers. A null value
    // becomes 0 here and empty text above, which suits the server's NOT NULL columns.
    return QByteArray::number(v.toLongLong());
}

// Hashes rows as they are added, so the same rows in another order give another result. It keeps
// only a reference to the table definition, which must outlive it.
class Checksum
{
public:
    explicit Checksum(const TableDef& t) : m_table(t) {}
    void add(const QVariantList& row)
    {
        for (int i = 0; i < row.size(); ++i) {
            const FieldDef* f = i < int(m_table.fields.size()) ? &m_table.fields[i] : nullptr;
            m_hash.addData(canonical(row.at(i), f));
            // Closing each value keeps the column borders in the hash: without it "ab", "c" and
            // "a", "bc" would feed the same bytes.
            m_hash.addData(QByteArrayView("\x1f", 1));
        }
        m_hash.addData(QByteArrayView("\x1e", 1));
        ++m_rows;
    }
    qint64 rows() const { return m_rows; }
    QByteArray result() const { return m_hash.result().toHex(); }

private:
    const TableDef& m_table;
    QCryptographicHash m_hash{QCryptographicHash::Sha256};
    qint64 m_rows = 0;
};

// COPY's text form: backslash, tab and line ends escaped.
QByteArray copyField(const QVariant& v, const FieldDef* f)
{
    QByteArray out;
    // Working byte by byte is sound for UTF-8, whose multi-byte characters hold no ASCII bytes.
    // Doubling the backslash also keeps a stored \N from being read as COPY's null mark, since it
    // is sent as \\N.
    for (char c : canonical(v, f)) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        default:
            out += c;
        }
    }
    return out;
}

QString tableName(const TableDef& t)
{
    // For messages and the result list only, not for SQL: neither part is quoted.
    return (t.password == Password::Configuration ? QStringLiteral("main") : t.storage) + u'.' + t.label;
}

// The rows of a table on the file store, in record-position order.
bool readFileRows(const TableDef& t, const std::function<void(const QVariantList&)>& row, QString* error)
{
    Statement st = db().prepare(
        QStringLiteral("SELECT %1 FROM %2 ORDER BY rowid").arg(columnList(t), db().qualified(t)));
    if (!st.isValid()) {
        *error = db().lastMessage();
        return false;
    }
    const int n = int(t.fields.size()) + 2;
    int rc;
    // Each row is handed on at once, so the callback may have seen many rows before a later step
    // fails. After a false result, whatever it gathered is incomplete.
    while ((rc = st.step()) == SQLITE_ROW) {
        QVariantList values;
        for (int i = 0; i < n; ++i)
            values << st.column(i);
        row(values);
    }
    if (rc != SQLITE_DONE) {
        db().captureError();
        *error = db().lastMessage();
        return false;
    }
    return true;
}

// The server's step() answers with SQLite result codes too, so the loop mirrors readFileRows().
// Both must deliver the same number of values in the same order.
bool readServerRows(ServerConnection& conn, const TableDef& t, const std::function<void(const QVariantList&)>& row,
                    QString* error)
{
    ServerStatement st = conn.prepare(
        QStringLiteral("SELECT %1 FROM %2.%3 ORDER BY rowid")
            .arg(columnList(t), quoted(t.password == Password::Configuration ? QStringLiteral("main") : t.storage),
                 quoted(t.label)));
    if (!st.isValid()) {
        *error = conn.lastMessage();
        return false;
    }
    const int n = int(t.fields.size()) + 2;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        QVariantList values;
        for (int i = 0; i < n; ++i)
            values << st.column(i);
        row(values);
    }
    if (rc != SQLITE_DONE) {
        *error = conn.lastMessage();
        return false;
    }
    return true;
}

// The file store on the folder, on its own (not through a connection file).
bool useFolder(const QString& folder, QString* error)
{
    if (ServerSettings::existsIn(folder)) {
        *error = QStringLiteral("%1 already points at a server (%2)").arg(folder, ServerSettings::fileName());
        return false;
    }
    // Shut down first, so the folder setting does not change under an open store. The former
    // setting is not put back after the transfer.
    db().shutdown();
    db().settings().folder = folder;
    return true;
}

} // namespace

bool StoreTransfer::toServer(const QString& folder, const ServerSettings& server, const QByteArray& password,
                             std::vector<Table>* tables, QString* error)
{
    if (!useFolder(folder, error))
        return false;
    ServerConnection conn;
    if (!conn.open(server, password)) {
        *error = conn.lastMessage();
        return false;
    }
    // This runs before BEGIN, so the extension and the function remain even when the copy is
    // rolled back. Both statements can be repeated on a later attempt.
    for (const QString& sql : ServerSql::databaseSetupSql())
        if (!conn.exec(sql)) {
            *error = conn.lastMessage();
            return false;
        }
    if (!conn.exec(QStringLiteral("BEGIN"))) {
        *error = conn.lastMessage();
        return false;
    }
    // The message is stored before ROLLBACK runs, so the caller gets the first failure. Tables
    // verified earlier stay in the list although their rows are gone: only the return value tells
    // whether the copy stands.
    const auto fail = [&](const QString& why) {
        *error = why;
        conn.exec(QStringLiteral("ROLLBACK"));
        db().shutdown();
        return false;
    };
    tables->clear();
    QStringList madeTables;
    for (int id = 0; id < TableCount; ++id) {
        const TableDef& t = tableDef(id);
        // A table without a file in the folder is neither made on the server nor listed in the
        // result.
        if (!QFileInfo::exists(db().pathOf(t.fileName())))
            continue;
        const QString schema = t.password == Password::Configuration ? QStringLiteral("main") : t.storage;
        madeTables << QStringLiteral("%1.%2").arg(quoted(schema.toLower()), quoted(t.label.toLower()));
        if (db().openTable(t) != 0)
            return fail(QStringLiteral("%1: %2").arg(tableName(t), db().lastMessage()));
        QStringList script{ServerSql::createSchemaSql(schema), ServerSql::createTableSql(t, schema)};
        // PostgreSQL creates schemas and tables within the transaction, so a later failure takes
        // these away again.
        for (const QString& sql : script)
            if (!conn.exec(sql))
                return fail(conn.lastMessage());
        if (conn.value(QStringLiteral("SELECT count(*) FROM %1.%2").arg(quoted(schema), quoted(t.label)))
                .toLongLong() != 0)
            return fail(QStringLiteral("%1 already holds records on the server").arg(tableName(t)));
        // COPY goes straight to libpq, so the names are put into lower case here. The list
        // includes rowid, which the identity column accepts because it is GENERATED BY DEFAULT.
        PGresult* r = PQexec(conn.handle(),
                             QStringLiteral("COPY %1.%2 (%3) FROM STDIN")
                                 .arg(quoted(schema.toLower()), quoted(t.label.toLower()), columnList(t).toLower())
                                 .toUtf8()
                                 .constData());
        const bool copying = PQresultStatus(r) == PGRES_COPY_IN;
        PQclear(r);
        if (!copying)
            return fail(QString::fromUtf8(PQerrorMessage(conn.handle())).trimmed());
        Checksum sent(t);
        QByteArray chunk;
        QString readError;
        const bool read = readFileRows(
            t,
            [&](const QVariantList& row) {
                sent.add(row);
                for (int i = 0; i < row.size(); ++i) {
                    if (i)
                        chunk += '\t';
                    chunk += copyField(row.at(i), i < int(t.fields.size()) ? &t.fields[i] : nullptr);
                }
                chunk += '\n';
                // Checked after whole rows, so a chunk can pass 1 MiB (1,048,576 bytes) by up to
                // one row; the table is never held in memory whole.
                if (chunk.size() > (1 << 20)) {
                    PQputCopyData(conn.handle(), chunk.constData(), int(chunk.size()));
                    chunk.clear();
                }
            },
            &readError);
        if (!chunk.isEmpty())
            PQputCopyData(conn.handle(), chunk.constData(), int(chunk.size()));
        // A non-null message makes the server fail the COPY, so a source that broke off midway
        // does not pass as a complete table.
        PQputCopyEnd(conn.handle(), read ? nullptr : "the source could not be read");
        r = PQgetResult(conn.handle());
        const bool copied = PQresultStatus(r) == PGRES_COMMAND_OK;
        const QString copyError = QString::fromUtf8(PQresultErrorMessage(r)).trimmed();
        PQclear(r);
        // libpq takes no new command until PQgetResult() has returned null.
        while ((r = PQgetResult(conn.handle())))
            PQclear(r);
        // Tested before the COPY result, which in this case would only report the abort sent above
        // and not its cause.
        if (!read)
            return fail(QStringLiteral("%1: %2").arg(tableName(t), readError));
        if (!copied)
            return fail(QStringLiteral("%1: %2").arg(tableName(t), copyError));
        // Indexes are built once over the loaded rows. A duplicate in a unique key surfaces here
        // and undoes the whole transfer.
        for (const QString& sql : ServerSql::createIndexSql(t, schema))
            if (!conn.exec(sql))
                return fail(conn.lastMessage());
        // New records on the server continue after the copied positions.
        conn.value(
            QStringLiteral("SELECT setval(pg_get_serial_sequence(?, 'rowid'), greatest(max(rowid), 1)) FROM %1.%2")
                .arg(quoted(schema), quoted(t.label)),
            {QStringLiteral("%1.%2").arg(quoted(schema.toLower()), quoted(t.label.toLower()))});
        // The same connection sees its own uncommitted rows, so the check covers what the server
        // stored and still comes before COMMIT.
        Checksum back(t);
        if (!readServerRows(
                conn, t, [&](const QVariantList& row) { back.add(row); }, &readError))
            return fail(readError);
        tables->push_back(
            {tableName(t), sent.rows(), sent.result(), back.rows() == sent.rows() && back.result() == sent.result()});
        if (!tables->back().verified)
            return fail(QStringLiteral("%1: the copy on the server differs (%2 of %3 rows)")
                            .arg(tableName(t))
                            .arg(back.rows())
                            .arg(sent.rows()));
    }
    db().shutdown();
    if (!conn.exec(QStringLiteral("COMMIT"))) {
        *error = conn.lastMessage();
        return false;
    }
    // The planner's figures and the visibility map of the new tables at once, not at the server's
    // next automatic pass: the lists' filtered pages are picked from their index alone only where
    // the map says the rows are visible to all. Outside the transaction, as VACUUM must be; the
    // copy stands whatever it says.
    for (const QString& name : madeTables)
        conn.exec(QStringLiteral("VACUUM (ANALYZE) ") + name);
    return true;
}

bool StoreTransfer::toFolder(const ServerSettings& server, const QByteArray& password, const QString& folder,
                             std::vector<Table>* tables, QString* error)
{
    QDir().mkpath(folder);
    if (!useFolder(folder, error))
        return false;
    const TableDef& cfg = tableDef(T_Config);
    // A missing configuration file is written empty before any table is opened; an existing one is
    // left as it is.
    if (!QFileInfo::exists(db().pathOf(cfg.fileName())) &&
        !ConfigurationFile::writeEmpty(folder, db().settings().configPassword, error))
        return false;
    ServerConnection conn;
    if (!conn.open(server, password)) {
        *error = conn.lastMessage();
        return false;
    }
    std::vector<const TableDef*> present;
    for (int id = 0; id < TableCount; ++id) {
        const TableDef& t = tableDef(id);
        const QString schema = t.password == Password::Configuration ? QStringLiteral("main") : t.storage;
        // to_regclass gives null for a missing table instead of an error. The name travels as a
        // bound value, not as part of the statement, so it must be quoted and lower-cased here.
        if (conn.value(QStringLiteral("SELECT to_regclass(?) IS NOT NULL"),
                       {QStringLiteral("%1.%2").arg(quoted(schema.toLower()), quoted(t.label.toLower()))})
                .toLongLong() == 1)
            present.push_back(&t);
    }
    tables->clear();
    // Every file is opened before begin(), which takes the full list so that one transaction spans
    // them all.
    for (const TableDef* t : present)
        if (db().openTable(*t) != 0) {
            *error = QStringLiteral("%1: %2").arg(tableName(*t), db().lastMessage());
            db().shutdown();
            return false;
        }
    if (db().begin(present) != 0) {
        *error = db().lastMessage();
        db().shutdown();
        return false;
    }
    // For use only once begin() has succeeded; the exits above have nothing to roll back and just
    // shut the store down.
    const auto fail = [&](const QString& why) {
        *error = why;
        db().rollback();
        db().shutdown();
        return false;
    };
    for (const TableDef* t : present) {
        Statement count = db().prepare(QStringLiteral("SELECT count(*) FROM %1").arg(db().qualified(*t)));
        if (!count.isValid() || count.step() != SQLITE_ROW || count.columnInt(0) != 0)
            return fail(QStringLiteral("%1 already holds records in the folder").arg(tableName(*t)));
        // The count was stepped to its row but not to its end; replacing the statement lets go of
        // it before the inserts start.
        count = Statement();
        QStringList marks;
        // One mark per column of columnList(), bound by position: a table with three fields gets
        // five.
        for (int i = 0; i < int(t->fields.size()) + 2; ++i)
            marks << QStringLiteral("?");
        const QString insert = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                   .arg(db().qualified(*t), columnList(*t), marks.join(QStringLiteral(", ")));
        Checksum sent(*t);
        QString writeError;
        QString readError;
        const bool read = readServerRows(
            conn, *t,
            [&](const QVariantList& row) {
                sent.add(row);
                // The callback cannot stop the reader, so after the first failed insert the
                // remaining rows are read but not written, and the first error is kept.
                if (!writeError.isEmpty())
                    return;
                Statement st = db().prepare(insert);
                st.bindAll(row);
                if (!st.isValid() || st.step() != SQLITE_DONE) {
                    db().captureError();
                    writeError = db().lastMessage();
                }
            },
            &readError);
        if (!read)
            return fail(QStringLiteral("%1: %2").arg(tableName(*t), readError));
        if (!writeError.isEmpty())
            return fail(QStringLiteral("%1: %2").arg(tableName(*t), writeError));
        // Read through the same store before the commit, so a difference can still be rolled back.
        Checksum back(*t);
        if (!readFileRows(
                *t, [&](const QVariantList& row) { back.add(row); }, &readError))
            return fail(readError);
        tables->push_back(
            {tableName(*t), sent.rows(), sent.result(), back.rows() == sent.rows() && back.result() == sent.result()});
        if (!tables->back().verified)
            return fail(QStringLiteral("%1: the copy in the folder differs").arg(tableName(*t)));
    }
    // The store is closed whether or not the commit worked; rc carries the outcome past
    // shutdown().
    const int rc = db().commit();
    db().shutdown();
    if (rc != 0) {
        *error = db().lastMessage();
        return false;
    }
    return true;
}

} // namespace tbx
