#pragma once

#include <QJsonValue>
#include <QString>

#include <optional>

namespace pinwick {

// The settings that outlive a run, keyed by name and kept with their JSON types
// (a boolean never reads as a number, nor a number as a string).
class DefaultsStore {
public:
    virtual ~DefaultsStore() = default;

    // The stored value, or an undefined value when the key is absent.
    virtual QJsonValue value(const QString& key) const = 0;
    virtual void setValue(const QString& key, const QJsonValue& value) = 0;
    virtual void remove(const QString& key) = 0;

    // Typed reads: the value when it is stored with that type, else none.
    std::optional<bool> boolValue(const QString& key) const;
    // Only whole numbers count.
    std::optional<qint64> integerValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
};

} // namespace pinwick
