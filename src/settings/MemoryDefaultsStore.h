#pragma once

#include "settings/DefaultsStore.h"

#include <QJsonObject>

namespace pinwick {

// A store that lives only in memory: for tests, and nothing is ever written.
class MemoryDefaultsStore final : public DefaultsStore {
public:
    MemoryDefaultsStore() = default;
    explicit MemoryDefaultsStore(QJsonObject values)
        : values_(std::move(values))
    { }

    QJsonValue value(const QString& key) const override;
    void setValue(const QString& key, const QJsonValue& value) override;
    void remove(const QString& key) override;

    const QJsonObject& values() const { return values_; }

private:
    QJsonObject values_;
};

} // namespace pinwick
