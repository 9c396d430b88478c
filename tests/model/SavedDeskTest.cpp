/*
 * Checks how an arrangement of cards goes to JSON and back, and what a desk makes of it. The bytes
 * are held against a literal file and against Qt's own writer, reading against a table of accepted
 * and refused texts, and a desk changed by commands against the one rebuilt from its saved form.
 * The last test pairs sets of card files with arrangements that do not fit them and checks where
 * each card lands. Two tables drive the reading and rebuilding tests, with a fixed dealer state in
 * the latter so that dealt colours can be predicted.
 */
#include "DeskFixture.h"

#include "model/SavedDesk.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::fixture;

namespace {

const QString tilde = QStringLiteral("\uFF5E"); // above "b", below U+1F600 by code point
// Outside the 16-bit range, so it takes two QChars, D83D and DE00. D83D is below FF5E, which is
// how this card and tilde tell the two sort orders apart.
const QString grin = QString::fromUcs4(U"\U0001F600");

// 😀 out at slot 0, b out at a free point, ～ stacked; a spread of 😀 and ～; colours switched off.
Desk sampleDesk()
{
    NoteMap notes {
        {CardID(grin), titled("grin")}, {CardID("b"), titled("b")}, {CardID(tilde), titled("tilde")}};
    SavedDesk saved;
    saved.stackFree = GridPoint(0.5, 0.625);
    // Placements keep the order they are given in: the golden file has grin before b here, while
    // the colours below are listed unsorted and come out sorted.
    saved.placements = {SavedPlacement {0, std::nullopt, CardID(grin)},
        SavedPlacement {std::nullopt, GridPoint(0.25, 0.5), CardID("b")}};
    saved.stack = {CardID(tilde)};
    // A member with neither slot nor free point is in the spread without a place; its JSON object
    // holds the card alone.
    saved.spread = SavedSpread {{SavedPlacement {std::nullopt, std::nullopt, CardID(tilde)},
        SavedPlacement {0, std::nullopt, CardID(grin)}}};
    saved.colors
        = QList<SavedCardColor> {{CardID(grin), "Rose"}, {CardID("b"), "Clay"}, {CardID(tilde), "Teal"}};
    saved.colorsShown = false;
    saved.lastColorDealt = "Amber";
    // Each of the three cards has a saved colour, so nothing is dealt and the last colour stays
    // Amber in the saved form.
    return Desk(notes, saved, GridShape::standard, ColorDealer {7, std::nullopt});
}

} // namespace

QByteArray withIdentities(const char* text)
{
    return QByteArray(text).replace("<tilde>", tilde.toUtf8()).replace("<grin>", grin.toUtf8());
}

TEST(SavedDesk, GoldenBytesSortByCodePoint)
{
    // "colors" and the spread's members are in code-point order: b, U+FF5E, U+1F600
    // (UTF-16 order would put U+1F600 before U+FF5E). Absent fields are left out.
    const QByteArray golden = withIdentities(R"({
    "colors": [
        {
            "card": "b",
            "color": "Clay"
        },
        {
            "card": "<tilde>",
            "color": "Teal"
        },
        {
            "card": "<grin>",
            "color": "Rose"
        }
    ],
    "colorsShown": false,
    "lastColorDealt": "Amber",
    "placements": [
        {
            "card": "<grin>",
            "slot": 0
        },
        {
            "card": "b",
            "free": {
                "x": 0.25,
                "y": 0.5
            }
        }
    ],
    "spread": {
        "members": [
            {
                "card": "<tilde>"
            },
            {
                "card": "<grin>",
                "slot": 0
            }
        ]
    },
    "stack": [
        "<tilde>"
    ],
    "stackFree": {
        "x": 0.5,
        "y": 0.625
    },
    "version": 3
}
)");
    // Compared as std::string, which gtest prints as text with a line diff when the two differ.
    EXPECT_EQ(sampleDesk().saved().encoded().toStdString(), golden.toStdString());

    // The two lists and the version are written even when there is nothing in them, since the
    // reader refuses a file that lacks one of the three.
    const QByteArray empty = R"({
    "placements": [
    ],
    "stack": [
    ],
    "version": 3
}
)";
    EXPECT_EQ(SavedDesk().encoded().toStdString(), empty.toStdString());
}

