/*
 * Checks the text and JSON that pass between an AI tool and Pinwick: the cards sent in, the wait a
 * request asks for, the instruction handed out and the replies sent back. Several tests are
 * tables, in which a row pairs an input with the exact result expected and a loop names the row
 * that fails. Card and request text is first read into a QJsonObject, and AddCard::parse or
 * HandOffRequest::parse then turns that into either a value or a refusal. Requests and replies are
 * also written out and read back, so that both directions have to agree.
 */
#include "handoff/AddCard.h"
#include "handoff/HandOffRequest.h"
#include "handoff/Instruction.h"
#include "handoff/InstructionSource.h"
#include "handoff/Json.h"
#include "handoff/ToolReply.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>
#include <QFile>

using namespace pinwick;
using namespace std::chrono_literals;

namespace {

// Reads JSON that a test expects to be well formed. On a parse failure the test is marked as
// failed but goes on with an empty object, because the ASSERT macros can't be used in a function
// that returns a value.
QJsonObject object(const char* json)
{
    const auto parsed = json::parseObject(QByteArray(json));
    EXPECT_TRUE(parsed) << json;
    return parsed.value_or(QJsonObject());
}

// QByteArray(count, char) can repeat a single byte only, so a character of several UTF-8 bytes,
// such as the euro sign, is repeated as a string.
QString repeated(const char* piece, int count)
{
    return QString::fromUtf8(piece).repeated(count);
}

} // namespace

// One row of ParseTable. The variant is compared as a whole, so a row fixes both which alternative
// comes back and what it holds.
struct ParseCase {
    const char* name;
    QByteArray json;
    std::variant<AddCard, AddCard::Refusal> expected;
};

