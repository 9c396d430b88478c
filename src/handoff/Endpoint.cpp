#include "handoff/Endpoint.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QStringList>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

namespace {

bool isPrivateDirectory(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

const QString socketSuffix = QStringLiteral(".sock");

} // namespace

Endpoint::Endpoint(const std::optional<QString>& scratchFolder, const QString& directory)
{
    if (directory.isEmpty())
        return;
    const QString name = scratchFolder ? QStringLiteral("pinwick-mcp-") + tag(*scratchFolder) + socketSuffix
                                       : QStringLiteral("pinwick-mcp") + socketSuffix;
    path = QDir::cleanPath(directory + QLatin1Char('/') + name);
}

Endpoint Endpoint::forFolder(const std::optional<QString>& scratchFolder)
{
    return Endpoint(scratchFolder, userTemporaryDirectory().value_or(QString()));
}

std::optional<QString> Endpoint::userTemporaryDirectory()
{
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        const QString dir = QFile::decodeName(runtime);
        if (isPrivateDirectory(dir))
            return QDir::cleanPath(dir);
    }
    const QString uid = QString::number(::geteuid());
    const QString runUser = QStringLiteral("/run/user/") + uid;
    if (isPrivateDirectory(runUser))
        return runUser;
    const QString own = QStringLiteral("/tmp/pinwick-") + uid;
    // Made by whoever comes first; one that someone else made fails the check below.
    ::mkdir(QFile::encodeName(own).constData(), 0700);
    if (isPrivateDirectory(own))
        return own;
    return std::nullopt;
}

QString Endpoint::resolved(const QString& folder)
{
    const QString standardized = QDir::cleanPath(QDir::current().absoluteFilePath(folder));
    QString p = standardized;
    QStringList missing;
    for (;;) {
        char real[PATH_MAX];
        if (::realpath(QFile::encodeName(p).constData(), real)) {
            QString result = QFile::decodeName(real);
            for (auto it = missing.crbegin(); it != missing.crend(); ++it) {
                if (!result.endsWith(QLatin1Char('/')))
                    result += QLatin1Char('/');
                result += *it;
            }
            return result;
        }
        if (p == QLatin1String("/"))
            return standardized;
        const qsizetype slash = p.lastIndexOf(QLatin1Char('/'));
        missing.append(p.mid(slash + 1));
        p = slash <= 0 ? QStringLiteral("/") : p.left(slash);
    }
}

QString Endpoint::tag(const QString& folder)
{
    const QByteArray digest = QCryptographicHash::hash(resolved(folder).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.left(8).toHex());
}

QString Endpoint::lockPath() const
{
    if (path.isEmpty())
        return QString();
    QString lock = path;
    if (lock.endsWith(socketSuffix))
        lock.chop(socketSuffix.size());
    return lock + QStringLiteral(".lock");
}

} // namespace pinwick
