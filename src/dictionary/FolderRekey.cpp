/*
 * Changes the password of a data folder's enciphered files in two phases, so that a crash leaves
 * either the old set or a set that can be completed. run() first writes a checked copy of each
 * file beside the original, then a commit note naming the files, then finish() renames the copies
 * into place, settles the marker and removes the note. recover() reads the state from disk: with a
 * note it goes forward, without one it deletes the copies. The key helpers supply the password or
 * raw key for each file, and encipherPlainFile() uses the same copy step for a single file.
 */
#include "FolderRekey.h"
#include "SqlNames.h"
#include "Database.h"
#include "SecureFiles.h"
#include "StationLock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStorageInfo>
#include <cstdio>
#include <openssl/evp.h>
#include <sqlcipher/sqlite3.h>

namespace tbx {

namespace {

// The fixed part of the candidates; encipheredFiles() adds the QUERY*.TPS files it finds and drops
// what is absent or plain.
const char* const kStorageFiles[] = {"QMD.TPS",       "CIGARS.TPS",   "Reference.TPS",
                                     "Locations.TPS", "Purchase.TPS", "Humidors.TPS"};
// Appended to the whole name, as in "CIGARS.TPS.rekey", so a copy lies in the same folder as its
// original: rename() cannot cross file systems, and recover() finds leftovers by this ending.
const QString kCopySuffix = QStringLiteral(".rekey");

// A connection to one file under one password, closed when it goes out of scope.
class KeyedFile
{
public:
    // Failure is reported through ok(), not thrown. SQLite usually hands back a handle even when
    // the open fails, which is why error() can still read a message and the destructor still
    // closes it.
    KeyedFile(const QString& path, const QString& password, bool create)
    {
        const int flags = SQLITE_OPEN_READWRITE | (create ? SQLITE_OPEN_CREATE : 0);
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, flags, nullptr) != SQLITE_OK)
            return;
        int rc = SQLITE_OK;
        if (!password.isEmpty()) { // an empty password reads a plain file
            QByteArray key = password.toUtf8();
            // Setting the key does not test it. A wrong one shows up at the first page read, which
            // the query on sqlite_master below forces.
            rc = sqlite3_key(m_db, key.constData(), int(key.size()));
            SecureFiles::wipe(key);
            rc = rc == SQLITE_OK && exec("PRAGMA cipher_page_size = 4096") ? SQLITE_OK : SQLITE_ERROR;
        }
        // The default page size is what a database attached later takes, so the export target gets
        // the same 4096-byte pages that the copy is later opened with.
        m_ok = rc == SQLITE_OK && exec("PRAGMA cipher_default_page_size = 4096") &&
               exec("SELECT count(*) FROM sqlite_master");
    }
    ~KeyedFile()
    {
        if (m_db)
            sqlite3_close_v2(m_db);
    }
    // Copying is barred because two objects would close the same handle.
    KeyedFile(const KeyedFile&) = delete;
    KeyedFile& operator=(const KeyedFile&) = delete;

    bool ok() const { return m_ok; }
    sqlite3* handle() const { return m_db; }
    QString error() const { return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QStringLiteral("out of memory"); }

    // Result rows are stepped through and dropped, so a SELECT can serve here purely as a test
    // that pages can be read.
    bool exec(const char* sql) { return sqlite3_exec(m_db, sql, nullptr, nullptr, nullptr) == SQLITE_OK; }
    // The first column of the first row of a query, as text.
    QString value(const QString& sql, const QString& bound = {})
    {
        sqlite3_stmt* st = nullptr;
        QString out;
        if (sqlite3_prepare_v2(m_db, sql.toUtf8().constData(), -1, &st, nullptr) == SQLITE_OK) {
            // A null `bound` means the query has no parameter, while an empty but non-null one is
            // bound as empty text. A query that fails or yields no row returns a null string,
            // which compares unequal to "ok" in the integrity check.
            if (!bound.isNull()) {
                const QByteArray b = bound.toUtf8();
                sqlite3_bind_text(st, 1, b.constData(), int(b.size()), SQLITE_TRANSIENT);
            }
            if (sqlite3_step(st) == SQLITE_ROW)
                out = QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        }
        sqlite3_finalize(st);
        return out;
    }
    QStringList tables()
    {
        QStringList names;
        sqlite3_stmt* st = nullptr;
        if (sqlite3_prepare_v2(m_db, "SELECT name FROM sqlite_master WHERE type = 'table' ORDER BY name", -1, &st,
                               nullptr) == SQLITE_OK)
            while (sqlite3_step(st) == SQLITE_ROW)
                names << QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(st, 0)));
        sqlite3_finalize(st);
        return names;
    }

