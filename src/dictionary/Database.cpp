/*
 * Gives the program SQL access to a folder of SQLCipher files, or to a server store, through one
 * process-wide connection. Opening a table connects, attaches its file and brings columns and
 * indexes in line with the dictionary; after that, callers prepare statements and wrap writes in
 * begin() and commit(). Prepared SQLite statements live in a cache keyed by SQL text and hand
 * themselves back when a Statement is released. A failure is kept in m_lastCode and m_lastMessage,
 * which cleanup steps save and restore because a later failing call overwrites them. Once m_server
 * is set, the calls go to it instead of SQLite.
 */
#include "Database.h"
#include "SqlNames.h"
#include "FolderRekey.h"
#include "SecureFiles.h"
#include "StationLock.h"
#include "ErrorManager.h"
#include "Records.h"
#include "ServerConnection.h"
#include "ServerSql.h"
#include "Soundex.h"
#include "StoreFile.h"

#include <QDir>
#include <QFileInfo>
#include <QUrl>
#include <algorithm>
#include <thread>
#include <sqlcipher/sqlite3.h>

namespace tbx {

// -- Statement ---------------------------------------------------------------------------------

Statement::Statement(std::unique_ptr<ServerStatement> server) : m_server(std::move(server))
{}

Statement::Statement(Statement&& o) noexcept
    : m_st(o.m_st), m_owned(o.m_owned), m_inUse(o.m_inUse), m_server(std::move(o.m_server))
{
    // The emptied source makes release() return early, so exactly one of the two objects finalizes
    // the statement or hands it back to the cache.
    o.m_st = nullptr;
}

Statement& Statement::operator=(Statement&& o) noexcept
{
    if (this != &o) {
        // What this object held goes back first. Without that, a cached statement would stay
        // marked as in use, and every later prepare() of the same SQL would have to compile a
        // private copy.
        release();
        m_st = o.m_st;
        m_owned = o.m_owned;
        m_inUse = o.m_inUse;
        m_server = std::move(o.m_server);
        o.m_st = nullptr;
    }
    return *this;
}

Statement::~Statement()
{
    release();
}

void Statement::release()
{
    // A server statement has no m_st, so it must be dropped before the null check below returns.
    m_server.reset();
    if (!m_st)
        return;
    if (m_owned) {
        sqlite3_finalize(m_st);
    } else {
        // A cached statement is kept compiled for the next caller. The reset ends its read,
        // clearing the bindings keeps old values out of the next use, and only then does removal
        // from the in-use set let prepare() hand it out again.
        sqlite3_reset(m_st);
        sqlite3_clear_bindings(m_st);
        if (m_inUse)
            m_inUse->remove(m_st);
    }
    m_st = nullptr;
}

void Statement::bind(int idx, const QVariant& v)
{
    if (m_server)
        m_server->bind(idx, v);
    else
        detail::bindValue(m_st, idx, v);
}

void Statement::bindAll(const QVariantList& values, int first)
{
    // SQL parameters count from 1, so two values with first = 3 fill parameters 3 and 4.
    for (int i = 0; i < values.size(); ++i)
        bind(first + i, values.at(i));
}

int Statement::step()
{
    return m_server ? m_server->step() : sqlite3_step(m_st);
}
// On SQLite a reset keeps the bound values, so a loop needs to bind again only what changes
// between runs; release() is what clears them.
void Statement::reset()
{
    if (m_server)
        m_server->reset();
    else
        sqlite3_reset(m_st);
}
qint64 Statement::columnInt(int col) const
{
    return m_server ? m_server->columnInt(col) : sqlite3_column_int64(m_st, col);
}

QString Statement::columnText(int col) const
{
    if (m_server)
        return m_server->columnText(col);
    // The text is fetched before its length: the first call may convert the value to UTF-8, and
    // sqlite3_column_bytes() then counts the bytes of that converted form. A NULL column gives a
    // null QString.
    const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(m_st, col));
    return t ? QString::fromUtf8(t, sqlite3_column_bytes(m_st, col)) : QString();
}

QVariant Statement::column(int col) const
{
    if (m_server)
        return m_server->column(col);
    // The type comes from the stored value, not from the column's declaration. NULL becomes an
    // invalid QVariant, and what is neither a number nor NULL is read as text.
    switch (sqlite3_column_type(m_st, col)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(m_st, col);
    case SQLITE_FLOAT:
        return sqlite3_column_double(m_st, col);
    case SQLITE_NULL:
        return {};
    default:
        return columnText(col);
    }
}

// -- Database ----------------------------------------------------------------------------------

namespace {

// Each type is NOT NULL with a default because prepareTable() uses the same text in ALTER TABLE
// ADD COLUMN, where SQLite accepts NOT NULL only together with a non-null default; existing
// records then read as '' or 0. NOCASE folds only the ASCII letters.
QString columnType(const FieldDef& f)
{
    switch (f.type) {
    case FieldType::String:
    case FieldType::Memo:
        return QStringLiteral("TEXT NOT NULL DEFAULT '' COLLATE NOCASE");
    case FieldType::Real:
        return QStringLiteral("REAL NOT NULL DEFAULT 0");
    default:
        return QStringLiteral("INTEGER NOT NULL DEFAULT 0");
    }
}

// Strips all white space so that two index definitions compare by content alone: CREATE  INDEX "A"
// and CREATE INDEX "A" both become CREATEINDEX"A". The result is only for comparing and is never
// run.
QString simplified(const QString& sql)
{
    return sql.simplified().remove(u' ');
}

} // namespace