// The arrangement is written by hand; its bytes are those of Qt's JSON writer for the same
// document, whatever the names and numbers.
TEST(SavedDesk, TheFileIsWrittenAsQtsJsonWriterWritesIt)
{
    // The order of the inserts in these helpers does not matter: QJsonObject keeps its keys
    // sorted, and the hand-written form has to come out in that order too.
    const auto point = [](const GridPoint& p) { return QJsonObject {{"x", p.x()}, {"y", p.y()}}; };
    const auto placements = [&](const QList<SavedPlacement>& list) {
        QJsonArray array;
        for (const SavedPlacement& p : list) {
            QJsonObject o {{"card", p.card.rawValue}};
            if (p.slot)
                o.insert("slot", *p.slot);
            if (p.free)
                o.insert("free", point(*p.free));
            array.append(o);
        }
        return array;
    };
    // Builds the expected document field by field from the same SavedDesk. An optional that is set
    // gives a key even if its list is empty; one that is not set gives no key.
    const auto qt = [&](const SavedDesk& d) {
        QJsonObject o {{"version", d.version}, {"placements", placements(d.placements)}};
        if (d.stackSlot)
            o.insert("stackSlot", *d.stackSlot);
        if (d.stackFree)
            o.insert("stackFree", point(*d.stackFree));
        QJsonArray stack;
        for (const CardID& id : d.stack)
            stack.append(id.rawValue);
        o.insert("stack", stack);
        if (d.spread)
            o.insert("spread", QJsonObject {{"members", placements(d.spread->members)}});
        if (d.colors) {
            QJsonArray colors;
            for (const SavedCardColor& c : *d.colors)
                colors.append(QJsonObject {{"card", c.card.rawValue}, {"color", c.color}});
            o.insert("colors", colors);
        }
        if (d.colorsShown)
            o.insert("colorsShown", *d.colorsShown);
        if (d.lastColorDealt)
            o.insert("lastColorDealt", *d.lastColorDealt);
        // This list is not optional, so it has no way to tell empty from absent: when empty, the
        // key is left out, unlike an empty colour list.
        if (!d.written.isEmpty()) {
            QJsonArray written;
            for (const SavedWritten& w : d.written)
                written.append(
                    QJsonObject {{"card", w.card.rawValue}, {"sha256", w.sha256}, {"size", w.size}});
            o.insert("written", written);
        }
        return QJsonDocument(o).toJson(QJsonDocument::Indented);
    };

    // A high and a low surrogate, kept apart by text so that they do not form a pair. Neither has
    // a valid UTF-8 form, so the writer must treat them just as Qt does.
    QString halfPair = u"half "_s;
    halfPair += QChar(0xd800);
    halfPair += u" and "_s;
    halfPair += QChar(0xdc00);
    // Between them these hold quotes, a backslash, a slash, control characters with and without a
    // short escape, DEL, a line separator, a surrogate pair, the broken halves and an empty name.
    const QList<CardID> names = {CardID(u"A \"quoted\" back\\slash / and \u2014 dash"_s),
        CardID(QString(u"controls \b\f\n\r\t \x01 \x1f \x7f end"_s)), CardID(u"caf\u00e9 \u2028"_s),
        CardID(grin), CardID(halfPair), CardID(u""_s)};
    // Hard cases for printing a double: 0.1 + 0.2 needs 17 digits, -0.0 has a sign to keep or
    // drop, 0x1p63 is one past the largest qint64, 9223372036854774784 is the last double below
    // it, and NaN and infinity have no JSON number.
    const QList<double> numbers = {0.1, 0.5, -0.0, 3.0, -7.0, 1e-7, 0.1 + 0.2, 123456789012.0, 1e21, 0x1p63,
        -0x1p63, 9223372036854774784.0, std::nan(""), -HUGE_VAL, 2e300};
    QList<SavedDesk> cases = {SavedDesk(), sampleDesk().saved()};
    SavedDesk odd;
    odd.version = -4;
    odd.stackSlot = 19;
    odd.stackFree = GridPoint(0, 1);
    // The remainder by 3 picks the fields: 0 gives a free point, 1 a slot, 2 both. So entry 1 has
    // a slot alone, entry 2 has slot -2 and a point, and entry 3 a point alone.
    for (qsizetype i = 0; i < numbers.size(); ++i) {
        SavedPlacement p;
        p.card = names[i % names.size()];
        // The largest qint64 has no exact double, so a slot that passed through one on its way to
        // the file would show up as a different number.
        if (i % 3 != 0)
            p.slot = i % 2 ? std::numeric_limits<qint64>::max() : -i;
        // The offset of 5 brings in the numbers skipped as x: 0.5, at index 1, is not used by
        // entry 1 but is the y of entry 11, as 16 mod 15 is 1. Both writers read the point back
        // through x() and y(), so the comparison holds whatever GridPoint keeps of an extreme
        // value.
        if (i % 3 != 1)
            p.free = GridPoint(numbers[i], numbers[(i + 5) % numbers.size()]);
        odd.placements.append(p);
    }
    odd.stack = names;
    // Set but without members, so the key must appear with an empty list. The colours start out
    // the same way and are filled below.
    odd.spread = SavedSpread {};
    odd.colors = QList<SavedCardColor> {};
    // The colour is plain text here, not checked against known names, so it takes the same
    // difficult strings as the card.
    for (const CardID& id : names)
        odd.colors->append({id, id.rawValue});
    odd.colorsShown = true;
    odd.lastColorDealt = halfPair;
    for (const CardID& id : names)
        odd.written.append({id, 3 * 1024 * 1024 + id.rawValue.size(), u"0f"_s.repeated(32)});
    cases.append(odd);
    // The reverse of the case before: the spread now has members, the colour list is set but
    // empty, and colorsShown is false, which must be written and not mistaken for absent.
    SavedDesk emptyLists = SavedDesk();
    emptyLists.spread = SavedSpread {odd.placements};
    emptyLists.colors = QList<SavedCardColor> {};
    emptyLists.colorsShown = false;
    cases.append(emptyLists);
    for (const SavedDesk& d : cases)
        EXPECT_EQ(d.encoded().toStdString(), qt(d).toStdString());
}

