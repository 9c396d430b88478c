#include "handoff/InstanceLock.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pinwick::InstanceLock {

Attempt acquire(const QString& path)
{
    using Result = Attempt::Result;
    if (path.isEmpty())
        return {Result::unusable, -1, ENOENT};
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return {Result::unusable, -1, errno};
    // isHeld() probes with a shared lock for a moment: an exclusive attempt that meets only such a probe
    // must not give up, or the application quits while pinwick-mcp starts another one.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return {Result::taken, fd, 0};
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            ::close(fd);
            return {Result::unusable, -1, error};
        }
        if (std::chrono::steady_clock::now() >= giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    return {Result::held, -1, 0};
}

bool isHeld(const QString& path)
{
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return false;
    const bool held = ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd); // also lets go of the probe's own lock
    return held;
}

} // namespace pinwick::InstanceLock