bool Database::writable(const QString& path) const
{
    return m_settings.isWritable ? m_settings.isWritable(path) : QFileInfo(path).isWritable();
}

Database::Database() = default;
Database::~Database() = default;

Database& Database::instance()
{
    static Database database;
    return database;
}

QString Database::folder() const
{
    return m_settings.folder.isEmpty() ? QDir::currentPath() : m_settings.folder;
}

QString Database::pathOf(const QString& fileName) const
{
    return QDir(folder()).filePath(fileName);
}

// The order matters: an open transaction is rolled back while the connection still exists, and the
// write queue is given up only after that. The cached statements are finalized before the close,
// so no Statement taken from the cache may still be alive when this is called. Clearing m_attached
// and m_openTables makes the next openTable() connect and check everything again.
void Database::shutdown()
{
    if (m_depth > 0) {
        exec(QStringLiteral("ROLLBACK"));
        m_depth = 0;
    }
    m_queue.release();
    m_server.reset();
    m_warmKeys.stop();
    for (sqlite3_stmt* st : std::as_const(m_cache))
        sqlite3_finalize(st);
    m_cache.clear();
    m_inUse.clear();
    if (m_db)
        sqlite3_close_v2(m_db);
    m_db = nullptr;
    m_attached.clear();
    m_readOnly.clear();
    m_openTables.clear();
    m_failed = false;
    // Kept while this process replaces files alone (a password change, a restore).
    if (!StationLock::instance().isExclusive())
        StationLock::instance().release();
}

QString DataSettings::keyFor(const QString& fileName, bool configuration) const
{
    // Derived keys, when there are any, replace both passwords whatever the kind of file. The
    // lookup uses the upper-case name, so "cigars.tps" finds the entry "CIGARS.TPS", and a name
    // without an entry gets the one stored under the empty name.
    if (!fileKeys.isEmpty())
        return fileKeys.value(fileName.toUpper(), fileKeys.value(QString()));
    return configuration ? configPassword : dataPassword;
}

QString Database::passwordFor(const TableDef& t) const
{
    switch (t.password) {
    case Password::DataFile:
    case Password::Configuration:
        return m_settings.keyFor(t.fileName(), t.password == Password::Configuration);
    // Any other kind gets an empty key, which OwnConnection::open() takes to mean a plain file.
    default:
        return {};
    }
}

QString Database::schemaOf(const TableDef& t) const
{
    return t.password == Password::Configuration ? QStringLiteral("main") : t.storage;
}

QString Database::qualified(const TableDef& t) const
{
    return quoted(schemaOf(t)) + u'.' + quoted(t.label);
}

// Reads the error from whichever store is in use, so it must run before another call on that
// connection replaces it. The mask cuts an extended code down to its primary one: 261
// (SQLITE_BUSY_RECOVERY) & 0xFF is 5, SQLITE_BUSY, which is the form the comparisons elsewhere
// expect.
void Database::noteError()
{
    if (m_server) {
        noteError(m_server->lastCode() & 0xFF, m_server->lastMessage());
        return;
    }
    if (!m_db) {
        noteError(SQLITE_CANTOPEN, QStringLiteral("unable to open database file"));
        return;
    }
    noteError(sqlite3_extended_errcode(m_db) & 0xFF, QString::fromUtf8(sqlite3_errmsg(m_db)));
}

void Database::noteError(int code, const QString& message)
{
    m_lastCode = code;
    m_lastMessage = message;
}

void Database::reportError() const
{
    ErrorManager& em = errors();
    em.setErrorText(m_lastMessage, m_lastCode);
    em.setFileError(m_lastMessage, m_lastCode);
}

// Only stores the limit; busyWait() reads it on each call, so a change works at once. Calling
// sqlite3_busy_timeout() here would replace the handler that connect() installed.
void Database::setBusyTimeout(int ms)
{
    m_busyMs = ms;
}

// SQLite calls this each time a lock is refused, with count starting at 0 for each new wait, and
// that first call starts the clock. The first 20 pauses are 0.1 ms, about 2 ms together, and later
// ones are 1 ms. Returning 0 makes SQLite give up with SQLITE_BUSY; returning 1 makes it try
// again. The limit is measured by a steady clock, so pauses that run long don't stretch it by
// their number.
int Database::busyWait(void* self, int count)
{
    // Short, even steps: SQLite's own wait grows to 100 ms a step, so a waiting station often
    // sleeps through the moment the file is free and another takes it again.
    auto* d = static_cast<Database*>(self);
    const auto now = std::chrono::steady_clock::now();
    if (count == 0)
        d->m_busySince = now;
    if (now - d->m_busySince >= std::chrono::milliseconds(d->m_busyMs))
        return 0;
    std::this_thread::sleep_for(count < 20 ? std::chrono::microseconds(100) : std::chrono::microseconds(1000));
    return 1;
}

