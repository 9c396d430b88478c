/*
 * Parses the whole text as JSON but checks only the top-level version, so the other keys may have
 * any shape.
 */
#include "store/SidecarVersion.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace pinwick {

std::optional<qint64> sidecarVersion(QByteArrayView json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonValue version = doc.object().value(u"version");
    if (!version.isDouble())
        return std::nullopt;
    const double v = version.toDouble();
    // Refuses 1.5, and numbers too large for a double to hold every integer.
    if (v != std::floor(v) || std::abs(v) > 9e15)
        return std::nullopt;
    return qint64(v);
}

} // namespace pinwick
