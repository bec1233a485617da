/*
 * Creates storage files and converts them to the current layout while other stations may be doing
 * the same. A missing file is built, keyed and stamped under a temporary name, then appears under
 * its real name in one step. An opened file is judged by its user_version: an older one gets the
 * statements of upgradeScript and its new version number in one transaction, so a value is not
 * multiplied up twice. Stamping a new file keeps it out of that conversion.
 */
#include "StoreFile.h"
#include "Database.h"
#include "Records.h"
#include "SecureFiles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <chrono>
#include <thread>
#include <sqlcipher/sqlite3.h>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tbx {

namespace {

// A decimal whose stored scale was widened: its values are multiplied up once.
struct ScaleChange
{
    int version; // the layout version that widened it
    int table;
    const char* field;
    int oldPlaces;
};

// The new number of places is not listed: upgradeScript takes it from the current TableDef.
constexpr ScaleChange kScaleChanges[] = {
    {1, T_CIGARS, "LENGTH", 1},
    {1, T_Config, "MAXCIGARLENGTH", 2},
    {1, T_Config, "DEFAULTLENGTH", 2},
};

qint64 power10(int n)
{
    qint64 v = 1;
    for (int i = 0; i < n; ++i)
        v *= 10;
    return v;
}

// Moves `from` to `to` unless `to` exists; atomic on the local file systems the store supports.
bool moveIntoPlace(const QString& from, const QString& to)
{
#ifdef Q_OS_UNIX
    // link() fails when the target exists, where a POSIX rename() would replace it. On success the
    // file briefly has two names, and removing `from` leaves the final one.
    const bool ok = ::link(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
    QFile::remove(from);
    return ok;
#else
    const bool ok = QFile::rename(from, to);
    if (!ok)
        QFile::remove(from);
    return ok;
#endif
}

} // namespace

int StoreFile::stamp(sqlite3* handle)
{
    int rc = sqlite3_exec(handle, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(handle, QStringLiteral("PRAGMA user_version = %1").arg(kLayoutVersion).toUtf8().constData(),
                          nullptr, nullptr, nullptr);
    return rc;
}

bool StoreFile::createMissing(const QString& path, const QString& password, QString* error)
{
    // An existing file is accepted as it is; neither its password nor its layout is checked here.
    if (QFileInfo::exists(path))
        return true;
    // The process id keeps programs on one machine from building in the same temporary file; a
    // leftover of that name is removed first.
    const QString temp = QStringLiteral("%1.%2.new").arg(path).arg(QCoreApplication::applicationPid());
    QFile::remove(temp);
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &h, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE,
                             nullptr);
    const QByteArray key = password.toUtf8();
    if (rc == SQLITE_OK && !key.isEmpty())
        rc = sqlite3_key(h, key.constData(), int(key.size()));
    // The first write enciphers page 1 with the file's salt: the file is whole from here on.
    if (rc == SQLITE_OK)
        rc = stamp(h);
    // When memory runs out SQLite gives no handle, and only the code can supply a text.
    if (rc != SQLITE_OK && error)
        *error = h ? QString::fromUtf8(sqlite3_errmsg(h)) : QString::fromUtf8(sqlite3_errstr(rc));
    sqlite3_close_v2(h);
    if (rc != SQLITE_OK) {
        QFile::remove(temp);
        QFile::remove(temp + QStringLiteral("-journal"));
        return false;
    }
    SecureFiles::restrict(temp); // the owner's alone before anybody can see it under its name
    // Another station may have been quicker: then its file is the one everybody opens.
    if (!moveIntoPlace(temp, path) && !QFileInfo::exists(path)) {
        // Reached only when the move failed and no other station's file is there either.
        if (error)
            *error = QStringLiteral("cannot move the new file into place");
        return false;
    }
    return true;
}

QStringList StoreFile::upgradeScript(const QString& schema, int fromVersion, const QStringList& tablesInFile)
{
    QStringList script;
    for (const ScaleChange& c : kScaleChanges) {
        if (c.version <= fromVersion)
            continue;
        const TableDef& t = tableDef(c.table);
        if (!tablesInFile.contains(t.label, Qt::CaseInsensitive))
            continue;
        const int field = t.fieldIndex(QString::fromLatin1(c.field));
        // With three places now and one before, the factor is 10^(3-1) = 100: a length of 12.5
        // stored as 125 becomes 12500.
        const qint64 factor = power10(t.fields[field].places - c.oldPlaces);
        const QString col = u'"' + t.fields[field].column() + u'"';
        script << QStringLiteral("UPDATE \"%1\".\"%2\" SET %3 = %3 * %4").arg(schema, t.label, col).arg(factor);
    }
    // The version goes last and belongs in the caller's transaction; without it the next opening
    // would multiply the same values again.
    script << QStringLiteral("PRAGMA \"%1\".user_version = %2").arg(schema).arg(kLayoutVersion);
    return script;
}

bool StoreFile::bringUpToDate(Database& db, const QString& schema, bool readOnly, int waitMs)
{
    const QString quotedSchema = u'"' + schema + u'"';
    auto version = [&](bool* ok) {
        Statement st = db.prepare(QStringLiteral("PRAGMA %1.user_version").arg(quotedSchema));
        const int rc = st.isValid() ? st.step() : SQLITE_ERROR;
        *ok = rc == SQLITE_ROW;
        if (!*ok)
            db.captureError();
        return *ok ? int(st.columnInt(0)) : -1;
    };
    bool ok = false;
    int v = version(&ok);
    if (!ok)
        return false;
    // The usual case ends here, without a transaction.
    if (v == kLayoutVersion)
        return true;
    if (v > kLayoutVersion) {
        db.noteFailure(SQLITE_CANTOPEN, QStringLiteral("the file was written by a newer version of Tabacora"));
        return false;
    }
    if (readOnly) {
        db.noteFailure(SQLITE_READONLY, QStringLiteral("the file is in an older layout and must be opened once "
                                                       "with write access to be converted"));
        return false;
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    for (;;) {
        // Read again inside the transaction: another station may have converted it meanwhile.
        bool done = db.exec(QStringLiteral("BEGIN"));
        if (done) {
            // When another station has finished the conversion, the version is current now, no
            // script runs and the empty transaction is simply committed.
            v = version(&done);
            QStringList tables;
            if (done && v < kLayoutVersion) {
                Statement st = db.prepare(
                    QStringLiteral("SELECT name FROM %1.sqlite_master WHERE type = 'table'").arg(quotedSchema));
                while (st.isValid() && st.step() == SQLITE_ROW)
                    tables << st.columnText(0);
                // Ends the query on the table list before the updates start.
                st = Statement();
                for (const QString& sql : upgradeScript(schema, v, tables))
                    if (!(done = db.exec(sql)))
                        break;
            }
            if (done)
                done = db.exec(QStringLiteral("COMMIT"));
        }
        if (done)
            return true;
        // ROLLBACK runs through the same connection and may overwrite the error, so code and
        // message are saved first and noted again afterwards.
        const int code = db.lastCode();
        const QString message = db.lastMessage();
        db.exec(QStringLiteral("ROLLBACK"));
        db.noteFailure(code, message);
        // Only a lock conflict is worth another try. The deadline is tested after the attempt, so
        // even a waitMs of 0 gives one full try.
        if ((code != SQLITE_BUSY && code != SQLITE_LOCKED) || std::chrono::steady_clock::now() >= until)
            return false;
        // Two stations converting at once: the one that could not take the file tries again.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace tbx