bool Database::isBusy(int code)
{
    return (code & 0xFF) == SQLITE_BUSY || (code & 0xFF) == SQLITE_LOCKED;
}

int Database::writeFailureMessage(int fallback) const
{
    // SQLITE_BUSY and SQLITE_LOCKED land in the default branch on purpose of the contract: the
    // caller's fallback is the message for a failure that a retry may cure.
    switch (m_lastCode & 0xFF) {
    case SQLITE_FULL:
        return Msg::DiskFull;
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return Msg::ReadOnlyFile;
    case SQLITE_CORRUPT:
    case SQLITE_NOTADB:
        return Msg::DamagedFile;
    default:
        return fallback;
    }
}

int Database::changes() const
{
    if (m_server)
        return m_server->lastChanges();
    return m_db ? sqlite3_changes(m_db) : 0;
}
qint64 Database::lastInsertRowid() const
{
    if (m_server)
        return m_server->lastInsertRowid();
    return m_db ? sqlite3_last_insert_rowid(m_db) : 0;
}

Statement Database::prepare(const QString& sql)
{
    if (m_server) {
        // The record position of a new record comes back with the insert itself.
        const bool insert = sql.startsWith(QLatin1String("INSERT"), Qt::CaseInsensitive) &&
                            !sql.contains(QLatin1String("RETURNING"), Qt::CaseInsensitive);
        // Only an INSERT that has no RETURNING of its own gets one added, so a caller that asks
        // for particular columns keeps its result as written.
        ServerStatement st = m_server->prepare(insert ? sql + QStringLiteral(" RETURNING rowid") : sql);
        if (!st.isValid()) {
            noteError();
            return {};
        }
        return Statement(std::make_unique<ServerStatement>(std::move(st)));
    }
    if (!m_db)
        return {};
    auto it = m_cache.constFind(sql);
    // The lookup is by exact SQL text, so SQL with values written into it would add an entry for
    // each value; bound parameters keep the cache small. A statement already handed out is passed
    // over, as two users would reset and rebind each other's rows.
    if (it != m_cache.constEnd() && !m_inUse.contains(it.value())) {
        m_inUse.insert(it.value());
        return Statement(it.value(), false, &m_inUse);
    }
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(m_db, utf8.constData(), int(utf8.size()), &st, nullptr) != SQLITE_OK) {
        noteError();
        sqlite3_finalize(st);
        return {};
    }
    // The cached statement keeps its place, and this copy is owned by its Statement, which
    // finalizes it.
    if (it != m_cache.constEnd()) // the cached one is busy (a nested use): a private copy
        return Statement(st, true, nullptr);
    m_cache.insert(sql, st);
    m_inUse.insert(st);
    return Statement(st, false, &m_inUse);
}

bool Database::exec(const QString& sql)
{
    if (m_server) {
        if (m_server->exec(ServerSql::translate(sql)))
            return true;
        noteError();
        return false;
    }
    if (!m_db)
        return false;
    // sqlite3_exec() allocates the message, so it has to be released with sqlite3_free() after it
    // has been copied.
    char* err = nullptr;
    const int rc = sqlite3_exec(m_db, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        noteError(rc & 0xFF, err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc)));
        sqlite3_free(err);
        return false;
    }
    return true;
}

