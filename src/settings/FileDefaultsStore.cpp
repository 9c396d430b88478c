#include "settings/FileDefaultsStore.h"

#include "fs/AtomicWrite.h"
#include "fs/FileRead.h"
#include "fs/FileStatus.h"
#include "fs/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

#include <cerrno>
#include <cstdio>

namespace pinwick {

namespace {

std::optional<QJsonObject> parsed(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    return document.object();
}

QString damagedPath(const QString& path)
{
    return path + QStringLiteral(".damaged");
}

FsStatus renameOver(const QString& from, const QString& to)
{
    if (std::rename(encodedPath(from).constData(), encodedPath(to).constData()) != 0)
        return FsStatus::fromErrno();
    syncFolder(parentOf(to));
    return {};
}

// Settings are a few kilobytes; far more is another program's file, never held whole.
constexpr qint64 largestFile = 16 * 1024 * 1024;

} // namespace

FileDefaultsStore::FileDefaultsStore(QString path, Writer writer)
    : FileDefaultsStore(
        std::move(path), std::move(writer), [](const QString& file) { return readFile(file, largestFile); })
{ }

FileDefaultsStore::FileDefaultsStore(QString path, Writer writer, Reader reader)
    : path_(std::move(path))
    , writer_(std::move(writer))
{
    open(reader);
}

void FileDefaultsStore::open(const Reader& reader)
{
    const auto bytes = reader(path_);
    if (!bytes.ok()) {
        // No file yet (or a file where its folder should be): the first change makes it.
        const int code = bytes.status().code();
        if (code == ENOENT || code == ENOTDIR)
            return;
        readOnly_ = true;
        qWarning("Pinwick: could not read the settings file %s (%s); changes to the settings are not saved "
                 "in this run",
            qUtf8Printable(path_), qUtf8Printable(bytes.status().description()));
        return;
    }
    if (auto object = parsed(*bytes)) {
        values_ = std::move(*object);
        return;
    }
    // An empty file holds nothing worth keeping.
    if (bytes->trimmed().isEmpty())
        return;
    damaged_ = true;
    qWarning("Pinwick: the settings file %s is damaged; using the defaults, and keeping it as %s",
        qUtf8Printable(path_), qUtf8Printable(damagedPath(path_)));
}

QJsonObject FileDefaultsStore::read(const QString& path)
{
    const auto bytes = readFile(path, largestFile);
    if (!bytes.ok())
        return {};
    return parsed(*bytes).value_or(QJsonObject());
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
    if (readOnly_)
        return;
    std::optional<QString> error;
    if (damaged_) {
        // Replaces an older damaged file; a file gone meanwhile has nothing to keep.
        const FsStatus keptAside = renameOver(path_, damagedPath(path_));
        if (keptAside.ok() || keptAside.code() == ENOENT)
            damaged_ = false;
        else
            error = QStringLiteral("keeping the damaged file: ") + keptAside.description();
    }
    if (!error)
        error = writer_(path_, QJsonDocument(values_).toJson(QJsonDocument::Indented));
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
    // Folders this makes hold only our settings: keep them private.
    const FsStatus folder = makeFolder(QFileInfo(path).absolutePath(), Parents::make, 0700);
    if (!folder.ok())
        return QStringLiteral("making the folder: ") + folder.description();
    const FsStatus wrote = writeAtomically(path, bytes);
    if (!wrote.ok())
        return QStringLiteral("writing: ") + wrote.description();
    return std::nullopt;
}

} // namespace pinwick
