#pragma once

#include "fs/FileStatus.h"
#include "fs/FsStatus.h"
#include "fs/Listing.h"
#include "fs/NoReplaceRename.h"

#include <QByteArray>
#include <QString>

#include <memory>

namespace pinwick {

// Every file operation the store makes, behind one interface so that tests
// can make any of them fail on purpose. The standard one works on the real
// file system (see the free functions of this folder).
class FileSystem {
public:
    virtual ~FileSystem() = default;

    virtual FsResult<Listing> list(const QString& folder) = 0;
    // The same with each entry's status through links.
    virtual FsResult<Listing> listWithStatus(const QString& folder);
    virtual FsResult<FileStatus> status(const QString& path, Follow follow) = 0;
    // Regular files only, through links; EFBIG for one of more than `limit` bytes.
    virtual FsResult<QByteArray> read(const QString& path, qint64 limit) = 0;
    // Strict UTF-8: EILSEQ for bytes that are not.
    virtual FsResult<QString> readText(const QString& path, qint64 limit);
    // `written`, when given, gets the status of the file as written.
    virtual FsStatus writeAtomically(const QString& path, const QByteArray& bytes, FileStatus* written) = 0;
    virtual FsStatus createWithoutReplacing(const QString& path, const QByteArray& bytes, FileStatus* written)
        = 0;
    // The same as createWithoutReplacing for a file its owner alone may read: 0600 from the moment it
    // exists, whatever the umask.
    virtual FsStatus createPrivately(const QString& path, const QByteArray& bytes) = 0;
    FsStatus writeAtomically(const QString& path, const QByteArray& bytes)
    {
        return writeAtomically(path, bytes, nullptr);
    }
    FsStatus createWithoutReplacing(const QString& path, const QByteArray& bytes)
    {
        return createWithoutReplacing(path, bytes, nullptr);
    }
    // With Sync::later the caller syncs both folders itself, once for many renames.
    virtual FsStatus renameWithoutReplacing(const QString& from, const QString& to, Sync sync) = 0;
    FsStatus renameWithoutReplacing(const QString& from, const QString& to)
    {
        return renameWithoutReplacing(from, to, Sync::now);
    }
    virtual FsStatus syncFolder(const QString& path);
    virtual FsStatus makeFolder(const QString& path) = 0;
    // Gives the file's path inside the Trash.
    virtual FsResult<QString> moveToTrash(const QString& path) = 0;
    // Back out of the Trash without replacing anything; drops the .trashinfo.
    virtual FsStatus restoreFromTrash(const QString& trashedFile, const QString& destination) = 0;
    // Unlinks a file of the program's own (never a card's: those go to the Trash).
    virtual FsStatus remove(const QString& path);
    // What a symbolic link holds; EINVAL for a path that is no link.
    virtual FsResult<QString> linkTarget(const QString& path);

    bool exists(const QString& path) { return status(path, Follow::noLinks).ok(); }

    // The real file system with the user's Trash.
    static std::shared_ptr<FileSystem> standard();
};

// The real file system.
class PosixFileSystem : public FileSystem {
public:
    FsResult<Listing> list(const QString& folder) override;
    FsResult<Listing> listWithStatus(const QString& folder) override;
    FsResult<FileStatus> status(const QString& path, Follow follow) override;
    FsResult<QByteArray> read(const QString& path, qint64 limit) override;
    using FileSystem::createWithoutReplacing;
    using FileSystem::writeAtomically;
    FsStatus writeAtomically(const QString& path, const QByteArray& bytes, FileStatus* written) override;
    FsStatus createWithoutReplacing(
        const QString& path, const QByteArray& bytes, FileStatus* written) override;
    FsStatus createPrivately(const QString& path, const QByteArray& bytes) override;
    using FileSystem::renameWithoutReplacing;
    FsStatus renameWithoutReplacing(const QString& from, const QString& to, Sync sync) override;
    FsStatus makeFolder(const QString& path) override;
    FsResult<QString> moveToTrash(const QString& path) override;
    FsStatus restoreFromTrash(const QString& trashedFile, const QString& destination) override;
};

} // namespace pinwick