// Changes the sample desk with commands, then goes through saving, encoding, decoding and
// rebuilding. What is saved must match; the selection is not saved and starts over.
TEST(SavedDesk, RoundTripRebuildsTheSameDesk)
{
    Desk desk = sampleDesk();
    desk.apply(commands::ShowColors {true});
    // New comes before Move because Move names the card by the id New gave it for at(3).
    desk.apply(commands::New {at(3)});
    desk.apply(commands::Move {Movable::card(CardID("2026-03-04 050603")), point(0.9, 0.95)});
    desk.apply(commands::AddFromTool {titled("t"), CardColor::olive, at(4), Landing::bottom, false});
    desk.apply(commands::SetSpreadMember {CardID("b"), true});
    desk.apply(commands::FlipStack {Direction::next});
    // The rebuilt desk is expected at selection 0, and that would show nothing if this desk were
    // at 0 already.
    ASSERT_NE(desk.selection(), 0);

    const SavedDesk saved = desk.saved();
    const std::optional<SavedDesk> read = SavedDesk::decoded(saved.encoded());
    ASSERT_TRUE(read);
    EXPECT_EQ(*read, saved);

    // The arrangement holds ids and no card text, so the notes are collected from the cards that
    // are out and those in the stack, as the card files would supply them.
    NoteMap notes;
    for (const Card& c : desk.poppedCards() + desk.stack())
        notes.insert(c.id, c.note);
    // The dealer passed in knows nothing of the old one; the last colour compared below has to
    // come from the arrangement. The rest of the dealer's state is not in the saved form and is
    // not compared.
    const Desk rebuilt(notes, *read, GridShape::standard, ColorDealer::fresh());
    EXPECT_EQ(rebuilt.popped(), desk.popped());
    EXPECT_EQ(rebuilt.stack(), desk.stack());
    EXPECT_EQ(rebuilt.stackPlace(), desk.stackPlace());
    EXPECT_EQ(rebuilt.spreadSet(), desk.spreadSet());
    EXPECT_EQ(rebuilt.colorsShown(), desk.colorsShown());
    EXPECT_EQ(rebuilt.dealer().last, desk.dealer().last);
    EXPECT_EQ(rebuilt.selection(), 0);
    EXPECT_EQ(rebuilt.saved(), saved);
}

