#include "StatisticsConnection.h"
#include "dictionary/Records.h"
#include "dictionary/SecureFiles.h"
#include "dictionary/ServerConnection.h"
#include "dictionary/Soundex.h"
#include "dictionary/SqlNames.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUrl>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

QString lastError(sqlite3* db)
{
    return QStringLiteral("%1 (%2)").arg(QString::fromUtf8(sqlite3_errmsg(db))).arg(sqlite3_errcode(db));
}

void bindValue(sqlite3_stmt* st, int idx, const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
    case QMetaType::Short:
        sqlite3_bind_int64(st, idx, v.toLongLong());
        break;
    case QMetaType::Double:
    case QMetaType::Float:
        sqlite3_bind_double(st, idx, v.toDouble());
        break;
    default:
        if (v.isNull()) {
            sqlite3_bind_null(st, idx);
        } else {
            const QByteArray text = v.toString().toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since the local array is gone before
            // the statement is stepped.
            sqlite3_bind_text(st, idx, text.constData(), int(text.size()), SQLITE_TRANSIENT);
        }
    }
}

// Every table a page reads, in the storage files the queries name.
std::vector<const TableDef*> statisticsTables()
{
    return {&Cigar::tableDef(),          &Humidor::tableDef(),      &HumidorLine::tableDef(),
            &PurchaseHeader::tableDef(), &PurchaseLine::tableDef(), &Location::tableDef()};
}

// The table's name on the server, as the program's connection names it there (in lower case, as
// the translation of its SQL makes every name).
QString serverTableName(const TableDef& t)
{
    return serverQuoted(t.storage) + u'.' + serverQuoted(t.label);
}

} // namespace

StatisticsConnection::StatisticsConnection(const DataSettings& settings) : m_settings(settings)
{
    m_settings.isWritable = nullptr; // never written through
    Database& d = db();
    if (d.isServerStore() && d.server()) {
        m_onServer = true;
        m_serverSettings = d.server()->settings();
        m_serverPassword = d.server()->password();
    }
}

StatisticsConnection::~StatisticsConnection()
{
    m_interruptible = nullptr;
    m_serverInterruptible = nullptr;
    for (sqlite3_stmt* st : std::as_const(m_versionReads))
        sqlite3_finalize(st);
    for (sqlite3_stmt* st : std::as_const(m_statements))
        sqlite3_finalize(st);
    if (m_db)
        sqlite3_close_v2(m_db);
    m_server.reset();
    SecureFiles::wipe(m_serverPassword);
}

bool StatisticsConnection::openServer(QString* error)
{
    if (m_server)
        return true;
    auto conn = std::make_unique<ServerConnection>();
    if (!conn->open(m_serverSettings, m_serverPassword)) {
        // The client library's own words name sockets and addresses; the user wants to know that
        // the server is not there, and that looking again will try again.
        *error = conn->lastCode() == SQLITE_AUTH
                     ? conn->lastMessage()
                     : QStringLiteral("the database server cannot be reached (the figures are read again when "
                                      "the window is next looked at)");
        return false; // the password is kept for the next try
    }
    // The session keeps what it needs for its reconnects.
    SecureFiles::wipe(m_serverPassword);
    m_server = std::move(conn);
    m_serverInterruptible = m_server.get();
    return true;
}