// Succeeds at once when a connection exists. Otherwise the steps build on each other: the folder's
// shared lock comes before any file is read, the key before the first read, and the busy handler
// before the first statement that could meet another station's lock. On failure the message has
// been shown, *level holds its level and m_db is null again, so a later call starts afresh.
bool Database::connect(const TableDef& t, int* level)
{
    if (m_db || m_server)
        return true;
    if (ServerSettings::existsIn(folder()))
        return connectServer(level);
    const TableDef& cfg = tableDef(T_Config);
    m_mainPath = pathOf(cfg.fileName());
    ErrorManager& em = errors();
    em.setFile(t.messageName);
    // Attached files take the main file's open flags, so the connection may create; the configuration
    // file itself must already be there.
    if (!QFileInfo::exists(m_mainPath)) {
        // Every station's transactions are anchored on the configuration file; without it the data
        // folder is not one of ours.
        noteError(SQLITE_CANTOPEN, QStringLiteral("%1 is missing").arg(cfg.fileName()));
        reportError();
        *level = int(em.throwMessage(Msg::OpenError));
        return false;
    }
    // Another station replacing the files (a password change, a restore) has the folder alone for a
    // moment; wait for it like for any other lock.
    StationLock& lock = StationLock::instance();
    if (!lock.holdShared(folder(), m_settings.recoverSeconds * 1000)) {
        noteError(SQLITE_BUSY, QStringLiteral("another station is replacing the data files"));
        reportError();
        *level = int(em.throwMessage(Msg::OpenError));
        return false;
    }
    // A password change cut short: finish or undo it before anything reads a file.
    FolderRekey::settle(folder(), 0);
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(m_mainPath).constData(), &handle,
                             SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_URI, nullptr);
    if (rc == SQLITE_OK) {
        QByteArray key = passwordFor(cfg).toUtf8();
        rc = sqlite3_key(handle, key.constData(), int(key.size()));
        SecureFiles::wipe(key);
    }
    // Stored even when opening failed, because noteError() reads the message from this handle.
    // SQLite usually supplies a handle with a failed open too, and it must still be closed.
    m_db = handle;
    if (rc == SQLITE_OK) {
        sqlite3_busy_handler(m_db, &Database::busyWait, this);
        setBusyTimeout(m_settings.recoverSeconds * 1000);
        // The page size has to be set after the key and before the first read, since SQLCipher
        // deciphers page by page. The default set next applies to the files attached later.
        exec(QStringLiteral("PRAGMA cipher_page_size = 4096"));
        exec(QStringLiteral("PRAGMA cipher_default_page_size = 4096"));
        // A negative cache_size counts KiB instead of pages: 8192 gives "-8192", a cache of 8 MiB.
        exec(QStringLiteral("PRAGMA cache_size = -%1").arg(m_settings.cacheKiB));
        registerSoundexFunction(m_db); // the query language's "sounds like"
        // sqlite3_key() does not check the key. A wrong one shows only when a page is read, which
        // this query forces.
        if (!exec(QStringLiteral("SELECT count(*) FROM sqlite_master")))
            rc = m_lastCode;
        else if (!StoreFile::bringUpToDate(*this, QStringLiteral("main"), sqlite3_db_readonly(m_db, "main") == 1,
                                           m_settings.recoverSeconds * 1000))
            rc = m_lastCode ? m_lastCode : SQLITE_ERROR;
    } else {
        noteError();
    }
    if (rc != SQLITE_OK) {
        if (m_lastMessage.isEmpty())
            noteError();
        reportError();
        if (handle)
            sqlite3_close_v2(handle);
        m_db = nullptr;
        em.setFile(cfg.messageName);
        *level = int(em.throwMessage(Msg::OpenError));
        return false;
    }
    if (sqlite3_db_readonly(m_db, "main") == 1)
        m_readOnly.insert(QStringLiteral("main"));
    m_attached.insert(QStringLiteral("main"));
    // Deriving ahead helps only where a password is still to be turned into a key, so it is left
    // out when fileKeys already holds derived ones. The configuration file is skipped as it is
    // open by now. keyToOpen() picks up the results.
    if (m_settings.deriveKeysAhead && m_settings.fileKeys.isEmpty() && !m_settings.dataPassword.isEmpty()) {
        QStringList paths;
        for (const QString& name : FolderRekey::encipheredFiles(folder()))
            if (name.compare(cfg.fileName(), Qt::CaseInsensitive) != 0)
                paths << pathOf(name);
        m_warmKeys.start(paths, m_settings.dataPassword);
    }
    return true;
}

// Falls back to the password whenever no derived key is ready, so opening a file never depends on
// the warm-up. Only data files are looked up, because the warm-up is started with the data
// password.
QString Database::keyToOpen(const TableDef& t, const QString& path)
{
    if (t.password == Password::DataFile && m_settings.fileKeys.isEmpty()) {
        const QString derived = m_warmKeys.keyFor(path);
        if (!derived.isEmpty())
            return derived;
    }
    return passwordFor(t);
}

Database::OwnConnection Database::ownConnection(const TableDef& t)
{
    const QString path = pathOf(t.fileName());
    return OwnConnection{path, keyToOpen(t, path).toUtf8(), m_settings.cacheKiB, m_settings.recoverSeconds * 1000};
}

sqlite3* Database::OwnConnection::open(QString* error) const
{
    sqlite3* handle = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &handle, SQLITE_OPEN_READWRITE, nullptr);
    // A plain file (the work file) takes no key: SQLCipher refuses an empty one.
    if (rc == SQLITE_OK && !key.isEmpty())
        rc = sqlite3_key(handle, key.constData(), int(key.size()));
    // Each step runs only if all before it succeeded, so rc keeps the first failure and the handle
    // still holds its message for the check below.
    const auto run = [&](const char* sql) {
        if (rc == SQLITE_OK)
            rc = sqlite3_exec(handle, sql, nullptr, nullptr, nullptr);
    };
    if (!key.isEmpty())
        run("PRAGMA cipher_page_size = 4096");
    const QByteArray cache = QStringLiteral("PRAGMA cache_size = -%1").arg(cacheKiB).toLatin1();
    run(cache.constData());
    // The first read proves the key.
    run("SELECT count(*) FROM sqlite_master");
    if (rc != SQLITE_OK) {
        if (error)
            *error = handle ? QString::fromUtf8(sqlite3_errmsg(handle)) : QStringLiteral("out of memory");
        sqlite3_close_v2(handle);
        return nullptr;
    }
    sqlite3_busy_timeout(handle, busyMs);
    return handle;
}

