/*
 * Copies a data folder's enciphered files and its INI file into a dated folder, and puts such a
 * copy back. Taking a backup goes file by file through online copy, read-back check and sync, and
 * only then gives the folder its final name with one rename. Restoring runs the check first,
 * stages the incoming files beside the live ones, moves the live ones aside and renames the staged
 * ones into place. Listing and pruning go by folder names alone, so they depend on the stamp and
 * the ".partial" ending that taking a backup writes.
 */
#include "FolderBackup.h"
#include "SecureFiles.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>
#include <cstdio>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

const QString kPartial = QStringLiteral(".partial");
// Runs from year to second in fixed widths, so sorting the names as text sorts them by time.
// list() cuts names to this length, 19 characters, before parsing them.
const QString kStampFormat = QStringLiteral("yyyy-MM-dd_HH-mm-ss");
const QString kIni = QStringLiteral("Tabacora.Ini");

QString keyFor(const QString& fileName, const FolderRekey::Keys& keys)
{
    return keys.key(fileName);
}

// Returns null when the file cannot be opened or keyed, with the handle already closed; otherwise
// the caller closes it. A wrong password is not noticed here, because sqlite3_key does not test
// it: the first page read fails instead.
sqlite3* openKeyed(const QString& path, const QString& password, int flags)
{
    sqlite3* h = nullptr;
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, flags, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(h);
        return nullptr;
    }
    QByteArray key = password.toUtf8();
    const int rc = sqlite3_key(h, key.constData(), int(key.size()));
    SecureFiles::wipe(key);
    // The page size has to be set after the key and before the first read, or the pages would be
    // deciphered in the wrong size.
    if (rc != SQLITE_OK || sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr) != SQLITE_OK) {
        sqlite3_close_v2(h);
        return nullptr;
    }
    return h;
}

