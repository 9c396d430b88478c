/*
 * Renames a file while refusing to take over a name that belongs to another one. The kernel's
 * no-replace rename is tried first, and its errno then picks between a plain rename, a check
 * followed by a rename, and failure. Each successful path ends in the same step, which syncs the
 * parent folders unless the caller put that off.
 */
#include "fs/NoReplaceRename.h"

#include "fs/FileStatus.h"
#include "fs/Folders.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>

namespace pinwick {

namespace {

bool sameFile(const QString& a, const QString& b)
{
    // The inode alone can repeat on another device, so both numbers must match. A path that cannot
    // be read counts as a different file.
    const auto x = fileStatus(a);
    const auto y = fileStatus(b);
    return x.ok() && y.ok() && x->device == y->device && x->inode == y->inode;
}

FsStatus plainRename(const QString& from, const QString& to)
{
    if (::rename(encodedPath(from).constData(), encodedPath(to).constData()) != 0)
        return FsStatus::fromErrno();
    return {};
}

FsStatus synced(const QString& from, const QString& to, Sync sync)
{
    if (sync == Sync::later)
        return {};
    const QString a = parentOf(from);
    const QString b = parentOf(to);
    // Within one folder a equals b, and a single sync covers both names.
    syncFolder(b);
    if (a != b)
        syncFolder(a);
    return {};
}

} // namespace

FsStatus renameAfterCheck(const QString& from, const QString& to, Sync sync)
{
    if (pathExists(to) && !sameFile(from, to))
        return FsStatus::failure(EEXIST);
    const FsStatus renamed = plainRename(from, to);
    if (!renamed.ok())
        return renamed;
    return synced(from, to, sync);
}

FsStatus renameWithoutReplacing(const QString& from, const QString& to, Sync sync)
{
    const QByteArray a = encodedPath(from);
    const QByteArray b = encodedPath(to);
    if (::renameat2(AT_FDCWD, a.constData(), AT_FDCWD, b.constData(), RENAME_NOREPLACE) == 0)
        return synced(from, to, sync);
    // Saved at once, since the calls below can change errno.
    const int error = errno;
    if (error == EEXIST) {
        if (!sameFile(from, to))
            return FsStatus::failure(EEXIST);
        const FsStatus renamed = plainRename(from, to);
        return renamed.ok() ? synced(from, to, sync) : renamed;
    }
    if (error == EINVAL || error == ENOSYS || error == EOPNOTSUPP)
        return renameAfterCheck(from, to, sync);
    return FsStatus::failure(error);
}

} // namespace pinwick