private:
    sqlite3* m_db = nullptr;
    bool m_ok = false;
};

// Row counts of every table, the check that a copy holds what its original holds.
QStringList rowCounts(KeyedFile& f)
{
    // One entry per table in name order, such as "orders=12", so two files can be compared as
    // plain lists: a missing table, an extra one or a different count all make them unequal.
    QStringList counts;
    for (const QString& t : f.tables())
        counts << t + u'=' + f.value(QStringLiteral("SELECT count(*) FROM %1").arg(quoted(t)));
    return counts;
}

// A plain file enciphered: SQLCipher cannot re-key a plain file in place, so its content is
// exported into a new enciphered file.
bool exportUnderKey(KeyedFile& src, const QString& target, const QString& newPassword, QString* error)
{
    // sqlcipher_export() does not carry user_version over, so it is read here and set on the
    // target after the export.
    const QString version = src.value(QStringLiteral("PRAGMA user_version"));
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(src.handle(), "ATTACH DATABASE ? AS rekeyed KEY ?", -1, &st, nullptr);
    const QByteArray path = QFile::encodeName(target);
    QByteArray key = newPassword.toUtf8();
    // SQLITE_TRANSIENT makes SQLite take its own copy during the bind, so the key buffer can be
    // wiped before the statement runs.
    sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
    sqlite3_bind_text(st, 2, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    SecureFiles::wipe(key);
    const int rc = sqlite3_step(st);
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE) {
        *error = src.error();
        return false;
    }
    const bool exported =
        src.exec("SELECT sqlcipher_export('rekeyed')") &&
        src.exec(QStringLiteral("PRAGMA rekeyed.user_version = %1").arg(version.toInt()).toUtf8().constData());
    if (!exported)
        *error = src.error();
    // Detached after a failed export too, so the target is no longer held by this connection. The
    // error text is taken before this, as the detach would replace it.
    src.exec("DETACH DATABASE rekeyed");
    return exported;
}

// An enciphered file under a new key: its pages copied as they are, then the copy re-keyed in place
// by SQLCipher (every page deciphered and enciphered again, inside the copy's own transaction).
bool rekeyCopy(const QString& source, const QString& oldPassword, const QString& target, const QString& newPassword,
               QString* error)
{
    // QFile::copy refuses an existing target, so copyUnderKey() clears any leftover first.
    if (!QFile::copy(source, target)) {
        *error = QStringLiteral("%1 could not be copied").arg(QFileInfo(source).fileName());
        return false;
    }
    KeyedFile copy(target, oldPassword, false);
    QByteArray key = newPassword.toUtf8();
    // A copy that did not open under the old password is never re-keyed; SQLITE_NOTADB merely
    // sends it down the failure path below.
    const int rc = copy.ok() ? sqlite3_rekey(copy.handle(), key.constData(), int(key.size())) : SQLITE_NOTADB;
    SecureFiles::wipe(key);
    if (rc != SQLITE_OK) {
        *error = copy.error();
        return false;
    }
    return true;
}

// Makes one verified copy and leaves the source's name and key alone. An empty old password
// selects the export, any other the page copy with re-keying. On failure a partial target may
// remain; the callers delete it.
bool copyUnderKey(const QString& source, const QString& oldPassword, const QString& target, const QString& newPassword,
                  QString* error)
{
    QFile::remove(target);
    // A stale journal beside the new copy would be taken by SQLite for that copy's own and could
    // be rolled back into it.
    QFile::remove(target + QStringLiteral("-journal"));
    // Declared outside the block because the counts are compared after the source connection has
    // closed; that connection must be gone before rekeyCopy() copies the file's bytes.
    QStringList counts;
    bool copied = false;
    {
        // Opening under the key proves it and rolls back a journal another station's crash left,
        // so that the pages copied next are the file's committed state.
        // Attached files take the main file's open flags: a plain file is exported through one.
        KeyedFile src(source, oldPassword, true);
        if (!src.ok()) {
            *error = QStringLiteral("%1 does not open under the current password (%2)")
                         .arg(QFileInfo(source).fileName(), src.error());
            return false;
        }
        counts = rowCounts(src);
        if (oldPassword.isEmpty())
            copied = exportUnderKey(src, target, newPassword, error);
    }
    if (!oldPassword.isEmpty())
        copied = rekeyCopy(source, oldPassword, target, newPassword, error);
    if (!copied)
        return false;
    SecureFiles::restrict(target);
    // Every page read back under the new key (its authentication code checked) and the b-trees
    // walked; the rows counted against the original.
    KeyedFile copy(target, newPassword, false);
    // quick_check returns the single row "ok" for a sound database and otherwise a description of
    // the first problem, so reading the first row is enough.
    if (!copy.ok() || copy.value(QStringLiteral("PRAGMA quick_check")) != QLatin1String("ok") ||
        rowCounts(copy) != counts) {
        *error = QStringLiteral("the new copy of %1 did not check out").arg(QFileInfo(source).fileName());
        return false;
    }
    return true;
}

