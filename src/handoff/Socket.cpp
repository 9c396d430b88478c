/*
 * Opens, checks and writes to Unix-domain stream sockets, and reports failure through empty or
 * false results. connect() accepts a path only after checking the file's owner and then the peer's
 * user; listen() uses that same connect() as a probe before it clears the path and binds. Both
 * writers send a line and its newline from one buffer, one by blocking and one against a deadline.
 * A descriptor is closed here when its set-up fails and otherwise passes to the caller.
 */
#include "handoff/Socket.h"

#include <QByteArray>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

namespace pinwick::Socket {

namespace {

constexpr auto connectTimeout = std::chrono::milliseconds(1000);

int streamSocket()
{
    return ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
}

bool fileIsOwnSocket(const QByteArray& path)
{
    struct stat st { };
    // lstat does not follow links, so a symbolic link to a socket is refused too.
    return ::lstat(path.constData(), &st) == 0 && S_ISSOCK(st.st_mode) && st.st_uid == ::geteuid();
}

} // namespace

std::optional<sockaddr_un> address(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    // The size counts encoded bytes, not characters, and the limit leaves room in sun_path for the
    // closing zero.
    if (bytes.isEmpty() || bytes.size() > longestPath)
        return std::nullopt;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    address.sun_path[bytes.size()] = '\0';
    return address;
}

bool setTimeouts(int fd, std::chrono::milliseconds timeout)
{
    timeout = std::max(timeout, std::chrono::milliseconds(1)); // zero would mean never
    timeval tv {};
    // Splits the time-out into seconds and microseconds: 1500 ms becomes 1 s and 500000 µs.
    tv.tv_sec = time_t(timeout.count() / 1000);
    tv.tv_usec = suseconds_t((timeout.count() % 1000) * 1000);
    return ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv) == 0
        && ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof tv) == 0;
}

bool peerIsOwnUser(int fd)
{
    ucred credentials {};
    socklen_t length = sizeof credentials;
    if (::getsockopt(fd, SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 || length != sizeof credentials)
        return false;
    return credentials.uid == ::geteuid();
}

std::optional<int> connect(const QString& path)
{
    const std::optional<sockaddr_un> addr = address(path);
    // The file is checked before a descriptor is made, so no connection is tried to another user's
    // socket.
    if (!addr || !fileIsOwnSocket(QFile::encodeName(path)))
        return std::nullopt;
    const int fd = streamSocket();
    if (fd < 0)
        return std::nullopt;
    // A listener whose backlog is full would block connect for ever.
    setTimeouts(fd, connectTimeout);
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un)) != 0
        || !peerIsOwnUser(fd)) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

std::optional<int> listen(const QString& path)
{
    // A successful connection proves that a listener is alive, so its file must stay. The probe is
    // closed without sending anything.
    if (const std::optional<int> probe = connect(path)) {
        ::close(*probe);
        return std::nullopt;
    }
    const std::optional<sockaddr_un> addr = address(path);
    if (!addr)
        return std::nullopt;
    const QByteArray file = QFile::encodeName(path);
    struct stat st { };
    // bind fails on a name that exists, so the old socket file has to go first. Another kind of
    // file is left alone and makes bind fail below.
    if (::lstat(file.constData(), &st) == 0 && S_ISSOCK(st.st_mode))
        ::unlink(file.constData()); // a stale socket from an earlier run
    const int fd = streamSocket();
    if (fd < 0)
        return std::nullopt;
    // The order matters: chmod needs the file that bind creates, and clients are refused until
    // listen, so the mode is already narrowed when the first one can connect.
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&*addr), sizeof(sockaddr_un)) != 0
        || ::chmod(file.constData(), 0600) != 0 || ::listen(fd, 16) != 0) {
        ::close(fd);
        return std::nullopt;
    }
    return fd;
}

bool write(QByteArrayView line, int fd)
{
    QByteArray bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line).append('\n');
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    bool isSocket = true;
    while (left > 0) {
        ssize_t n;
        if (isSocket) {
            // send is tried first because it can suppress SIGPIPE; the first ENOTSOCK switches the
            // rest of the line to plain write.
            n = ::send(fd, data, size_t(left), MSG_NOSIGNAL);
            if (n < 0 && errno == ENOTSOCK) {
                isSocket = false; // standard output is a pipe or a file
                continue;
            }
        } else {
            n = ::write(fd, data, size_t(left));
        }
        if (n < 0 && errno == EINTR)
            continue;
        // Zero bytes count as failure, since repeating the call might never make progress.
        if (n <= 0)
            return false;
        // A short write is normal: after 10 of 25 bytes, the next pass starts at byte 10 with 15
        // left.
        data += n;
        left -= n;
    }
    return true;
}

bool write(QByteArrayView line, int fd, Clock::time_point deadline)
{
    QByteArray bytes;
    bytes.reserve(line.size() + 1);
    bytes.append(line).append('\n');
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        // MSG_DONTWAIT keeps this one call from blocking and leaves the descriptor's own mode
        // unchanged.
        const ssize_t n = ::send(fd, data, size_t(left), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            data += n;
            left -= n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            return false;
        // The deadline is looked at only when the send buffer is full, so a line that fits at once
        // goes out even if the time has passed.
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            return false;
        // Rounded up, so that 0.4 ms left waits 1 ms; rounded down it would be 0 and the loop
        // would spin.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        pollfd p {fd, POLLOUT, 0};
        if (::poll(&p, 1, int(std::min<long long>(ms, INT_MAX))) < 0 && errno != EINTR)
            return false;
    }
    return true;
}

bool waitForInput(int fd, Clock::time_point deadline)
{
    for (;;) {
        // Recomputed on each pass, so interrupted waits do not add up beyond the deadline. Once it
        // has passed, the answer is false without a poll.
        const auto remaining = deadline - Clock::now();
        if (remaining <= Clock::duration::zero())
            return false;
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(remaining).count();
        pollfd p {fd, POLLIN, 0};
        const int result = ::poll(&p, 1, int(std::min<long long>(ms, INT_MAX)));
        if (result > 0)
            return true;
        if (result < 0 && errno != EINTR)
            return true; // the read that follows finds the error
    }
}

} // namespace pinwick::Socket
