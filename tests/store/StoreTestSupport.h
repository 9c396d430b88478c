#pragma once

#include "FileHelpers.h"
#include "fs/FileSystem.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <ostream>

// Readable test failures.
inline void PrintTo(const QString& s, std::ostream* os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace pinwick::test {

// The real file system, with a record of every change made through it and
// a hook that can fail any operation on purpose.
class FaultyFileSystem : public PosixFileSystem {
public:
    // Gives a failure for (operation, path) to fail it, or none to let it run.
    std::function<std::optional<FsStatus>(const QString& op, const QString& path)> fail;
    // "write <path>", "create <path>", "rename <from> -> <to>", "trash <path>", "restore ...", "mkdir
    // <path>".
    QStringList changes;

    FsResult<Listing> list(const QString& folder) override;
    FsResult<Listing> listWithStatus(const QString& folder) override;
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

private:
    std::optional<FsStatus> failure(const QString& op, const QString& path) const;
};

// Collects "Pinwick: ..." warnings while it lives.
class LogCatcher {
public:
    LogCatcher();
    ~LogCatcher();
    QStringList lines() const;
};

// Every file below the folder, as paths relative to it, sorted.
QStringList treeOf(const QString& folder);

} // namespace pinwick::test