bool syncFolder(const QString& folder)
{
    return SecureFiles::sync(folder);
}

// The commit note: one line per file to rename, then whether the password is the user's own.
bool writeCommit(const QString& folder, const QStringList& files, bool own)
{
    // QSaveFile writes to a temporary file and renames it on commit, so a crash leaves no note or
    // a whole one, never a shortened list of files. From that rename on, recover() goes forward
    // instead of back.
    QSaveFile f(QDir(folder).filePath(FolderRekey::commitName()));
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(QStringLiteral("own=%1\n").arg(own ? 1 : 0).toUtf8());
    for (const QString& name : files)
        f.write(("file=" + name + u'\n').toUtf8());
    if (!f.commit())
        return false;
    SecureFiles::restrict(f.fileName());
    // Syncing the folder makes the note's own directory entry durable before run() starts to
    // replace files.
    return syncFolder(folder);
}

// Brings the marker into line with `own`. It can be repeated: removing a marker that is already
// absent counts as success, and an existing one is simply rewritten.
bool setMarker(const QString& folder, bool own)
{
    const QString path = QDir(folder).filePath(FolderRekey::markerName());
    if (!own)
        return !QFileInfo::exists(path) || QFile::remove(path);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write("The files of this data folder are enciphered under the owner's own password.\n");
    if (!f.commit())
        return false;
    SecureFiles::restrict(path);
    return true;
}

// Renames the checked copies over the files and settles the marker; safe to run again after a crash.
bool finish(const QString& folder, const FolderRekey::StepHook& hook, int step)
{
    // Works from the note alone, not from what run() had in memory, so the same code serves a
    // change in progress and one picked up after a crash.
    QDir dir(folder);
    QFile note(dir.filePath(FolderRekey::commitName()));
    if (!note.open(QIODevice::ReadOnly))
        return false;
    bool own = false;
    QStringList files;
    for (const QByteArray& raw : note.readAll().split('\n')) {
        const QString line = QString::fromUtf8(raw);
        if (line.startsWith(QLatin1String("own=")))
            own = line.mid(4) == QLatin1String("1");
        else if (line.startsWith(QLatin1String("file=")))
            files << line.mid(5);
    }
    note.close();
    // A missing copy means that its rename already took place. If a crash came after two of six
    // renames, the next run passes over those two and renames the other four.
    for (const QString& name : files) {
        const QString copy = dir.filePath(name + kCopySuffix);
        if (QFileInfo::exists(copy)) {
            // rename(2) replaces the file in one step; QFile::rename would refuse an existing target.
            if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(dir.filePath(name)).constData()) !=
                0)
                return false;
        }
        if (hook)
            hook(++step);
    }
    // The renames are synced before the marker is settled, and the note is removed last. If the
    // note went first, a crash could leave old and new files mixed with nothing to tell recover()
    // to go on.
    if (!syncFolder(folder) || !setMarker(folder, own))
        return false;
    if (hook)
        hook(++step);
    QFile::remove(dir.filePath(FolderRekey::commitName()));
    return syncFolder(folder);
}

} // namespace

QString FolderRekey::Keys::key(const QString& fileName) const
{
    // With per-file keys present the two passwords are not consulted. The lookup uses the
    // upper-cased name and falls back to the entry under the null name, where deriveKeys() puts
    // the key of QMD.TPS.
    if (!files.isEmpty())
        return files.value(fileName.toUpper(), files.value(QString()));
    return fileName.compare(QLatin1String("QMD.TPS"), Qt::CaseInsensitive) == 0 ? config : data;
}

