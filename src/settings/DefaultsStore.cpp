/*
 * Builds the typed reads on the virtual value(), testing the JSON type first so that nothing is
 * converted.
 */
#include "settings/DefaultsStore.h"

#include <cmath>
#include <limits>

namespace pinwick {

std::optional<bool> DefaultsStore::boolValue(const QString& key) const
{
    const QJsonValue stored = value(key);
    if (!stored.isBool())
        return std::nullopt;
    return stored.toBool();
}

std::optional<qint64> DefaultsStore::integerValue(const QString& key) const
{
    const QJsonValue stored = value(key);
    if (!stored.isDouble())
        return std::nullopt;
    // toInteger() keeps integers beyond 2^53 exact; a fraction is no integer.
    const double number = stored.toDouble();
    // 3.0 passes and 3.5 does not.
    if (!std::isfinite(number) || number != std::trunc(number))
        return std::nullopt;
    // toInteger() gives this marker back when a whole number does not fit, such as 1e300, which
    // passes the test above. The marker itself therefore reads as none.
    constexpr qint64 none = std::numeric_limits<qint64>::min();
    const qint64 whole = stored.toInteger(none);
    if (whole == none)
        return std::nullopt;
    return whole;
}

std::optional<QString> DefaultsStore::stringValue(const QString& key) const
{
    const QJsonValue stored = value(key);
    if (!stored.isString())
        return std::nullopt;
    return stored.toString();
}

} // namespace pinwick
