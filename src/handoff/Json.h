#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

#include <optional>

// QtCore's JSON with the two rules every line on the socket and on standard input follows.
namespace pinwick::json {

// Any top-level value, scalars included; nothing when the bytes are not exactly one JSON value.
std::optional<QJsonValue> parseValue(const QByteArray& bytes);
// A top-level object; nothing for anything else.
std::optional<QJsonObject> parseObject(const QByteArray& bytes);
// One line of compact JSON with the members of every object sorted by key and "/" not escaped.
QByteArray compact(const QJsonObject& object);

} // namespace pinwick::json
