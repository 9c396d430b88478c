#include "fs/Listing.h"

#include "text/Text.h"

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

namespace pinwick {

namespace {

EntryKind kindOf(int dirFd, const dirent* entry)
{
    switch (entry->d_type) {
    case DT_REG:
        return EntryKind::file;
    case DT_DIR:
        return EntryKind::folder;
    case DT_LNK:
        return EntryKind::link;
    case DT_UNKNOWN:
        break;
    default:
        return EntryKind::other;
    }
    // Some file systems leave the type out.
    struct stat st { };
    if (::fstatat(dirFd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return EntryKind::other;
    if (S_ISREG(st.st_mode))
        return EntryKind::file;
    if (S_ISDIR(st.st_mode))
        return EntryKind::folder;
    if (S_ISLNK(st.st_mode))
        return EntryKind::link;
    return EntryKind::other;
}

} // namespace

FsResult<Listing> listFolder(const QString& folder, bool statuses)
{
    DIR* dir = ::opendir(encodedPath(folder).constData());
    if (!dir)
        return FsStatus::fromErrno();
    Listing listing;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            const int error = errno;
            ::closedir(dir);
            if (error != 0)
                return FsStatus::failure(error);
            return listing;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const auto name = text::decodeUtf8Strict(QByteArrayView(entry->d_name));
        if (!name) {
            ++listing.undecodable;
            continue;
        }
        DirEntry found {*name, kindOf(::dirfd(dir), entry)};
        if (statuses) {
            if (const auto status = fileStatusAt(::dirfd(dir), entry->d_name, Follow::links); status.ok())
                found.status = *status;
        }
        listing.entries.append(std::move(found));
    }
}

} // namespace pinwick
