#include "fs/FileRead.h"

#include "fs/FileStatus.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

FsResult<QByteArray> readFile(const QString& path)
{
    // O_NONBLOCK so that a FIFO named like a card cannot stall the open.
    const int fd = ::open(encodedPath(path).constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0)
        return FsStatus::fromErrno();
    struct stat st { };
    if (::fstat(fd, &st) != 0) {
        const FsStatus failed = FsStatus::fromErrno();
        ::close(fd);
        return failed;
    }
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return FsStatus::failure(S_ISDIR(st.st_mode) ? EISDIR : EINVAL);
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(st.st_size));
    char buffer[65536];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const FsStatus failed = FsStatus::fromErrno();
            ::close(fd);
            return failed;
        }
        if (got == 0)
            break;
        bytes.append(buffer, got);
    }
    ::close(fd);
    return bytes;
}

} // namespace pinwick
