/*
 * Makes and syncs folders and works out paths. makeFolder climbs through parentOf until it meets
 * something that exists, then makes the missing folders from the top down as the recursion
 * returns, each by makeOne. parentOf and nameOf only cut the text, whereas resolvedPath asks the
 * system which part of a path is there.
 */
#include "fs/Folders.h"

#include "fs/FileStatus.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

namespace {

FsStatus makeOne(const QString& path, unsigned mode)
{
    if (::mkdir(encodedPath(path).constData(), mode) == 0)
        return {};
    // Kept at once, since the status lookup below may change errno.
    const int error = errno;
    if (error == EEXIST) {
        // A folder that another process made in the meantime, or a link to a folder, counts as
        // success.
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
    // A trailing slash would make parentOf("/a/b/") give "/a/b", the same folder, instead of "/a".
    const QString clean = QDir::cleanPath(path);
    if (parents == Parents::mustExist)
        return makeOne(clean, mode);
    const auto status = fileStatus(clean, Follow::links);
    if (status.ok())
        return status->kind == EntryKind::folder ? FsStatus() : FsStatus::failure(ENOTDIR);
    if (status.status().code() != ENOENT)
        return status.status();
    const QString parent = parentOf(clean);
    // "/" and "." are their own parents, which is where the climb ends.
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
    // "/a/b" gives "/a", "/a" gives "/" and "a" gives ".".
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

QString defaultNotesFolder()
{
    QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (documents.isEmpty())
        documents = QDir::homePath() + QStringLiteral("/Documents");
    return QDir::cleanPath(documents + QStringLiteral("/Pinwick"));
}

QByteArray resolvedPath(const QString& path)
{
    const QByteArray standardized
        = QFile::encodeName(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    QByteArray p = standardized;
    // Names cut off the end, last one first, hence the reversed walk when they are put back. If
    // only /a exists and links to /x, then /a/b/c collects c, then b, and comes out as /x/b/c.
    QList<QByteArray> missing;
    for (;;) {
        char real[PATH_MAX];
        if (::realpath(p.constData(), real)) {
            QByteArray result(real);
            for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
                // Only the root already ends in a slash; without the check its children would
                // start with two.
                if (!result.endsWith('/'))
                    result += '/';
                result += *it;
            }
            return result;
        }
        if (p == "/")
            return standardized;
        const qsizetype slash = p.lastIndexOf('/');
        missing.append(p.mid(slash + 1));
        // The path is absolute, so cutting one component per round ends at "/".
        p = slash <= 0 ? QByteArray("/") : p.left(slash);
    }
}

} // namespace pinwick