FolderRekey::Keys FolderRekey::current()
{
    // Takes the keys the open connection is using; when fileKeys is filled, key() answers from it
    // alone.
    const DataSettings& s = db().settings();
    return {s.dataPassword, s.configPassword, s.fileKeys};
}

QString FolderRekey::deriveKey(const QString& path, const QByteArray& password, QByteArray* saltOut)
{
    // SQLCipher 3's own derivation: PBKDF2-HMAC-SHA1, 64,000 rounds, 32 bytes, over the file's
    // 16-byte salt (its first bytes).
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray salt = f.read(16);
    QByteArray key(32, 0);
    if (salt.size() != 16 || PKCS5_PBKDF2_HMAC_SHA1(password.constData(), int(password.size()),
                                                    reinterpret_cast<const unsigned char*>(salt.constData()), 16, 64000,
                                                    32, reinterpret_cast<unsigned char*>(key.data())) != 1)
        return {};
    // The raw key form x'...' holds 64 hex digits of key and 32 of salt, 99 characters in all with
    // the x and quotes. SQLCipher uses such a key directly and skips the slow derivation.
    QString raw = QStringLiteral("x'") + QString::fromLatin1(key.toHex() + salt.toHex()) + u'\'';
    SecureFiles::wipe(key);
    if (saltOut)
        *saltOut = salt;
    return raw;
}

// Each file has its own salt, so one password gives a different raw key per file and the
// derivation runs once for each. A file whose salt cannot be read gets no entry.
QHash<QString, QString> FolderRekey::deriveKeys(const QString& folder, const QString& password)
{
    QHash<QString, QString> keys;
    QByteArray pw = password.toUtf8();
    const QDir dir(folder);
    for (const QString& name : encipheredFiles(folder)) {
        QString raw = deriveKey(dir.filePath(name), pw);
        if (raw.isEmpty())
            continue;
        // Stored twice, under the null name and under its own, so that Keys::key() has a fallback
        // for names without an entry.
        if (name.compare(QLatin1String("QMD.TPS"), Qt::CaseInsensitive) == 0)
            keys.insert(QString(), raw);
        keys.insert(name.toUpper(), raw);
    }
    SecureFiles::wipe(pw);
    return keys;
}

bool FolderRekey::isEnciphered(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray head = f.read(16);
    // A plain database starts with 15 characters and a zero byte; the explicit 16 keeps that zero
    // in the comparison. A missing, unreadable or shorter file answers false, while any other 16
    // bytes count as enciphered.
    return head.size() == 16 && head != QByteArray("SQLite format 3\0", 16);
}

// Returns bare file names, the fixed ones first and then the query files by name. Plain files are
// left out, so run() does not touch them.
QStringList FolderRekey::encipheredFiles(const QString& folder)
{
    QDir dir(folder);
    QStringList names;
    for (const char* name : kStorageFiles)
        names << QString::fromLatin1(name);
    const QStringList queries = dir.entryList({QStringLiteral("QUERY*.TPS")}, QDir::Files, QDir::Name);
    names << queries;
    QStringList present;
    for (const QString& n : std::as_const(names))
        if (isEnciphered(dir.filePath(n)))
            present << n;
    return present;
}

bool FolderRekey::ownPasswordSet(const QString& folder)
{
    return QFileInfo::exists(QDir(folder).filePath(markerName()));
}

// Needs no commit note: with a single file, one rename is the whole change. The copy is synced
// before the rename, so that the name does not come to point at content not yet on disk.
bool FolderRekey::encipherPlainFile(const QString& path, const QString& password, QString* error)
{
    // Takes the message when the caller passed no `error`, since copyUnderKey() writes through the
    // pointer unconditionally.
    QString scratch;
    const QString copy = path + kCopySuffix;
    // An empty old password opens a plain file: the same copy and check as a password change.
    if (!copyUnderKey(path, QString(), copy, password, error ? error : &scratch) || !SecureFiles::sync(copy)) {
        QFile::remove(copy);
        return false;
    }
    if (std::rename(QFile::encodeName(copy).constData(), QFile::encodeName(path).constData()) != 0) {
        QFile::remove(copy);
        return false;
    }
    return SecureFiles::sync(QFileInfo(path).absolutePath());
}

