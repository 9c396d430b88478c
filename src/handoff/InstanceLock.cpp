#include "handoff/InstanceLock.h"

#include "handoff/PathKind.h"
#include "handoff/Socket.h"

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

// Whether the descriptor's file is the one at the path.
bool stillAt(int fd, const QString& path)
{
    struct stat opened { };
    struct stat named { };
    return ::fstat(fd, &opened) == 0 && ::lstat(QFile::encodeName(path).constData(), &named) == 0
        && opened.st_dev == named.st_dev && opened.st_ino == named.st_ino;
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
    // isHeld() probes with a shared lock for a moment: an exclusive attempt that meets only such a probe
    // must not give up, or the application quits while pinwick-mcp starts another one.
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    for (;;) {
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CREAT | openFlags, 0600);
        if (fd < 0)
            return {Result::unusable, -1, errno, {}};
        if (const std::optional<QString> kind = notRegular(fd)) {
            ::close(fd);
            return {Result::unusable, -1, 0, *kind};
        }
        for (;;) {
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
                break;
            const int error = errno;
            if (error != EWOULDBLOCK && error != EINTR) {
                ::close(fd);
                return {Result::unusable, -1, error, {}};
            }
            if (std::chrono::steady_clock::now() >= giveUp) {
                ::close(fd);
                return {Result::held, -1, 0, {}};
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // A holder that quit removed the file before it let go: its lock is on a name no one else finds.
        if (stillAt(fd, path))
            return {Result::taken, fd, 0, {}};
        ::close(fd);
    }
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

bool record(int fd, const QString& socketPath)
{
    const QByteArray line = QFile::encodeName(socketPath) + '\n';
    if (::ftruncate(fd, 0) != 0)
        return false;
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::pwrite(fd, line.constData() + written, size_t(line.size() - written), written);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        written += n;
    }
    return true;
}

std::optional<QString> recordedSocket(const QString& path)
{
    if (path.isEmpty())
        return std::nullopt;
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | openFlags);
    if (fd < 0)
        return std::nullopt;
    struct stat st { };
    std::optional<QString> socket;
    // Only a file of ours that a live process holds names a socket worth trying.
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid()
        && ::flock(fd, LOCK_SH | LOCK_NB) != 0) {
        char buffer[4096];
        ssize_t n;
        do {
            n = ::pread(fd, buffer, sizeof buffer, 0);
        } while (n < 0 && errno == EINTR);
        const QByteArray bytes = n > 0 ? QByteArray(buffer, n) : QByteArray();
        const qsizetype end = bytes.indexOf('\n');
        // Written whole or not yet: a line without its newline is still being written.
        if (end > 0 && bytes.startsWith('/'))
            socket = QFile::decodeName(bytes.left(end));
    }
    ::close(fd);
    return socket;
}

std::optional<int> connectToHolder(const QString& socketPath, const QString& path)
{
    if (const std::optional<int> fd = Socket::connect(socketPath))
        return fd;
    const std::optional<QString> recorded = recordedSocket(path);
    return recorded && *recorded != socketPath ? Socket::connect(*recorded) : std::nullopt;
}

void release(int fd, const QString& path)
{
    if (fd < 0)
        return;
    if (!path.isEmpty() && stillAt(fd, path))
        ::unlink(QFile::encodeName(path).constData());
    ::close(fd);
}

std::optional<QString> problem(const QString& path)
{
    return PathKind::unlike(path, S_IFREG);
}

} // namespace pinwick::InstanceLock
