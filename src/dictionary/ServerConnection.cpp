#include "ServerConnection.h"
#include "ServerSql.h"

#include <libpq-fe.h>
#include <sqlcipher/sqlite3.h>
#include <algorithm>
#include <cerrno>
#include <poll.h>
#include <vector>

namespace tbx {

namespace {

// Type numbers of the server's built-in types (fixed in its catalogue).
constexpr Oid kBool = 16, kBytea = 17, kInt8 = 20, kInt2 = 21, kInt4 = 23, kOid = 26, kFloat4 = 700, kFloat8 = 701,
              kNumeric = 1700;

// How long a wait under a deadline sleeps at most before it reads again (what a TLS layer holds
// already read does not wake the socket).
constexpr int kPollSliceMs = 5;

// The server's notices ("already exists, skipping") are nothing the user needs.
void ignoreNotice(void*, const char*)
{}

} // namespace

// -- ServerStatement ---------------------------------------------------------------------------

ServerStatement::ServerStatement(ServerConnection* conn, QString sql, QByteArray name, int params)
    : m_conn(conn), m_sql(std::move(sql)), m_name(std::move(name))
{
    // One slot for each placeholder; a slot never bound stays an invalid QVariant and is sent as
    // NULL.
    m_values.resize(params);
}

ServerStatement::ServerStatement(ServerStatement&& o) noexcept
    : m_conn(o.m_conn), m_sql(std::move(o.m_sql)), m_name(std::move(o.m_name)), m_values(std::move(o.m_values)),
      m_result(o.m_result), m_row(o.m_row), m_rows(o.m_rows), m_columns(o.m_columns), m_changes(o.m_changes)
{
    o.m_conn = nullptr;
    o.m_result = nullptr;
}

ServerStatement& ServerStatement::operator=(ServerStatement&& o) noexcept
{
    if (this != &o) {
        clearResult();
        m_conn = o.m_conn;
        m_sql = std::move(o.m_sql);
        m_name = std::move(o.m_name);
        m_values = std::move(o.m_values);
        m_result = o.m_result;
        m_row = o.m_row;
        m_rows = o.m_rows;
        m_columns = o.m_columns;
        m_changes = o.m_changes;
        o.m_conn = nullptr;
        o.m_result = nullptr;
    }
    return *this;
}

ServerStatement::~ServerStatement()
{
    clearResult();
}

void ServerStatement::clearResult()
{
    if (m_result)
        PQclear(m_result);
    m_result = nullptr;
    m_row = -1;
    m_rows = 0;
    m_columns = 0;
}

// Positions count from 1 and lower ones are ignored. Once step() has run, a new value takes effect
// only after reset(), because further steps just move through the result.
void ServerStatement::bind(int idx, const QVariant& v)
{
    if (idx < 1)
        return;
    if (idx > m_values.size())
        m_values.resize(idx);
    m_values[idx - 1] = v;
}

void ServerStatement::bindAll(const QVariantList& values, int first)
{
    for (int i = 0; i < values.size(); ++i)
        bind(first + i, values.at(i));
}

int ServerStatement::step()
{
    if (!m_conn)
        return SQLITE_MISUSE;
    if (m_result) {
        ++m_row;
        return m_row < m_rows ? SQLITE_ROW : SQLITE_DONE;
    }
    PGresult* r = m_conn->run(m_sql, m_name, m_values);
    if (!r)
        return m_conn->m_lastCode;
    const ExecStatusType s = PQresultStatus(r);
    if (s != PGRES_TUPLES_OK && s != PGRES_COMMAND_OK) {
        m_conn->noteResult(r);
        PQclear(r);
        return m_conn->m_lastCode;
    }
    m_result = r;
    m_rows = PQntuples(r);
    m_columns = PQnfields(r);
    m_changes = QByteArray(PQcmdTuples(r)).toInt();
    m_conn->m_lastChanges = m_changes;
    m_row = 0;
    if (s == PGRES_TUPLES_OK && qstrncmp(PQcmdStatus(r), "INSERT", 6) == 0) {
        // An insert hands back its record position, as SQLite's last insert rowid; it has no rows.
        if (PQntuples(r) > 0)
            m_conn->m_lastInsertRowid = QByteArray(PQgetvalue(r, 0, 0)).toLongLong();
        m_row = PQntuples(r);
        return SQLITE_DONE;
    }
    return m_rows > 0 ? SQLITE_ROW : SQLITE_DONE;
}

// The bound values stay, so the next step() runs the statement again with them.
void ServerStatement::reset()
{
    clearResult();
}

int ServerStatement::columnCount() const
{
    return m_result ? PQnfields(m_result) : 0;
}

bool ServerStatement::isNull(int col) const
{
    return m_row < 0 || m_row >= m_rows || col < 0 || col >= m_columns || PQgetisnull(m_result, m_row, col);
}

qint64 ServerStatement::columnInt(int col) const
{
    if (isNull(col))
        return 0;
    const char* v = PQgetvalue(m_result, m_row, col);
    if (PQftype(m_result, col) == kBool)
        return v[0] == 't' ? 1 : 0;
    bool ok = false;
    const qint64 n = QByteArray(v).toLongLong(&ok);
    // Values arrive as text, and one with a fraction is no integer there: 89.5 is read as a double
    // and cut to 89.
    return ok ? n : qint64(QByteArray(v).toDouble());
}

double ServerStatement::columnDouble(int col) const
{
    return isNull(col) ? 0.0 : QByteArray(PQgetvalue(m_result, m_row, col)).toDouble();
}

const char* ServerStatement::rawText(int col, int* bytes) const
{
    if (m_row < 0 || m_row >= m_rows || col < 0 || col >= m_columns)
        return nullptr;
    // Every column of a page is read through here: the NULL test only where it can be one (the
    // client library gives a NULL as an empty value).
    *bytes = PQgetlength(m_result, m_row, col);
    if (*bytes == 0 && PQgetisnull(m_result, m_row, col))
        return nullptr;
    return PQgetvalue(m_result, m_row, col);
}

QString ServerStatement::columnText(int col) const
{
    if (isNull(col))
        return {};
    return QString::fromUtf8(PQgetvalue(m_result, m_row, col), PQgetlength(m_result, m_row, col));
}

QVariant ServerStatement::column(int col) const
{
    if (isNull(col))
        return {};
    switch (PQftype(m_result, col)) {
    case kBool:
    case kInt2:
    case kInt4:
    case kInt8:
    case kOid:
        return columnInt(col);
    case kFloat4:
    case kFloat8:
    case kNumeric:
        return columnDouble(col);
    case kBytea: {
        size_t len = 0;
        unsigned char* raw = PQunescapeBytea(reinterpret_cast<const unsigned char*>(PQgetvalue(m_result, m_row, col)),
                                             &len);
        // A copy is made because libpq allocated the buffer and PQfreemem releases it next.
        const QByteArray out(reinterpret_cast<const char*>(raw), qsizetype(len));
        PQfreemem(raw);
        return out;
    }
    default:
        return columnText(col);
    }
}

// -- ServerConnection --------------------------------------------------------------------------

ServerConnection::~ServerConnection()
{
    close();
}

bool ServerConnection::open(const ServerSettings& settings, const QByteArray& password)
{
    close();
    m_needsPassword = false;
    const auto params = settings.connectionParameters(password);
    std::vector<const char*> keys, values;
    for (const auto& [k, v] : params) {
        keys.push_back(k.constData());
        values.push_back(v.constData());
    }
    keys.push_back(nullptr);
    values.push_back(nullptr);
    m_conn = PQconnectdbParams(keys.data(), values.data(), 0);
    if (PQstatus(m_conn) != CONNECTION_OK) {
        m_needsPassword = PQconnectionNeedsPassword(m_conn) == 1;
        m_lastCode = m_needsPassword ? SQLITE_AUTH : SQLITE_CANTOPEN;
        m_lastState.clear();
        m_lastMessage = QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
        close();
        return false;
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    m_settings = settings;
    keepCancel();
    setUpSession();
    // Text travels as UTF-8 both ways; a database in another encoding would cut names short.
    if (QByteArray(PQparameterStatus(m_conn, "server_encoding")) != "UTF8") {
        m_lastCode = SQLITE_CANTOPEN;
        m_lastMessage = QStringLiteral("the database %1 is not in UTF-8").arg(settings.database);
        close();
        return false;
    }
    ++m_session;
    m_lastCode = 0;
    m_lastMessage.clear();
    return true;
}

void ServerConnection::close()
{
    {
        std::lock_guard lock(m_cancelMutex);
        if (m_cancel)
            PQfreeCancel(m_cancel);
        m_cancel = nullptr;
    }
    if (m_conn)
        PQfinish(m_conn);
    m_conn = nullptr;
    m_prepared.clear();
    m_paramCount.clear();
}

void ServerConnection::keepCancel()
{
    std::lock_guard lock(m_cancelMutex);
    if (m_cancel)
        PQfreeCancel(m_cancel);
    m_cancel = PQgetCancel(m_conn);
}

void ServerConnection::interrupt()
{
    std::lock_guard lock(m_cancelMutex);
    m_interrupted = true;
    if (m_cancel) {
        char error[256];
        PQcancel(m_cancel, error, int(sizeof error));
    }
}

bool ServerConnection::isIdle() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

bool ServerConnection::timed(const QString& sql) const
{
    // A cancel inside a transaction would end all of it; a write is never cut short.
    return m_deadline && !isWrite(sql) && PQtransactionStatus(m_conn) == PQTRANS_IDLE;
}

bool ServerConnection::pastDeadline()
{
    if (std::chrono::steady_clock::now() < *m_deadline)
        return false;
    // Not sent at all: its time is up already.
    m_deadlineHit = true;
    m_lastCode = SQLITE_INTERRUPT;
    m_lastState = QStringLiteral("57014");
    m_lastMessage = QStringLiteral("interrupted");
    return true;
}

PGresult* ServerConnection::awaitResult()
{
    // The answer is read as it comes. Once the deadline has passed the server is asked to stop the
    // statement, and the wait goes on until the statement has ended, cancelled or not: the session
    // is then idle, and a cancel that came too late (PQcancel returns only once the server has
    // passed it on) found it so, where the server ignores it; it cannot reach the next statement.
    const int fd = PQsocket(m_conn);
    while (PQisBusy(m_conn)) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(*m_deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            std::lock_guard lock(m_cancelMutex);
            char error[256];
            m_cancelledForDeadline = m_cancel && PQcancel(m_cancel, error, int(sizeof error)) == 1;
            break;
        }
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, int(std::min<qint64>(left.count(), kPollSliceMs))) < 0 && errno != EINTR)
            break;
        if (!PQconsumeInput(m_conn))
            break; // lost: the result below says so
    }
    // The rest, all of it after a cancel or a failure, waited for as the blocking calls wait.
    PGresult* last = nullptr;
    while (PGresult* r = PQgetResult(m_conn)) {
        if (last)
            PQclear(last);
        last = r;
    }
    return last;
}