// Looks at one reference in each of the four lists, then maps back and compares the whole. Fields
// without a card in them must come through unchanged.
TEST(SavedDesk, MappedReplacesEveryCardReference)
{
    const SavedDesk saved = sampleDesk().saved();
    const SavedDesk stems = saved.mapped([](const CardID& id) { return CardID(id.rawValue + " — stem"); });
    EXPECT_EQ(stems.placements[1].card, CardID("b — stem"));
    EXPECT_EQ(stems.stack[0], CardID(tilde + " — stem"));
    // The saved members and colours are in code-point order, so index 1 is grin in the spread and
    // index 0 is b among the colours; mapping keeps the order.
    EXPECT_EQ(stems.spread->members[1].card, CardID(grin + " — stem"));
    EXPECT_EQ((*stems.colors)[0].card, CardID("b — stem"));
    EXPECT_EQ(stems.stackFree, saved.stackFree);
    EXPECT_EQ(stems.lastColorDealt, saved.lastColorDealt);
    // The added text is 7 characters long, dash and two spaces included, so chopping 7 gives back
    // each id.
    EXPECT_EQ(stems.mapped([](const CardID& id) { return CardID(id.rawValue.chopped(7)); }), saved);
}

TEST(SavedDesk, StrictReading)
{
    // The three required fields without braces, so that a case can add one more field and close
    // the object itself.
    const QByteArray base = R"("version": 3, "placements": [], "stack": [])";
    struct Case {
        const char* name;
        QByteArray json;
        bool reads;
    };
    // Rows 0, 9, 28 and 29 are read again by index after the loop, so a new row belongs at the
    // end. A null is refused for a required field, as in "a null stack", but counts as absent for
    // an optional one.
    const Case cases[] = {
        {"the smallest file", "{" + base + "}", true},
        {"not JSON", "{\"version\": 3,", false},
        {"not an object", "[]", false},
        {"no version", R"({"placements": [], "stack": []})", false},
        {"no placements", R"({"version": 3, "stack": []})", false},
        {"no stack", R"({"version": 3, "placements": []})", false},
        {"a null stack", R"({"version": 3, "placements": [], "stack": null})", false},
        {"version as text", R"({"version": "3", "placements": [], "stack": []})", false},
        {"a fractional version", R"({"version": 3.5, "placements": [], "stack": []})", false},
        {"an integral number", R"({"version": 3.0, "placements": [], "stack": [], "stackSlot": 1e1})", true},
        {"a slot beyond 64 bits", "{" + base + R"(, "stackSlot": 1e300})", false},
        {"stackSlot as text", "{" + base + R"(, "stackSlot": "1"})", false},
        {"a point without y", "{" + base + R"(, "stackFree": {"x": 1}})", false},
        {"a point of text", "{" + base + R"(, "stackFree": {"x": "1", "y": 0}})", false},
        {"a placement without card", R"({"version": 3, "placements": [{"slot": 1}], "stack": []})", false},
        {"a numeric card", R"({"version": 3, "placements": [{"card": 5}], "stack": []})", false},
        {"a null placement", R"({"version": 3, "placements": [null], "stack": []})", false},
        {"a free point as array", R"({"version": 3, "placements": [{"card": "a", "free": []}], "stack": []})",
            false},
        {"a numeric stack entry", R"({"version": 3, "placements": [], "stack": [1]})", false},
        {"a spread without members", "{" + base + R"(, "spread": {}})", false},
        {"a member with a Boolean slot",
            "{" + base + R"(, "spread": {"members": [{"card": "a", "slot": true}]}})", false},
        {"a colour without name", "{" + base + R"(, "colors": [{"card": "a"}]})", false},
        {"colours as an object", "{" + base + R"(, "colors": {"card": "a", "color": "Teal"}})", false},
        {"colorsShown as text", "{" + base + R"(, "colorsShown": "true"})", false},
        {"colorsShown as a number", "{" + base + R"(, "colorsShown": 1})", false},
        {"a numeric last colour", "{" + base + R"(, "lastColorDealt": 5})", false},
        {"a written file without size", "{" + base + R"(, "written": [{"card": "a", "sha256": "00"}]})",
            false},
        {"written files as an object",
            "{" + base + R"(, "written": {"card": "a", "sha256": "00", "size": 1}})", false},
        {"nulls are absent",
            "{" + base + R"(, "stackSlot": null, "stackFree": null, "spread": null, "colors": null,
                     "colorsShown": null, "lastColorDealt": null, "written": null})",
            true},
        {"unknown keys",
            R"({"version": 4, "placements": [{"card": "a", "slot": null, "tilt": 3}], "stack": [],
                            "future": {"x": [1]}})",
            true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(SavedDesk::decoded(c.json).has_value(), c.reads);
    }

    // Comparing the optional with a plain SavedDesk also fails if nothing was read.
    EXPECT_EQ(SavedDesk::decoded(cases[0].json), SavedDesk());
    const auto nulls = SavedDesk::decoded(cases[28].json);
    ASSERT_TRUE(nulls);
    EXPECT_EQ(*nulls, SavedDesk());
    const auto future = SavedDesk::decoded(cases[29].json);
    ASSERT_TRUE(future);
    // A version above 3 is read and kept as it stands, while the unknown keys are dropped.
    EXPECT_EQ(future->version, 4);
    EXPECT_EQ(future->placements[0], (SavedPlacement {std::nullopt, std::nullopt, CardID("a")}));
    const auto integral = SavedDesk::decoded(cases[9].json);
    // What matters is the value, not the spelling: 1e1 is the whole number 10, whereas 3.5 as a
    // version is refused.
    EXPECT_EQ(integral->stackSlot, 10);

    // Points are sanitised on reading.
    const auto far = SavedDesk::decoded("{" + base + R"(, "stackFree": {"x": 7.5, "y": -1e9}})");
    // One coordinate is over and one under the range: x goes from 7.5 down to 2, y from -1e9 up to
    // -1.
    ASSERT_TRUE(far);
    EXPECT_EQ(far->stackFree, GridPoint(2, -1));
}

