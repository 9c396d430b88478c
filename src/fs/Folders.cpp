#include "fs/Folders.h"

#include "fs/FileStatus.h"

#include <QDir>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

namespace {

FsStatus makeOne(const QString& path, unsigned mode)
{
    if (::mkdir(encodedPath(path).constData(), mode) == 0)
        return {};
    const int error = errno;
    if (error == EEXIST) {
        const auto status = fileStatus(path, Follow::links);
        if (status.ok() && status->kind == EntryKind::folder)
            return {};
        return FsStatus::failure(ENOTDIR);
    }
    return FsStatus::failure(error);
}

} // namespace

FsStatus makeFolder(const QString& path, Parents parents, unsigned mode)
{
    const QString clean = QDir::cleanPath(path);
    if (parents == Parents::mustExist)
        return makeOne(clean, mode);
    const auto status = fileStatus(clean, Follow::links);
    if (status.ok())
        return status->kind == EntryKind::folder ? FsStatus() : FsStatus::failure(ENOTDIR);
    if (status.status().code() != ENOENT)
        return status.status();
    const QString parent = parentOf(clean);
    if (parent != clean) {
        const FsStatus made = makeFolder(parent, Parents::make, mode);
        if (!made.ok())
            return made;
    }
    return makeOne(clean, mode);
}

FsStatus syncFolder(const QString& path)
{
    const int fd = ::open(encodedPath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return FsStatus::fromErrno();
    FsStatus result;
    // Some file systems cannot sync a folder; that is no failure of the write.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != EROFS)
        result = FsStatus::fromErrno();
    ::close(fd);
    return result;
}

QString parentOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    if (slash == 0)
        return QStringLiteral("/");
    return path.first(slash);
}

QString nameOf(const QString& path)
{
    const qsizetype slash = path.lastIndexOf(u'/');
    return slash < 0 ? path : path.sliced(slash + 1);
}

} // namespace pinwick