QByteArray ServerConnection::password() const
{
    const char* p = m_conn ? PQpass(m_conn) : nullptr;
    return p ? QByteArray(p) : QByteArray();
}

bool ServerConnection::isOpen() const
{
    return m_conn && PQstatus(m_conn) == CONNECTION_OK;
}

QString ServerConnection::lostMessage()
{
    return QStringLiteral("the connection to the database server was lost (the next action connects again)");
}

bool ServerConnection::ensureConnected()
{
    if (!m_conn) {
        m_lastCode = SQLITE_MISUSE;
        m_lastMessage = QStringLiteral("no connection to the database server");
        return false;
    }
    if (PQstatus(m_conn) == CONNECTION_OK)
        return true;
    if (m_lostInTransaction) {
        noteLost();
        return false;
    }
    // The same parameters as the first time (the client library keeps them, password included).
    PQreset(m_conn);
    m_prepared.clear();
    m_paramCount.clear();
    if (PQstatus(m_conn) != CONNECTION_OK) {
        noteLost();
        return false;
    }
    PQsetNoticeProcessor(m_conn, ignoreNotice, nullptr);
    keepCancel();
    setUpSession();
    m_lastKnownInTransaction = false;
    ++m_session;
    return true;
}

// The setting lasts for one session, so it is made again after each reconnect. The answer is not
// looked at: a server that refuses it still works, with its own choice of plans.
void ServerConnection::setUpSession()
{
    // The managers' statements are shaped so that a key's index serves them whatever the values
    // (keyset pages, equalities on key columns): one plan per statement, made once, is right for
    // all of them, and planning a page again for each read cost more than reading it.
    PQclear(PQexec(m_conn, "SET plan_cache_mode = force_generic_plan"));
}

