#pragma once
#include "FolderRekey.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace tbx {

// Backups of a data folder in its "Backups" folder, one folder per backup named by the moment it
// was taken ("2026-12-18_21-05-00"). A backup is copied with SQLite's online backup, so other
// stations may go on working meanwhile; each copy is checked (it opens under its key and passes the
// integrity check) and the backup is written under a ".partial" name that becomes its own only when
// it is whole.
class FolderBackup
{
public:
    struct Entry
    {
        QString path; // the backup's folder
        QString name; // its folder name
        QDateTime taken;
        qint64 bytes = 0;
    };
    // Told the fraction done; answers false to cancel.
    using Progress = std::function<bool(double fraction)>;

    static QString backupsFolder(const QString& folder);
    // The files a backup holds: every enciphered storage file, the saved queries and the INI file.
    static QStringList filesToCopy(const QString& folder);

    // Takes a backup; `made` gets its folder. On failure or cancel nothing that looks whole is left.
    static bool take(const QString& folder, const FolderRekey::Keys& keys, QString* made, QString* error,
                     const Progress& progress = {});
    // The whole backups, newest first.
    static QList<Entry> list(const QString& folder);
    // Keeps the newest `keep` backups and removes the rest, and any left half made.
    static void prune(const QString& folder, int keep);
    // Whether every file of the backup opens under the keys and passes the integrity check.
    static bool check(const QString& backupPath, const FolderRekey::Keys& keys, QString* error);
    // Puts the backup's data files in place of the folder's, keeping the replaced ones in a dated
    // folder ("Backups/Replaced 2026-12-18_21-05-00") whose path `replacedInto` gets. The caller holds
    // the folder alone (StationLock) and has closed its connection. The INI file stays.
    static bool restore(const QString& folder, const QString& backupPath, const FolderRekey::Keys& keys,
                        QString* replacedInto, QString* error);
};

} // namespace tbx