// Returns "ok", the first problem found, or SQLite's error text when the check cannot run, as
// happens under a wrong key.
QString integrity(sqlite3* h)
{
    sqlite3_stmt* st = nullptr;
    QString out;
    // quick_check reads every page (each one's authentication code checked under the key) and walks
    // the b-trees; the full integrity_check also matches every index entry against its table,
    // fourteen times slower on a million cigars, for faults a copy of whole pages cannot make.
    if (sqlite3_prepare_v2(h, "PRAGMA quick_check", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
    else
        out = QString::fromUtf8(sqlite3_errmsg(h));
    sqlite3_finalize(st);
    return out;
}

// Under a wrong password the text from integrity() contains "not a database", which becomes a
// message about the password; other faults pass through as SQLite words them.
bool checkFile(const QString& path, const QString& password, QString* error)
{
    sqlite3* h = openKeyed(path, password, SQLITE_OPEN_READONLY);
    const QString result = h ? integrity(h) : QStringLiteral("it does not open");
    if (h)
        sqlite3_close_v2(h);
    if (result == QLatin1String("ok"))
        return true;
    if (error)
        *error = QStringLiteral("%1: %2").arg(QFileInfo(path).fileName(),
                                              result.contains(QLatin1String("not a database"))
                                                  ? QStringLiteral("it does not open under the password")
                                                  : result);
    return false;
}

qint64 folderBytes(const QString& path)
{
    qint64 bytes = 0;
    QDirIterator it(path, QDir::Files);
    while (it.hasNext())
        bytes += QFileInfo(it.next()).size();
    return bytes;
}

// Copies one enciphered file with the online backup, a few pages at a time so that other stations'
// writes get through; a write by another station restarts the copy by itself.
bool copyDatabase(const QString& source, const QString& target, const QString& password, qint64 doneBefore,
                  qint64 total, const FolderBackup::Progress& progress, bool* cancelled, QString* error)
{
    sqlite3* src = openKeyed(source, password, SQLITE_OPEN_READONLY);
    sqlite3* dst = src ? openKeyed(target, password, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE) : nullptr;
    bool ok = false;
    if (src && dst) {
        sqlite3_backup* b = sqlite3_backup_init(dst, "main", src, "main");
        if (b) {
            int rc = SQLITE_OK;
            const qint64 pageBytes = 4096;
            // Busy and locked are passing states for the online backup: the step is tried again
            // after a short sleep, until it gets through or the progress callback cancels.
            // SQLITE_DONE or a real error ends the loop.
            while (rc == SQLITE_OK || rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
                rc = sqlite3_backup_step(b, 256);
                if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
                    QThread::msleep(5);
                // Both counts are those of the last step. With 1,000 pages the first step leaves
                // 744, so 256 * 4,096 = 1,048,576 bytes are done; if this is the only file, of
                // 4,096,000 bytes, the fraction is 0.256.
                const qint64 copied = qint64(sqlite3_backup_pagecount(b) - sqlite3_backup_remaining(b)) * pageBytes;
                if (progress && !progress(total > 0 ? double(doneBefore + copied) / double(total) : 1.0)) {
                    *cancelled = true;
                    break;
                }
            }
            sqlite3_backup_finish(b);
            // A cancel counts even when the last step had finished the copy. It sets no error text
            // here; take() writes that message.
            ok = rc == SQLITE_DONE && !*cancelled;
            if (!ok && !*cancelled)
                *error = QStringLiteral("%1: %2").arg(QFileInfo(source).fileName(),
                                                      QString::fromUtf8(sqlite3_errstr(rc)));
        } else {
            *error = QStringLiteral("%1: %2").arg(QFileInfo(source).fileName(), QString::fromUtf8(sqlite3_errmsg(dst)));
        }
    } else {
        *error = QStringLiteral("%1 does not open under the password").arg(QFileInfo(source).fileName());
    }
    if (dst)
        sqlite3_close_v2(dst);
    if (src)
        sqlite3_close_v2(src);
    return ok;
}

bool copyPlain(const QString& source, const QString& target, QString* error)
{
    QFile::remove(target);
    if (!QFile::copy(source, target)) {
        *error = QStringLiteral("%1 could not be copied").arg(QFileInfo(source).fileName());
        return false;
    }
    return true;
}

// mkpath also succeeds for a folder that is already there, and its permissions are then set again.
// The execute bit is what lets the owner enter the folder.
bool makePrivateFolder(const QString& path)
{
    if (!QDir().mkpath(path))
        return false;
    return QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace

QString FolderBackup::backupsFolder(const QString& folder)
{
    return QDir(folder).filePath(QStringLiteral("Backups"));
}

QStringList FolderBackup::filesToCopy(const QString& folder)
{
    QStringList files = FolderRekey::encipheredFiles(folder);
    if (QFileInfo::exists(QDir(folder).filePath(kIni)))
        files << kIni;
    return files;
}

bool FolderBackup::take(const QString& folder, const FolderRekey::Keys& keys, QString* made, QString* error,
                        const Progress& progress)
{
    QString scratch;
    QString& err = error ? *error : scratch;
    const QString root = backupsFolder(folder);
    if (!makePrivateFolder(root)) {
        err = QStringLiteral("The folder %1 could not be made.").arg(QDir::toNativeSeparators(root));
        return false;
    }
    QString name = QDateTime::currentDateTime().toString(kStampFormat);
    // A second backup within the same second gets "-2", the next one "-3". list() can still read
    // their date, since it looks at the first 19 characters only.
    for (int n = 2; QFileInfo::exists(QDir(root).filePath(name)); ++n)
        name = QDateTime::currentDateTime().toString(kStampFormat) + QStringLiteral("-%1").arg(n);
    const QString partial = QDir(root).filePath(name + kPartial);
    QDir(partial).removeRecursively();
    if (!makePrivateFolder(partial)) {
        err = QStringLiteral("The folder %1 could not be made.").arg(QDir::toNativeSeparators(partial));
        return false;
    }
    const QStringList files = filesToCopy(folder);
    qint64 total = 0;
    for (const QString& f : files)
        total += QFileInfo(QDir(folder).filePath(f)).size();
    qint64 done = 0;
    bool cancelled = false;
    bool ok = true;
    for (const QString& f : files) {
        const QString source = QDir(folder).filePath(f);
        const QString target = QDir(partial).filePath(f);
        // The INI file has no read-back check. For the others, && skips the check after a failed
        // or cancelled copy, so the first message stands.
        if (f == kIni)
            ok = copyPlain(source, target, &err);
        else
            ok = copyDatabase(source, target, keyFor(f, keys), done, total, progress, &cancelled, &err) &&
                 checkFile(target, keyFor(f, keys), &err);
        if (!ok)
            break;
        SecureFiles::restrict(target);
        SecureFiles::sync(target);
        done += QFileInfo(source).size();
    }
    if (!ok) {
        QDir(partial).removeRecursively();
        if (cancelled)
            err = QStringLiteral("The backup was cancelled; nothing was kept.");
        return false;
    }
    const QString whole = QDir(root).filePath(name);
    // Both names lie in the same folder, so this is a single step: list() sees either the
    // ".partial" name, which it skips, or the finished backup.
    if (std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(whole).constData()) != 0) {
        QDir(partial).removeRecursively();
        err = QStringLiteral("The backup could not be put in place.");
        return false;
    }
    SecureFiles::sync(root);
    if (made)
        *made = whole;
    // The answer is ignored: the backup is in place by now and can no longer be cancelled.
    if (progress)
        progress(1.0);
    return true;
}

QList<FolderBackup::Entry> FolderBackup::list(const QString& folder)
{
    QList<Entry> entries;
    const QDir root(backupsFolder(folder));
    for (const QFileInfo& fi : root.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name | QDir::Reversed)) {
        // "Replaced 2026-12-18_21-05-00" is cut to "Replaced 2026-12-18", which is no valid date,
        // so the folders kept by restore() do not count as backups. A ".partial" name does parse
        // and needs its own test.
        const QDateTime taken = QDateTime::fromString(fi.fileName().left(kStampFormat.size()), kStampFormat);
        if (!taken.isValid() || fi.fileName().endsWith(kPartial))
            continue;
        entries.append({fi.absoluteFilePath(), fi.fileName(), taken, folderBytes(fi.absoluteFilePath())});
    }
    return entries;
}

// Removes the ".partial" folders first, so it must not run while a take() on the same folder is
// under way. The folders restore() keeps are left alone, as list() does not return them.
void FolderBackup::prune(const QString& folder, int keep)
{
    const QDir root(backupsFolder(folder));
    for (const QFileInfo& fi : root.entryInfoList({QStringLiteral("*") + kPartial}, QDir::Dirs | QDir::NoDotAndDotDot))
        QDir(fi.absoluteFilePath()).removeRecursively();
    const QList<Entry> entries = list(folder);
    // Entries are newest first: with five backups and keep 3, entries 3 and 4 go. A negative keep
    // counts as 0 and removes them all.
    for (int i = qMax(keep, 0); i < entries.size(); ++i)
        QDir(entries.at(i).path).removeRecursively();
}

// Goes through the files the backup has; only QMD.TPS must be there, since a data folder may have
// lacked others when it was copied. Stops at the first file that fails, leaving its message in the
// error text.
bool FolderBackup::check(const QString& backupPath, const FolderRekey::Keys& keys, QString* error)
{
    const QDir dir(backupPath);
    const QStringList files = dir.entryList({QStringLiteral("*.TPS")}, QDir::Files, QDir::Name);
    if (!files.contains(QLatin1String("QMD.TPS"))) {
        if (error)
            *error = QStringLiteral("The backup holds no configuration file (QMD.TPS).");
        return false;
    }
    for (const QString& f : files)
        if (!checkFile(dir.filePath(f), keyFor(f, keys), error))
            return false;
    return true;
}

bool FolderBackup::restore(const QString& folder, const QString& backupPath, const FolderRekey::Keys& keys,
                           QString* replacedInto, QString* error)
{
    QString scratch;
    QString& err = error ? *error : scratch;
    if (!check(backupPath, keys, &err))
        return false;
    const QDir data(folder);
    const QDir backup(backupPath);
    const QStringList incoming = backup.entryList({QStringLiteral("*.TPS")}, QDir::Files, QDir::Name);
    // First every incoming file beside its place, so that a failure replaces nothing.
    for (const QString& f : incoming) {
        const QString staged = data.filePath(f + QStringLiteral(".restore"));
        if (!copyPlain(backup.filePath(f), staged, &err) || !SecureFiles::sync(staged)) {
            for (const QString& g : incoming)
                QFile::remove(data.filePath(g + QStringLiteral(".restore")));
            return false;
        }
        SecureFiles::restrict(staged);
    }
    const QString kept = QDir(backupsFolder(folder))
                             .filePath(QStringLiteral("Replaced ") +
                                       QDateTime::currentDateTime().toString(kStampFormat));
    makePrivateFolder(kept);
    // The files being replaced, and the storage files the backup does not have (they were made
    // after it), go to the kept folder; their journals too.
    QStringList outgoing = FolderRekey::encipheredFiles(folder);
    // encipheredFiles() leaves out plain files, so a plain file about to be replaced is added here
    // and kept as well.
    for (const QString& f : incoming)
        if (!outgoing.contains(f) && QFileInfo::exists(data.filePath(f)))
            outgoing << f;
    for (const QString& f : std::as_const(outgoing)) {
        // SQLite would take a journal left behind as belonging to the restored file and roll it
        // back into it, so the journal moves away with its database.
        for (const QString& name : {f, f + QStringLiteral("-journal")})
            if (QFileInfo::exists(data.filePath(name)))
                std::rename(QFile::encodeName(data.filePath(name)).constData(),
                            QFile::encodeName(QDir(kept).filePath(name)).constData());
    }
    for (const QString& f : incoming) {
        // A failure here undoes nothing: files already renamed stay in place and the others remain
        // under their ".restore" names.
        if (std::rename(QFile::encodeName(data.filePath(f + QStringLiteral(".restore"))).constData(),
                        QFile::encodeName(data.filePath(f)).constData()) != 0) {
            err = QStringLiteral("%1 could not be put in place; the replaced files are kept in %2.")
                      .arg(f, QDir::toNativeSeparators(kept));
            return false;
        }
    }
    SecureFiles::sync(folder);
    if (replacedInto)
        *replacedInto = kept;
    return true;
}

} // namespace tbx
