/*
 * Restricts file modes and core dumps, overwrites values in memory and flushes files to disk, each
 * by direct system calls or plain loops, with no state of its own.
 */
#include "SecureFiles.h"

#include <QFile>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tbx {

bool SecureFiles::restrict(const QString& path)
{
    return ::chmod(QFile::encodeName(path).constData(), S_IRUSR | S_IWUSR) == 0;
}

void SecureFiles::hardenProcess()
{
    ::umask(S_IRWXG | S_IRWXO);
    struct rlimit none = {0, 0};
    ::setrlimit(RLIMIT_CORE, &none);
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

bool SecureFiles::processDumpable()
{
    struct rlimit core = {};
    ::getrlimit(RLIMIT_CORE, &core);
    return ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) != 0 || core.rlim_cur != 0;
}

void SecureFiles::wipe(QString& s)
{
    if (!s.isEmpty() && !s.isDetached())
        s.detach(); // a shared buffer belongs to another value too: wipe our own copy only
    // volatile makes each write really happen; it could otherwise be dropped as useless, since
    // clear() discards the characters right after.
    volatile char16_t* p = reinterpret_cast<char16_t*>(s.data());
    for (qsizetype i = 0; i < s.size(); ++i)
        p[i] = 0;
    s.clear();
}

void SecureFiles::wipe(QByteArray& b)
{
    if (!b.isEmpty() && !b.isDetached())
        b.detach();
    volatile char* p = b.data();
    for (qsizetype i = 0; i < b.size(); ++i)
        p[i] = 0;
    b.clear();
}

bool SecureFiles::sync(const QString& path)
{
    // Opening for reading is enough for fsync and works for a folder too, which cannot be opened
    // for writing.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

} // namespace tbx
