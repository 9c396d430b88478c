#include "handoff/InstanceLock.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace pinwick::InstanceLock {

std::optional<int> acquire(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const int fd
        = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
        return std::nullopt;
    // isHeld() probes with a shared lock for a moment: an exclusive attempt that meets only such a probe
    // must not give up, or the application quits while pinwick-mcp starts another one.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return fd;
        if ((errno != EWOULDBLOCK && errno != EINTR) || std::chrono::steady_clock::now() >= giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    return std::nullopt;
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
