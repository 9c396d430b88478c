/*
 * Pins down how card titles become file names and how file names give back a card's identity. A
 * name is a cleaned title, an em dash with spaces and a timestamp identity; a file named any other
 * way uses its whole stem as identity. The tests go from cleaning titles to recognising, splitting
 * and joining names, then to two files claiming one identity, and last to the copies a sync engine
 * makes.
 */
#include "store/CardFileName.h"

#include <gtest/gtest.h>

using namespace pinwick;

// A title is cut to 60 characters as a reader counts them. White space shrinks to single spaces,
// leading dots go, and a title with nothing left becomes Untitled.
TEST(CardFileName, CleansTitles)
{
    const QString seventy(70, u'a');
    // The 60th character falls inside the second word, so the cut moves back to the space and
    // keeps the 50 letters before it. The title of seventy letters has no space and is cut at 60
    // exactly.
    QString spaced = QString(50, u'b') + u' ' + QString(20, u'c');
    // Each emoji takes two UTF-16 units, so the expected 100 units are 50 emoji. That is fewer
    // than the 60 characters allowed: a name is also limited by its encoded length.
    QString sixtyEmoji;
    for (int i = 0; i < 60; ++i)
        sixtyEmoji += QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case {
        QString title;
        QString expected;
    };
    const Case cases[] = {
        {"Notes: draft/2", "Notes- draft-2"},
        {"\t\n  \r\n", "Untitled"},
        {"...", "Untitled"},
        {"", "Untitled"},
        {".env", "env"},
        {". . .hidden", "hidden"},
        {"Buy\nmilk", "Buy milk"},
        {"Buy   \t milk  ", "Buy milk"},
        {"a\u0007b", "a b"},
        {"\u00A0 x\u2028y\u3000", "x y"},
        {seventy, seventy.left(60)},
        {spaced, QString(50, u'b')},
        // The 61st character is a space: all 60 stay.
        {QString(60, u'd') + " e", QString(60, u'd')},
        {sixtyEmoji, sixtyEmoji.left(100)},
        // A cluster counts once: e + combining acute.
        {QString(61, u'x').replace(0, 1, QStringLiteral("e\u0301")),
            QStringLiteral("e\u0301") + QString(59, u'x')},
        {"Groceries — 2024-03-07 091500", "Groceries — 2024-03-07 091500"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CardFileName::title(c.title), c.expected) << c.title.toStdString();
}

// No control character or direction mark reaches a file name: a mark would show another name or
// extension than the file has. Controls part words as white space does; marks leave nothing.
TEST(CardFileName, NamesCarryNoControlsOrDirectionMarks)
{
    const struct {
        char32_t c;
        const char* expected;
    } cases[] = {
        {0x0000, "a b"},
        {0x0007, "a b"},
        {0x001B, "a b"},
        {0x007F, "a b"},
        {0x0080, "a b"},
        {0x009B, "a b"},
        {0x202A, "ab"},
        {0x202B, "ab"},
        {0x202C, "ab"},
        {0x202D, "ab"},
        {0x202E, "ab"},
        {0x2066, "ab"},
        {0x2067, "ab"},
        {0x2068, "ab"},
        {0x2069, "ab"},
        {0x200E, "ab"},
        {0x200F, "ab"},
        {0x061C, "ab"},
    };
    for (const auto& c : cases) {
        // The length is given so that U+0000 makes a string of one character and not an empty one.
        const QString mark = QString::fromUcs4(&c.c, 1);
        SCOPED_TRACE(QString::number(c.c, 16).toStdString());
        EXPECT_EQ(CardFileName::title("a" + mark + "b"), c.expected);
        EXPECT_EQ(CardFileName::title(mark), "Untitled");
    }
    // Shown with the mark in place, the end of this name would read backwards and look like a .jpg
    // file.
    EXPECT_EQ(CardFileName::title(QString::fromUtf8("invoice\u202Egpj.md")), "invoicegpj.md");
    // The mark has to go before leading dots are stripped, or the dot behind it would survive as
    // the first character.
    EXPECT_EQ(CardFileName::title(QString::fromUtf8("\u202E.env")), "env") << "no hidden file behind a mark";
    // Dropping the mark brings two spaces together, so white space is reduced after the marks are
    // gone.
    EXPECT_EQ(CardFileName::title(QString::fromUtf8("a \u2067 b")), "a b");
}

// An identity is a date, a space and six digits, with an optional space and number. Only the shape
// counts, so 0000-00-00 passes, but the digits must be ASCII: one refused name ends in a fullwidth
// zero.
TEST(CardFileName, RecognisesIdentities)
{
    for (const char* yes : {"2024-03-07 091500", "2024-03-07 091500 12", "0000-00-00 000000 2"})
        EXPECT_TRUE(CardFileName::isID(QString::fromUtf8(yes))) << yes;
    for (const char* no : {"2024-3-07 091500", "2024-03-07 0915", "2024-03-07 091500 ", "2024-03-07 091500 x",
             "2024-03-07 091500  2", "2024-03-07T091500", "x2024-03-07 091500", "2024-03-07 09150０", ""})
        EXPECT_FALSE(CardFileName::isID(QString::fromUtf8(no))) << no;
}

// The identity is looked for at the end, after the last separator, so a title may contain an em
// dash itself. Where none is found the whole stem is the identity, and the flag tells the two
// kinds apart.
TEST(CardFileName, ParsesStems)
{
    struct Case {
        QString stem;
        QString id;
        bool pinwick;
    };
    const Case cases[] = {
        {"Groceries — 2024-03-07 091500", "2024-03-07 091500", true},
        {"2024-03-07 091500 3", "2024-03-07 091500 3", true},
        {"A — B — 2024-03-07 091500", "2024-03-07 091500", true},
        {"Plans", "Plans", false},
        {"A — B", "A — B", false},
        {"2024-03-07 091500 — Notes", "2024-03-07 091500 — Notes", false},
        // Only an em dash with spaces separates.
        {"A - 2024-03-07 091500", "A - 2024-03-07 091500", false},
        {"A—2024-03-07 091500", "A—2024-03-07 091500", false},
    };
    for (const Case& c : cases) {
        const auto parsed = CardFileName::parse(c.stem);
        EXPECT_EQ(parsed.id.rawValue, c.id) << c.stem.toStdString();
        EXPECT_EQ(parsed.isPinwickNamed, c.pinwick) << c.stem.toStdString();
    }
    // The way back: the title is cleaned and put before the identity.
    EXPECT_EQ(
        CardFileName::stem(CardID("2024-03-07 091500"), u"Notes: draft"), "Notes- draft — 2024-03-07 091500");
    // A file that was not named this way keeps its stem whatever its title becomes.
    EXPECT_EQ(CardFileName::stem(CardID("Plans"), u"Anything"), "Plans");
}

// Each stem gets an identity of its own. The winner of a clash has the timestamp, and the others
// fall back to their whole stem, so no file is lost from the map. For the emoji case the order
// matters: its first UTF-16 unit, D83D, is below FF5E, though the code point is above.
TEST(CardFileName, SettlesClashes)
{
    using Map = QMap<CardID, QString>;
    const auto ids = [](QStringList stems) { return CardFileName::ids(stems); };
    // The bare timestamp wins over a titled stem, although it comes second in the list.
    EXPECT_EQ(ids({"Groceries — 2024-03-07 091500", "2024-03-07 091500"}),
        (Map {{CardID("2024-03-07 091500"), "2024-03-07 091500"},
            {CardID("Groceries — 2024-03-07 091500"), "Groceries — 2024-03-07 091500"}}));
    // Without a bare one, the stem first in code-point order wins, whatever the given order.
    for (const QStringList& stems : {QStringList {"b — 2024-03-07 091500", "a — 2024-03-07 091500"},
             QStringList {"a — 2024-03-07 091500", "b — 2024-03-07 091500"}})
        EXPECT_EQ(ids(stems),
            (Map {{CardID("2024-03-07 091500"), "a — 2024-03-07 091500"},
                {CardID("b — 2024-03-07 091500"), "b — 2024-03-07 091500"}}));
    // Code points, not UTF-16 units: U+1F600 sorts after U+FF5E.
    EXPECT_EQ(ids({QString::fromUtf8("\xF0\x9F\x98\x80 — 2024-03-07 091500"),
                      QString::fromUtf8("\xEF\xBD\x9E — 2024-03-07 091500")})
                  .value(CardID("2024-03-07 091500")),
        QString::fromUtf8("\xEF\xBD\x9E — 2024-03-07 091500"));
    EXPECT_EQ(ids({"Plans", "A — B"}), (Map {{CardID("Plans"), "Plans"}, {CardID("A — B"), "A — B"}}));
}

// A sync engine's conflict copy names the file it was made of before its extension, whatever that is.
TEST(CardFileName, NamesTheFileAConflictCopyWasMadeOf)
{
    // The marker is a dot, the fixed word, eight digits, six digits and seven capitals or digits.
    // Something must stand before it and at most one extension after it. An empty result means the
    // name is no conflict copy.
    const struct {
        const char* name;
        std::optional<QString> original;
    } cases[] = {
        {"notes.sync-conflict-20240307-091530-ABCDEFG.md", "notes.md"},
        {"notes.sync-conflict-20240307-091530-ABCDEFG.MD", "notes.MD"},
        {"Plan — 2024-03-07 091500.sync-conflict-20240307-091530-7ZQ2K4M.md", "Plan — 2024-03-07 091500.md"},
        {"notes.sync-conflict-20240307-091530-ABCDEFG", "notes"},
        // A copy of a copy was made of the first copy.
        {"notes.sync-conflict-20240307-091530-ABCDEFG.sync-conflict-20240307-091600-HIJKLMN.md",
            "notes.sync-conflict-20240307-091530-ABCDEFG.md"},
        // Names that only look like one: the engine writes the device's short name in capitals.
        {"notes.sync-conflict-20240307-091530-abcdefg.md", std::nullopt},
        {"notes.sync-conflict-2024037-091530-ABCDEFG.md", std::nullopt},
        {"notes.sync-conflict-20240307-09153-ABCDEFG.md", std::nullopt},
        {"notes.sync-conflict-٢٠٢٤٠٣٠٧-091530-ABCDEFG.md", std::nullopt},
        {"notes.sync-conflict-20240307-091530-ABCDEF.md", std::nullopt},
        {"notes.sync-conflict-20240307-091530-ABCDEFGH.md", std::nullopt},
        {"notes sync-conflict-20240307-091530-ABCDEFG.md", std::nullopt},
        {".sync-conflict-20240307-091530-ABCDEFG.md", std::nullopt},
        {"notes.sync-conflict-20240307-091530-ABCDEFG.md.md", std::nullopt},
        {"notes.sync-conflict.md", std::nullopt},
        {"notes.md", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CardFileName::conflictOf(QString::fromUtf8(c.name)), c.original) << c.name;
}

// The moment in a copy's name names the file its words get, the same on every computer.
TEST(CardFileName, GivesTheMomentAConflictCopyWasMadeAsAnIdentity)
{
    // The moment comes from the marker, not from the identity already in the name: 20240308-235959
    // becomes 2024-03-08 235959.
    EXPECT_EQ(
        CardFileName::conflictMoment("Plan — 2024-03-07 091500.sync-conflict-20240308-235959-7ZQ2K4M.md"),
        CardID("2024-03-08 235959"));
    // With two markers the last one counts, the same one that conflictOf removes.
    EXPECT_EQ(CardFileName::conflictMoment(
                  "notes.sync-conflict-20240307-091530-ABCDEFG.sync-conflict-20240309-101112-HIJKLMN.md"),
        CardID("2024-03-09 101112"));
    // A name that conflictOf refuses gives no moment either.
    EXPECT_EQ(CardFileName::conflictMoment("notes.sync-conflict-20240307-091530-abcdefg.md"), std::nullopt);
    EXPECT_EQ(CardFileName::conflictMoment("Plan — 2024-03-07 091500.md"), std::nullopt);
}
