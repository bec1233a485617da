#include "StationLock.h"
#include "SecureFiles.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QThread>
#include <cerrno>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace tbx {

StationLock& StationLock::instance()
{
    static StationLock lock;
    return lock;
}

bool StationLock::holdShared(const QString& folder, int waitMs)
{
    if (m_fd >= 0)
        return true;
    const QByteArray path = QFile::encodeName(QDir(folder).filePath(fileName()));
    int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) // a read-only folder: the lock file may be there already
        fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        // A folder where no lock file can be made or read (read-only and never used): nobody can
        // replace files there either, so there is nothing to guard against.
        return true;
    }
    SecureFiles::restrict(QFile::decodeName(path));
    const QDeadlineTimer deadline(waitMs);
    for (;;) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            break;
        if (errno != EWOULDBLOCK && errno != EINTR) {
            ::close(fd);
            return true; // locks not supported here: behave as before
        }
        if (deadline.hasExpired()) {
            ::close(fd);
            return false;
        }
        QThread::msleep(20);
    }
    m_fd = fd;
    m_exclusive = false;
    m_folder = folder;
    return true;
}

void StationLock::release()
{
    if (m_fd < 0)
        return;
    ::flock(m_fd, LOCK_UN);
    ::close(m_fd);
    m_fd = -1;
    m_exclusive = false;
}

bool StationLock::tryExclusive()
{
    if (m_fd < 0)
        return false;
    if (m_exclusive)
        return true;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) == 0) {
        m_exclusive = true;
        return true;
    }
    // A failed conversion may have dropped the shared lock: take it back.
    ::flock(m_fd, LOCK_SH);
    return false;
}

void StationLock::backToShared()
{
    if (m_fd >= 0 && m_exclusive) {
        ::flock(m_fd, LOCK_SH);
        m_exclusive = false;
    }
}

} // namespace tbx
