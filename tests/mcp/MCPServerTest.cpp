/*
 * Compares the JSON-RPC server's replies with exact expected bytes. respond() takes one line and
 * returns the reply, or nullopt when nothing is to be sent. The Fixture gives the server a fixed
 * version, a fixed instruction and a callback that records the cards it receives, so replies are
 * repeatable and the tests can see what got through. Requests come in two eras: a protocol version
 * given as a string in params._meta selects the modern rules, and without one the legacy rules
 * apply. Expected objects have their keys in sorted order, as Qt writes them.
 */
#include "mcp/MCPServer.h"

#include <gtest/gtest.h>
#include <QJsonDocument>

using namespace pinwick;

namespace {

// The version has to match the one the Fixture passes to its server.
const QByteArray info = R"({"name":"pinwick","title":"Pinwick","version":"9.9"})";
// A bare member without outer braces, to be pasted into a params object. Both keys are needed: the
// version selects the modern era, which then requires the capabilities.
const QByteArray modernMeta
    = R"("_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":{}})";
// Newest first. The first entry is the modern version; the second is what initialize falls back
// to.
const QByteArray supported = R"(["2026-07-28","2025-11-25","2025-06-18","2025-03-26","2024-11-05"])";

struct Golden {
    const char* name;
    QByteArray request;
    // nullopt stands for silence, which is different from an empty reply.
    std::optional<QByteArray> reply;
};

// The callback captures this, so a Fixture must stay where it was built: a copied server would
// still record into the first one's list.
struct Fixture {
    std::vector<AddCard> sent;
    MCPServer server {"9.9", [] { return std::optional<QString>("Be brief."); },
        [this](const AddCard& card) {
            sent.push_back(card);
            // The title is echoed as the server passed it on, so the reply also shows how it was
            // trimmed. The quotes are plain here and get escaped when the server writes the JSON.
            return ToolReply {"Added \"" + card.title + "\" to the top of the stack.", false};
        }};
};

// The id is null because a line that can't be parsed has no id to echo.
QByteArray parseError()
{
    return R"({"error":{"code":-32700,"message":"Parse error"},"id":null,"jsonrpc":"2.0"})";
}
// For text that is valid JSON but not an object. A batch array gets this too, even when it holds a
// good request.
QByteArray notAnObject()
{
    return R"({"error":{"code":-32600,"message":"Invalid request: send one JSON-RPC object per line"},"id":null,"jsonrpc":"2.0"})";
}
// The unusable id is not echoed; null takes its place.
QByteArray badId()
{
    return R"({"error":{"code":-32600,"message":"Invalid request: the id must be a string or an integer"},"id":null,"jsonrpc":"2.0"})";
}
// The id is pasted in as raw JSON, so a string id must bring its own quotes, as in "m".
QByteArray badMethod(const QByteArray& id)
{
    return R"({"error":{"code":-32600,"message":"Invalid request: the method must be a string"},"id":)" + id
        + R"(,"jsonrpc":"2.0"})";
}
// The text is pasted in as raw JSON too and must already be escaped. Bad card arguments are
// reported this way, as a result with isError set, whereas an unknown tool is a protocol error.
QByteArray toolResult(const QByteArray& id, const QByteArray& text, bool isError)
{
    return R"({"id":)" + id + R"(,"jsonrpc":"2.0","result":{"content":[{"text":")" + text
        + R"(","type":"text"}],"isError":)" + (isError ? "true" : "false") + "}}";
}

} // namespace

