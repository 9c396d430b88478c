/*
 * Holds the default bodies of the interface and the implementation that forwards to this folder's
 * free functions. The default readText and listWithStatus are built on the virtual read, list and
 * status, so a failure made in one of those shows up in them too. The defaults of remove,
 * linkTarget and syncFolder act on the real file system unless a subclass overrides them.
 */
#include "fs/FileSystem.h"

#include "fs/AtomicWrite.h"
#include "fs/FileRead.h"
#include "fs/Folders.h"
#include "fs/NoReplaceRename.h"
#include "fs/Trash.h"
#include "text/Text.h"

#include <cerrno>
#include <unistd.h>

namespace pinwick {

FsResult<QString> FileSystem::readText(const QString& path, qint64 limit)
{
    auto bytes = read(path, limit);
    if (!bytes.ok())
        return bytes.status();
    auto text = text::decodeUtf8Strict(*bytes);
    if (!text)
        return FsStatus::failure(EILSEQ);
    return std::move(*text);
}

FsResult<Listing> FileSystem::listWithStatus(const QString& folder)
{
    auto listing = list(folder);
    if (!listing.ok())
        return listing;
    Listing withStatus = std::move(listing).value();
    for (DirEntry& entry : withStatus.entries) {
        // An entry whose status cannot be had, such as a dangling link, keeps what list gave it,
        // and the listing still succeeds.
        if (const auto found = status(folder + u'/' + entry.name, Follow::links); found.ok())
            entry.status = *found;
    }
    return withStatus;
}

FsStatus FileSystem::remove(const QString& path)
{
    // unlink takes away a link itself, not the file it points to.
    return ::unlink(encodedPath(path).constData()) == 0 ? FsStatus() : FsStatus::fromErrno();
}

FsResult<QString> FileSystem::linkTarget(const QString& path)
{
    // Without the namespace the name would find this member and call itself without end; the same
    // goes for the qualified calls below.
    return pinwick::linkTarget(path);
}

FsStatus FileSystem::syncFolder(const QString& path)
{
    return pinwick::syncFolder(path);
}

std::shared_ptr<FileSystem> FileSystem::standard()
{
    return std::make_shared<PosixFileSystem>();
}

FsResult<Listing> PosixFileSystem::list(const QString& folder)
{
    return listFolder(folder);
}

FsResult<Listing> PosixFileSystem::listWithStatus(const QString& folder)
{
    return listFolder(folder, true);
}

FsResult<FileStatus> PosixFileSystem::status(const QString& path, Follow follow)
{
    return fileStatus(path, follow);
}

FsResult<QByteArray> PosixFileSystem::read(const QString& path, qint64 limit)
{
    return readFile(path, limit);
}

FsStatus PosixFileSystem::writeAtomically(const QString& path, const QByteArray& bytes, FileStatus* written)
{
    return pinwick::writeAtomically(path, bytes, written);
}

FsStatus PosixFileSystem::createWithoutReplacing(
    const QString& path, const QByteArray& bytes, FileStatus* written)
{
    return pinwick::createWithoutReplacing(path, bytes, written);
}

FsStatus PosixFileSystem::createPrivately(const QString& path, const QByteArray& bytes)
{
    // Passes no place for the written file's status, so a caller who needs it must ask for it
    // separately.
    return pinwick::createWithoutReplacing(path, bytes, nullptr, Access::ownerOnly);
}

FsStatus PosixFileSystem::renameWithoutReplacing(const QString& from, const QString& to, Sync sync)
{
    return pinwick::renameWithoutReplacing(from, to, sync);
}

FsStatus PosixFileSystem::makeFolder(const QString& path)
{
    return pinwick::makeFolder(path, Parents::make);
}

FsResult<QString> PosixFileSystem::moveToTrash(const QString& path)
{
    // Trash is built anew for each call, so this class remembers nothing between a put and its
    // restore: the caller has to keep the returned path.
    return Trash().put(path);
}

FsStatus PosixFileSystem::restoreFromTrash(const QString& trashedFile, const QString& destination)
{
    return Trash().restore(trashedFile, destination);
}

} // namespace pinwick
