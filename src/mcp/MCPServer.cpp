/*
 * Answers MCP clients one JSON-RPC line at a time and offers them a single tool, add_card. respond
 * checks the message, lets era decide which generation of the protocol the request follows, has
 * result build the content, and wraps it with the id. A Failure thrown on the way becomes an error
 * reply for the same id. The methods keep no state between lines, so a tool call does not depend
 * on an earlier initialize.
 */
#include "mcp/MCPServer.h"

#include "handoff/Json.h"
#include "model/CardColor.h"

#include <QJsonArray>

#include <cmath>
#include <exception>

namespace pinwick {

namespace {

// Modern clients name their version in the _meta of a request; legacy ones agree on it through
// initialize.
const QStringList modernVersions {QStringLiteral("2026-07-28")};
// The first entry is the answer to an initialize that asks for an unknown version, so the
// preferred one must stay in front.
const QStringList legacyVersions {QStringLiteral("2025-11-25"), QStringLiteral("2025-06-18"),
    QStringLiteral("2025-03-26"), QStringLiteral("2024-11-05")};

// The protocol reserves this prefix for its own _meta keys.
const QString protocolVersionKey = QStringLiteral("io.modelcontextprotocol/protocolVersion");
const QString clientCapabilitiesKey = QStringLiteral("io.modelcontextprotocol/clientCapabilities");
const QString serverInfoKey = QStringLiteral("io.modelcontextprotocol/serverInfo");

// A JSON-RPC error on its way to the client: thrown by era and result, or built directly in
// respond. data is sent only when it is set.
struct Failure {
    int code;
    QString message;
    std::optional<QJsonObject> data;
};

QJsonArray supportedVersions()
{
    return QJsonArray::fromStringList(modernVersions + legacyVersions);
}

// Added to modern answers only. The tool list is the same for everyone and may be shared; the
// answer to server/discover can hold instructions supplied at run time, so it is private.
std::optional<QJsonObject> cachingHints(const QString& method)
{
    if (method == QLatin1String("server/discover"))
        return QJsonObject {{"ttlMs", 0}, {"cacheScope", "private"}};
    if (method == QLatin1String("tools/list"))
        return QJsonObject {{"ttlMs", 0}, {"cacheScope", "public"}};
    return std::nullopt;
}

QByteArray encode(const QJsonValue& id, const Failure& failure)
{
    QJsonObject error {{"code", failure.code}, {"message", failure.message}};
    if (failure.data)
        error.insert("data", *failure.data);
    return json::compact(QJsonObject {{"jsonrpc", "2.0"}, {"id", id}, {"error", error}});
}

bool isUsableId(const QJsonValue& id)
{
    if (id.isString())
        return true;
    if (!id.isDouble())
        return false;
    const double value = id.toDouble();
    // JSON numbers arrive as doubles, so 7 and 7.0 are both accepted while 7.5 is not. Null,
    // booleans, arrays and objects were refused above.
    return std::isfinite(value) && std::trunc(value) == value;
}

} // namespace

QByteArray MCPServer::tooLongLine()
{
    // The id of a line that was not read in full is unknown, so it is null.
    return encode(QJsonValue::Null, {-32600, QStringLiteral("Invalid request: the message is too long"), {}});
}

// The schema only tells the client what to send; the arguments are still checked by AddCard::parse
// when a call arrives.
QJsonObject MCPServer::addCardTool()
{
    // Taken from the color list itself, so a new color appears in the schema without a change
    // here.
    QJsonArray colors;
    for (CardColor color : CardColors::allCases)
        colors.append(CardColors::rawValue(color));
    const QJsonObject properties {
        {"title", QJsonObject {{"type", "string"}, {"description", "The card's header, one line."}}},
        {"body",
            QJsonObject {{"type", "string"},
                {"description", "The card's text under the header, in the Markdown above."}}},
        {"color",
            QJsonObject {{"type", "string"}, {"enum", colors},
                {"description", "The card's color. Left out, Pinwick picks one at random."}}},
    };
    return QJsonObject {
        {"name", "add_card"},
        {"title", "Add a card to Pinwick"},
        {"description",
            "Add one card to Pinwick, the user's sticky-note app on their Linux desktop. Use it only when "
            "the user "
            "asks you to put something in Pinwick; you may offer first. The title becomes the card's header. "
            "The "
            "optional body is Markdown as Pinwick reads it: \"- \" or \"* \" bullets, \"1. \" numbers, \"- [ "
            "] \" "
            "and \"- [x] \" checkboxes, 4 spaces of indent per level up to 3 levels, **bold** and *italic*. "
            "Any "
            "other line stays a plain line with its text as written. The reply says where the card went once "
            "Pinwick has saved it."},
        {"inputSchema",
            QJsonObject {{"type", "object"}, {"required", QJsonArray {"title"}}, {"properties", properties}}},
        {"annotations",
            QJsonObject {{"readOnlyHint", false}, {"destructiveHint", false}, {"idempotentHint", false},
                {"openWorldHint", false}}},
    };
}

QJsonObject MCPServer::serverInfo() const
{
    return QJsonObject {{"name", "pinwick"}, {"title", "Pinwick"}, {"version", version}};
}

QJsonObject MCPServer::withInstructions(QJsonObject result) const
{
    // The function may be unset or may have no text to give; in both cases the key is left out.
    if (instructions) {
        if (const std::optional<QString> text = instructions())
            result.insert("instructions", *text);
    }
    return result;
}

// Decides by what the request carries, and throws a Failure if it names a version it cannot be
// served under. initialize is legacy whatever its _meta holds, and so is a request whose _meta is
// missing or has no version string.
MCPServer::Era MCPServer::era(const QString& method, const QJsonObject& params) const
{
    if (method == QLatin1String("initialize"))
        return Era::legacy;
    const QJsonValue meta = params.value("_meta");
    if (!meta.isObject())
        return Era::legacy;
    const QJsonValue requested = meta.toObject().value(protocolVersionKey);
    if (!requested.isString())
        return Era::legacy;
    // "2026-07-28" with a capabilities object is modern, and without one it fails with -32602. Any
    // other string under this key fails with -32022 and the list of versions, so that the client
    // can choose again.
    if (modernVersions.contains(requested.toString())) {
        if (meta.toObject().value(clientCapabilitiesKey).isObject())
            return Era::modern;
        throw Failure {-32602, QStringLiteral("Invalid params: _meta has no ") + clientCapabilitiesKey, {}};
    }
    throw Failure {-32022, QStringLiteral("Unsupported protocol version"),
        QJsonObject {{"supported", supportedVersions()}, {"requested", requested}}};
}

// Builds the same content for both eras; respond adds the modern extras afterwards. An unknown
// method ends in a thrown Failure.
QJsonObject MCPServer::result(const QString& method, const QJsonObject& params) const
{
    if (method == QLatin1String("initialize")) {
        // A client that asks for "2025-06-18" gets it back; one that asks for an unlisted version,
        // or for none, is offered "2025-11-25" and can decide whether to go on.
        const QJsonValue asked = params.value("protocolVersion");
        const QString version = asked.isString() && legacyVersions.contains(asked.toString())
            ? asked.toString()
            : legacyVersions.first();
        return withInstructions(QJsonObject {{"protocolVersion", version},
            {"capabilities", QJsonObject {{"tools", QJsonObject {{"listChanged", false}}}}},
            {"serverInfo", serverInfo()}});
    }
    if (method == QLatin1String("server/discover"))
        return withInstructions(QJsonObject {{"supportedVersions", supportedVersions()},
            {"capabilities", QJsonObject {{"tools", QJsonObject()}}}});
    if (method == QLatin1String("ping"))
        return QJsonObject();
    if (method == QLatin1String("tools/list"))
        return QJsonObject {{"tools", QJsonArray {addCardTool()}}};
    if (method == QLatin1String("tools/call")) {
        const QJsonValue nameValue = params.value("name");
        // A name that is no string becomes empty and is refused as an unknown tool.
        const QString name = nameValue.isString() ? nameValue.toString() : QString();
        if (name != QLatin1String("add_card"))
            throw Failure {-32602, QStringLiteral("Unknown tool: ") + name, {}};
        const QJsonValue arguments = params.value("arguments");
        // Missing arguments are parsed as an empty object, which leaves it to AddCard::parse to
        // say what is wrong with them.
        const auto parsed = AddCard::parse(arguments.isObject() ? arguments.toObject() : QJsonObject());
        ToolReply answer;
        if (const auto* refusal = std::get_if<AddCard::Refusal>(&parsed))
            answer = AddCard::reply(*refusal); // the application is never asked
        else if (addCard)
            answer = addCard(std::get<AddCard>(parsed));
        else
            throw Failure {-32603, QStringLiteral("Internal error"), {}};
        // A refused or undelivered card is a normal result with isError set, so its text reaches
        // the AI tool; thrown Failures are kept for errors of the protocol.
        return QJsonObject {{"content", QJsonArray {QJsonObject {{"type", "text"}, {"text", answer.text}}}},
            {"isError", answer.isError}};
    }
    throw Failure {-32601, QStringLiteral("Method not found: ") + method, {}};
}

std::optional<QByteArray> MCPServer::respond(const QByteArray& line) const
{
    const std::optional<QJsonValue> message = json::parseValue(line);
    if (!message)
        return encode(QJsonValue::Null, {-32700, QStringLiteral("Parse error"), {}});
    if (!message->isObject())
        return encode(QJsonValue::Null,
            {-32600, QStringLiteral("Invalid request: send one JSON-RPC object per line"), {}});
    const QJsonObject request = message->toObject();
    // A response is recognised before the id is looked at, because it carries an id too and would
    // otherwise be answered with an error.
    const QJsonValue method = request.value("method");
    // Responses from the client and notifications get no reply.
    if (!method.isString() && (request.contains("result") || request.contains("error")))
        return std::nullopt;
    // Tests presence, not value: an explicit null id is no notification and is refused below.
    if (!request.contains("id"))
        return std::nullopt;
    const QJsonValue id = request.value("id");
    if (!isUsableId(id))
        return encode(QJsonValue::Null,
            {-32600, QStringLiteral("Invalid request: the id must be a string or an integer"), {}});
    // A client waits on every id it sent.
    if (!method.isString())
        return encode(id, {-32600, QStringLiteral("Invalid request: the method must be a string"), {}});
    const QJsonValue paramsValue = request.value("params");
    // Params of another type, such as an array, count as empty.
    const QJsonObject params = paramsValue.isObject() ? paramsValue.toObject() : QJsonObject();

    QJsonObject answer;
    try {
        // Must run before result: a version failure thrown here stops a tools/call before any card
        // is added.
        const Era requestEra = era(method.toString(), params);
        answer = result(method.toString(), params);
        if (requestEra == Era::modern) {
            answer.insert("resultType", "complete");
            answer.insert("_meta", QJsonObject {{serverInfoKey, serverInfo()}});
            if (const auto hints = cachingHints(method.toString())) {
                for (auto it = hints->begin(); it != hints->end(); ++it)
                    answer.insert(it.key(), it.value());
            }
        }
    } catch (const Failure& failure) {
        return encode(id, failure);
    } catch (const std::exception&) {
        // Catches standard exceptions from the functions called above, addCard included, so the
        // client still gets an answer for its id.
        return encode(id, {-32603, QStringLiteral("Internal error"), {}});
    }
    return json::compact(QJsonObject {{"jsonrpc", "2.0"}, {"id", id}, {"result", answer}});
}

} // namespace pinwick
