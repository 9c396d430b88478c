/*
 * Moves files into a trash folder on their own device, and back out again, by renaming. put
 * compares the file's device with that of the home trash: on a match the file goes there,
 * otherwise the mount point is found and a trash for this user is chosen under it. putInto then
 * claims a name by creating the info file and moves the file only after that, so the info file
 * serves as the lock on the name. restore works in the opposite order, the file first and its info
 * after.
 */
#include "fs/Trash.h"

#include "fs/FileStatus.h"
#include "fs/Folders.h"
#include "fs/NoReplaceRename.h"

#include <QDir>
#include <QFile>
#include <QTextBoundaryFinder>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

namespace {

// Works on the text alone and resolves no links, so a link given to put is itself what gets
// trashed.
QString absolute(const QString& path)
{
    return QDir::cleanPath(QDir::isAbsolutePath(path) ? path : QDir::currentPath() + u'/' + path);
}

std::optional<QString> realFolder(const QString& path)
{
    char buffer[PATH_MAX];
    if (!::realpath(encodedPath(path).constData(), buffer))
        return std::nullopt;
    return QFile::decodeName(buffer);
}

// The device of the path or of its nearest existing folder above it.
std::optional<std::uint64_t> deviceOf(QString path)
{
    // A trash that is not made yet has the device of the folder it will be made in. When only
    // /home/u exists of /home/u/.local/share/Trash, the loop climbs to /home/u and gives its
    // device. It gives up once parentOf returns the same path.
    for (;;) {
        const auto status = fileStatus(path, Follow::links);
        if (status.ok())
            return status->device;
        const QString up = parentOf(path);
        if (up == path)
            return std::nullopt;
        path = up;
    }
}

// The mount point that holds a folder: the highest folder above it on the same device.
QString topDirOf(const QString& folder, std::uint64_t device)
{
    // For /media/disk/a with /media on another device, this climbs to /media/disk and stops there.
    // A parent that cannot be read ends the climb as well.
    QString current = folder;
    while (current != QStringLiteral("/")) {
        const QString up = parentOf(current);
        const auto status = fileStatus(up, Follow::links);
        if (!status.ok() || status->device != device)
            break;
        current = up;
    }
    return current;
}

// A trash folder of our own, owned by us and made 0700 when missing. On a
// shared device it must be a real folder, never a link someone else placed.
FsStatus ensurePrivateFolder(const QString& path, Follow follow = Follow::noLinks)
{
    const auto status = fileStatus(path, follow);
    if (!status.ok()) {
        // Only a missing folder is made; another error, such as a denied lookup, is passed on.
        if (status.status().code() != ENOENT)
            return status.status();
        const FsStatus made = makeFolder(path, Parents::mustExist, 0700);
        if (!made.ok())
            return made;
        return {};
    }
    if (status->kind != EntryKind::folder || status->owner != ::getuid())
        return FsStatus::failure(EACCES);
    return {};
}

// A trash folder, with the top folder its recorded paths are relative to.
struct Place {
    QString folder;
    QString relativeTo; // empty: Path= is absolute
};

FsResult<Place> topDirTrash(const QString& topdir)
{
    const QString uid = QString::number(::getuid());
    const QString shared = topdir + QStringLiteral("/.Trash");
    const auto sharedStatus = fileStatus(shared);
    // The shared folder counts only with its sticky bit set, which keeps users from removing or
    // renaming each other's entries. When our folder inside it cannot be used, the .Trash-$uid
    // folder is tried next.
    if (sharedStatus.ok() && sharedStatus->kind == EntryKind::folder && (sharedStatus->mode & S_ISVTX)) {
        const QString mine = shared + u'/' + uid;
        if (ensurePrivateFolder(mine).ok())
            return Place {mine, topdir};
    }
    const QString own = topdir + QStringLiteral("/.Trash-") + uid;
    const FsStatus made = ensurePrivateFolder(own);
    if (!made.ok())
        return made;
    return Place {own, topdir};
}

const QString infoSuffix = QStringLiteral(".trashinfo");

// NAME_MAX counts bytes, not characters, so names are measured as encoded for the file system.
qsizetype byteSize(const QString& name)
{
    return encodedPath(name).size();
}

// Drops whole characters from the end until the text fits the byte budget.
QString shortened(const QString& text, qsizetype budget)
{
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, text);
    finder.toEnd();
    qsizetype end = text.size();
    // Going back by graphemes keeps a letter together with its accents. toPreviousBoundary gives
    // -1 when nothing is left before it, hence the floor of 0 below.
    while (end > 0 && byteSize(text.first(end)) > budget)
        end = finder.toPreviousBoundary();
    return text.first(std::max<qsizetype>(end, 0));
}

