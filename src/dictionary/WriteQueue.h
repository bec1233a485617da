#pragma once
#include <QString>

namespace tbx {

// The stations' queue for write transactions on one data folder: an exclusive lock on a small file
// beside the data files, taken before a write transaction locks its files and given back after it.
// A station that waits is woken the moment the holder lets go, where SQLite's own wait sleeps in
// growing steps and lets a busy station take the files again and again while the others sleep.
// SQLite's file locks still guard the data; the queue only decides whose turn it is. Where the
// lock file cannot be made (a read-only folder) there is no queue.
class WriteQueue
{
public:
    WriteQueue() = default;
    ~WriteQueue() { release(); }
    WriteQueue(const WriteQueue&) = delete;
    WriteQueue& operator=(const WriteQueue&) = delete;

    static QString fileName() { return QStringLiteral("Tabacora.Queue"); }

    // Waits at most `waitMs` for the turn; false when the wait ran out. The wait blocks in the
    // kernel on the calling thread (ended by a timer aimed at it), so that the turn passes the
    // moment it is given back: a helper thread to wait on cost a second wake-up per turn and, with
    // four stations, about half the inserts per second (DataContentionBench).
    bool acquire(const QString& path, int waitMs);
    void release();
    bool isHeld() const { return m_fd >= 0; }

private:
    int m_fd = -1;
};

} // namespace tbx
