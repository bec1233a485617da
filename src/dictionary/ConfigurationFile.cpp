/*
 * Puts the Config record into an encrypted database file of its own and places it in a folder.
 * deliver makes the folder, if the file is not there yet, and hands the starting preferences to
 * write. write has Database create the file under a temporary name, inserts the record through its
 * own SQLite connection, then renames the result. Failures come back as a result value, with a
 * text where the caller passed a string for it.
 */
#include "ConfigurationFile.h"
#include "Database.h"

#include <QDir>
#include <QFileInfo>
#include <QStringList>
#include <sqlcipher/sqlite3.h>

namespace tbx {

// Fields not set here keep what ConfigRecord starts with.
ConfigRecord ConfigurationFile::deliveredRecord()
{
    ConfigRecord c;
    c.MAXCIGARGAUGE = 80;
    c.MAXCIGARLENGTH = 12;
    c.DEFAULTRANK = 75;
    c.DEFAULTGAUGE = 45;
    c.DEFAULTLENGTH = 6;
    c.SHOWPRICEINFO = 1;
    c.OPENCIGARWINDOWATSTARTUP = 1;
    return c;
}

bool ConfigurationFile::writeEmpty(const QString& folder, const QString& password, QString* error)
{
    const QString path = QDir(folder).filePath(tableDef(T_Config).fileName());
    return Database::createConfigurationFile(path, password, error);
}

bool ConfigurationFile::write(const QString& folder, const ConfigRecord& record, const QString& password,
                              QString* error)
{
    const TableDef& t = tableDef(T_Config);
    const QString path = QDir(folder).filePath(t.fileName());
    // Written beside the final name and moved into place, so a failure never leaves half a file.
    const QString temp = path + QStringLiteral(".new");
    // Clears what an interrupted run may have left under the temporary name.
    QFile::remove(temp);
    if (!Database::createConfigurationFile(temp, password, error))
        return false;
    sqlite3* h = nullptr;
    int rc = sqlite3_open_v2(QFile::encodeName(temp).constData(), &h, SQLITE_OPEN_READWRITE, nullptr);
    const QByteArray key = password.toUtf8();
    if (rc == SQLITE_OK)
        rc = sqlite3_key(h, key.constData(), int(key.size()));
    // SQLCipher needs the key before anything touches the database, and the page size after the
    // key but before the first read; a size other than the file's makes it unreadable.
    if (rc == SQLITE_OK)
        rc = sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr);
    // Names and markers follow the order of t.fields, so field i binds to parameter i + 1 below,
    // as SQLite counts parameters from 1.
    QStringList cols, marks;
    for (const FieldDef& f : t.fields) {
        cols << u'"' + f.column() + u'"';
        marks << QStringLiteral("?");
    }
    sqlite3_stmt* st = nullptr;
    if (rc == SQLITE_OK) {
        const QByteArray sql =
            QStringLiteral("INSERT INTO \"Config\" (%1) VALUES (%2)").arg(cols.join(u','), marks.join(u',')).toUtf8();
        rc = sqlite3_prepare_v2(h, sql.constData(), -1, &st, nullptr);
    }
    if (rc == SQLITE_OK) {
        for (int i = 0; i < int(t.fields.size()); ++i)
            t.fields[i].bind(st, i + 1, record, t.fields[i]);
        rc = sqlite3_step(st) == SQLITE_DONE ? SQLITE_OK : sqlite3_errcode(h);
    }
    // The message belongs to the connection, so it is copied before the close.
    if (rc != SQLITE_OK && error)
        *error = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    // Closed before the file is removed or renamed, which Windows refuses while it is open.
    sqlite3_close_v2(h);
    if (rc != SQLITE_OK) {
        QFile::remove(temp);
        return false;
    }
    // QFile::rename does not overwrite, so the name has to be free first.
    QFile::remove(path);
    if (!QFile::rename(temp, path)) {
        if (error)
            *error = QStringLiteral("cannot move the new file into place");
        return false;
    }
    return true;
}

// An existing file is left as it is, which keeps the user's preferences when this runs at every
// start.
ConfigurationFile::Outcome ConfigurationFile::deliver(const QString& folder, QString* error)
{
    const QString path = QDir(folder).filePath(tableDef(T_Config).fileName());
    if (QFileInfo::exists(path))
        return AlreadyThere;
    if (!QDir().mkpath(folder)) {
        if (error)
            *error = QStringLiteral("cannot make the folder");
        return Failed;
    }
    return write(folder, deliveredRecord(), DataSettings().configPassword, error) ? Written : Failed;
}

} // namespace tbx
