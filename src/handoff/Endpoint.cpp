#include "handoff/Endpoint.h"

#include "fs/Folders.h"
#include "handoff/Socket.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace pinwick {

namespace {

const QString socketSuffix = QStringLiteral(".sock");

// Folders made by the system for us are only checked, never made.
bool isPrivate(const QString& dir)
{
    struct stat st { };
    return ::lstat(QFile::encodeName(dir).constData(), &st) == 0 && S_ISDIR(st.st_mode)
        && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// $XDG_RUNTIME_DIR, when it names a private folder of ours.
std::optional<QString> runtimeFromEnvironment()
{
    const char* runtime = std::getenv("XDG_RUNTIME_DIR");
    if (!runtime || *runtime != '/')
        return std::nullopt;
    const QString dir = QFile::decodeName(runtime);
    if (!isPrivate(dir))
        return std::nullopt;
    return QDir::cleanPath(dir);
}

} // namespace

Endpoint::Endpoint(
    const std::optional<QString>& scratchFolder, const QString& directory, const QString& lockDirectory)
{
    const QString notes = scratchFolder.value_or(defaultNotesFolder());
    const QString lockFolder = lockDirectory.isEmpty() ? directory : lockDirectory;
    // Named after the notes folder, whichever socket it has: one desk per folder.
    if (!lockFolder.isEmpty())
        lock = QDir::cleanPath(
            lockFolder + QStringLiteral("/pinwick-") + tag(notes) + QStringLiteral(".lock"));
    if (directory.isEmpty())
        return;
    const bool ownName = scratchFolder && resolvedPath(notes) != resolvedPath(defaultNotesFolder());
    const QString name = ownName ? QStringLiteral("pinwick-mcp-") + tag(*scratchFolder) + socketSuffix
                                 : QStringLiteral("pinwick-mcp") + socketSuffix;
    path = QDir::cleanPath(directory + QLatin1Char('/') + name);
}

Endpoint Endpoint::forFolder(const std::optional<QString>& scratchFolder)
{
    const RuntimeFolder own = ownFolder();
    const QString lockFolder = own.path.value_or(QString());
    // The socket goes in $XDG_RUNTIME_DIR only where one can be made: a folder we may not write in, or
    // whose path leaves no room for the socket's name, gives way to our own folder. Programs that see
    // another runtime folder find the socket through the lock.
    if (const std::optional<QString> environment = runtimeFromEnvironment();
        environment && ::access(QFile::encodeName(*environment).constData(), W_OK | X_OK) == 0) {
        Endpoint endpoint(scratchFolder, *environment, lockFolder);
        if (Socket::address(endpoint.path)) {
            // Without a place of our own the lock stays beside the socket: it still keeps out every
            // start that sees the same runtime folder.
            if (lockFolder.isEmpty())
                endpoint.lockProblem = own.problem;
            return endpoint;
        }
    }
    Endpoint endpoint(scratchFolder, lockFolder, lockFolder);
    endpoint.problem = own.problem;
    endpoint.lockProblem = own.problem;
    return endpoint;
}

std::optional<QString> Endpoint::claimPrivate(const QString& folder)
{
    const QByteArray bytes = QFile::encodeName(folder);
    // Made by whoever comes first; one that someone else made fails the checks below.
    const bool made = ::mkdir(bytes.constData(), 0700) == 0;
    const int mkdirError = made ? 0 : errno;
    struct stat st { };
    if (::lstat(bytes.constData(), &st) != 0) {
        return folder + QStringLiteral(" could not be made (")
            + QString::fromLocal8Bit(std::strerror(mkdirError ? mkdirError : errno)) + QLatin1Char(')');
    }
    if (S_ISLNK(st.st_mode))
        return folder + QStringLiteral(" is a symbolic link, not a folder");
    if (!S_ISDIR(st.st_mode))
        return folder + QStringLiteral(" is not a folder");
    if (st.st_uid != ::geteuid())
        return folder + QStringLiteral(" belongs to another user");
    if ((st.st_mode & 077) != 0)
        return folder
            + QStringLiteral(" can be used by other users (mode %1)")
                  .arg(QString::number(st.st_mode & 07777, 8).rightJustified(4, u'0'));
    return std::nullopt;
}

bool Endpoint::isPrivateFolder(const QString& folder)
{
    return isPrivate(folder);
}

Endpoint::RuntimeFolder Endpoint::ownFolder()
{
    const QString uid = QString::number(::geteuid());
    const QString runUser = QStringLiteral("/run/user/") + uid;
    if (isPrivate(runUser))
        return {runUser, {}};
    const QString own = QStringLiteral("/tmp/pinwick-") + uid;
    const std::optional<QString> tmpProblem = claimPrivate(own);
    if (!tmpProblem)
        return {own, {}};
    // Someone else took the name in /tmp: a folder of our own in our home has no such race.
    const QString home = homeFolder();
    if (!home.startsWith(QLatin1Char('/')))
        return {std::nullopt, *tmpProblem};
    const QString cache = QDir::cleanPath(home + QStringLiteral("/.cache"));
    ::mkdir(QFile::encodeName(cache).constData(), 0700); // as XDG asks of a missing cache folder
    const QString ours = cache + QStringLiteral("/pinwick");
    if (const std::optional<QString> problem = claimPrivate(ours))
        return {std::nullopt, *tmpProblem + QStringLiteral(", and ") + *problem};
    return {ours, {}};
}

QString Endpoint::homeFolder()
{
    std::vector<char> buffer(16384);
    struct passwd entry { };
    struct passwd* found = nullptr;
    if (::getpwuid_r(::geteuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && found->pw_dir
        && *found->pw_dir == '/')
        return QFile::decodeName(found->pw_dir);
    return QFile::decodeName(qgetenv("HOME"));
}

QString Endpoint::tag(const QString& folder)
{
    const QByteArray digest = QCryptographicHash::hash(resolvedPath(folder), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

} // namespace pinwick