// A second file of the same name becomes "name 2.md", then "name 3.md". A
// name too long to have its ".trashinfo" beside it is shortened before its
// extension; the info keeps the original path, so it comes back in full.
QString candidate(const QString& name, int n)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // A dot in first place starts a hidden name, not an extension: ".notes" becomes ".notes 2",
    // while "a.tar.gz" becomes "a.tar 2.gz".
    QString base = dot <= 0 ? name : name.first(dot);
    QString extension = dot <= 0 ? QString() : name.sliced(dot);
    const QString number = n == 1 ? QString() : u' ' + QString::number(n);
    // With Linux's NAME_MAX of 255 and the 10 bytes of ".trashinfo", 245 bytes are left for the
    // name.
    const qsizetype budget = NAME_MAX - byteSize(infoSuffix);
    if (byteSize(base + number + extension) <= budget)
        return base + number + extension;
    // An extension that fills the budget by itself leaves no room for the base, so the whole name
    // is then cut as one piece.
    if (byteSize(number + extension) >= budget) {
        base = name;
        extension.clear();
    }
    return shortened(base, budget - byteSize(number + extension)) + number + extension;
}

QByteArray infoText(const QString& originalPath, const QDateTime& deleted)
{
    // The encoded bytes of the path are percent-encoded, with "/" kept: "my card.md" is written as
    // "my%20card.md".
    return QByteArrayLiteral("[Trash Info]\nPath=") + QUrl::toPercentEncoding(encodedPath(originalPath), "/")
        + QByteArrayLiteral("\nDeletionDate=")
        + deleted.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss")).toLatin1() + '\n';
}

// Creates the .trashinfo, refusing a name already taken.
FsStatus writeInfo(const QString& path, const QByteArray& text)
{
    // O_EXCL makes the check and the creation one step. Of two programs that want the same name at
    // once, one gets EEXIST, and putInto goes on to the next number.
    const int fd = ::open(encodedPath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0)
        return FsStatus::fromErrno();
    FsStatus status;
    if (::write(fd, text.constData(), size_t(text.size())) != ssize_t(text.size()) || ::fsync(fd) != 0)
        status = FsStatus::fromErrno();
    ::close(fd);
    // A failed info file is removed so that it does not keep the name taken.
    if (!status.ok())
        ::unlink(encodedPath(path).constData());
    return status;
}

} // namespace

Trash::Trash(QString homeTrash)
    : m_homeTrash(std::move(homeTrash))
{ }

QString Trash::homeTrashPath()
{
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    if (QDir::isAbsolutePath(dataHome))
        return QDir::cleanPath(dataHome + QStringLiteral("/Trash"));
    const QString home = qEnvironmentVariable("HOME");
    if (QDir::isAbsolutePath(home))
        return QDir::cleanPath(home + QStringLiteral("/.local/share/Trash"));
    return {};
}