// Returns 0 when the schema can be used, otherwise the level of the message shown. "main" is in
// m_attached from connect() on, so it returns at once. The schema is recorded as soon as ATTACH
// succeeds and taken out again if the later checks fail, so the next use tries the whole
// attachment again.
int Database::attach(const TableDef& t)
{
    const QString schema = schemaOf(t);
    if (m_attached.contains(schema))
        return 0;
    ErrorManager& em = errors();
    em.setFile(t.messageName);
    const QString path = pathOf(t.fileName());
    const bool exists = QFileInfo::exists(path);
    bool readOnly = false;
    if (!exists) {
        if (!t.createWhenMissing) {
            noteError(SQLITE_CANTOPEN, QStringLiteral("file not found"));
            reportError();
            return int(em.throwMessage(Msg::OpenError));
        }
        if (!writable(folder())) {
            noteError(SQLITE_READONLY, QStringLiteral("the data folder is read-only"));
            reportError();
            return int(em.throwMessage(Msg::CreateError));
        }
        // Made whole elsewhere and moved into place: stations starting together never encipher the
        // same new file each with their own salt.
        QString error;
        if (!StoreFile::createMissing(path, passwordFor(t), &error)) {
            noteError(SQLITE_CANTOPEN, error);
            reportError();
            return int(em.throwMessage(Msg::CreateError));
        }
    } else if (!writable(path) || !writable(folder())) {
        // Without write access to the file or to the folder (its journal) only reading is possible.
        em.throwMessage(Msg::AccessDenied);
        readOnly = true;
    }
    // A file made a moment ago cannot have been part of the warm-up, so it goes straight to its
    // password or file key.
    QString password = exists ? keyToOpen(t, path) : passwordFor(t);
    if (exists && !password.isEmpty() && t.prefix == QLatin1String("HBF") && QFileInfo(path).size() >= 16 &&
        !FolderRekey::isEnciphered(path)) {
        // Saved queries were once kept in the clear: encipher the file once, or read it as it is
        // while another station has it open.
        StationLock& lock = StationLock::instance();
        // Enciphering rewrites the file, so it needs the folder alone. A cleared password means
        // the file is attached as plain text this time, and the next attachment tries again. The
        // lock returns to shared whether or not the enciphering worked.
        const bool alone = !readOnly && lock.tryExclusive();
        if (!alone || !FolderRekey::encipherPlainFile(path, password, nullptr))
            password.clear();
        if (alone)
            lock.backToShared();
    }
    QString target = QFile::encodeName(path);
    // Read-only access is asked for through a file URI, which ATTACH understands because connect()
    // opened with SQLITE_OPEN_URI. The encoded form keeps a "?" or "#" in the path from being
    // taken as part of the URI's syntax.
    if (readOnly)
        target = QString::fromUtf8(QUrl::fromLocalFile(path).toEncoded()) + QStringLiteral("?mode=ro");
    Statement st = prepare(QStringLiteral("ATTACH DATABASE ? AS %1 KEY ?").arg(quoted(schema)));
    if (!st.isValid()) {
        reportError();
        return int(em.throwMessage(Msg::OpenError));
    }
    st.bind(1, target);
    st.bind(2, password);
    SecureFiles::wipe(password);
    int rc = st.step();
    if (rc != SQLITE_DONE) {
        noteError();
        // The error has been noted, so the statement can go. It is reported before the DETACH,
        // whose own failure would overwrite the noted one.
        st = Statement();
        reportError();
        // A half-made attachment would hold the wrong key.
        exec(QStringLiteral("DETACH DATABASE %1").arg(quoted(schema)));
        return int(em.throwMessage(exists ? Msg::OpenError : Msg::CreateError));
    }
    st = Statement();
    m_attached.insert(schema);
    if (readOnly)
        m_readOnly.insert(schema);
    if (!exists)
        SecureFiles::restrict(path); // new files are the owner's alone, whatever the umask
    exec(QStringLiteral("PRAGMA %1.cache_size = -%2").arg(quoted(schema)).arg(m_settings.cacheKiB));

    // The first read proves the key. A station holding the file locked gets the recover time, once.
    const QString probe = QStringLiteral("SELECT count(*) FROM %1.sqlite_master").arg(quoted(schema));
    bool ok = exec(probe);
    // If the file is still locked after the second try, the schema stays attached but counts as
    // read-only, and 0 lets the caller go on. StoreFile::bringUpToDate() is not run in that case.
    if (!ok && m_lastCode == SQLITE_BUSY) {
        setBusyTimeout(m_settings.recoverSeconds * 1000);
        ok = exec(probe);
        if (!ok && m_lastCode == SQLITE_BUSY) {
            em.throwMessage(Msg::AccessDenied);
            m_readOnly.insert(schema);
            return 0;
        }
    }
    if (ok && !StoreFile::bringUpToDate(*this, schema, readOnly, m_settings.recoverSeconds * 1000))
        ok = false;
    if (!ok) {
        reportError();
        exec(QStringLiteral("DETACH DATABASE %1").arg(quoted(schema)));
        m_attached.remove(schema);
        m_readOnly.remove(schema);
        em.setFile(t.messageName);
        return int(em.throwMessage(Msg::OpenError));
    }
    return 0;
}

QString Database::createTableSql(const TableDef& t, const QString& schema)
{
    QStringList cols;
    for (const FieldDef& f : t.fields)
        cols << quoted(f.column()) + u' ' + columnType(f);
    // The watch on a record: every rewrite counts it up, so a stale rewrite is recognised.
    cols << QStringLiteral("\"_VERSION\" INTEGER NOT NULL DEFAULT 0");
    const QString name = schema.isEmpty() ? quoted(t.label) : quoted(schema) + u'.' + quoted(t.label);
    return QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (%2)").arg(name, cols.join(QStringLiteral(", ")));
}

