#include "store/ShelfColors.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>

namespace pinwick {

namespace {

// A JSON string as QJsonDocument writes it.
void appendString(QByteArray& out, const QString& text)
{
    const auto hex = [](uint u) { return char(u < 10 ? '0' + u : 'a' + u - 10); };
    out += '"';
    for (const char c : text.toUtf8()) {
        const auto u = uchar(c);
        switch (u) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (u < 0x20) {
                out += "\\u00";
                out += hex(u >> 4);
                out += hex(u & 0xf);
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

} // namespace

QByteArray ShelfColors::encoded() const
{
    // Written out by hand in the document's own indented form: a shelf may hold ten thousand
    // entries, and building them as JSON objects first costs ten times as much.
    QByteArray out;
    out.reserve(64 + colors.size() * 96);
    out += "{\n    \"colors\": [";
    for (qsizetype i = 0; i < colors.size(); ++i) {
        out += i == 0 ? "\n" : ",\n";
        out += "        {\n            \"card\": ";
        appendString(out, colors[i].card.rawValue);
        out += ",\n            \"color\": ";
        appendString(out, colors[i].color);
        out += "\n        }";
    }
    out += "\n    ],\n";
    out += "    \"version\": " + QByteArray::number(version) + "\n}\n";
    return out;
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
    if (v != std::floor(v) || std::abs(v) > 9e15)
        return std::nullopt;
    ShelfColors result;
    result.version = qint64(v);
    for (const QJsonValue& entry : colors.toArray()) {
        const QJsonObject e = entry.toObject();
        const QJsonValue card = e.value(u"card");
        const QJsonValue color = e.value(u"color");
        if (!entry.isObject() || !card.isString() || !color.isString())
            return std::nullopt;
        result.colors.append({CardID(card.toString()), color.toString()});
    }
    return result;
}

} // namespace pinwick
