#include "WriteQueue.h"

#include <QFile>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#ifdef Q_OS_UNIX
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#endif

namespace tbx {

#ifdef Q_OS_UNIX

namespace {

// One blocking wait for the lock, on a thread of its own so that the caller can stop waiting. A
// wait given up closes its file when the lock comes after all, which hands the turn on at once.
struct Waiter
{
    std::mutex mutex;
    std::condition_variable done;
    int fd = -1;
    bool finished = false;
    bool locked = false;
    bool abandoned = false;
};

} // namespace

bool WriteQueue::acquire(const QString& path, int waitMs)
{
    release();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0)
        return true; // no queue here; the files' own locks decide
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        m_fd = fd;
        return true;
    }
    if (errno != EWOULDBLOCK || waitMs <= 0) {
        const bool noLocks = errno != EWOULDBLOCK;
        ::close(fd);
        return noLocks;
    }
    auto w = std::make_shared<Waiter>();
    w->fd = fd;
    std::thread([w] {
        int rc;
        do {
            rc = ::flock(w->fd, LOCK_EX);
        } while (rc != 0 && errno == EINTR);
        std::lock_guard lock(w->mutex);
        w->finished = true;
        w->locked = rc == 0;
        if (w->abandoned)
            ::close(w->fd);
        else
            w->done.notify_all();
    }).detach();
    std::unique_lock lock(w->mutex);
    if (!w->done.wait_for(lock, std::chrono::milliseconds(waitMs), [&] { return w->finished; })) {
        w->abandoned = true;
        return false;
    }
    if (!w->locked) {
        ::close(fd);
        return true; // the file system refuses locks: no queue
    }
    m_fd = fd;
    return true;
}

void WriteQueue::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
}

#else

bool WriteQueue::acquire(const QString&, int)
{
    return true;
}

void WriteQueue::release()
{}

#endif

} // namespace tbx