// Gives one statement for each key that is neither dynamic nor without components, in dictionary
// order. prepareTable() walks the keys with the same test and a running index, so the two
// conditions must stay alike. Only the index name carries the schema: SQLite does not accept one
// before the table name after ON, and an index always lives in its table's file.
QStringList Database::createIndexSql(const TableDef& t, const QString& schema)
{
    QStringList out;
    for (const KeyDef& k : t.keys) {
        if (k.dynamic || k.components.empty())
            continue;
        QStringList comps;
        for (const KeyComponent& c : k.components)
            comps << quoted(t.fields[c.field].column()) + (c.descending ? QStringLiteral(" DESC") : QString());
        const QString name = schema.isEmpty() ? quoted(indexName(t, k))
                                              : quoted(schema) + u'.' + quoted(indexName(t, k));
        out << QStringLiteral("CREATE %1INDEX %2 ON %3 (%4)")
                   .arg(k.unique ? QStringLiteral("UNIQUE ") : QString(), name, quoted(t.label),
                        comps.join(QStringLiteral(", ")));
    }
    return out;
}

// Compares the table in the file with the dictionary and mends the difference: a missing table is
// created whole, an existing one gets its missing columns and has differing indexes rebuilt.
// Nothing is removed except the indexes about to be made again, and columns unknown to the
// dictionary stay. Returns 0 when the table is usable, else the level of the message shown.
int Database::prepareTable(const TableDef& t, const QString& schema)
{
    ErrorManager& em = errors();
    em.setFile(t.messageName);
    const bool readOnly = m_readOnly.contains(schema);
    // Rows for the table and for its indexes both carry the table's name in tbl_name, so one query
    // tells whether the table exists and how each index was defined.
    Statement st = prepare(
        QStringLiteral("SELECT name, sql FROM %1.sqlite_master WHERE tbl_name = ?").arg(quoted(schema)));
    if (!st.isValid()) {
        reportError();
        return int(em.throwMessage(Msg::OpenError));
    }
    st.bind(1, t.label);
    bool hasTable = false;
    QHash<QString, QString> indexes;
    int rc;
    while ((rc = st.step()) == SQLITE_ROW) {
        const QString name = st.columnText(0);
        if (name.compare(t.label, Qt::CaseInsensitive) == 0)
            hasTable = true;
        else
            indexes.insert(name.toUpper(), st.columnText(1));
    }
    if (rc != SQLITE_DONE) {
        noteError();
        st = Statement();
        reportError();
        return int(em.throwMessage(Msg::OpenError));
    }
    st = Statement();

    // Built without a schema because SQLite stores index definitions that way: it drops the schema
    // name and IF NOT EXISTS from the text kept in sqlite_master. With the schema in it, no index
    // would ever match and all would be rebuilt at each open.
    const QStringList wantedIndexes = createIndexSql(t, QString());
    if (!hasTable) {
        if (!t.createWhenMissing) {
            noteError(SQLITE_ERROR, QStringLiteral("no such table: %1").arg(t.label));
            reportError();
            return int(em.throwMessage(Msg::OpenError));
        }
        if (readOnly) {
            noteError(SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
            reportError();
            return int(em.throwMessage(Msg::CreateError));
        }
        // Two stations may create the same table at once: each statement tolerates the other.
        QStringList script{createTableSql(t, schema)};
        for (const QString& sql : createIndexSql(t, schema))
            script << QString(sql).replace(QStringLiteral("INDEX "), QStringLiteral("INDEX IF NOT EXISTS "));
        if (!schemaWrite(script)) {
            reportError();
            return int(em.throwMessage(Msg::CreateError));
        }
        return 0;
    }

    // Columns a file made by an older layout lacks are added, so its records stay readable.
    QSet<QString> columns;
    {
        Statement info = prepare(QStringLiteral("PRAGMA %1.table_info(%2)").arg(quoted(schema), quoted(t.label)));
        while (info.isValid() && info.step() == SQLITE_ROW)
            columns.insert(info.columnText(1).toUpper());
    }
    QStringList missingColumns;
    for (const FieldDef& f : t.fields)
        if (!columns.contains(f.column().toUpper()))
            missingColumns << quoted(f.column()) + u' ' + columnType(f);
    if (!columns.contains(QStringLiteral("_VERSION")))
        missingColumns << QStringLiteral("\"_VERSION\" INTEGER NOT NULL DEFAULT 0");

    // A key whose index is missing or differs from the dictionary is an invalid key: rebuild it.
    QStringList rebuild;
    int i = 0;
    for (const KeyDef& k : t.keys) {
        if (k.dynamic || k.components.empty())
            continue;
        // The index moves on only for keys that createIndexSql() also wrote out. For a missing
        // index the stored text is empty, which never equals the wanted one, so missing and
        // changed indexes take the same path.
        const QString wanted = wantedIndexes.at(i++);
        const QString have = indexes.value(indexName(t, k).toUpper());
        if (simplified(have).compare(simplified(wanted), Qt::CaseInsensitive) != 0)
            rebuild << indexName(t, k);
    }
    if (rebuild.isEmpty() && missingColumns.isEmpty())
        return 0;
    if (!rebuild.isEmpty())
        em.throwMessage(Msg::InvalidKey);
    if (readOnly) {
        noteError(SQLITE_READONLY, QStringLiteral("attempt to write a readonly database"));
        reportError();
        return int(em.throwMessage(Msg::KeyNotBuilt));
    }
    // Columns come first, since a rebuilt index may cover a column that is only now being added.
    // The whole script runs as one transaction in schemaWrite(), so a failure does not leave an
    // index dropped and not remade.
    QStringList script;
    for (const QString& col : missingColumns)
        script << QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(qualified(t), col);
    const QStringList withSchema = createIndexSql(t, schema);
    i = 0;
    for (const KeyDef& k : t.keys) {
        if (k.dynamic || k.components.empty())
            continue;
        const QString sql = withSchema.at(i++);
        if (!rebuild.contains(indexName(t, k)))
            continue;
        script << QStringLiteral("DROP INDEX IF EXISTS %1.%2").arg(quoted(schema), quoted(indexName(t, k))) << sql;
    }
    if (!schemaWrite(script)) {
        reportError();
        return int(em.throwMessage(Msg::KeyNotBuilt));
    }
    return 0;
}

bool Database::schemaWrite(const QStringList& script)
{
    // Inside a running transaction the statements join it; otherwise they make one of their own.
    const bool own = m_depth == 0;
    if (own && !exec(QStringLiteral("BEGIN")))
        return false;
    bool ok = true;
    // On the server the stations change the layout in turn, each statement written to pass over
    // what another station has just made.
    if (m_server)
        ok = exec(ServerSql::layoutLockSql());
    for (const QString& sql : script)
        if (!ok || !(ok = exec(sql)))
            break;
    if (!own) {
        // The transaction belongs to someone else, so it is not ended here. The flag makes the
        // outermost commit() roll back, and a layout changed only in part is never committed.
        if (!ok)
            m_failed = true;
        return ok;
    }
    if (ok && exec(QStringLiteral("COMMIT")))
        return true;
    // The ROLLBACK may fail and note an error of its own, so the first one is kept and put back
    // for the caller's message.
    const int code = m_lastCode;
    const QString msg = m_lastMessage;
    exec(QStringLiteral("ROLLBACK"));
    noteError(code, msg);
    return false;
}

// Checks a table once per connection: the name enters m_openTables only after every step has
// succeeded, so a failed table is tried again on its next use. Configuration tables skip attach(),
// their file being the main database already.
int Database::openTable(const TableDef& t)
{
    const QString q = qualified(t);
    if (m_openTables.contains(q))
        return 0;
    int level = 0;
    if (!connect(t, &level))
        return level ? level : int(Level::Fatal);
    if (m_server) {
        if (const int l = attachServer(t))
            return l;
        if (const int l = prepareServerTable(t, schemaOf(t)))
            return l;
        m_openTables.insert(q);
        return 0;
    }
    if (t.password != Password::Configuration) {
        if (const int l = attach(t))
            return l;
    }
    if (const int l = prepareTable(t, schemaOf(t)))
        return l;
    m_openTables.insert(q);
    return 0;
}

// Returns 0 once the transaction has started. Anything else is either the message level of a table
// that would not open or an SQLite code, and then no new level has been entered, so the caller
// must not call commit() or rollback() for it.
int Database::begin(const std::vector<const TableDef*>& tables, int waitMs)
{
    for (const TableDef* t : tables)
        if (const int l = openTable(*t))
            return l;
    if (m_server)
        return beginServer(tables, waitMs);
    if (!m_db) {
        noteError(SQLITE_MISUSE, QStringLiteral("no connection"));
        return SQLITE_MISUSE;
    }
    // The savepoint is named after the depth it opens: with m_depth at 1 this makes tbx_2 and
    // raises the depth to 2, and commit() or rollback() at depth 2 uses that same name. A nested
    // call neither joins the queue nor locks its files ahead, so the outermost call should name
    // every table the work will write.
    if (m_depth > 0) {
        if (!exec(QStringLiteral("SAVEPOINT tbx_%1").arg(m_depth + 1)))
            return m_lastCode ? m_lastCode : SQLITE_ERROR;
        ++m_depth;
        return 0;
    }
    if (waitMs < 0)
        waitMs = m_settings.transactionWaitMs;
    const auto started = std::chrono::steady_clock::now();
    // A folder that may not be written gets no lock file: its stations only read.
    if (writable(folder()) && !m_queue.acquire(pathOf(WriteQueue::fileName()), waitMs)) {
        noteError(SQLITE_BUSY, QStringLiteral("database is locked"));
        return SQLITE_BUSY;
    }
    // Time spent in the queue comes off the wait for locks: with waitMs 2000 and 500 ms in the
    // queue, the busy limit becomes 1500. When nothing is left, the limit is still 1 ms, so each
    // file gets a try.
    const int spent = int(
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - started).count());
    // Lock the files in one order on every station, so two stations never wait on each other.
    QStringList schemas;
    std::vector<const TableDef*> byName;
    for (const TableDef* t : tables) {
        const QString s = schemaOf(*t);
        if (!schemas.contains(s)) {
            schemas << s;
            byName.push_back(t);
        }
    }
    // Sorts positions rather than names, because schemas and byName must keep matching. Schemas B,
    // main, A at positions 0, 1, 2 give the order 2, 0, 1. Tables that share a file need one lock
    // only, so each schema appears once.
    std::vector<int> order(byName.size());
    for (int i = 0; i < int(order.size()); ++i)
        order[i] = i;
    std::sort(order.begin(), order.end(), [&](int a, int b) { return schemas[a] < schemas[b]; });

    // A plain BEGIN takes no lock yet; the writes below collect them one file at a time.
    if (!exec(QStringLiteral("BEGIN"))) {
        m_queue.release();
        return m_lastCode;
    }
    setBusyTimeout(std::max(waitMs - spent, 1));
    bool ok = true;
    for (int i : order) {
        // An empty write takes the file's write lock now, waiting for other stations as long as allowed.
        if (!exec(QStringLiteral("DELETE FROM %1 WHERE 0").arg(qualified(*byName[i])))) {
            ok = false;
            break;
        }
    }
    setBusyTimeout(m_settings.recoverSeconds * 1000);
    if (!ok) {
        const int code = m_lastCode;
        const QString msg = m_lastMessage;
        exec(QStringLiteral("ROLLBACK"));
        m_queue.release();
        noteError(code, msg);
        return code ? code : SQLITE_BUSY;
    }
    // Set only when every lock is held, so inTransaction() is never true for a start that failed.
    m_depth = 1;
    m_failed = false;
    return 0;
}