// For initialize, a known legacy version is echoed; the modern version, or none that can be read,
// gives 2025-11-25, and the reply keeps its legacy shape even with a modern _meta. Ids must be
// strings or whole numbers: 1.0 comes back as 1 and 1.5 is refused. The large id is 2^53 + 1,
// which a double can't hold, so it must not pass through one. A message without an id gets no
// reply, even if it calls a tool.
TEST(MCPServerTest, GoldenReplies)
{
    // With an id but no method, a result or an error marks a client's response and is met with
    // silence; otherwise the method is reported as bad. The id is checked first, so an unusable id
    // wins over a missing method. Very deep nesting and malformed UTF-8 must end as ordinary parse
    // errors. In the valid card, the title " a/b ü\n" loses its outer white space and comes back
    // as a/b ü, with the slash unescaped.
    const Golden cases[] = {
        {"legacy initialize keeps a legacy version",
            R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"c","version":"1"}}})",
            R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Be brief.","protocolVersion":"2025-06-18","serverInfo":)"
                + info + "}}"},
        {"oldest legacy version",
            R"({"id":2,"method":"initialize","params":{"protocolVersion":"2024-11-05"}})",
            R"({"id":2,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Be brief.","protocolVersion":"2024-11-05","serverInfo":)"
                + info + "}}"},
        {"initialize naming the modern version",
            R"({"id":3,"method":"initialize","params":{"protocolVersion":"2026-07-28",)" + modernMeta + "}}",
            R"({"id":3,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Be brief.","protocolVersion":"2025-11-25","serverInfo":)"
                + info + "}}"},
        {"initialize with an unknown version and params that are no object",
            R"({"id":4,"method":"initialize","params":["2025-06-18"]})",
            R"({"id":4,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"instructions":"Be brief.","protocolVersion":"2025-11-25","serverInfo":)"
                + info + "}}"},
        {"id 0", R"({"id":0,"method":"ping"})", R"({"id":0,"jsonrpc":"2.0","result":{}})"},
        {"id 7", R"({"method":"ping","id":7,"jsonrpc":"1.0"})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
        {"string id", R"({"id":"x","method":"ping"})", R"({"id":"x","jsonrpc":"2.0","result":{}})"},
        {"id 1.0", R"({"id":1.0,"method":"ping"})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
        {"negative id", R"({"id":-3,"method":"ping"})", R"({"id":-3,"jsonrpc":"2.0","result":{}})"},
        {"large id", R"({"id":9007199254740993,"method":"ping"})",
            R"({"id":9007199254740993,"jsonrpc":"2.0","result":{}})"},
        {"id 1.5", R"({"id":1.5,"method":"ping"})", badId()},
        {"id true", R"({"id":true,"method":"ping"})", badId()},
        {"id null", R"({"id":null,"method":"ping"})", badId()},
        {"id object", R"({"id":{},"method":"ping"})", badId()},
        {"id array", R"({"id":[1],"method":"ping"})", badId()},
        {"notification", R"({"jsonrpc":"2.0","method":"notifications/initialized"})", std::nullopt},
        {"notification of a call is not run",
            R"({"method":"tools/call","params":{"name":"add_card","arguments":{"title":"T"}}})",
            std::nullopt},
        {"response from the client", R"({"jsonrpc":"2.0","id":5,"result":{}})", std::nullopt},
        {"method that is no string", R"({"id":5,"method":5})", badMethod("5")},
        {"method null", R"({"id":"m","method":null})", badMethod(R"("m")")},
        {"no method", R"({"jsonrpc":"2.0","id":6})", badMethod("6")},
        {"no method and an unusable id", R"({"id":true})", badId()},
        {"error response from the client", R"({"id":7,"error":{"code":1,"message":"no"}})", std::nullopt},
        {"no method and no id", R"({"params":{}})", std::nullopt},
        {"batch", R"([{"id":1,"method":"ping"}])", notAnObject()},
        {"number", "5", notAnObject()},
        {"string", R"("ping")", notAnObject()},
        {"null", "null", notAnObject()},
        {"empty line", "", parseError()},
        {"white space", "   ", parseError()},
        {"garbage", "hello", parseError()},
        {"two values", R"({"id":1,"method":"ping"} {})", parseError()},
        {"unclosed", R"({"id":1,"method":"ping")", parseError()},
        {"depth bomb", QByteArray(100'000, '['), parseError()},
        {"object depth bomb", QByteArray("{\"a\":").repeated(50'000), parseError()},
        {"invalid UTF-8", "{\"id\":1,\"method\":\"p\xffng\"}", parseError()},
        {"overlong UTF-8", "{\"id\":1,\"method\":\"\xc0\xaf\"}", parseError()},
        {"resources/list", R"({"id":8,"method":"resources/list"})",
            R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":8,"jsonrpc":"2.0"})"},
        {"prompts/list", R"({"id":9,"method":"prompts/list","params":{}})",
            R"({"error":{"code":-32601,"message":"Method not found: prompts/list"},"id":9,"jsonrpc":"2.0"})"},
        {"unknown tool", R"({"id":10,"method":"tools/call","params":{"name":"delete_card"}})",
            R"({"error":{"code":-32602,"message":"Unknown tool: delete_card"},"id":10,"jsonrpc":"2.0"})"},
        {"tool name that is no string", R"({"id":11,"method":"tools/call","params":{"name":3}})",
            R"({"error":{"code":-32602,"message":"Unknown tool: "},"id":11,"jsonrpc":"2.0"})"},
        {"card without a title",
            R"({"id":12,"method":"tools/call","params":{"name":"add_card","arguments":{"body":"x"}}})",
            toolResult("12",
                "A card needs a title: pass title as a string with some text in it. Nothing was saved.",
                true)},
        {"arguments that are no object",
            R"({"id":13,"method":"tools/call","params":{"name":"add_card","arguments":"T"}})",
            toolResult("13",
                "A card needs a title: pass title as a string with some text in it. Nothing was saved.",
                true)},
        {"bad colour",
            R"({"id":14,"method":"tools/call","params":{"name":"add_card","arguments":{"title":"T","color":"Blue"}}})",
            toolResult("14",
                "The color must be one of Clay, Amber, Olive, Sage, Teal, Slate, Plum, Rose, or left out for "
                "a random "
                "one. Nothing was saved.",
                true)},
        {"valid card",
            R"({"id":"c","method":"tools/call","params":{"arguments":{"title":" a/b ü\n"},"name":"add_card"}})",
            toolResult("\"c\"", "Added \\\"a/b ü\\\" to the top of the stack.", false)},
        {"modern ping", R"({"id":20,"method":"ping","params":{)" + modernMeta + "}}",
            R"({"id":20,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":)" + info
                + R"(},"resultType":"complete"}})"},
        {"modern discover", R"({"id":21,"method":"server/discover","params":{)" + modernMeta + "}}",
            R"({"id":21,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":)" + info
                + R"(},"cacheScope":"private","capabilities":{"tools":{}},"instructions":"Be brief.","resultType":"complete","supportedVersions":)"
                + supported + R"(,"ttlMs":0}})"},
        {"legacy discover", R"({"id":22,"method":"server/discover"})",
            R"({"id":22,"jsonrpc":"2.0","result":{"capabilities":{"tools":{}},"instructions":"Be brief.","supportedVersions":)"
                + supported + "}}"},
        {"modern call of an unknown method",
            R"({"id":23,"method":"resources/list","params":{)" + modernMeta + "}}",
            R"({"error":{"code":-32601,"message":"Method not found: resources/list"},"id":23,"jsonrpc":"2.0"})"},
        {"modern version without client capabilities",
            R"({"id":24,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2026-07-28","io.modelcontextprotocol/clientCapabilities":[]}}})",
            R"({"error":{"code":-32602,"message":"Invalid params: _meta has no io.modelcontextprotocol/clientCapabilities"},"id":24,"jsonrpc":"2.0"})"},
        {"legacy version in _meta",
            R"({"id":25,"method":"tools/list","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":"2025-11-25"}}})",
            R"({"error":{"code":-32022,"data":{"requested":"2025-11-25","supported":)" + supported
                + R"(},"message":"Unsupported protocol version"},"id":25,"jsonrpc":"2.0"})"},
        {"version in _meta that is no string is legacy",
            R"({"id":26,"method":"ping","params":{"_meta":{"io.modelcontextprotocol/protocolVersion":1}}})",
            R"({"id":26,"jsonrpc":"2.0","result":{}})"},
    };
    // Modern successes add resultType and the server info in _meta, but modern errors look like
    // legacy ones. Capabilities given as an array count as missing. A legacy version named in
    // _meta is refused with the supported list, while a version that is no string is ignored and
    // the request is handled as legacy.
    for (const Golden& c : cases) {
        // A new server for each case keeps one request from influencing the next.
        Fixture f;
        EXPECT_EQ(f.server.respond(c.request), c.reply) << c.name;
    }
}

