#pragma once
#include <QString>

namespace tbx {

// Every program that works on a data folder holds a shared lock on the folder's "Tabacora.Lck"
// while it is connected. Work that replaces whole files (a password change, a restore) needs the
// lock alone: a station still holding files open would otherwise go on writing into the replaced
// copies, and a station starting meanwhile waits until the files are whole again.
class StationLock
{
public:
    static StationLock& instance();

    // Takes the shared lock of the folder (nothing when already held). Waits at most `waitMs` while
    // another station replaces files; false when the wait ran out or the lock file cannot be made.
    bool holdShared(const QString& folder, int waitMs);
    // Gives the lock up (shutdown); kept while this process holds it alone.
    void release();
    // The lock alone, without waiting: false while another station holds the folder.
    bool tryExclusive();
    // Back to sharing the folder after replacing files.
    void backToShared();

    bool isHeld() const { return m_fd >= 0; }
    bool isExclusive() const { return m_exclusive; }
    static QString fileName() { return QStringLiteral("Tabacora.Lck"); }

private:
    StationLock() = default;
    int m_fd = -1;
    bool m_exclusive = false;
    QString m_folder;
};

} // namespace tbx
