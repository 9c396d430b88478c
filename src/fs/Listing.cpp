#include "fs/Listing.h"

#include "text/Text.h"

#include <QScopeGuard>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <vector>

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

// Names in the open folder, given their statuses through links.
void statusesAt(int dirFd, const std::vector<QByteArray>& names, QList<DirEntry>& entries)
{
    // Detached once here: the threads only write through the pointer.
    DirEntry* const statuses = entries.data();
    const auto statSlice = [&](qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) {
            if (const auto status = fileStatusAt(dirFd, names[size_t(i)].constData(), Follow::links);
                status.ok())
                statuses[i].status = *status;
        }
    };
    // A stat costs a few microseconds: a folder of thousands of cards is statted on a few
    // threads at once, each writing only its own entries.
    constexpr qsizetype perThread = 1024;
    const qsizetype count = entries.size();
    const qsizetype threads = std::min<qsizetype>(
        {4, qsizetype(std::max(1u, std::thread::hardware_concurrency())), count / perThread});
    if (threads < 2) {
        statSlice(0, count);
        return;
    }
    std::vector<std::thread> helpers;
    helpers.reserve(size_t(threads - 1));
    for (qsizetype t = 1; t < threads; ++t) {
        const qsizetype from = count * t / threads;
        const qsizetype to = count * (t + 1) / threads;
        try {
            helpers.emplace_back(statSlice, from, to);
        } catch (const std::system_error&) {
            // No thread to be had: this one does that part too.
            statSlice(from, to);
        }
    }
    statSlice(0, count / threads);
    for (std::thread& helper : helpers)
        helper.join();
}

} // namespace

FsResult<Listing> listFolder(const QString& folder, bool statuses)
{
    DIR* dir = ::opendir(encodedPath(folder).constData());
    if (!dir)
        return FsStatus::fromErrno();
    const auto closed = qScopeGuard([dir] { ::closedir(dir); });
    Listing listing;
    std::vector<QByteArray> names;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0)
                return FsStatus::failure(errno);
            break;
        }
        if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const auto name = text::decodeUtf8Strict(QByteArrayView(entry->d_name));
        if (!name) {
            ++listing.undecodable;
            continue;
        }
        listing.entries.append(DirEntry {*name, kindOf(::dirfd(dir), entry)});
        if (statuses)
            names.emplace_back(entry->d_name);
    }
    if (statuses)
        statusesAt(::dirfd(dir), names, listing.entries);
    return listing;
}

} // namespace pinwick
