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
#ifdef Q_OS_LINUX
#include <csignal>
#include <ctime>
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

#ifdef Q_OS_LINUX

void onWaitTimer(int)
{}

// The signal of the wait's timer; its handler does nothing, and without SA_RESTART the blocked
// lock call returns EINTR when it comes.
int waitSignal()
{
    static const int sig = [] {
        const int s = SIGRTMIN + 5;
        struct sigaction sa = {};
        sa.sa_handler = &onWaitTimer;
        sigemptyset(&sa.sa_mask);
        sigaction(s, &sa, nullptr);
        return s;
    }();
    return sig;
}

// Waits for the lock on this thread, woken straight by the kernel when the holder lets go; a timer
// aimed at this thread ends the wait. 0 locked, 1 the time ran out, -1 no timer to be had.
int waitOnThisThread(int fd, int waitMs)
{
    struct sigevent ev = {};
    ev.sigev_notify = SIGEV_THREAD_ID;
    ev.sigev_signo = waitSignal();
    ev._sigev_un._tid = gettid();
    timer_t timer;
    if (timer_create(CLOCK_MONOTONIC, &ev, &timer) != 0)
        return -1;
    // Repeating, so that a tick that comes before the call starts to block is followed by another.
    struct itimerspec when = {};
    when.it_value.tv_sec = waitMs / 1000;
    when.it_value.tv_nsec = long(waitMs % 1000) * 1000000L;
    when.it_interval.tv_nsec = 10 * 1000000L;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(waitMs);
    timer_settime(timer, 0, &when, nullptr);
    int result;
    for (;;) {
        if (::flock(fd, LOCK_EX) == 0) {
            result = 0;
            break;
        }
        if (errno != EINTR || std::chrono::steady_clock::now() >= until) {
            result = errno == EINTR ? 1 : -1;
            break;
        }
    }
    timer_delete(timer);
    return result;
}

#endif

} // namespace

bool WriteQueue::acquire(const QString& path, int waitMs)
{
    release();
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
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
#ifdef Q_OS_LINUX
    const int waited = waitOnThisThread(fd, waitMs);
    if (waited == 0) {
        m_fd = fd;
        return true;
    }
    if (waited == 1) {
        ::close(fd);
        return false;
    }
#endif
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
