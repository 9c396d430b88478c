/*
 * Keeps settings in a JSON object in memory; a key that was not set, or was removed, reads as
 * Undefined rather than as Null.
 */
#include "settings/MemoryDefaultsStore.h"

namespace pinwick {

QJsonValue MemoryDefaultsStore::value(const QString& key) const
{
    const auto found = values_.constFind(key);
    return found == values_.constEnd() ? QJsonValue(QJsonValue::Undefined) : *found;
}

void MemoryDefaultsStore::setValue(const QString& key, const QJsonValue& value)
{
    values_.insert(key, value);
}

void MemoryDefaultsStore::remove(const QString& key)
{
    values_.remove(key);
}

} // namespace pinwick