// An inner commit only merges its savepoint into the outer transaction; the files change for good
// with the outermost one. The depth goes down on failure too, so each successful begin() is
// matched by exactly one commit() or rollback(). A failed outermost commit has already been rolled
// back when this returns.
int Database::commit()
{
    if (m_depth <= 0)
        return 0;
    if (m_depth > 1) {
        const bool ok = exec(QStringLiteral("RELEASE tbx_%1").arg(m_depth));
        --m_depth;
        return ok ? 0 : (m_lastCode ? m_lastCode : SQLITE_ERROR);
    }
    m_depth = 0;
    if (m_failed) {
        exec(QStringLiteral("ROLLBACK"));
        endTransaction();
        noteError(SQLITE_ABORT, QStringLiteral("transaction rolled back"));
        return SQLITE_ABORT;
    }
    if (!exec(QStringLiteral("COMMIT"))) {
        const int code = m_lastCode;
        const QString msg = m_lastMessage;
        // A COMMIT refused with SQLITE_BUSY leaves the transaction open, so it is ended here;
        // otherwise its locks would stay and the next BEGIN would fail.
        exec(QStringLiteral("ROLLBACK"));
        endTransaction();
        noteError(code, msg);
        return code ? code : SQLITE_ERROR;
    }
    endTransaction();
    return 0;
}