// On the server no cheap counter tells that a table changed: pg_stat_user_tables counts rows
// written only once the writing session flushes its figures (a second or more later), and
// pg_stat_xact only sees the session's own transaction; a mark made from the tables' rows would
// read them all through before every page. The mark is the server's snapshot instead (the
// transactions completed and still running): every write of any session is a transaction of its
// own, reads are none, so it moves when any change is committed (and with changes elsewhere on the
// server too, which only costs a page read again when the window gains the focus), and it costs
// nothing to read. Which tables exist is part of it.
bool StatisticsConnection::lookOnServer(QSet<QString>* present, QByteArray* mark, QString* error)
{
    if (!openServer(error))
        return false;
    const std::vector<const TableDef*> tables = statisticsTables();
    // A table the program has not opened yet on this database is not there; its storage counts as
    // a missing file does.
    QStringList probes;
    QVariantList names;
    for (const TableDef* t : tables) {
        probes << QStringLiteral("to_regclass(?) IS NOT NULL");
        names << serverTableName(*t);
    }
    ServerStatement probe = m_server->prepare(QStringLiteral("SELECT ") + probes.join(QStringLiteral(", ")));
    if (probe.isValid())
        probe.bindAll(names);
    if (!probe.isValid() || probe.step() != SQLITE_ROW) {
        *error = m_server->lastMessage();
        return false;
    }
    QSet<QString> absent;
    QByteArray tablesThere;
    for (size_t i = 0; i < tables.size(); ++i) {
        const bool there = probe.columnInt(int(i)) != 0;
        tablesThere += there ? '1' : '0';
        if (!there)
            absent.insert(tables[i]->storage);
        else
            present->insert(tables[i]->storage);
    }
    *present -= absent;
    ServerStatement st = m_server->prepare(QStringLiteral("SELECT pg_current_snapshot()::text"));
    if (!st.isValid() || st.step() != SQLITE_ROW) {
        *error = m_server->lastMessage();
        return false;
    }
    *mark = tablesThere + ':' + st.columnText(0).toUtf8();
    return true;
}

StatisticsTable StatisticsConnection::runOnServer(StatisticsPage page, int rating, const QueryFilter& filter,
                                                  bool* changed)
{
    StatisticsTable result;
    const bool failedBefore = m_serverFailed;
    const QByteArray markBefore = m_serverMark;
    m_serverFailed = true; // until the figures are read
    QString error;
    // The mark is taken before the query: a change committed while it runs is then seen by the
    // next look rather than missed.
    QSet<QString> present;
    QByteArray mark;
    if (!lookOnServer(&present, &mark, &error)) {
        result.error = error;
        return result;
    }
    *changed = failedBefore || (!markBefore.isEmpty() && mark != markBefore);
    const StatisticsQuery q = StatisticsQueries::query(page, rating, filter, present, StatisticsStore::Server);
    for (const QString& f : q.files) {
        if (!present.contains(f)) {
            m_serverMark = mark;
            m_serverFailed = false;
            return result; // nothing stored there yet: nothing to count
        }
    }
    ServerStatement st = m_server->prepare(q.sql);
    if (!st.isValid()) {
        result.error = m_server->lastMessage();
        return result;
    }
    st.bindAll(q.params);
    QList<QVariantList> rows;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        QVariantList row;
        for (int c = 0; c < st.columnCount(); ++c)
            row << st.column(c);
        rows << row;
    }
    if (rc != SQLITE_DONE) {
        result.error = m_server->lastMessage();
        return result;
    }
    m_serverMark = mark;
    m_serverFailed = false;
    result = StatisticsQueries::shape(page, rows);
    return result;
}

QString StatisticsConnection::fileOf(const QString& storage) const
{
    return QDir(m_settings.folder).filePath(storage + QStringLiteral(".TPS"));
}

bool StatisticsConnection::open(QString* error)
{
    if (m_db)
        return true;
    // The main database holds nothing: every data file is attached under its key, the way the
    // program's own connection names them.
    if (sqlite3_open_v2(":memory:", &m_db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_URI, nullptr) != SQLITE_OK) {
        *error = lastError(m_db);
        sqlite3_close_v2(m_db);
        m_db = nullptr;
        return false;
    }
    sqlite3_exec(m_db, "PRAGMA cipher_default_page_size = 4096", nullptr, nullptr, nullptr);
    sqlite3_busy_timeout(m_db, 2000);
    registerSoundexFunction(m_db); // typed queries may say "sounds like"
    // Asked every few thousand steps: cheap beside the steps themselves.
    sqlite3_progress_handler(m_db, 4000, &StatisticsConnection::pastDeadline, this);
    m_interruptible = m_db;
    return true;
}