FsResult<QString> Trash::put(const QString& givenPath) const
{
    const QString path = absolute(givenPath);
    const auto status = fileStatus(path);
    if (!status.ok())
        return status.status();

    const QString home = m_homeTrash ? *m_homeTrash : homeTrashPath();
    // A rename cannot cross devices, so the home trash is used only on the file's own device. When
    // deviceOf finds none, the comparison is false and the device's top folder is tried instead.
    if (!home.isEmpty() && deviceOf(home) == status->device) {
        // The basedir rule: data folders that are missing are made 0700.
        const FsStatus made = makeFolder(parentOf(home), Parents::make, 0700);
        if (!made.ok())
            return made;
        const FsStatus trash = ensurePrivateFolder(home, Follow::links);
        if (!trash.ok())
            return trash;
        return putInto(home, QString(), path, QDateTime::currentDateTime());
    }

    // Only the parent is resolved, because resolving the last part would swap a link for its
    // target. topDirOf climbs by name and needs the real parents.
    const auto folder = realFolder(parentOf(path));
    if (!folder)
        return FsStatus::fromErrno();
    const auto place = topDirTrash(topDirOf(*folder, status->device));
    if (!place.ok())
        return place.status();
    // Path= names the file relative to the device's top folder.
    const QString original = *folder + u'/' + nameOf(path);
    return putInto(place->folder, place->relativeTo, original, QDateTime::currentDateTime());
}

FsResult<QString> Trash::putInto(
    const QString& trashFolder, const QString& relativeTo, const QString& path, const QDateTime& deleted)
{
    // The trash folder comes first, as the other two need their parent to exist. It may itself be
    // a link to a folder; "files" and "info" may not.
    for (const QString& folder :
        {trashFolder, trashFolder + QStringLiteral("/files"), trashFolder + QStringLiteral("/info")}) {
        const FsStatus made
            = ensurePrivateFolder(folder, folder == trashFolder ? Follow::links : Follow::noLinks);
        if (!made.ok())
            return made;
    }
    QString recorded = path;
    if (!relativeTo.isEmpty()) {
        // The closing slash keeps /mnt/a from matching /mnt/ab. With relativeTo /mnt/a, the path
        // /mnt/a/x/y.md is recorded as x/y.md.
        const QString prefix = relativeTo.endsWith(u'/') ? relativeTo : relativeTo + u'/';
        if (path.startsWith(prefix))
            recorded = path.sliced(prefix.size());
    }
    const QByteArray text = infoText(recorded, deleted);
    const QString name = nameOf(path);
    for (int n = 1; n < 10000; ++n) {
        const QString trashedName = candidate(name, n);
        const QString info = trashFolder + QStringLiteral("/info/") + trashedName + infoSuffix;
        const QString target = trashFolder + QStringLiteral("/files/") + trashedName;
        const FsStatus wrote = writeInfo(info, text);
        if (wrote.code() == EEXIST)
            continue;
        if (!wrote.ok())
            return wrote;
        // A file can lie in "files" without an info file, so the target is checked too. If it is
        // taken, the info file just made is removed and the next number is tried.
        const FsStatus moved
            = pathExists(target) ? FsStatus::failure(EEXIST) : renameWithoutReplacing(path, target);
        if (moved.ok()) {
            // The rename has already synced "files"; the new entry in "info" needs a sync of its
            // own.
            syncFolder(trashFolder + QStringLiteral("/info"));
            return target;
        }
        ::unlink(encodedPath(info).constData());
        if (moved.code() != EEXIST)
            return moved;
    }
    return FsStatus::failure(EEXIST);
}

FsStatus Trash::restore(const QString& trashedFile, const QString& destination) const
{
    // The file goes first: if this fails, the info file still records where it came from. Failing
    // to remove the info afterwards does not fail the restore, since the file is already back.
    const FsStatus moved = renameWithoutReplacing(trashedFile, destination);
    if (!moved.ok())
        return moved;
    const QString info = infoFileOf(trashedFile);
    if (!info.isEmpty() && ::unlink(encodedPath(info).constData()) == 0)
        syncFolder(parentOf(info));
    return {};
}

QString Trash::infoFileOf(const QString& trashedFile)
{
    // /t/files/a.md gives /t/info/a.md.trashinfo. An empty result makes restore leave info files
    // alone.
    const QString files = parentOf(trashedFile);
    if (nameOf(files) != QStringLiteral("files"))
        return {};
    return parentOf(files) + QStringLiteral("/info/") + nameOf(trashedFile) + QStringLiteral(".trashinfo");
}

} // namespace pinwick
