/*
 * Turns a shelf's card colours into JSON bytes and back: encoding writes the keys straight out in
 * order, while decoding parses a whole document and gives up at the first value of the wrong type,
 * so a caller gets every entry or none.
 */
#include "store/ShelfColors.h"

#include "model/IndentedJson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace pinwick {

QByteArray ShelfColors::encoded() const
{
    // Written out directly: a shelf may hold ten thousand entries.
    IndentedJson json;
    json.reserve(64 + 128 * colors.size());
    json.beginObject();
    json.key("colors");
    writeColors(json, colors);
    json.key("version");
    json.integer(version);
    json.endObject();
    return json.finished();
}

std::optional<ShelfColors> ShelfColors::decoded(QByteArrayView json)
{
    const QJsonDocument doc = QJsonDocument::fromJson(json.toByteArray());
    if (!doc.isObject())
        return std::nullopt;
    const QJsonObject o = doc.object();
    const QJsonValue version = o.value(u"version");
    const QJsonValue colors = o.value(u"colors");
    if (!version.isDouble() || !colors.isArray())
        return std::nullopt;
    const double v = version.toDouble();
    // A fraction such as 1.5 is refused. The bound keeps the cast below within qint64 and within
    // the range where a double holds every integer exactly.
    if (v != std::floor(v) || std::abs(v) > 9e15)
        return std::nullopt;
    ShelfColors result;
    result.version = qint64(v);
    for (const QJsonValue& entry : colors.toArray()) {
        const QJsonObject e = entry.toObject();
        const QJsonValue card = e.value(u"card");
        const QJsonValue color = e.value(u"color");
        // A wrong type reads as an empty or undefined value above, so checking after the reads is
        // enough.
        if (!entry.isObject() || !card.isString() || !color.isString())
            return std::nullopt;
        result.colors.append({CardID(card.toString()), color.toString()});
    }
    return result;
}

} // namespace pinwick
