/*
 * Puts bytes under a name so that the name leads to the old state or to the complete new file, not
 * to a half-written one. Both public writers go through writeTemp, which makes, fills, syncs and
 * closes a file beside the target and hands back its path. They differ in the last step: one
 * rename replaces what is there, the other refuses to. When a step up to and including the rename
 * fails, the temporary file is unlinked. The name pattern ties makeTemp to clearTemporaryFiles,
 * which finds leftovers by it.
 */
#include "fs/AtomicWrite.h"

#include "fs/FileStatus.h"
#include "fs/Folders.h"
#include "fs/Listing.h"
#include "fs/NoReplaceRename.h"

#include <QRandomGenerator>

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

namespace {

const QLatin1StringView tempPrefix(".pinwick-");
const QLatin1StringView tempSuffix(".tmp");
// Twelve base-36 digits fit in one 64-bit random number: 36^12 is about 4.7e18, 2^64 about 1.8e19.
constexpr qsizetype tempLetters = 12;

struct TempFile {
    QString path;
    int fd = -1;
};

// Callers take the errno into an FsStatus first, since close and unlink may change it. With fd at
// -1 only the unlink is done.
void discard(const TempFile& temp)
{
    if (temp.fd >= 0)
        ::close(temp.fd);
    ::unlink(encodedPath(temp.path).constData());
}

// O_EXCL with mode 0666 lets the umask decide a new file's mode, as for any
// file the user makes; a file of the owner's alone is never more than 0600.
FsResult<TempFile> makeTemp(const QString& folder, Access access)
{
    const mode_t mode = access == Access::ownerOnly ? 0600 : 0666;
    static const char digits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    // Only a taken name leads to another draw; any other error ends the loop at once, and a
    // hundred taken names give EEXIST.
    for (int attempt = 0; attempt < 100; ++attempt) {
        QString name = tempPrefix;
        quint64 bits = QRandomGenerator::system()->generate64();
        for (qsizetype i = 0; i < tempLetters; ++i, bits /= 36)
            name += QLatin1Char(digits[bits % 36]);
        name += tempSuffix;
        const QString path = folder + u'/' + name;
        const int fd = ::open(encodedPath(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
        if (fd < 0 && errno != EEXIST)
            return FsStatus::fromErrno();
        if (fd < 0)
            continue;
        // Exactly 0600 whatever the umask, before a byte is in it.
        if (access == Access::ownerOnly && ::fchmod(fd, 0600) != 0) {
            const FsStatus failed = FsStatus::fromErrno();
            discard({path, fd});
            return failed;
        }
        return TempFile {path, fd};
    }
    return FsStatus::failure(EEXIST);
}

FsStatus writeAll(int fd, const QByteArray& bytes)
{
    const char* at = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, at, size_t(left));
        if (put < 0) {
            if (errno == EINTR)
                continue;
            return FsStatus::fromErrno();
        }
        // A write may take fewer bytes than asked: if 4 of 10 are taken, the next round starts at
        // the fifth with 6 left. Empty input skips the loop and leaves an empty file.
        at += put;
        left -= put;
    }
    return {};
}

// The old file's permission bits: those of the file a link points to, or of
// the file itself. Nothing when there is no regular file to follow.
std::optional<unsigned> oldMode(const QString& path)
{
    const auto status = fileStatus(path, Follow::links);
    if (status.ok() && status->kind == EntryKind::file)
        return status->mode;
    return std::nullopt;
}

// Writes and syncs a temporary file beside path and closes it.
FsResult<QString> writeTemp(const QString& path, const QByteArray& bytes, std::optional<unsigned> mode,
    FileStatus* written, Access access = Access::usual)
{
    auto temp = makeTemp(parentOf(path), access);
    if (!temp.ok())
        return temp.status();
    TempFile file = temp.value();
    FsStatus status = writeAll(file.fd, bytes);
    // The umask does not touch fchmod, as it did the mode given to open. It comes after the write,
    // which may itself clear set-user-ID bits.
    if (status.ok() && mode && ::fchmod(file.fd, *mode) != 0)
        status = FsStatus::fromErrno();
    // Must come before the caller's rename: otherwise a crash could leave the final name on a file
    // whose data never reached the disk.
    if (status.ok() && ::fsync(file.fd) != 0)
        status = FsStatus::fromErrno();
    if (status.ok() && written) {
        // Read once the bytes and the mode are final, so that the caller gets the values the
        // renamed file will show.
        const auto stat = fileStatus(file.fd);
        if (stat.ok())
            *written = *stat;
        else
            status = stat.status();
    }
    if (!status.ok()) {
        discard(file);
        return status;
    }
    if (::close(file.fd) != 0) {
        // Linux releases the descriptor even when close reports an error, and another thread may
        // already have been given the number, so discard must not close it again.
        file.fd = -1;
        status = FsStatus::fromErrno();
        discard(file);
        return status;
    }
    return file.path;
}

} // namespace

FsStatus writeAtomically(const QString& path, const QByteArray& bytes, FileStatus* written)
{
    const auto temp = writeTemp(path, bytes, oldMode(path), written);
    if (!temp.ok())
        return temp.status();
    // The temporary file lies in the same folder, so the rename does not have to cross to another
    // file system.
    if (::rename(encodedPath(*temp).constData(), encodedPath(path).constData()) != 0) {
        const FsStatus failed = FsStatus::fromErrno();
        discard({*temp, -1});
        return failed;
    }
    syncFolder(parentOf(path));
    return {};
}

FsStatus createWithoutReplacing(
    const QString& path, const QByteArray& bytes, FileStatus* written, Access access)
{
    // Cheap early refusal; the rename below is what guarantees it.
    if (pathExists(path))
        return FsStatus::failure(EEXIST);
    const auto temp = writeTemp(path, bytes, std::nullopt, written, access);
    if (!temp.ok())
        return temp.status();
    const FsStatus renamed = renameWithoutReplacing(*temp, path);
    if (!renamed.ok())
        discard({*temp, -1});
    return renamed;
}

bool isTemporaryName(QStringView name)
{
    return name.startsWith(tempPrefix) && name.endsWith(tempSuffix);
}

namespace {

// Exactly the names makeTemp gives, nothing a user could have named alike.
bool isMadeTemporaryName(QStringView name)
{
    // The length must be 9 + 12 + 4 = 25, which also keeps the slice below within the name.
    if (name.size() != tempPrefix.size() + tempLetters + tempSuffix.size() || !isTemporaryName(name))
        return false;
    for (QChar c : name.sliced(tempPrefix.size(), tempLetters)) {
        if (!((c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'z')))
            return false;
    }
    return true;
}

} // namespace

void clearTemporaryFiles(const QString& folder)
{
    const auto listing = listFolder(folder);
    if (!listing.ok())
        return;
    for (const DirEntry& entry : listing->entries) {
        if (!isMadeTemporaryName(entry.name))
            continue;
        const QString path = folder + u'/' + entry.name;
        // Looked at without following links, so a link or a folder that happens to have such a
        // name stays.
        const auto status = fileStatus(path, Follow::noLinks);
        if (status.ok() && status->kind == EntryKind::file)
            ::unlink(encodedPath(path).constData());
    }
}

} // namespace pinwick
