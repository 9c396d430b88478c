/*
 * Lets store tests watch, break and inspect work on disk. Each operation of the file system first
 * asks the test's hook and returns its failure at once; otherwise a changing operation is noted
 * and then passed to the real file system. The note comes before the real call, so it also stands
 * when that call fails. The log catcher works apart from this, through two pointers shared with
 * its message handler, so one catcher may live at a time.
 */
#include "StoreTestSupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>

#include <gtest/gtest.h>

namespace pinwick::test {

// An unset hook lets everything run; calling an empty std::function would throw.
std::optional<FsStatus> FaultyFileSystem::failure(const QString& op, const QString& path) const
{
    return fail ? fail(op, path) : std::nullopt;
}

FsResult<Listing> FaultyFileSystem::list(const QString& folder)
{
    if (auto f = failure("list", folder))
        return *f;
    return PosixFileSystem::list(folder);
}

// Reports "list" like the plain listing, so a hook fails both kinds alike.
FsResult<Listing> FaultyFileSystem::listWithStatus(const QString& folder)
{
    if (auto f = failure("list", folder))
        return *f;
    return PosixFileSystem::listWithStatus(folder);
}

FsResult<QByteArray> FaultyFileSystem::read(const QString& path, qint64 limit)
{
    if (auto f = failure("read", path))
        return *f;
    return PosixFileSystem::read(path, limit);
}

FsStatus FaultyFileSystem::writeAtomically(const QString& path, const QByteArray& bytes, FileStatus* written)
{
    if (auto f = failure("write", path))
        return *f;
    changes << "write " + path;
    return PosixFileSystem::writeAtomically(path, bytes, written);
}

FsStatus FaultyFileSystem::createWithoutReplacing(
    const QString& path, const QByteArray& bytes, FileStatus* written)
{
    if (auto f = failure("create", path))
        return *f;
    changes << "create " + path;
    return PosixFileSystem::createWithoutReplacing(path, bytes, written);
}

// Shares the name "create" with createWithoutReplacing, both for the hook and in the record.
FsStatus FaultyFileSystem::createPrivately(const QString& path, const QByteArray& bytes)
{
    if (auto f = failure("create", path))
        return *f;
    changes << "create " + path;
    return PosixFileSystem::createPrivately(path, bytes);
}

// The hook is given the source path alone; the record holds both.
FsStatus FaultyFileSystem::renameWithoutReplacing(const QString& from, const QString& to, Sync sync)
{
    if (auto f = failure("rename", from))
        return *f;
    changes << "rename " + from + " -> " + to;
    return PosixFileSystem::renameWithoutReplacing(from, to, sync);
}

FsStatus FaultyFileSystem::makeFolder(const QString& path)
{
    if (auto f = failure("mkdir", path))
        return *f;
    // A folder already there is no change. This has to be asked before the real call, which makes
    // it.
    if (!exists(path))
        changes << "mkdir " + path;
    return PosixFileSystem::makeFolder(path);
}

FsResult<QString> FaultyFileSystem::moveToTrash(const QString& path)
{
    if (auto f = failure("trash", path))
        return *f;
    changes << "trash " + path;
    return PosixFileSystem::moveToTrash(path);
}

FsStatus FaultyFileSystem::restoreFromTrash(const QString& trashedFile, const QString& destination)
{
    if (auto f = failure("restore", trashedFile))
        return *f;
    changes << "restore " + trashedFile + " -> " + destination;
    return PosixFileSystem::restoreFromTrash(trashedFile, destination);
}

namespace {

QStringList* caught = nullptr;
QtMessageHandler previous = nullptr;

// Takes warnings while a catcher lives and passes other messages to the handler that was there
// before.
void catchMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (caught && type == QtWarningMsg)
        caught->append(message);
    else if (previous)
        previous(type, context, message);
}

} // namespace

LogCatcher::LogCatcher()
{
    // The list must exist before the handler that appends to it is installed.
    caught = new QStringList;
    previous = qInstallMessageHandler(catchMessage);
}

LogCatcher::~LogCatcher()
{
    // The old handler goes back first, so no message can reach a deleted list.
    qInstallMessageHandler(previous);
    delete caught;
    caught = nullptr;
}

QStringList LogCatcher::lines() const
{
    return *caught;
}

QStringList treeOf(const QString& folder)
{
    QStringList paths;
    // Hidden takes in names that begin with a dot, such as .cards.json. Folders are not listed, so
    // an empty one leaves no trace.
    QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << QDir(folder).relativeFilePath(it.next());
    paths.sort();
    return paths;
}

} // namespace pinwick::test