void ServerConnection::noteLost()
{
    // On a dead connection the status is always unknown, so only the state remembered from before
    // can tell whether a transaction was open.
    if (m_conn && PQtransactionStatus(m_conn) == PQTRANS_UNKNOWN && m_lastKnownInTransaction)
        m_lostInTransaction = true;
    m_lastCode = SQLITE_IOERR;
    m_lastState = QStringLiteral("08006");
    m_lastMessage = lostMessage();
}

// The exact code is tested before its class: 23505 gives SQLITE_CONSTRAINT_UNIQUE, any other code
// in 23 plain SQLITE_CONSTRAINT. SQLITE_IOERR has a further effect, as noteResult() then treats
// the connection as lost. An empty or unlisted state ends as SQLITE_ERROR.
int ServerConnection::codeOf(const QByteArray& state)
{
    if (state == "23505")
        return SQLITE_CONSTRAINT_UNIQUE;
    if (state.startsWith("23"))
        return SQLITE_CONSTRAINT;
    // A lock not granted within the wait, a conflict with another station's transaction, a wait
    // cancelled by the lock timeout: all are another station in the way.
    if (state == "40001" || state == "40P01" || state == "55P03" || state == "55006" || state == "57014")
        return SQLITE_BUSY;
    if (state == "42501" || state == "25006")
        return SQLITE_READONLY;
    if (state == "53100")
        return SQLITE_FULL;
    if (state.startsWith("08") || state == "57P01" || state == "57P02" || state == "57P03")
        return SQLITE_IOERR;
    if (state.startsWith("28"))
        return SQLITE_AUTH;
    if (state == "XX001" || state == "XX002")
        return SQLITE_CORRUPT;
    return SQLITE_ERROR;
}