// Tells two failures apart: a file that does not exist returns false with the error left
// untouched, any other failure fills it in. run() relies on this.
bool StatisticsConnection::attach(const QString& storage, QString* error)
{
    if (m_attached.contains(storage))
        return true;
    const QString path = fileOf(storage);
    if (!QFileInfo::exists(path))
        return false;
    // Read-only: this connection never writes, and a file the user may only read still counts.
    const QString target = QString::fromUtf8(QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded()) +
                           QStringLiteral("?mode=ro");
    const QByteArray sql = QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(quoted(storage)).toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
        *error = lastError(m_db);
        return false;
    }
    // Bound as a URI, which works because open() passed SQLITE_OPEN_URI. The percent-encoding
    // keeps a ? or # in the path from ending the file name early.
    bindValue(st, 1, target);
    // The file's own key where the owner chose a password, else the delivered one.
    bindValue(st, 2, m_settings.keyFor(storage + QStringLiteral(".TPS"), false));
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *error = lastError(m_db);
        // Comes after lastError(), since another statement on the connection replaces its error
        // text.
        sqlite3_exec(m_db, QStringLiteral("DETACH DATABASE %1").arg(quoted(storage)).toUtf8().constData(), nullptr,
                     nullptr, nullptr);
        return false;
    }
    // A negative size counts KiB, so each attached file may cache up to 8 MiB.
    sqlite3_exec(m_db, QStringLiteral("PRAGMA %1.cache_size = -8192").arg(quoted(storage)).toUtf8().constData(),
                 nullptr, nullptr, nullptr);
    m_attached.insert(storage);
    return true;
}

int StatisticsConnection::pastDeadline(void* self)
{
    const qint64 deadline = static_cast<StatisticsConnection*>(self)->m_deadline.load(std::memory_order_relaxed);
    return deadline != 0 && QDeadlineTimer::current(Qt::PreciseTimer).deadlineNSecs() >= deadline ? 1 : 0;
}

void StatisticsConnection::liftLimit()
{
    m_lifted = true;
    m_deadline = 0;
}

