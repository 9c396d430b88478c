#include "settings/FileDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick {

namespace {

QString errnoText(const char* what)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(std::strerror(errno)));
}

// mkdir -p with 0700 for the folders it makes; an existing folder is left as it is.
bool makeFolders(const QString& folder)
{
    const QByteArray path = QFile::encodeName(QDir::cleanPath(folder));
    for (qsizetype i = 1; i <= path.size(); ++i) {
        if (i != path.size() && path[i] != '/')
            continue;
        const QByteArray part = path.left(i);
        if (::mkdir(part.constData(), 0700) != 0 && errno != EEXIST)
            return false;
    }
    struct stat info { };
    if (::stat(path.constData(), &info) != 0)
        return false;
    if (!S_ISDIR(info.st_mode)) {
        errno = ENOTDIR;
        return false;
    }
    return true;
}

bool writeAll(int fd, const QByteArray& bytes)
{
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t done = ::write(fd, data, size_t(left));
        if (done < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        data += done;
        left -= done;
    }
    return true;
}

} // namespace

FileDefaultsStore::FileDefaultsStore(QString path, Writer writer)
    : path_(std::move(path))
    , writer_(std::move(writer))
    , values_(read(path_))
{ }

QJsonObject FileDefaultsStore::read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject()) {
        qWarning("Pinwick: the settings file %s is not readable; using the defaults",
            qUtf8Printable(QDir::toNativeSeparators(path)));
        return {};
    }
    return document.object();
}

QJsonValue FileDefaultsStore::value(const QString& key) const
{
    const auto found = values_.constFind(key);
    return found == values_.constEnd() ? QJsonValue(QJsonValue::Undefined) : *found;
}

void FileDefaultsStore::setValue(const QString& key, const QJsonValue& value)
{
    if (value.isUndefined()) {
        remove(key);
        return;
    }
    // Rewriting an unchanged value is only worth a write while the file lags behind.
    if (!failing_ && values_.value(key) == value && values_.contains(key))
        return;
    values_.insert(key, value);
    save();
}

void FileDefaultsStore::remove(const QString& key)
{
    if (!failing_ && !values_.contains(key))
        return;
    values_.remove(key);
    save();
}

void FileDefaultsStore::save()
{
    const std::optional<QString> error
        = writer_(path_, QJsonDocument(values_).toJson(QJsonDocument::Indented));
    if (!error) {
        failing_ = false;
        return;
    }
    // Once per failing episode, and never a value.
    if (!failing_)
        qWarning(
            "Pinwick: could not save the settings to %s (%s)", qUtf8Printable(path_), qUtf8Printable(*error));
    failing_ = true;
}

std::optional<QString> FileDefaultsStore::atomicWrite(const QString& path, const QByteArray& bytes)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!makeFolders(folder))
        return errnoText("making the folder");

    QByteArray pattern = QFile::encodeName(path) + ".XXXXXX";
    const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
    if (fd < 0)
        return errnoText("creating a temporary file");
    const auto fail = [&](const char* what) {
        const QString text = errnoText(what);
        ::close(fd);
        ::unlink(pattern.constData());
        return text;
    };
    if (!writeAll(fd, bytes))
        return fail("writing");
    if (::fsync(fd) != 0)
        return fail("syncing");
    if (::close(fd) != 0) {
        const QString text = errnoText("closing");
        ::unlink(pattern.constData());
        return text;
    }
    if (::rename(pattern.constData(), QFile::encodeName(path).constData()) != 0) {
        const QString text = errnoText("renaming");
        ::unlink(pattern.constData());
        return text;
    }
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return std::nullopt;
}

} // namespace pinwick
