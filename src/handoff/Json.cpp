#include "handoff/Json.h"

#include <QJsonDocument>

namespace pinwick::json {

std::optional<QJsonValue> parseValue(const QByteArray& bytes)
{
    // QJsonDocument reads only arrays and objects at the top: wrap the line and require one element.
    QByteArray wrapped;
    wrapped.reserve(bytes.size() + 2);
    wrapped.append('[').append(bytes).append(']');
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(wrapped, &error);
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return std::nullopt;
    const QJsonArray array = document.array();
    if (array.size() != 1)
        return std::nullopt;
    return array.at(0);
}

std::optional<QJsonObject> parseObject(const QByteArray& bytes)
{
    const std::optional<QJsonValue> value = parseValue(bytes);
    if (!value || !value->isObject())
        return std::nullopt;
    return value->toObject();
}

QByteArray compact(const QJsonObject& object)
{
    // QJsonObject keeps its members in key order, and Qt's writer leaves "/" alone.
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

} // namespace pinwick::json