TEST(AddCardTest, ParseTable)
{
    using R = AddCard::Refusal;
    // The title's 2 bytes and the body's 999,998 make exactly 1,000,000, the largest size taken.
    // One more x in the next string gives 1,000,001, which is refused.
    const QByteArray exactly = "{\"title\":\"ab\",\"body\":\"" + QByteArray(999'998, 'x') + "\"}";
    const QByteArray oneMore = "{\"title\":\"ab\",\"body\":\"" + QByteArray(999'999, 'x') + "\"}";
    // 400,000 characters stay far below the limit, but at 3 bytes each they come to 1,200,000
    // bytes. A check that counted characters would let this body through.
    const QByteArray threeByteBody = "{\"title\":\"t\",\"body\":\"" + repeated("€", 400'000).toUtf8() + "\"}";
    // The three spaces count: as sent the card has 1,000,003 bytes. Were the title trimmed before
    // measuring, the total would be exactly 1,000,000, the limit would not be passed and the
    // answer would be noTitle.
    const QByteArray blankTitleLongBody
        = "{\"title\":\"   \",\"body\":\"" + QByteArray(1'000'000, 'x') + "\"}";
    const ParseCase cases[] = {
        {"title only", R"({"title":"Groceries"})", AddCard {"Groceries", "", std::nullopt}},
        {"title made one line", "{\"title\":\"  Buy\\n\\n  milk  \"}",
            AddCard {"Buy milk", "", std::nullopt}},
        {"crlf, nel, u2028 and tabs", "{\"title\":\"\\tA\\r\\nB\\u0085C\\u2028D\\u2029E\\u000bF\"}",
            AddCard {"A B C D E F", "", std::nullopt}},
        {"no-break space trimmed", "{\"title\":\"\\u00a0Idea\\u3000\"}", AddCard {"Idea", "", std::nullopt}},
        {"only white space", "{\"title\":\" \\t\\n\\r\\n \"}", R::noTitle},
        {"empty title", R"({"title":""})", R::noTitle},
        {"missing title", R"({"body":"x"})", R::noTitle},
        {"numeric title", R"({"title":5})", R::noTitle},
        {"null title", R"({"title":null})", R::noTitle},
        {"body kept as sent", "{\"title\":\"T\",\"body\":\"- a\\n    - b\\r\\n\"}",
            AddCard {"T", "- a\n    - b\r\n", std::nullopt}},
        {"null body", R"({"title":"T","body":null})", AddCard {"T", "", std::nullopt}},
        {"numeric body", R"({"title":"T","body":3})", R::bodyNotText},
        {"array body", R"({"title":"T","body":["a"]})", R::bodyNotText},
        {"colour ignoring case", R"({"title":"T","color":"rOsE"})", AddCard {"T", "", CardColor::rose}},
        {"null colour", R"({"title":"T","color":null})", AddCard {"T", "", std::nullopt}},
        {"unknown colour", R"({"title":"T","color":"Mauve"})", R::badColor},
        {"colour with a space", R"({"title":"T","color":" Teal"})", R::badColor},
        {"numeric colour", R"({"title":"T","color":1})", R::badColor},
        {"title checked before body", R"({"title":1,"body":1,"color":1})", R::noTitle},
        {"body checked before colour", R"({"title":"T","body":1,"color":1})", R::bodyNotText},
        {"exactly the limit", exactly, AddCard {"ab", QString(999'998, u'x'), std::nullopt}},
        {"one byte more", oneMore, R::tooLong},
        {"bytes, not characters", threeByteBody, R::tooLong},
        {"length before blank title", blankTitleLongBody, R::tooLong},
        {"unknown members ignored", R"({"title":"T","extra":{"a":1}})", AddCard {"T", "", std::nullopt}},
    };
    for (const ParseCase& c : cases) {
        const auto parsed = json::parseObject(c.json);
        // Guards the dereference below. A row whose JSON can't be read ends the test, while a
        // wrong parse result lets the remaining rows run.
        ASSERT_TRUE(parsed) << c.name;
        EXPECT_EQ(AddCard::parse(*parsed), c.expected) << c.name;
    }
}

// Text from an AI tool keeps no control bytes other than tabs and line breaks, and half a surrogate
// pair becomes U+FFFD, in the title and in the body alike.
TEST(AddCardTest, ControlsAndHalfPairsInText)
{
    const QString fffd(QChar(QChar::ReplacementCharacter));
    // The raw strings keep the backslashes, so the JSON parser decodes the escapes, not the C++
    // compiler. In the ESC row just the control byte goes: the "[31m" after it is ordinary text
    // and stays.
    const struct {
        const char* name;
        const char* sent; // JSON text of the string, as a tool writes it
        QString kept;
    } cases[] = {
        {"NUL", R"(a\u0000b)", "ab"},
        {"BEL and ESC", R"(a\u0007b\u001b[31mc)", "ab[31mc"},
        {"the other C0 controls", R"(a\u0001\u0008\u000e\u001fb)", "ab"},
        {"tab kept", R"(a\tb)", "a\tb"},
        {"lone high surrogate", R"(a\ud800b)", "a" + fffd + "b"},
        {"lone low surrogate at the end", R"(ab\udc00)", "ab" + fffd},
        {"low before high", R"(\udc00\ud800)", fffd + fffd},
        {"a whole pair kept", R"(a\ud83d\ude00b)",
            QString::fromUtf8("a\xF0\x9F\x98\x80"
                              "b")},
        {"direction marks are text", R"(a\u202eb)",
            QString::fromUtf8("a\u202E"
                              "b")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same text is put in both members behind different prefixes, so a title and a body
        // that were mixed up would show.
        const QByteArray json = QByteArray("{\"title\":\"T ") + c.sent + "\",\"body\":\"x" + c.sent + "\"}";
        const auto card = AddCard::parse(object(json.constData()));
        ASSERT_TRUE(std::holds_alternative<AddCard>(card));
        EXPECT_EQ(std::get<AddCard>(card).title, "T " + c.kept);
        EXPECT_EQ(std::get<AddCard>(card).body, "x" + c.kept);
    }
    // Line breaks still make lines of the body; a title of controls alone is no title.
    const auto lines = AddCard::parse(object(R"({"title":"T","body":"a\u0000\r\nb\u0007\nc"})"));
    // NUL and BEL vanish without taking the line break next to them along, and the body keeps CRLF
    // and LF as they were sent.
    EXPECT_EQ(std::get<AddCard>(lines).body, "a\r\nb\nc");
    // Removing the controls leaves one space, which trimming then takes away, so the controls have
    // to go before the title is tested for being empty.
    EXPECT_EQ(std::get<AddCard::Refusal>(AddCard::parse(object(R"({"title":"\u0000\u0007 \u001b"})"))),
        AddCard::Refusal::noTitle);
}

// The wording is fixed word for word because it tells the calling tool what to change. Each
// refusal must also be flagged as an error, which the loop at the end checks for all four.
TEST(AddCardTest, RefusalTexts)
{
    using R = AddCard::Refusal;
    EXPECT_EQ(AddCard::reply(R::badColor),
        (ToolReply {
            "The color must be one of Clay, Amber, Olive, Sage, Teal, Slate, Plum, Rose, or left out for a "
            "random one. Nothing was saved.",
            true}));
    EXPECT_EQ(AddCard::reply(R::noTitle).text,
        "A card needs a title: pass title as a string with some text in it. Nothing was saved.");
    EXPECT_EQ(
        AddCard::reply(R::bodyNotText).text, "The body must be a string of Markdown. Nothing was saved.");
    EXPECT_EQ(AddCard::reply(R::tooLong).text,
        "The card is too long: its title and body together pass Pinwick's limit of 1,000,000 bytes. Nothing "
        "was saved.");
    for (R r : {R::noTitle, R::bodyNotText, R::badColor, R::tooLong})
        EXPECT_TRUE(AddCard::reply(r).isError);
}

TEST(AddCardTest, ArgumentsCarryColourOnlyWhenChosen)
{
    // An empty body is still written, but a colour that wasn't chosen leaves out its key entirely.
    // Names come out capitalised, whatever case parse accepted.
    EXPECT_EQ(json::compact(AddCard {"T", "b", std::nullopt}.arguments()), R"({"body":"b","title":"T"})");
    EXPECT_EQ(json::compact(AddCard {"T", "", CardColor::teal}.arguments()),
        R"({"body":"","color":"Teal","title":"T"})");
}

// A bad wait never refuses the card. Whole numbers are held between 0 and 40 seconds, so -5
// becomes 0 and 90000 becomes 40 s; a fraction, a string, null or a missing member gives the full
// 40 s.
TEST(HandOffRequestTest, WaitTable)
{
    const struct {
        const char* json;
        std::chrono::milliseconds wait;
    } cases[] = {
        {R"({"title":"T"})", 40s},
        {R"({"title":"T","waitMs":1500})", 1500ms},
        {R"({"title":"T","waitMs":0})", 0ms},
        {R"({"title":"T","waitMs":-5})", 0ms},
        {R"({"title":"T","waitMs":90000})", 40s},
        {R"({"title":"T","waitMs":1500.5})", 40s},
        {R"({"title":"T","waitMs":"100"})", 40s},
        {R"({"title":"T","waitMs":null})", 40s},
        {R"({"title":"T","waitMs":1e300})", 40s},
    };
    for (const auto& c : cases) {
        const auto request = HandOffRequest::parse(object(c.json));
        ASSERT_TRUE(std::holds_alternative<HandOffRequest>(request)) << c.json;
        EXPECT_EQ(std::get<HandOffRequest>(request).wait, c.wait) << c.json;
    }
    // The card's own checks still apply: a valid wait doesn't make up for a missing title, and the
    // refusal comes through unchanged.
    EXPECT_EQ(std::get<AddCard::Refusal>(HandOffRequest::parse(object(R"({"waitMs":5})"))),
        AddCard::Refusal::noTitle);
}

TEST(HandOffRequestTest, LineRoundTrips)
{
    const HandOffRequest request {AddCard {"A/B \"q\"", "- x\n", CardColor::plum}, 1234ms};
    // The result may be empty, so it is checked before it is dereferenced.
    const auto line = request.line();
    ASSERT_TRUE(line);
    EXPECT_EQ(*line, R"({"body":"- x\n","color":"Plum","title":"A/B \"q\"","waitMs":1234})");
    // Reading the line back must restore the colour and the wait as well as the text, since the
    // comparison covers the whole request.
    EXPECT_EQ(std::get<HandOffRequest>(HandOffRequest::parse(object(line->constData()))), request);
}

// The value must match in type and case, but further members don't matter. An object that isn't
// recognised can still be read as a card, where the missing title refuses it.
TEST(InstructionSourceTest, RecognisesOnlyTheExactRequest)
{
    EXPECT_EQ(InstructionSource::request(), R"({"request":"instruction"})");
    EXPECT_EQ(InstructionSource::request().size(), 25);
    EXPECT_TRUE(InstructionSource::isRequest(object(R"({"request":"instruction","title":"T"})")));
    EXPECT_FALSE(InstructionSource::isRequest(object(R"({"request":"Instruction"})")));
    EXPECT_FALSE(InstructionSource::isRequest(object(R"({"request":["instruction"]})")));
    EXPECT_EQ(std::get<AddCard::Refusal>(AddCard::parse(object(R"({"request":"Instruction"})"))),
        AddCard::Refusal::noTitle);
}

TEST(ToolReplyTest, Texts)
{
    EXPECT_EQ(ToolReply::added("Plan", Landing::top),
        (ToolReply {"Added \"Plan\" to the top of the stack.", false}));
    EXPECT_EQ(ToolReply::added("Plan", Landing::bottom).text, "Added \"Plan\" to the bottom of the stack.");
    EXPECT_EQ(ToolReply::notSaved("Plan", "/home/u/Pinwick"),
        (ToolReply {
            "Pinwick added \"Plan\" to the stack but couldn't save it to /home/u/Pinwick. It saves the card "
            "once the folder lets it, so don't add it again.",
            true}));
    // A title of 600,000 quotes is saved whole; the reply names it shortly (escaped, the whole of it
    // would pass what the helper reads of a reply, and a saved card would be told lost).
    const QString quotes(600000, u'"');
    // The name in a reply is cut to 100 characters and an ellipsis. Even with a backslash before
    // each quote that is some 200 bytes, well within the 1000 checked below.
    const ToolReply long1 = ToolReply::added(quotes, Landing::top);
    EXPECT_EQ(long1.text, "Added \"" + QString(100, u'"') + "…\" to the top of the stack.");
    const ToolReply long2 = ToolReply::notSaved(quotes, "/home/u/Pinwick");
    EXPECT_TRUE(long2.text.startsWith("Pinwick added \"" + QString(100, u'"') + "…\" to the stack"));
    for (const ToolReply& reply : {long1, long2})
        EXPECT_LT(reply.line().size(), 1000);
    // Whole characters: a family emoji is never cut in two.
    const QString family = QString::fromUtf8("👩‍👩‍👧");
    // The emoji is 8 UTF-16 units long but counts as one character. After 99 letters the first
    // family is the hundredth character and stays; the second is cut, so the ellipsis appears.
    EXPECT_EQ(ToolReply::added(QString(99, u'a') + family + family, Landing::top).text,
        "Added \"" + QString(99, u'a') + family + "…\" to the top of the stack.");
    // Exactly 100 characters is not cut, so there is no ellipsis.
    EXPECT_EQ(ToolReply::added(QString(99, u'a') + family, Landing::top).text,
        "Added \"" + QString(99, u'a') + family + "\" to the top of the stack.");
    EXPECT_EQ(ToolReply::noAnswer(50s),
        (ToolReply {"Pinwick did not answer within 50 seconds. It may still save the card, so look in "
                    "Pinwick's stack "
                    "before you add it again.",
            true}));
    // The wait is rounded to the nearest second, with a half going up: 2500 ms reads as 3 and 2499
    // ms as 2.
    EXPECT_TRUE(ToolReply::noAnswer(2500ms).text.startsWith("Pinwick did not answer within 3 seconds."));
    EXPECT_TRUE(ToolReply::noAnswer(2499ms).text.startsWith("Pinwick did not answer within 2 seconds."));
}

// A line counts as a reply only if text is a string and isError a real boolean. Their order and
// extra members don't matter; anything else gives nullopt, not a half-filled reply.
TEST(ToolReplyTest, ReadsOnlyWellFormedLines)
{
    const struct {
        QByteArray line;
        std::optional<ToolReply> expected;
    } cases[] = {
        {R"({"text":"ok","isError":false})", ToolReply {"ok", false}},
        {R"({"isError":true,"text":"no","more":1})", ToolReply {"no", true}},
        {R"({"text":"ok"})", std::nullopt},
        {R"({"text":"ok","isError":"false"})", std::nullopt},
        {R"({"text":1,"isError":false})", std::nullopt},
        {R"(["text","isError"])", std::nullopt},
        {R"({"text":"ok","isError":false)", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ToolReply::fromLine(c.line), c.expected) << c.line.constData();
    // The text holds a line break, a non-ASCII letter and a slash, which escaping could alter on
    // the way out or back.
    const ToolReply reply {"line\nbreak ü /", true};
    EXPECT_EQ(ToolReply::fromLine(reply.line()), reply);
}

TEST(JsonTest, ScalarsAndHostileInput)
{
    EXPECT_EQ(json::parseValue("7"), QJsonValue(7));
    EXPECT_EQ(json::parseValue(" \"x\" "), QJsonValue("x"));
    // A JSON null is a value that was read, which must stay distinct from the empty result of a
    // failed parse.
    EXPECT_EQ(json::parseValue("null"), QJsonValue(QJsonValue::Null));
    // "1,2" and "1],[2" would turn into valid or nearly valid arrays if a parser simply put
    // brackets round its input. The others include a byte that UTF-8 doesn't allow, an overlong
    // form of the slash and nesting 100,000 deep.
    for (const QByteArray& bad : {QByteArray(""), QByteArray("  "), QByteArray("1,2"), QByteArray("1],[2"),
             QByteArray("{"), QByteArray("\"\xff\""), QByteArray("\"\xc0\xaf\""), QByteArray(100'000, '['),
             QByteArray("{} {}"), QByteArray("]")})
        EXPECT_FALSE(json::parseValue(bad)) << bad.left(20).constData();
}

TEST(JsonTest, CompactSortedUnescapedSlash)
{
    // The keys are given out of order at both levels. "_meta" comes first because the underscore
    // sorts before lower-case letters, and non-ASCII text is written as plain UTF-8, not as
    // escapes.
    const QJsonObject o {{"b", 1}, {"_meta", QJsonObject {{"z", true}, {"a", "x/y"}}}, {"a", "ä€😀"}};
    EXPECT_EQ(json::compact(o), QByteArray("{\"_meta\":{\"a\":\"x/y\",\"z\":true},\"a\":\"ä€😀\",\"b\":1}"));
}

struct ClipCase {
    const char* name;
    QString text;
    QString expected;
};

// The limit is 100,000 bytes of UTF-8, and the cut falls between whole characters. An e with a
// combining accent takes 3 bytes: after 99,998 letters it would reach 100,001, so both parts go,
// although the bare e would fit. After 99,997 it ends exactly on the limit and stays.
TEST(InstructionTest, ClippingTable)
{
    const QString ascii = QString(100'000, u'a');
    const ClipCase cases[] = {
        {"short text unchanged", "Be brief.", "Be brief."},
        {"exactly the limit", ascii, ascii},
        {"one ASCII byte more", ascii + "b", ascii},
        {"multi-byte character cut at the boundary", QString(99'999, u'a') + "€", QString(99'999, u'a')},
        {"four-byte character cut", QString(99'998, u'a') + "😀", QString(99'998, u'a')},
        {"combined character kept whole or dropped", QString(99'998, u'a') + "e\u0301x",
            QString(99'998, u'a')},
        {"combined character that fits", QString(99'997, u'a') + "e\u0301x",
            QString(99'997, u'a') + "e\u0301"},
    };
    for (const ClipCase& c : cases)
        EXPECT_EQ(Instruction::clipped(c.text), c.expected) << c.name;
}

TEST(InstructionTest, EditingAndSession)
{
    Instruction instruction;
    // Typing the built-in text counts as no edit, so edited stays empty.
    instruction.edit(Instruction::builtIn());
    EXPECT_FALSE(instruction.edited);
    instruction.edit(Instruction::builtIn() + " ");
    EXPECT_EQ(instruction.edited, Instruction::builtIn() + " ");
    // The edit keeps the trailing space as typed, and trimming happens only when the text is
    // fetched for a session.
    EXPECT_EQ(instruction.forSession(), Instruction::builtIn());

    EXPECT_EQ(Instruction::fromEdited(std::nullopt), Instruction());
    EXPECT_EQ(Instruction::fromEdited(Instruction::builtIn()), Instruction());
    // An edit of white space alone means no instruction at all. That differs from having no edit,
    // which falls back to the built-in text.
    EXPECT_EQ(Instruction::fromEdited(QString(" \n\t \u2028")).forSession(), std::nullopt);
    EXPECT_EQ(Instruction::fromEdited(QString("\n Keep it short. \n")).forSession(), "Keep it short.");
    EXPECT_EQ(Instruction().forSession(), Instruction::builtIn());
}

TEST(InstructionTest, SavedInSettingsFile)
{
    const QString folder = test::makeFolder("settings");
    // Writes the contents over the same settings file and loads it again, so the calls below don't
    // depend on one another.
    const auto savedFrom = [&](const QByteArray& contents) {
        const QString path = folder + "/settings.json";
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(contents);
        // Closing flushes the buffered bytes; saved() opens the path on its own and could
        // otherwise find an incomplete file.
        file.close();
        return Instruction::saved(path);
    };
    EXPECT_EQ(savedFrom(R"({"AIToolsInstruction":"Mine","other":1})").edited, "Mine");
    EXPECT_EQ(savedFrom(R"({"AIToolsInstruction":5})"), Instruction());
    // The closing brace is missing. A file that can't be parsed gives the default instruction,
    // just like a wrong type or a missing file.
    EXPECT_EQ(savedFrom(R"({"AIToolsInstruction":"Mine")"), Instruction());
    EXPECT_EQ(savedFrom(R"(["AIToolsInstruction"])"), Instruction());
    EXPECT_EQ(Instruction::saved(folder + "/missing.json"), Instruction());
    // The clipping limit applies on loading too: of 100,005 letters, 100,000 are kept.
    EXPECT_EQ(savedFrom("{\"AIToolsInstruction\":\"" + QByteArray(100'005, 'z') + "\"}").edited,
        QString(100'000, u'z'));
}

TEST(AddCardTest, NoteOfAToolCard)
{
    const Note note = AddCard {"Plan", "- a\r\n        - b\n\n**plain**\n", std::nullopt}.note();
    EXPECT_EQ(note.header, "Plan");
    // Stops here if the count is off, because the lines below index up to 3. The carriage return
    // must not end up in the first line's text.
    ASSERT_EQ(note.body.size(), 4);
    EXPECT_EQ(note.body[0].shape(), (LineShape {LineKind::bullet(), Level {0}}));
    EXPECT_EQ(note.body[0].text(), "a");
    // Two levels deeper than the line above is tidied to one.
    EXPECT_EQ(note.body[1].shape(), (LineShape {LineKind::bullet(), Level {1}}));
    EXPECT_TRUE(note.body[2].isBlank());
    // Run needs its namespace here: a test body is a member of a class derived from testing::Test,
    // whose own Run would be found first.
    const QList<pinwick::Run> bold {pinwick::Run {"plain", Style::bold}};
    EXPECT_EQ(note.body[3].runs(), bold);

    // Only one final empty line goes.
    const auto linesOf = [](const char* body) {
        return AddCard {"T", body, std::nullopt}.note().body.size();
    };
    // Splitting at the breaks gives "x" and two empty lines, and dropping the last leaves 2. In
    // the same way an empty body goes from one line to 0, and a lone break from two to 1.
    EXPECT_EQ(linesOf("x\n\n"), 2);
    EXPECT_EQ(linesOf(""), 0);
    EXPECT_EQ(linesOf("\n"), 1);
}
