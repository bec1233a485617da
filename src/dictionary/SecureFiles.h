#pragma once
#include <QByteArray>
#include <QString>

namespace tbx {

// Files and memory that hold the collection's secrets: the files the program makes are readable
// by their owner only, the process leaves no core dump with the derived keys in it, and typed
// passwords are overwritten once they have served.
class SecureFiles
{
public:
    // Sets the file's mode to owner read/write (0600); false when that failed.
    static bool restrict(const QString& path);
    // Makes new files owner-only whatever umask the program was started with, turns core dumps off
    // and marks the process not dumpable (no core file, no ptrace attach by other users).
    static void hardenProcess();
    // Whether the process can leave a core dump (for the check of hardenProcess).
    static bool processDumpable();
    // Overwrites the characters or bytes in place, then empties the value.
    static void wipe(QString& s);
    static void wipe(QByteArray& b);
    // Flushes a file, or a folder's entries, to the disk (after renames that must survive a crash).
    static bool sync(const QString& path);
};

} // namespace tbx
