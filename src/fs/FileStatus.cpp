/*
 * Asks the system about paths and open files and hands back either a FileStatus or the errno as a
 * failure. The lookups by path, by name in an open folder and by descriptor end in statusOf, so
 * the fields mean the same whichever way they were read. A QString path goes through encodedPath
 * before a system call sees it.
 */
#include "fs/FileStatus.h"

#include <QFile>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

QByteArray encodedPath(const QString& path)
{
    return QFile::encodeName(path);
}

namespace {

FileStatus statusOf(const struct stat& st)
{
    FileStatus status;
    // FIFOs, sockets and devices match none of these and keep the default kind, other.
    if (S_ISREG(st.st_mode))
        status.kind = EntryKind::file;
    else if (S_ISDIR(st.st_mode))
        status.kind = EntryKind::folder;
    else if (S_ISLNK(st.st_mode))
        status.kind = EntryKind::link;
    status.device = st.st_dev;
    status.inode = st.st_ino;
    // Drops the file type bits: 0100644 becomes 0644. Set-user-ID, set-group-ID and sticky bits
    // stay.
    status.mode = st.st_mode & 07777;
    status.owner = st.st_uid;
    // Parts of a millisecond are cut off: 5 s and 1999999 ns give 5001.
    status.modifiedMs = qint64(st.st_mtim.tv_sec) * 1000 + st.st_mtim.tv_nsec / 1000000;
    status.modifiedNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    status.size = st.st_size;
    return status;
}

} // namespace

FsResult<FileStatus> fileStatus(const QString& path, Follow follow)
{
    const QByteArray name = encodedPath(path);
    struct stat st { };
    const int rc = follow == Follow::links ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st);
    if (rc != 0)
        return FsStatus::fromErrno();
    return statusOf(st);
}

FsResult<FileStatus> fileStatusAt(int folderFd, const char* name, Follow follow)
{
    struct stat st { };
    if (::fstatat(folderFd, name, &st, follow == Follow::links ? 0 : AT_SYMLINK_NOFOLLOW) != 0)
        return FsStatus::fromErrno();
    return statusOf(st);
}

FsResult<FileStatus> fileStatus(int fd)
{
    struct stat st { };
    if (::fstat(fd, &st) != 0)
        return FsStatus::fromErrno();
    return statusOf(st);
}

bool pathExists(const QString& path)
{
    struct stat st { };
    return ::lstat(encodedPath(path).constData(), &st) == 0;
}

FsResult<QString> linkTarget(const QString& path)
{
    const QByteArray name = encodedPath(path);
    // A link's size is its target's length, though a link may change between the two calls.
    for (qsizetype room = 256;; room *= 2) {
        QByteArray target(room, Qt::Uninitialized);
        const ssize_t got = ::readlink(name.constData(), target.data(), size_t(room));
        if (got < 0)
            return FsStatus::fromErrno();
        // readlink cuts a long target without saying so, so a full buffer counts as too small: a
        // target of 256 bytes is read again with room for 512.
        if (got < room) {
            target.truncate(got);
            return QFile::decodeName(target);
        }
        if (room >= (qsizetype(1) << 20))
            return FsStatus::failure(ENAMETOOLONG);
    }
}

} // namespace pinwick
