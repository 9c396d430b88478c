#include "fs/FileRead.h"

#include "fs/FileStatus.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

FsResult<QByteArray> readFile(const QString& path, qint64 limit)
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
    if (st.st_size > limit) {
        ::close(fd);
        return FsStatus::failure(EFBIG);
    }
    // The size is only a hint: the reads stop one byte past the limit. Whole buffers are asked
    // for, since some files (under /proc) refuse reads of odd lengths.
    const qint64 wanted = limit + 1;
    QByteArray bytes;
    bytes.reserve(qsizetype(std::min<qint64>(st.st_size, wanted)));
    char buffer[65536];
    while (bytes.size() < wanted) {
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
        bytes.append(buffer, qsizetype(std::min<qint64>(got, wanted - bytes.size())));
    }
    ::close(fd);
    if (bytes.size() > limit)
        return FsStatus::failure(EFBIG);
    return bytes;
}

} // namespace pinwick
