#pragma once

#include <QByteArrayView>
#include <QString>

#include <chrono>
#include <optional>
#include <sys/un.h>

// The Unix-domain stream socket calls both programs share. Descriptors belong to the caller.
namespace pinwick::Socket {

using Clock = std::chrono::steady_clock;

// The longest socket path, in bytes of UTF-8, that both programs accept.
inline constexpr qsizetype longestPath = 103;

// None when the path is empty or longer than longestPath.
std::optional<sockaddr_un> address(const QString& path);
// Connects to a socket file owned by this user whose listener runs as this user; none otherwise.
std::optional<int> connect(const QString& path);
// Listens with a backlog of 16 on a fresh socket file with mode 0600. None when another process already
// serves the path or anything fails. An old file at the path is removed only when it is a socket.
std::optional<int> listen(const QString& path);
// Writes the bytes and one newline in full; false on any failure, never SIGPIPE.
bool write(QByteArrayView line, int fd);
// The same on a socket, false also when the whole line is not written before the deadline (a peer that
// stops reading). The descriptor's own send time-out plays no part.
bool write(QByteArrayView line, int fd, Clock::time_point deadline);
// True when input can be read (or the descriptor reports an error) before the deadline.
bool waitForInput(int fd, Clock::time_point deadline);
// Sets the send and receive time-outs of a socket.
bool setTimeouts(int fd, std::chrono::milliseconds timeout);
// Whether the process at the other end runs as this user.
bool peerIsOwnUser(int fd);

} // namespace pinwick::Socket