// Desk rebuilds from card files and an arrangement, read from its JSON form.
TEST(SavedDesk, RebuildReconcilesFilesAndArrangement)
{
    // An empty json stands for a desk without an arrangement. The check returns void, which
    // gtest's ASSERT macros need in a function that uses them.
    struct Case {
        const char* name;
        QStringList files;
        QByteArray json;
        GridShape shape;
        std::function<void(const Desk&)> check;
    };
    // Numbers become names of two digits, 19 giving "c19", the same form as the file names made
    // below.
    const auto ids = [](std::initializer_list<int> numbers) {
        Names names;
        for (int n : numbers)
            names.push_back(QStringLiteral("c%1").arg(n, 2, 10, QLatin1Char('0')).toStdString());
        return names;
    };
    QStringList twenty;
    QByteArray placements;
    // Slot 7 is stepped over because the stack stands there when no place is saved: c06 gets slot
    // 6, c07 slot 8 and c19 slot 20.
    for (int i = 0; i < 20; ++i) {
        twenty << QStringLiteral("c%1").arg(i, 2, 10, QLatin1Char('0'));
        // Slots 0-6 and 8-20: the twentieth would take slot 20, past the grid anyway.
        placements += QStringLiteral(R"(%1{"card": "c%2", "slot": %3})")
                          .arg(i ? "," : "")
                          .arg(i, 2, 10, QLatin1Char('0'))
                          .arg(i < 7 ? i : i + 1)
                          .toUtf8();
    }
    // All twenty share one point, so a card can only be refused here for the number of cards out,
    // not for a place already taken.
    QByteArray freePlacements;
    for (int i = 0; i < 20; ++i)
        freePlacements += QStringLiteral(R"(%1{"card": "c%2", "free": {"x": 0.5, "y": 0.5}})")
                              .arg(i ? "," : "")
                              .arg(i, 2, 10, QLatin1Char('0'))
                              .toUtf8();

    // Each row gives the card files, the arrangement, the grid and what the desk must then look
    // like.
    const Case cases[] = {
        {"an empty folder", {}, "", GridShape::standard,
            [](const Desk& d) {
                EXPECT_TRUE(d.popped().isEmpty());
                EXPECT_TRUE(d.stack().isEmpty());
                EXPECT_TRUE(d.showsBlankPage());
                EXPECT_EQ(d.stackPlace(), slot(7));
                EXPECT_TRUE(d.colorsShown());
                EXPECT_FALSE(d.spreadSet());
                EXPECT_EQ(d, Desk(NoteMap {}, SavedDesk {}, GridShape::standard, ColorDealer {}));
            }},
        {"files added and removed outside", {"a", "b", "new"},
            R"({"version": 3, "placements": [{"card": "gone", "slot": 0}, {"card": "a", "slot": 1}],
                "stack": ["gone", "b"], "colors": [{"card": "a", "color": "Plum"}, {"card": "b", "color": "Sage"},
                {"card": "gone", "color": "Teal"}],
                "spread": {"members": [{"card": "gone", "slot": 0}, {"card": "b", "slot": 4}]}})",
            GridShape::standard,
            [](const Desk& d) {
                // Nothing remains of "gone", which has no file, in any of the four lists. "new"
                // has a file but no entry, so it goes under the saved stack and is dealt a colour.
                EXPECT_EQ(poppedIDs(d), Names {"a"});
                EXPECT_EQ(placeOf(d, "a"), slot(1));
                EXPECT_EQ(stackIDs(d), (Names {"b", "new"}));
                EXPECT_EQ(d.stack()[0].color, CardColor::sage);
                // Sage was the last saved colour, so the dealer skips it: from state 0,
                // 0xe220a8397b1dcdaf mod 7 = 2 among the seven others is olive.
                EXPECT_EQ(d.stack()[1].color, CardColor::olive);
                // Being in the stack does not end membership: b is stacked and keeps its home in
                // the spread.
                EXPECT_EQ(d.spreadSet()->homes.keys(), QList<CardID> {CardID("b")});
            }},
        {"duplicate placements and the stack's slot", {"a", "b", "c"},
            R"({"version": 3, "stackSlot": 2, "placements": [{"card": "a", "slot": 0}, {"card": "a", "slot": 1},
                {"card": "b", "slot": 2}, {"card": "c", "slot": 0}], "stack": []})",
            GridShape::standard,
            [](const Desk& d) {
                // The first placement of a counts and the second is ignored. b asks for the
                // stack's own slot and c for the one a has taken, so both are stacked.
                EXPECT_EQ(poppedIDs(d), Names {"a"});
                EXPECT_EQ(placeOf(d, "a"), slot(0));
                EXPECT_EQ(d.stackPlace(), slot(2));
                EXPECT_EQ(stackIDs(d), (Names {"b", "c"}));
            }},
        {"placements without a place, out of range, free and taken", {"a", "b", "c", "d", "e"},
            R"({"version": 3, "stackSlot": 25, "placements": [{"card": "a"}, {"card": "b", "slot": 25},
                {"card": "c", "slot": 7}, {"card": "d", "slot": 3, "free": {"x": 0.1, "y": 0.9}},
                {"card": "e", "slot": -1}], "stack": ["e", "nope"]})",
            GridShape::standard,
            [](const Desk& d) {
                // Slot 25 is past the grid, so the stack falls back to slot 7, which in turn shuts
                // out c. The free point of d wins over its slot 3.
                EXPECT_EQ(d.stackPlace(), slot(7));
                EXPECT_EQ(poppedIDs(d), Names {"d"});
                EXPECT_EQ(placeOf(d, "d"), point(0.1, 0.9));
                // The saved stack comes first, so e leads although its placement at -1 was refused
                // too; then come the cards that found no place.
                EXPECT_EQ(stackIDs(d), (Names {"e", "a", "b", "c"}));
            }},
        {"a free stack wins over its slot", {}, R"({"version": 3, "stackSlot": 3,
                "stackFree": {"x": 0.2, "y": 0.3}, "placements": [], "stack": []})",
            GridShape::standard, [](const Desk& d) { EXPECT_EQ(d.stackPlace(), point(0.2, 0.3)); }},
        {"twenty placements", twenty, R"({"version": 3, "placements": [)" + placements + R"(], "stack": []})",
            GridShape::standard,
            [&](const Desk& d) {
                // Twenty slots less the one under the stack leave room for 19.
                EXPECT_EQ(d.popped().size(), 19);
                EXPECT_EQ(stackIDs(d), ids({19}));
            }},
        {"twenty free placements", twenty,
            R"({"version": 3, "placements": [)" + freePlacements + R"(], "stack": []})", GridShape::standard,
            [&](const Desk& d) {
                EXPECT_EQ(d.popped().size(), 19);
                EXPECT_EQ(stackIDs(d), ids({19}));
            }},
        {"twenty placements on the bigger grid", twenty,
            R"({"version": 3, "placements": [)" + placements + R"(], "stack": []})", GridShape::bigger,
            [&](const Desk& d) {
                // The four beyond the limit go on top (the last on top), the spill of the 19th placement
                // below.
                EXPECT_EQ(d.popped().size(), 15);
                // c19 was stacked before the refit, so c15 to c18 land over it one after another,
                // and the page shown moves from index 0 to index 4.
                EXPECT_EQ(stackIDs(d), ids({18, 17, 16, 15, 19}));
                for (const PoppedCard& p : d.popped())
                    EXPECT_TRUE(d.shape().isValid(*p.place.asSlot()));
                // Refitting keeps the page that was shown: the one stacked first.
                EXPECT_EQ(d.stack()[d.selection()].id, CardID("c19"));
            }},
        {"a last colour in capitals", {"a"}, R"({"version": 3, "placements": [], "stack": [],
                "colors": [{"card": "a", "color": "plum"}], "lastColorDealt": "TEAL"})",
            GridShape::standard,
            [](const Desk& d) {
                // Names of colours are matched without regard to case. The one card has its
                // colour, so nothing is dealt and teal stays the last.
                EXPECT_EQ(d.dealer().last, CardColor::teal);
                EXPECT_EQ(d.stack()[0].color, CardColor::plum);
            }},
        {"an unknown last colour", {"a", "b", "c"}, R"({"version": 3, "placements": [], "stack": [],
                "colors": [{"card": "b", "color": "Slate"}, {"card": "a", "color": "Olive"},
                           {"card": "b", "color": "Rose"}, {"card": "c", "color": "Mauve"}],
                "lastColorDealt": "Mauve"})",
            GridShape::standard,
            [](const Desk& d) {
                // With no usable last colour in the file, one is taken from the saved colours. It
                // is not Olive, though that entry comes after Slate's, or c could not be dealt
                // olive next.
                EXPECT_EQ(d.stack()[0].color, CardColor::olive);
                EXPECT_EQ(d.stack()[1].color, CardColor::slate); // the first entry counts
                // c has no usable colour and is dealt one after slate: index 2 of the other seven.
                EXPECT_EQ(d.stack()[2].color, CardColor::olive);
                // Dealing to c moves the last colour on, so the next card would not get olive.
                EXPECT_EQ(d.dealer().last, CardColor::olive);
            }},
        {"an old version keeps no order", {"b", "a", "c"},
            R"({"version": 1, "stackSlot": 3, "placements": [{"card": "a", "slot": 0}], "stack": ["c", "b"],
                "colorsShown": false, "lastColorDealt": "Teal", "spread": {"members": [{"card": "a"}]}})",
            GridShape::standard,
            [](const Desk& d) {
                // At version 1 the placement, the stack order, its slot, the spread, the colour
                // switch and the last colour are all passed over. The cards are stacked by name,
                // not in the order b, a, c in which the files were listed.
                EXPECT_TRUE(d.popped().isEmpty());
                EXPECT_EQ(stackIDs(d), (Names {"a", "b", "c"}));
                EXPECT_EQ(d.stackPlace(), slot(7));
                EXPECT_FALSE(d.spreadSet());
                EXPECT_TRUE(d.colorsShown());
                EXPECT_EQ(d.stack()[0].color, CardColor::rose); // dealt: no last colour from the file
            }},
        {"spread members", {"a", "b", "c", "d"},
            R"({"version": 3, "placements": [], "stack": [], "spread": {"members": [{"card": "a", "slot": 30},
                {"card": "a", "slot": 2}, {"card": "b", "free": {"x": 0.5, "y": 0.5}, "slot": 1},
                {"card": "c"}, {"card": "x", "slot": 1}, {"card": "d", "slot": 19}]}})",
            GridShape::standard,
            [](const Desk& d) {
                ASSERT_TRUE(d.spreadSet());
                const auto& homes = d.spreadSet()->homes;
                // The first entry of a card counts even when it is bad: slot 30 drops a, and its
                // second entry with slot 2 does not bring it back. c has no place at all, which is
                // allowed, and x has no file.
                EXPECT_EQ(homes.keys(), (QList<CardID> {CardID("b"), CardID("c"), CardID("d")}));
                EXPECT_EQ(homes.value(CardID("b")), SpreadSet::Home::at(point(0.5, 0.5)));
                EXPECT_EQ(homes.value(CardID("c")), SpreadSet::Home::unplaced());
                // Slot 19 is the last on this grid and still valid.
                EXPECT_EQ(homes.value(CardID("d")), SpreadSet::Home::at(slot(19)));
            }},
        {"no spread member left", {"a"},
            R"({"version": 3, "placements": [], "stack": [], "spread": {"members": [{"card": "x"}]}})",
            GridShape::standard, [](const Desk& d) { EXPECT_FALSE(d.spreadSet()); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NoteMap notes;
        for (const QString& f : c.files)
            notes.insert(CardID(f), titled(f));
        // An empty text would be refused by decoded, so the case without an arrangement takes the
        // default one instead.
        const std::optional<SavedDesk> saved = c.json.isEmpty() ? SavedDesk() : SavedDesk::decoded(c.json);
        ASSERT_TRUE(saved);
        // Each case starts with a new dealer at state 0, so its dealt colours do not depend on the
        // cases before it.
        const Desk desk(notes, *saved, c.shape, ColorDealer {});
        // An ASSERT that fails inside the check leaves the check alone, and the count below is
        // still made.
        c.check(desk);
        // Every card file ends up out or stacked, once.
        EXPECT_EQ(desk.popped().size() + desk.stack().size(), c.files.size());
    }
}