bool FolderRekey::opens(const QString& path, const QString& password)
{
    if (!QFileInfo::exists(path))
        return false;
    sqlite3* h = nullptr;
    // Read-only: a wrong password must leave the file as it was.
    if (sqlite3_open_v2(QFile::encodeName(path).constData(), &h, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        // A failed open may still have allocated a handle, and closing a null one does nothing.
        sqlite3_close_v2(h);
        return false;
    }
    QByteArray key = password.toUtf8();
    bool ok = sqlite3_key(h, key.constData(), int(key.size())) == SQLITE_OK;
    SecureFiles::wipe(key);
    // The page size must be set after the key and before the first read; the query then fails if
    // the key does not fit.
    ok = ok && sqlite3_exec(h, "PRAGMA cipher_page_size = 4096", nullptr, nullptr, nullptr) == SQLITE_OK &&
         sqlite3_exec(h, "SELECT count(*) FROM sqlite_master", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close_v2(h);
    return ok;
}

void FolderRekey::recover(const QString& folder)
{
    QDir dir(folder);
    if (QFileInfo::exists(dir.filePath(commitName()))) {
        // The result is not needed here: if finish() stops early the note is still there, and the
        // next call tries again.
        finish(folder, {}, 0);
        return;
    }
    // No commit note: whatever copies there are never became the files.
    const QStringList copies = dir.entryList({QStringLiteral("*") + kCopySuffix}, QDir::Files);
    for (const QString& c : copies)
        dir.remove(c);
}

// For a station that is about to use the folder. The first test costs no lock when nothing was
// left behind. Recovery renames or deletes files, so it runs only if the exclusive hold is
// obtained; otherwise the leftovers stay for a later call.
void FolderRekey::settle(const QString& folder, int waitMs)
{
    QDir dir(folder);
    if (!QFileInfo::exists(dir.filePath(commitName())) &&
        dir.entryList({QStringLiteral("*") + kCopySuffix}, QDir::Files).isEmpty())
        return;
    StationLock& lock = StationLock::instance();
    if (!lock.holdShared(folder, waitMs))
        return;
    if (lock.tryExclusive()) {
        recover(folder);
        lock.backToShared();
    }
}

bool FolderRekey::run(const QString& folder, const Keys& old, const QString& newPassword, bool own, QString* error,
                      const StepHook& hook)
{
    QString scratch;
    QString& err = error ? *error : scratch;
    // Leftovers are dealt with before the files are listed and measured, so the free space is
    // judged without stale copies.
    recover(folder);
    QDir dir(folder);
    const QStringList files = encipheredFiles(folder);
    qint64 bytes = 0;
    for (const QString& f : files)
        bytes += QFileInfo(dir.filePath(f)).size();
    const QStorageInfo disk(folder);
    // Originals and copies exist side by side until the renames, so the room needed is the full
    // size again plus a tenth and 1 MiB. For 100 MiB of files that is 111 MiB, the figure the
    // message shows too. When the free space is unknown the test is skipped.
    if (disk.isValid() && disk.bytesAvailable() >= 0 && disk.bytesAvailable() < bytes + bytes / 10 + (1 << 20)) {
        err = QStringLiteral("There is not enough free disk space to re-key the data files (%1 MB needed).")
                  .arg((bytes + bytes / 10) / (1 << 20) + 1);
        return false;
    }
    // The hook sees 0 at the start, one step per copy, one for the note, one per rename and one
    // for the marker: with six files the last step is 14.
    int step = 0;
    if (hook)
        hook(step);
    for (const QString& name : files) {
        const QString current = old.key(name);
        // Until the note exists no original has been replaced, so a failure at any file is undone
        // by recover() deleting all the copies.
        if (!copyUnderKey(dir.filePath(name), current, dir.filePath(name + kCopySuffix), newPassword, &err) ||
            !SecureFiles::sync(dir.filePath(name + kCopySuffix))) {
            recover(folder);
            return false;
        }
        if (hook)
            hook(++step);
    }
    if (!writeCommit(folder, files, own)) {
        err = QStringLiteral("The commit note of the password change could not be written.");
        // The note may already be in place if only its folder sync failed. It has to go before
        // recover() runs, which would otherwise take it as a commit and rename the copies.
        QFile::remove(dir.filePath(commitName()));
        recover(folder);
        return false;
    }
    if (hook)
        hook(++step);
    if (!finish(folder, hook, step)) {
        // The note stays: the next start completes the renames.
        err = QStringLiteral("The new files could not all be put in place; the next start completes the change.");
        return false;
    }
    return true;
}

} // namespace tbx