StatisticsTable StatisticsConnection::run(StatisticsPage page, int rating, const QueryFilter& filter,
                                          bool purchaseWindowsExist, bool* changed, int limitMs)
{
    // Only the query is limited. A lift asked for before this run starts counts for it.
    const bool lifted = m_lifted.exchange(false);
    const bool limited = limitMs > 0 && !lifted;
    bool ignored = false;
    if (!changed)
        changed = &ignored;
    *changed = false;
    if (m_onServer) {
        StatisticsTable t = runOnServer(page, rating, filter, changed);
        if (t.isEmpty() && t.error.isEmpty())
            t.emptyReason = StatisticsQueries::emptyReason(page, purchaseWindowsExist);
        return t;
    }
    StatisticsTable failed;
    QString error;
    if (!open(&error)) {
        failed.error = error;
        return failed;
    }
    // Asked before this run takes the files' new mark, which would hide the change from the next look.
    *changed = hasChanged();
    StatisticsQuery q = StatisticsQueries::query(page, rating, filter);
    bool missing = false;
    for (const QString& f : std::as_const(q.files)) {
        if (!attach(f, &error)) {
            if (!error.isEmpty()) {
                failed.error = error;
                return failed;
            }
            missing = true;
        }
    }
    QSet<QString> present = m_attached;
    for (const QString& f : std::as_const(q.optionalFiles))
        if (attach(f, &error))
            present.insert(f);
    if (!q.optionalFiles.isEmpty())
        q = StatisticsQueries::query(page, rating, filter, present);

    QList<QVariantList> rows;
    if (!missing) {
        const QByteArray sql = q.sql.toUtf8();
        // A page read again runs the statement made for it the last time (the files' schemas
        // changing makes SQLite make it again); one that failed is made anew.
        sqlite3_stmt* st = m_statements.take(sql);
        if (!st && sqlite3_prepare_v2(m_db, sql.constData(), int(sql.size()), &st, nullptr) != SQLITE_OK) {
            failed.error = lastError(m_db);
            sqlite3_finalize(st);
            return failed;
        }
        sqlite3_clear_bindings(st);
        for (int i = 0; i < q.params.size(); ++i)
            bindValue(st, i + 1, q.params.at(i));
        if (limited) {
            m_deadline = QDeadlineTimer(limitMs, Qt::PreciseTimer).deadlineNSecs();
            if (m_lifted.exchange(false)) // lifted while it was being set
                m_deadline = 0;
        }
        int rc;
        const int columns = sqlite3_column_count(st);
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            QVariantList row;
            for (int c = 0; c < columns; ++c) {
                switch (sqlite3_column_type(st, c)) {
                case SQLITE_INTEGER:
                    row << QVariant(qint64(sqlite3_column_int64(st, c)));
                    break;
                case SQLITE_FLOAT:
                    row << QVariant(sqlite3_column_double(st, c));
                    break;
                case SQLITE_NULL:
                    row << QVariant();
                    break;
                default:
                    row << QVariant(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, c)),
                                                      sqlite3_column_bytes(st, c)));
                }
            }
            rows << row;
        }
        m_deadline = 0;
        m_lifted = false; // a lift too late for this query is not for the next
        if (rc != SQLITE_DONE) {
            failed.error = lastError(m_db);
            sqlite3_finalize(st);
            return failed;
        }
        sqlite3_reset(st);
        // A few pages' statements, kept while the connection lives (a filter typed anew makes new
        // ones: past a page list's worth they are all made again).
        if (m_statements.size() >= 2 * kStatisticsPageCount + 8) {
            for (sqlite3_stmt* kept : std::as_const(m_statements))
                sqlite3_finalize(kept);
            m_statements.clear();
        }
        m_statements.insert(sql, st);
    }
    m_mark = changeMark();
    StatisticsTable t = StatisticsQueries::shape(page, rows);
    if (t.isEmpty())
        t.emptyReason = StatisticsQueries::emptyReason(page, purchaseWindowsExist);
    return t;
}

qint64 StatisticsConnection::changeMark()
{
    QString error;
    if (!open(&error))
        return 0;
    qint64 mark = 0;
    for (const QString& storage : {QStringLiteral("CIGARS"), QStringLiteral("Humidors"), QStringLiteral("Purchase"),
                                   QStringLiteral("Locations")}) {
        if (!m_attached.contains(storage)) {
            // A file not read so far counts by whether it is there.
            mark += QFileInfo::exists(fileOf(storage)) ? 1 : 0;
            continue;
        }
        // Made once per file: asked after every page, where its making cost more than its run.
        sqlite3_stmt*& st = m_versionReads[storage];
        if (!st) {
            const QByteArray sql = QStringLiteral("PRAGMA %1.data_version").arg(quoted(storage)).toUtf8();
            if (sqlite3_prepare_v2(m_db, sql.constData(), -1, &st, nullptr) != SQLITE_OK) {
                sqlite3_finalize(st);
                st = nullptr;
                continue;
            }
        }
        if (sqlite3_step(st) == SQLITE_ROW)
            mark += 2 + (sqlite3_column_int64(st, 0) << 2);
        sqlite3_reset(st);
    }
    return mark;
}

bool StatisticsConnection::hasChanged()
{
    if (m_onServer) {
        if (m_serverFailed)
            return true; // the last look failed (the server away): look again
        if (m_serverMark.isEmpty())
            return false;
        // A mark that cannot be read (the connection lost) counts as a change: the page is read
        // again and says what went wrong.
        QSet<QString> present;
        QByteArray mark;
        QString error;
        return !lookOnServer(&present, &mark, &error) || mark != m_serverMark;
    }
    return m_mark >= 0 && changeMark() != m_mark;
}

void StatisticsConnection::interrupt()
{
    if (sqlite3* db = m_interruptible.load())
        sqlite3_interrupt(db);
    if (ServerConnection* server = m_serverInterruptible.load())
        server->interrupt();
}

} // namespace tbx
