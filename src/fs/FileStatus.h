#pragma once

#include "fs/FsStatus.h"

#include <QString>

#include <cstdint>

namespace pinwick {

enum class EntryKind { file, folder, link, other };

// What lstat or stat says of one path.
struct FileStatus {
    EntryKind kind = EntryKind::other;
    std::uint64_t device = 0;
    std::uint64_t inode = 0;
    unsigned mode = 0; // permission bits only
    unsigned owner = 0;
    qint64 modifiedMs = 0; // content modification, ms since the epoch
    qint64 modifiedNs = 0; // the same in nanoseconds
    qint64 size = 0;
};

enum class Follow { links, noLinks };

// ENOENT when nothing is there.
FsResult<FileStatus> fileStatus(const QString& path, Follow follow = Follow::noLinks);
// fstat of an open file.
FsResult<FileStatus> fileStatus(int fd);
// fstatat of a name in an open folder.
FsResult<FileStatus> fileStatusAt(int folderFd, const char* name, Follow follow);
// lstat finds something (a dangling link counts).
bool pathExists(const QString& path);
// What a symbolic link holds, as readlink gives it; EINVAL when the path is no link.
FsResult<QString> linkTarget(const QString& path);

// The bytes the system takes for a path (UTF-8).
QByteArray encodedPath(const QString& path);

} // namespace pinwick
