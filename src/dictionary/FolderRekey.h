#pragma once
#include <QHash>
#include <QString>
#include <QStringList>
#include <functional>

namespace tbx {

// Puts every enciphered file of a data folder under a new password in one crash-safe step.
//
// Each file is first copied whole under the new key beside itself ("CIGARS.TPS.rekey") and the copy
// checked; only when every copy is on the disk is a commit note ("Rekey.commit") written, and then
// the copies are renamed over the files. A crash before the note leaves the old files untouched
// (the copies are removed on the next start); a crash after it leaves the note, and the next start
// finishes the renames. Neither needs a password: at every moment each file is whole under the old
// or the new one. The caller holds the folder's station lock alone and has closed its connection.
//
// The folder's own password, once set, is marked by the file "Tabacora.Pwd" (which holds no secret),
// so that the start-up knows to ask for it.
class FolderRekey
{
public:
    struct Keys
    {
        QString data; // the data files' password
        QString config; // the configuration file's password
        QHash<QString, QString> files = {}; // derived keys by upper-case file name, when there are any
        QString key(const QString& fileName) const;
    };
    // The keys the data layer opens the folder's files with.
    static Keys current();
    // Each enciphered file's key derived from the password (SQLCipher's raw key with the file's
    // salt), and under the empty name the configuration file's, for files made later. The password
    // opens every such file as it would with the password itself.
    static QHash<QString, QString> deriveKeys(const QString& folder, const QString& password);
    // One file's raw key ("x'...'") derived from the password and the file's salt (*salt); empty
    // when the file cannot be read.
    static QString deriveKey(const QString& path, const QByteArray& password, QByteArray* salt = nullptr);
    // Called after each step that changes the disk (tests stop the process at chosen steps).
    using StepHook = std::function<void(int step)>;

    // The enciphered files of the folder, by name: the configuration first.
    static QStringList encipheredFiles(const QString& folder);
    // Whether a file is enciphered (its first bytes are not SQLite's plain header).
    static bool isEnciphered(const QString& path);
    static bool ownPasswordSet(const QString& folder);
    static QString markerName() { return QStringLiteral("Tabacora.Pwd"); }
    static QString commitName() { return QStringLiteral("Rekey.commit"); }

    // Finishes or undoes a change that a crash interrupted; nothing when there is none.
    static void recover(const QString& folder);
    // The same, at the start of a station: takes the folder's station lock (waiting at most
    // `waitMs` for a station replacing files) and recovers when this station has the folder alone.
    static void settle(const QString& folder, int waitMs);
    // Re-keys every enciphered file from `old` to `newPassword` (data and configuration alike).
    // `own` records whether the new password is the user's own (the start-up then asks for it).
    static bool run(const QString& folder, const Keys& old, const QString& newPassword, bool own, QString* error,
                    const StepHook& hook = {});
    // Enciphers a plain SQLite file in place under `password` (copy, check, rename over).
    static bool encipherPlainFile(const QString& path, const QString& password, QString* error);
    // Whether `password` opens the file (a keyed read of its schema; nothing is written).
    static bool opens(const QString& path, const QString& password);
};

} // namespace tbx
