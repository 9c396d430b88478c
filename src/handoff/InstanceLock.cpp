#include "handoff/InstanceLock.h"

#include "handoff/PathKind.h"

#include <QFile>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick::InstanceLock {

namespace {

// O_NONBLOCK: opening a FIFO for reading would wait for a writer for ever. O_NOCTTY: a terminal put
// there must not become ours.
constexpr int openFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;

// The kind of what the descriptor opened, when it is not a regular file.
std::optional<QString> notRegular(int fd)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return PathKind::named(0);
    if (S_ISREG(st.st_mode))
        return std::nullopt;
    return PathKind::named(st.st_mode);
}

} // namespace

QString Attempt::reason() const
{
    if (error != 0)
        return QString::fromLocal8Bit(std::strerror(error));
    return QStringLiteral("it is ") + kind + QStringLiteral(", not a regular file");
}

Attempt acquire(const QString& path)
{
    using Result = Attempt::Result;
    if (path.isEmpty())
        return {Result::unusable, -1, ENOENT, {}};
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | openFlags, 0600);
    if (fd < 0)
        return {Result::unusable, -1, errno, {}};
    if (const std::optional<QString> kind = notRegular(fd)) {
        ::close(fd);
        return {Result::unusable, -1, 0, *kind};
    }
    // isHeld() probes with a shared lock for a moment: an exclusive attempt that meets only such a probe
    // must not give up, or the application quits while pinwick-mcp starts another one.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (;;) {
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            return {Result::taken, fd, 0, {}};
        const int error = errno;
        if (error != EWOULDBLOCK && error != EINTR) {
            ::close(fd);
            return {Result::unusable, -1, error, {}};
        }
        if (std::chrono::steady_clock::now() >= giveUp)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
    return {Result::held, -1, 0, {}};
}

bool isHeld(const QString& path)
{
    if (path.isEmpty())
        return false;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | openFlags);
    if (fd < 0)
        return false;
    const bool held = !notRegular(fd) && ::flock(fd, LOCK_SH | LOCK_NB) != 0;
    ::close(fd); // also lets go of the probe's own lock
    return held;
}

std::optional<QString> problem(const QString& path)
{
    return PathKind::unlike(path, S_IFREG);
}

} // namespace pinwick::InstanceLock