// Does nothing outside a transaction. The error noted before the call is put back at the end, so
// code that rolls back after a failed write can still use reportError() or writeFailureMessage()
// for the real cause.
void Database::rollback()
{
    if (m_depth <= 0)
        return;
    const int code = m_lastCode;
    const QString msg = m_lastMessage;
    if (m_depth > 1) {
        // Only the inner work goes: the outer transaction keeps what it did before.
        exec(QStringLiteral("ROLLBACK TO tbx_%1").arg(m_depth));
        // ROLLBACK TO undoes the work but leaves the savepoint in place; the RELEASE removes it,
        // so the name can be used again at this depth.
        exec(QStringLiteral("RELEASE tbx_%1").arg(m_depth));
        --m_depth;
    } else {
        m_depth = 0;
        exec(QStringLiteral("ROLLBACK"));
        endTransaction();
    }
    noteError(code, msg);
}

// Runs after the COMMIT or ROLLBACK, never before: giving up the queue earlier would let the next
// station in while this one still holds the file locks.
void Database::endTransaction()
{
    m_failed = false;
    m_queue.release();
    if (m_server)
        m_server->transactionEnded();
}

// Works on a handle of its own and leaves the shared connection alone. The key is set before the
// first write so that the file is enciphered from its first page, and rc carries the first failure
// past all later steps. The handle is closed on every path, and file access is restricted only
// after success.
bool Database::createConfigurationFile(const QString& path, const QString& password, QString* error)
{
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    const QByteArray key = password.toUtf8();
    if (rc == SQLITE_OK)
        rc = sqlite3_key(h, key.constData(), int(key.size()));
    auto run = [&](const QString& sql) {
        if (rc != SQLITE_OK)
            return;
        char* err = nullptr;
        rc = sqlite3_exec(h, sql.toUtf8().constData(), nullptr, nullptr, &err);
        if (rc != SQLITE_OK && error)
            *error = err ? QString::fromUtf8(err) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_free(err);
    };
    if (rc == SQLITE_OK)
        rc = StoreFile::stamp(h);
    run(createTableSql(tableDef(T_Config), QString()));
    // Failures outside the lambda, such as the open or the key, have set no text yet, so the
    // general text for the code stands in.
    if (rc != SQLITE_OK && error && error->isEmpty())
        *error = QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close_v2(h);
    if (rc == SQLITE_OK)
        SecureFiles::restrict(path);
    return rc == SQLITE_OK;
}

} // namespace tbx