// The modern listing may be cached publicly, while the discover reply, which carries the user's
// instruction, is marked private.
TEST(MCPServerTest, ToolListingsInBothEras)
{
    Fixture f;
    // Taken from the server itself, so the two listings check just the wrapping. The checks on its
    // beginning, color and end pin parts of the tool's own text.
    const QByteArray tool = QJsonDocument(MCPServer::addCardTool()).toJson(QJsonDocument::Compact);
    EXPECT_EQ(f.server.respond(R"({"id":1,"method":"tools/list"})"),
        R"({"id":1,"jsonrpc":"2.0","result":{"tools":[)" + tool + "]}}");
    EXPECT_EQ(f.server.respond(R"({"id":1,"method":"tools/list","params":{)" + modernMeta + "}}"),
        R"({"id":1,"jsonrpc":"2.0","result":{"_meta":{"io.modelcontextprotocol/serverInfo":)" + info
            + R"(},"cacheScope":"public","resultType":"complete","tools":[)" + tool + R"(],"ttlMs":0}})");
    // A prefix is enough because annotations and description sort first. The rest of the
    // description can change without breaking this test.
    EXPECT_TRUE(tool.startsWith(
        R"({"annotations":{"destructiveHint":false,"idempotentHint":false,"openWorldHint":false,"readOnlyHint":false},"description":"Add one card to Pinwick, the user's sticky-note app on their Linux desktop.)"));
    // The order of the names counts here, since the array is compared as text.
    EXPECT_TRUE(tool.contains(
        R"("color":{"description":"The card's color. Left out, Pinwick picks one at random.","enum":["Clay","Amber","Olive","Sage","Teal","Slate","Plum","Rose"],"type":"string"})"));
    EXPECT_TRUE(tool.endsWith(
        R"("required":["title"],"type":"object"},"name":"add_card","title":"Add a card to Pinwick"})"));
}

// Looks at what the callback received, which the reply text alone can't prove.
TEST(MCPServerTest, CardsReachTheApplicationOnlyWhenValid)
{
    Fixture f;
    // A title of nothing but blanks is treated as missing.
    f.server.respond(
        R"({"id":1,"method":"tools/call","params":{"name":"add_card","arguments":{"title":"  "}}})");
    // The card is valid, but without an id this is a notification, so it must be dropped.
    f.server.respond(R"({"method":"tools/call","params":{"name":"add_card","arguments":{"title":"note"}}})");
    EXPECT_TRUE(f.sent.empty());
    f.server.respond(
        R"({"id":2,"method":"tools/call","params":{"name":"add_card","arguments":{"title":"T","body":"- a\n","color":"sage"}}})");
    // Stops the test if no card arrived, since the next line reads the first element.
    ASSERT_EQ(f.sent.size(), 1u);
    // The body keeps its final newline, unlike a title, which is trimmed. The lower-case sage is
    // accepted although the listing spells it Sage.
    EXPECT_EQ(f.sent[0], (AddCard {"T", "- a\n", CardColor::sage}));
}

TEST(MCPServerTest, BlankInstructionIsLeftOut)
{
    // No callback is needed because this test never calls a tool.
    const MCPServer server {"0", [] { return std::optional<QString>(); }, nullptr};
    // Without an instruction the key is absent, not null or empty. The request has no params at
    // all, which gives the same fallback version as an unknown one.
    EXPECT_EQ(server.respond(R"({"id":1,"method":"initialize"})"),
        R"({"id":1,"jsonrpc":"2.0","result":{"capabilities":{"tools":{"listChanged":false}},"protocolVersion":"2025-11-25","serverInfo":{"name":"pinwick","title":"Pinwick","version":"0"}}})");
    // This reply is made without a server or the offending line, so it can't name an id and uses
    // null.
    EXPECT_EQ(MCPServer::tooLongLine(),
        R"({"error":{"code":-32600,"message":"Invalid request: the message is too long"},"id":null,"jsonrpc":"2.0"})");
}
