#include "settings/FileDefaultsStore.h"

#include "fs/AtomicWrite.h"
#include "fs/Folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>

namespace pinwick {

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
