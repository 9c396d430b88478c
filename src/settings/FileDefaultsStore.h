#pragma once

#include "fs/FsStatus.h"
#include "settings/DefaultsStore.h"

#include <QJsonObject>

#include <functional>

namespace pinwick {

// The settings as one JSON object in a file, read once when opened and written
// again, atomically, after every change. Nothing is created until the first change.
// A file that is no JSON object (a hand edit gone wrong) is kept aside as
// path + ".damaged" before the first write; a file that is there but cannot be
// read is never written in this run.
class FileDefaultsStore final : public DefaultsStore {
public:
    // Writes the bytes to the path atomically; an error text when that failed.
    using Writer = std::function<std::optional<QString>(const QString& path, const QByteArray& bytes)>;
    // Reads the whole file; ENOENT when there is none.
    using Reader = std::function<FsResult<QByteArray>(const QString& path)>;

    explicit FileDefaultsStore(QString path, Writer writer = atomicWrite);
    FileDefaultsStore(QString path, Writer writer, Reader reader);

    QJsonValue value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void remove(const QString& key) override;

    const QString& path() const { return path_; }
    // The file exists but could not be read: changes stay in memory for this run.
    bool readOnly() const { return readOnly_; }

    // The object in the file; empty when the file is missing or is not a JSON object.
    static QJsonObject read(const QString& path);

    // Temp file in the same folder, write, fsync, rename over the path (replacing a
    // link, never writing through it), fsync of the folder. Makes missing folders 0700.
    static std::optional<QString> atomicWrite(const QString& path, const QByteArray& bytes);

private:
    void open(const Reader& reader);
    void save();

    QString path_;
    Writer writer_;
    QJsonObject values_;
    bool failing_ = false;
    bool readOnly_ = false;
    // Not JSON: moved aside before the first write.
    bool damaged_ = false;
};

} // namespace pinwick