void ServerConnection::noteResult(PGresult* r)
{
    if (!m_conn || PQstatus(m_conn) != CONNECTION_OK) {
        noteLost();
        return;
    }
    const QByteArray state = r ? QByteArray(PQresultErrorField(r, PG_DIAG_SQLSTATE)) : QByteArray();
    m_lastState = QString::fromLatin1(state);
    m_lastCode = codeOf(state);
    // A statement cancelled by interrupt() or for its deadline, not by a timeout of the server's.
    if (state == "57014" && m_cancelledForDeadline) {
        m_lastCode = SQLITE_INTERRUPT;
        m_deadlineHit = true;
    } else if (state == "57014" && m_interrupted.exchange(false)) {
        m_lastCode = SQLITE_INTERRUPT;
    }
    m_cancelledForDeadline = false;
    if (m_lastCode == SQLITE_IOERR) {
        noteLost();
        return;
    }
    const char* primary = r ? PQresultErrorField(r, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
    m_lastMessage = primary ? QString::fromUtf8(primary) : QString::fromUtf8(PQerrorMessage(m_conn)).trimmed();
}

QByteArray ServerConnection::prepared(const QString& sql, const QList<unsigned>& types)
{
    QString key = sql;
    for (unsigned t : types)
        key += u'\x1f' + QString::number(t);
    auto it = m_prepared.constFind(key);
    if (it != m_prepared.constEnd())
        return it.value();
    const QString translated = ServerSql::translate(sql);
    // Never reused, not even after a reconnect: a name stands for one statement only.
    const QByteArray name = "tbx_" + QByteArray::number(++m_lastName);
    std::vector<Oid> oids(types.begin(), types.end());
    const QByteArray text = translated.toUtf8();
    m_cancelledForDeadline = false;
    // Planning a statement waits for its tables as running it does: under the deadline too.
    PGresult* r = nullptr;
    if (!timed(sql))
        r = PQprepare(m_conn, name.constData(), text.constData(), int(oids.size()),
                      oids.empty() ? nullptr : oids.data());
    else if (pastDeadline())
        return {};
    else if (PQsendPrepare(m_conn, name.constData(), text.constData(), int(oids.size()),
                           oids.empty() ? nullptr : oids.data()))
        r = awaitResult();
    if (PQresultStatus(r) != PGRES_COMMAND_OK) {
        noteResult(r);
        PQclear(r);
        return {};
    }
    PQclear(r);
    m_prepared.insert(key, name);
    m_paramCount.insert(name, ServerSql::parameterCount(translated));
    return name;
}

// The server parses the SQL here, so a mistake in it shows as an invalid statement before anything
// is bound. The name is only a first one: run() looks it up again.
ServerStatement ServerConnection::prepare(const QString& sql)
{
    if (!ensureConnected())
        return {};
    const QByteArray name = prepared(sql, {});
    if (name.isEmpty())
        return {};
    return ServerStatement(this, sql, name, m_paramCount.value(name));
}

PGresult* ServerConnection::run(const QString& sql, QByteArray name, const QVariantList& values)
{
    if (!ensureConnected())
        return nullptr;
    // The server types a parameter once, from where it stands: beside an integer column it is an
    // integer. A fractional value there (a ranking over 89.5) travels as a real, as SQLite compares it.
    QList<unsigned> types;
    bool typed = false;
    for (const QVariant& v : values) {
        const bool real = v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
        types << (real ? unsigned(kFloat8) : 0u);
        typed = typed || real;
    }
    // Looked up on every run: a reconnect forgets the statements, and they are prepared again.
    name = prepared(sql, typed ? types : QList<unsigned>());
    if (name.isEmpty())
        return nullptr;
    const int n = int(values.size());
    std::vector<QByteArray> data(n);
    std::vector<const char*> ptrs(n, nullptr);
    std::vector<int> lengths(n, 0), formats(n, 0);
    for (int i = 0; i < n; ++i) {
        const QVariant& v = values.at(i);
        if (v.isNull())
            continue;
        switch (v.typeId()) {
        case QMetaType::QByteArray:
            data[i] = v.toByteArray();
            formats[i] = 1; // bytes as they are
            break;
        case QMetaType::Bool:
            data[i] = v.toBool() ? "1" : "0";
            break;
        case QMetaType::Double:
        case QMetaType::Float:
            data[i] = QByteArray::number(v.toDouble(), 'g', 17);
            break;
        default:
            data[i] = v.toString().toUtf8();
            break;
        }
        ptrs[i] = data[i].constData();
        lengths[i] = int(data[i].size());
    }
    // Inside a transaction a failed statement would end all of it on the server, not on SQLite: a
    // savepoint around each write keeps the transaction going (a duplicate key is then just
    // refused, as on the file store). Reads fail only with the connection.
    const bool guard = m_lastKnownInTransaction && isWrite(sql);
    if (guard && !simple("SAVEPOINT tbx_statement"))
        return nullptr;
    m_cancelledForDeadline = false;
    PGresult* r = nullptr;
    if (!timed(sql))
        r = PQexecPrepared(m_conn, name.constData(), n, ptrs.data(), lengths.data(), formats.data(), 0);
    else if (pastDeadline())
        return nullptr;
    else if (PQsendQueryPrepared(m_conn, name.constData(), n, ptrs.data(), lengths.data(), formats.data(), 0))
        r = awaitResult();
    const ExecStatusType s = PQresultStatus(r);
    const bool ok = r && (s == PGRES_TUPLES_OK || s == PGRES_COMMAND_OK);
    if (guard && PQstatus(m_conn) == CONNECTION_OK)
        simple(ok ? "RELEASE SAVEPOINT tbx_statement" : "ROLLBACK TO SAVEPOINT tbx_statement");
    if (!r || PQstatus(m_conn) != CONNECTION_OK) {
        noteResult(r);
        if (r)
            PQclear(r);
        return nullptr;
    }
    return r;
}

bool ServerConnection::exec(const QString& sql)
{
    if (!ensureConnected())
        return false;
    m_cancelledForDeadline = false;
    PGresult* r = PQexec(m_conn, sql.toUtf8().constData());
    const ExecStatusType s = PQresultStatus(r);
    const bool ok = s == PGRES_COMMAND_OK || s == PGRES_TUPLES_OK;
    if (!ok)
        noteResult(r);
    else
        m_lastChanges = QByteArray(PQcmdTuples(r)).toInt();
    PQclear(r);
    noteTransactionState();
    return ok;
}

bool ServerConnection::simple(const char* sql)
{
    PGresult* r = PQexec(m_conn, sql);
    const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    if (!ok)
        noteResult(r);
    PQclear(r);
    return ok;
}

void ServerConnection::noteTransactionState()
{
    if (!m_conn)
        return;
    const PGTransactionStatusType t = PQtransactionStatus(m_conn);
    // An unknown state keeps the last known one, which noteLost() relies on. A transaction in
    // error counts as open, since it still waits for its rollback.
    if (t != PQTRANS_UNKNOWN)
        m_lastKnownInTransaction = t == PQTRANS_INTRANS || t == PQTRANS_INERROR || t == PQTRANS_ACTIVE;
}

// Looks at the first six characters after leading blanks, in either case, so a write has to start
// with its own verb to get a savepoint.
bool ServerConnection::isWrite(const QString& sql)
{
    const QStringView head = QStringView(sql).trimmed().left(6);
    return head.compare(QLatin1String("INSERT"), Qt::CaseInsensitive) == 0 ||
           head.compare(QLatin1String("UPDATE"), Qt::CaseInsensitive) == 0 ||
           head.compare(QLatin1String("DELETE"), Qt::CaseInsensitive) == 0;
}

// Gives the first column of the first row. No row, a NULL and a failure look alike to the caller:
// an invalid QVariant.
QVariant ServerConnection::value(const QString& sql, const QVariantList& values)
{
    ServerStatement st = prepare(sql);
    if (!st.isValid())
        return {};
    st.bindAll(values);
    return st.step() == SQLITE_ROW ? st.column(0) : QVariant();
}

} // namespace tbx
