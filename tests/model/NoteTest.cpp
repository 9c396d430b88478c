#include "model/Note.h"
#include "model/NoteWriter.h"
#include "NotePrinters.h"
#include "OtherPrograms.h"
#include "ReferenceInline.h"

#include <gtest/gtest.h>
#include <QFile>
#include <QStandardPaths>

#include <functional>
#include <ostream>
#include <random>

using namespace Qt::StringLiterals;

// Runs as «text»/style, for messages.
static std::string describe(const QList<pinwick::Run>& runs)
{
    std::string out;
    for (const pinwick::Run& r : runs) {
        out += "«" + r.text.toStdString() + "»";
        if (!r.style.isPlain())
            out += "/" + std::to_string(r.style.rawValue);
        out += " ";
    }
    return out;
}

static void PrintTo(const QString& s, std::ostream* os)
{
    *os << "\"" << s.toStdString() << "\"";
}

using namespace pinwick;
// Test bodies see testing::Test::Run, so the run list has its own name.
using Runs = QList<pinwick::Run>;
using pinwick::test::referenceParseInline;

namespace {

const Style B = Style::bold;
const Style I = Style::italic;
const Style BI = Style::bold | Style::italic;
const Style P = Style::plain;

LineShape shape(LineKind kind, int level = 0)
{
    return {kind, Level {level}};
}

Line textLine(const Runs& runs)
{
    return Line(shape(LineKind::text()), runs);
}

// Pieces chosen to hit every rule of the grammar: markers, escapes, list
// prefixes, white space of several kinds, a combining mark and an emoji.
const QStringList pieces = {
    u"*"_s,
    u"**"_s,
    u"***"_s,
    u"\\"_s,
    u"\\*"_s,
    u"#"_s,
    u">"_s,
    u"-"_s,
    u"- "_s,
    u"["_s,
    u"]"_s,
    u"[ ] "_s,
    u"[x] "_s,
    u"[X]"_s,
    u"1"_s,
    u"42"_s,
    u"."_s,
    u". "_s,
    u")"_s,
    u"_"_s,
    u" "_s,
    u"  "_s,
    u"\t"_s,
    u"\u00A0"_s,
    u"\u0301"_s,
    u"😀"_s,
    u"a"_s,
    u"bc"_s,
    u"X"_s,
    // What other programs keep as written: code, addresses, table bars.
    u"`"_s,
    u"``"_s,
    u"```"_s,
    u"~~~"_s,
    u"<"_s,
    u"<a:b>"_s,
    u"<a@b>"_s,
    u"https://a"_s,
    u"www.b"_s,
    u"("_s,
    u"|"_s,
    u"\\|"_s,
    u"&amp;"_s,
    u"="_s,
    u"+"_s,
};

QString randomText(std::mt19937& rng, int maxPieces)
{
    std::uniform_int_distribution<int> count(0, maxPieces);
    std::uniform_int_distribution<qsizetype> pick(0, pieces.size() - 1);
    QString s;
    for (int k = count(rng); k > 0; --k)
        s += pieces[pick(rng)];
    return s;
}

Note randomNote(std::mt19937& rng)
{
    Note note;
    note.header = randomText(rng, 6);
    std::uniform_int_distribution<int> lineCount(0, 8), runCount(0, 4), styleBits(0, 3), kindPick(0, 4),
        levelPick(0, 2);
    QList<Line> lines;
    for (int l = lineCount(rng); l > 0; --l) {
        Runs runs;
        for (int r = runCount(rng); r > 0; --r)
            runs.append({randomText(rng, 5), Style {std::uint8_t(styleBits(rng))}});
        LineKind kind;
        switch (kindPick(rng)) {
        case 0:
            kind = LineKind::text();
            break;
        case 1:
            kind = LineKind::bullet();
            break;
        case 2:
            kind = LineKind::numbered();
            break;
        case 3:
            kind = LineKind::todo(false);
            break;
        default:
            kind = LineKind::todo(true);
            break;
        }
        lines.append(Line(shape(kind, levelPick(rng)), runs));
    }
    note.body = Note::tidied(lines);
    return note;
}

} // namespace

TEST(Note, EveryNormalisedNoteReadsBackAsWritten)
{
    std::mt19937 rng(20261216);
    for (int k = 0; k < 20000; ++k) {
        const Note note = randomNote(rng);
        const QString markdown = note.markdown();
        const Note read = Note::fromMarkdown(markdown);
        ASSERT_EQ(read, CardMarkdown::asFileReads(note)) << "case " << k << "\n" << markdown.toStdString();
    }
}

TEST(Note, AnyTextReadsAndItsRewriteIsStable)
{
    // Whatever a file holds, one read and write gives the form that every
    // later read and write keeps.
    QStringList breaks = {u"\n"_s, u"\r\n"_s, u"\r"_s, u"\n\n"_s, u"\u2028"_s, u"\f"_s};
    std::mt19937 rng(7);
    std::uniform_int_distribution<qsizetype> pickBreak(0, breaks.size() - 1);
    std::uniform_int_distribution<int> lineCount(0, 8), indent(0, 9);
    for (int k = 0; k < 10000; ++k) {
        QString text;
        for (int l = lineCount(rng); l > 0; --l) {
            text += QString(indent(rng) / 2, u' ') + randomText(rng, 8);
            text += breaks[pickBreak(rng)];
        }
        // A save of what was read gives the file back as it was (an empty one gains its title line).
        if (!text.isEmpty()) {
            ASSERT_EQ(Note::fromMarkdown(text).markdown(), text);
        }
        // The card's own form, as it writes a note with no file behind it.
        Note once = Note::fromMarkdown(text);
        once.source.clear();
        const QString written = once.markdown();
        ASSERT_TRUE(written.endsWith(u'\n'));
        ASSERT_FALSE(written.endsWith(u"\n\n"_s) && once.body.isEmpty());
        ASSERT_EQ(Note::fromMarkdown(written), once) << text.toStdString();
        ASSERT_EQ(Note::fromMarkdown(written).markdown(), written) << text.toStdString();
    }
}

TEST(Note, InlineWalkMatchesTheRescanningReference)
{
    const QStringList starry = {u"*"_s, u"**"_s, u"***"_s, u"****"_s, u"\\"_s, u"\\*"_s, u"\\\\"_s, u" "_s,
        u"\t"_s, u"\u00A0"_s, u"a"_s, u"b"_s, u"_"_s, u"\\a"_s, u"😀"_s, u"`"_s, u"``"_s, u"\\`"_s};
    std::mt19937 rng(1101);
    std::uniform_int_distribution<int> length(0, 24);
    std::uniform_int_distribution<qsizetype> pick(0, starry.size() - 1);
    for (int k = 0; k < 50000; ++k) {
        QString s;
        for (int n = length(rng); n > 0; --n)
            s += starry[pick(rng)];
        const Runs expected = referenceParseInline(s);
        ASSERT_EQ(Note::parseInline(s), expected) << s.toStdString() << "\n" << describe(expected);
    }
}

TEST(Note, InlineEmphasis)
{
    struct Case {
        QString text;
        Runs runs;
    };
    const Case cases[] = {
        {u"**a** b"_s, {{u"a"_s, B}, {u" b"_s, P}}},
        {u"***a***"_s, {{u"a"_s, BI}}},
        {u"a*b*c"_s, {{u"a"_s, P}, {u"b"_s, I}, {u"c"_s, P}}},
        {u"2 * 3"_s, {{u"2 * 3"_s, P}}},
        {u"\\*x\\*"_s, {{u"*x*"_s, P}}},
        {u"**bold"_s, {{u"**bold"_s, P}}},
        {u"*a **b** c*"_s, {{u"a"_s, I}, {u" "_s, P}, {u"b"_s, BI}, {u" "_s, P}, {u"c"_s, I}}},
        // Openers need closers ahead; an unclosed emphasis lasts to the end.
        {u"*a"_s, {{u"*a"_s, P}}},
        {u"**a*"_s, {{u"*a"_s, I}}},
        {u"*a *b"_s, {{u"*a *b"_s, P}}},
        {u"a *b*"_s, {{u"a "_s, P}, {u"b"_s, I}}},
        {u"*a*b c*"_s, {{u"a"_s, I}, {u"b c*"_s, P}}},
        // Neighbouring styles share one star run.
        {u"**a***b*"_s, {{u"a"_s, B}, {u"b"_s, I}}},
        {u"*a***b**"_s, {{u"a"_s, I}, {u"b"_s, B}}},
        {u"***a*****b**"_s, {{u"a"_s, BI}, {u"b"_s, B}}},
        {u"*a****b***"_s, {{u"a"_s, I}, {u"b"_s, BI}}},
        // Stars alone, or with space on both sides, are text.
        {u"***"_s, {{u"***"_s, P}}},
        {u"a ** b"_s, {{u"a ** b"_s, P}}},
        {u"*"_s, {{u"*"_s, P}}},
        // Escapes: only before ASCII punctuation; underscores are never emphasis.
        {u"\\_a_ \\q \\\\"_s, {{u"_a_ \\q \\"_s, P}}},
        {u"_a_ __b__"_s, {{u"_a_ __b__"_s, P}}},
        {u"\\"_s, {{u"\\"_s, P}}},
        {u"*a\\*"_s, {{u"*a*"_s, P}}},
        {u"*a\\**"_s, {{u"a*"_s, I}}},
        // White space of every kind, and marks that are not space.
        {u"*a*\u00A0b"_s, {{u"a"_s, I}, {u"\u00A0b"_s, P}}},
        {u"a\u00A0*b*"_s, {{u"a\u00A0"_s, P}, {u"b"_s, I}}},
        {u"*\u0301*"_s, {{u"\u0301"_s, I}}},
        {u"😀**😀**"_s, {{u"😀"_s, P}, {u"😀"_s, B}}},
        {u""_s, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Note::parseInline(c.text), c.runs) << c.text.toStdString();
}

TEST(Note, LinesNormaliseTheirRuns)
{
    const LineShape s = shape(LineKind::bullet(), 1);
    const Line line(s,
        {{u""_s, B}, {u" a "_s, B}, {u"b"_s, B}, {u"\t"_s, I}, {u"c"_s, P}, {u"d"_s, P},
            {u"\u00A0e\u00A0"_s, I}, {u"f"_s, I}});
    EXPECT_EQ(line.shape(), s);
    EXPECT_EQ(line.runs(),
        (Runs {{u" "_s, P}, {u"a"_s, B}, {u" "_s, P}, {u"b"_s, B}, {u"\tcd\u00A0"_s, P}, {u"e"_s, I},
            {u"\u00A0"_s, P}, {u"f"_s, I}}));
    EXPECT_EQ(line.text(), u" a b\tcd\u00A0e\u00A0f");
    EXPECT_FALSE(line.isBlank());
    EXPECT_TRUE(Line(s, {{u" \t"_s, B}, {u"\u3000"_s, P}}).isBlank());
    EXPECT_TRUE(Line(s, {}).isBlank());

    Note note;
    EXPECT_TRUE(note.isBlank());
    note.header = u" \u00A0"_s;
    note.body = {textLine({}), textLine({{u"\t"_s, P}})};
    EXPECT_TRUE(note.isBlank());
    note.body.append(textLine({{u"."_s, P}}));
    EXPECT_FALSE(note.isBlank());
    EXPECT_FALSE((Note {u"t"_s, {}}.isBlank()));
}

TEST(Note, ReadingAndWritingNormalise)
{
    struct Case {
        QString file;
        QString written;
    };
    const Case cases[] = {
        {u""_s, u"# \n"_s},
        {u"\n\n\n"_s, u"# \n\n\n"_s},
        {u"plain first line"_s, u"# plain first line\n"_s},
        {u"#Title"_s, u"# Title\n"_s},
        {u"### Title\n"_s, u"# Title\n"_s},
        {u"#  Title\n"_s, u"#  Title\n"_s},
        {u"# **Bold** *title* \\_x\n"_s, u"# Bold title \\_x\n"_s},
        {u"# T\n\n\nx\n"_s, u"# T\n\n\nx\n"_s},
        {u"# T\nx"_s, u"# T\n\nx\n"_s},
        {u"# T\r\n\r\n* a\r\n* [X] b\r\n\r\n"_s, u"# T\n\n- a\n- [x] b\n\n"_s},
        {u"# T\r\rx\r"_s, u"# T\n\nx\n"_s},
        {u"# T\n\n- [X] a\n- [x] b\n- [ ] c\n"_s, u"# T\n\n- [x] a\n- [x] b\n- [ ] c\n"_s},
        {u"# T\n\n7. a\n7. b\n  3. c\n- d\n9. e\n"_s, u"# T\n\n7. a\n7. b\n  3. c\n- d\n9. e\n"_s},
        {u"# T\n\n1. a\n1. b\n  1. c\n5. d\n"_s, u"# T\n\n1. a\n2. b\n    1. c\n3. d\n"_s},
        {u"# T\n\n- a\n\t- b\n\t\t\t- c\n"_s, u"# T\n\n- a\n    - b\n        - c\n"_s},
        {u"# T\n\n- a\n\n    - b\n"_s, u"# T\n\n- a\n\n- b\n"_s},
        {u"# T\n\n- a\n        - b\n"_s, u"# T\n\n- a\n    - b\n"_s},
        {u"# T\n\n- a\n    - b\n  - c\n"_s, u"# T\n\n- a\n    - b\n    - c\n"_s},
        {u"# T\n\n   - a\n"_s, u"# T\n\n- a\n"_s},
        {u"# T\n\n- a\n - b\n  - c\n   - d\n    - e\n"_s,
            u"# T\n\n- a\n    - b\n        - c\n        - d\n        - e\n"_s},
        {u"# T\n\n1.foo\n1) foo\n12. foo\n+ x\n-\tz\n"_s, u"# T\n\n1.foo\n1. foo\n2. foo\n- x\n- z\n"_s},
        {u"# T\n\n# Heading\n> quote\n  - x\n"_s, u"# T\n\n\\# Heading\n\\> quote\n- x\n"_s},
        {u"# T\n\n* [ ] x\n- \\[ ] y\n"_s, u"# T\n\n- [ ] x\n- \\[ ] y\n"_s},
        {u"# T\n\n\\_a\\_ \\* \\\\ \\q\n"_s, u"# T\n\n\\_a\\_ \\* \\\\ \\\\q\n"_s},
        {u"# T\n\n\\1. x\n  \\2. y\n\\-\n"_s, u"# T\n\n1\\. x\n  2. y\n\\-\n"_s},
        {u"# T\n\n**a**b*c* **\n"_s, u"# T\n\n**a**b*c* \\*\\*\n"_s},
        {u"# T\n\n* a *\n"_s, u"# T\n\n- a \\*\n"_s},
        {u"# T\n\nx\u2028y\u2029z\u0085w\vv\fu\n"_s, u"# T\n\nx\ny\nz\nw\nv\nu\n"_s},
        {u"# a*b\\c\n"_s, u"# a\\*b\\\\c\n"_s},
    };
    for (const Case& c : cases) {
        // As a card writes what it reads, with no file to keep the form of.
        Note note = Note::fromMarkdown(c.file);
        note.source.clear();
        EXPECT_EQ(note.markdown(), c.written) << c.file.toStdString();
    }
}

TEST(Note, ReadsTheShapeOfEachLine)
{
    const Note note = Note::fromMarkdown(u"# T\n\n- a\n- [x] b\n    1. c\n        * d\n            - e\n"
                                         u"  99. f\n1.g\n\n  text\n- h\n"_s);
    const QList<LineShape> expected = {shape(LineKind::bullet()), shape(LineKind::todo(true)),
        shape(LineKind::numbered(), 1), shape(LineKind::bullet(), 2), shape(LineKind::bullet(), 2),
        shape(LineKind::numbered(), 1), shape(LineKind::text()), shape(LineKind::text()),
        shape(LineKind::text()), shape(LineKind::bullet())};
    QList<LineShape> shapes;
    QStringList texts;
    for (const Line& line : note.body) {
        shapes.append(line.shape());
        texts.append(line.text());
    }
    EXPECT_EQ(shapes, expected);
    EXPECT_EQ(texts,
        (QStringList {u"a"_s, u"b"_s, u"c"_s, u"d"_s, u"e"_s, u"f"_s, u"1.g"_s, u""_s, u"  text"_s, u"h"_s}));
}

TEST(Note, BodyLinesLeaveLevelsUntidied)
{
    // The reader's tidy step, not bodyLines, enforces the level rule.
    const QList<Line> lines
        = Note::bodyLines(QStringList {u"x"_s, u"  - a"_s, u"    - b"_s, u"      - c"_s, u"        - d"_s});
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[1].shape(), shape(LineKind::bullet(), 0));
    EXPECT_EQ(lines[4].shape(), shape(LineKind::bullet(), 2));

    const QList<Line> untidy = {
        Line(shape(LineKind::bullet(), 2), {{u"a"_s, B}}), Line(shape(LineKind::text(), 2), {{u"b"_s, P}})};
    const QList<Line> tidy = Note::tidied(untidy);
    EXPECT_EQ(tidy[0], Line(shape(LineKind::bullet(), 0), {{u"a"_s, B}}));
    EXPECT_EQ(tidy[1], Line(shape(LineKind::text(), 0), {{u"b"_s, P}}));
}

TEST(Note, WritesLinesWithNumbersMarkersAndEscapes)
{
    const QList<Line> lines = {
        Line(shape(LineKind::numbered()), {{u"one"_s, P}}),
        Line(shape(LineKind::numbered(), 1), {{u"in"_s, B}}),
        Line(shape(LineKind::numbered()), {{u"two"_s, P}}),
        Line(shape(LineKind::bullet()), {{u"[x] not a box"_s, P}}),
        Line(shape(LineKind::bullet()), {{u"[x]"_s, I}}),
        textLine({{u" 3. x"_s, P}}),
        textLine({{u"\t- x"_s, P}}),
        textLine({{u"\u00A0- x"_s, P}}),
        textLine({{u"a "_s, P}, {u"b*\\"_s, BI}, {u" "_s, P}}),
    };
    EXPECT_EQ(Note::markdownLines(lines),
        (QStringList {u"1. one"_s, u"    1. **in**"_s, u"2. two"_s, u"- \\[x] not a box"_s, u"- *[x]*"_s,
            u" 3\\. x"_s, u"\t\\- x"_s, u"\u00A0- x"_s, u"a ***b\\*\\\\*** "_s}));
    // A numbered line with no number (never the case after listNumbers) writes 1.
    EXPECT_EQ(
        Note::markdownLines({Line(shape(LineKind::numbered(), 2), {})}), QStringList {u"        1. "_s});
}

TEST(Note, GoldenCardFile)
{
    Note note;
    note.header = u"Week *7* \\ plans"_s;
    note.body = Note::tidied({
        textLine({{u"Call "_s, P}, {u"Ann"_s, B}, {u" about the "_s, P}, {u"budget"_s, I}, {u"."_s, P}}),
        textLine({}),
        Line(shape(LineKind::todo(false)), {{u"Book the room"_s, P}}),
        Line(shape(LineKind::todo(true), 1), {{u"Ask for "_s, P}, {u"two"_s, BI}, {u" screens"_s, P}}),
        Line(shape(LineKind::bullet(), 2), {{u"[ ] not a box"_s, P}}),
        Line(shape(LineKind::numbered()), {{u"First"_s, P}}),
        Line(shape(LineKind::numbered()), {{u"Second, 2 * 3 = 6"_s, P}}),
        Line(shape(LineKind::numbered(), 1), {{u"Nested"_s, P}}),
        Line(shape(LineKind::numbered()), {{u"Third"_s, P}}),
        textLine({{u"# not a heading"_s, P}}),
        textLine({{u"2026. A year"_s, P}}),
        textLine({{u"  > indented quote"_s, P}}),
        textLine({{u"\\path\\to\\file"_s, P}}),
        Line(shape(LineKind::bullet()), {{u"Café 😀 naïve"_s, P}}),
    });
    QFile file(QStringLiteral(PINWICK_SOURCE_DIR "/tests/model/data/card.md"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray golden = file.readAll();
    EXPECT_EQ(note.markdown().toUtf8(), golden);
    EXPECT_EQ(Note::fromMarkdown(QString::fromUtf8(golden)), note);
}

namespace {

Line plainLine(const QString& text)
{
    return textLine({{text, P}});
}

} // namespace

TEST(Note, MarkdownFromOtherProgramsKeepsItsMeaningThroughASave)
{
    struct Case {
        QString body; // after a title line and an empty line
        QList<Line> read;
    };
    const Case cases[] = {
        // Code blocks: as written, whatever their lines look like.
        {u"```python\ndef f(*args, **kwargs):\n    return \\d\n```\nafter *it*"_s,
            {plainLine(u"```python"_s), plainLine(u"def f(*args, **kwargs):"_s),
                plainLine(u"    return \\d"_s), plainLine(u"```"_s),
                textLine({{u"after "_s, P}, {u"it"_s, I}})}},
        {u"```\nmatch \\d+\\.\\d+ or \\[x\\]\n- not a bullet\n```"_s,
            {plainLine(u"```"_s), plainLine(u"match \\d+\\.\\d+ or \\[x\\]"_s),
                plainLine(u"- not a bullet"_s), plainLine(u"```"_s)}},
        {u"~~~ text\n**not bold** \\*\n```\n~~~"_s,
            {plainLine(u"~~~ text"_s), plainLine(u"**not bold** \\*"_s), plainLine(u"```"_s),
                plainLine(u"~~~"_s)}},
        // A longer fence closes the block too: what follows is the card's again.
        {u"```\nx = *y*\n`````\nafter *it*"_s,
            {plainLine(u"```"_s), plainLine(u"x = *y*"_s), plainLine(u"`````"_s),
                textLine({{u"after "_s, P}, {u"it"_s, I}})}},
        // Code spans: no escapes, no emphasis; emphasis around them still reads.
        {u"`**kwargs` and `C:\\dir\\` and **bold `*x*`**"_s,
            {textLine({{u"`**kwargs` and `C:\\dir\\` and "_s, P}, {u"bold `*x*`"_s, B}})}},
        {u"``a ` b`` and ```\\d`` ```"_s, {plainLine(u"``a ` b`` and ```\\d`` ```"_s)}},
        // Escapes of what would otherwise be markup.
        {u"\\_not italic\\_ \\# x \\[x\\] \\` \\<b\\> a\\_b \\&amp;"_s,
            {plainLine(u"_not italic_ # x [x] ` <b> a_b &amp;"_s)}},
        {u"| a | b |\n|---|---|\n| x \\| y | z |"_s,
            {plainLine(u"| a | b |"_s), plainLine(u"|---|---|"_s), plainLine(u"| x \\| y | z |"_s)}},
        {u"a \\| b"_s, {plainLine(u"a | b"_s)}},
        {u"1\\. not an item\n2\\) nor this\n\\+ nor this\n\\- nor this\nline\n\\---"_s,
            {plainLine(u"1. not an item"_s), plainLine(u"2) nor this"_s), plainLine(u"+ nor this"_s),
                plainLine(u"- nor this"_s), plainLine(u"line"_s), plainLine(u"---"_s)}},
        {u"- \\# not a heading\n- 1\\. not a number"_s,
            {Line(shape(LineKind::bullet()), {{u"# not a heading"_s, P}}),
                Line(shape(LineKind::bullet()), {{u"1. not a number"_s, P}})}},
        // Web addresses stay whole.
        {u"<https://example.com/a*b> and <a_b@example.com>"_s,
            {plainLine(u"<https://example.com/a*b> and <a_b@example.com>"_s)}},
        {u"see https://example.com/x*y_z and *www.example.com/\\*a*"_s,
            {textLine({{u"see https://example.com/x*y_z and "_s, P}, {u"www.example.com/\\*a"_s, I}})}},
        // A link's destination and title are no text of the card: read as written; stars in a
        // link's text pair only with each other.
        {u"[a *b*](x.md \"T *h* \\\"q\\\"\") and ![c*](i.png) *d*"_s,
            {textLine({{u"[a "_s, P}, {u"b"_s, I}, {u"](x.md \"T *h* \\\"q\\\"\") and ![c*](i.png) "_s, P},
                {u"d"_s, I}})}},
        {u"*see [a*b](<x y.md> 'it*') now*"_s, {textLine({{u"see [a*b](<x y.md> 'it*') now"_s, I}})}},
        // To-dos under any bullet (each its own list: others start a list at a new bullet).
        {u"* [ ] open\n* [x] done"_s,
            {Line(shape(LineKind::todo(false)), {{u"open"_s, P}}),
                Line(shape(LineKind::todo(true)), {{u"done"_s, P}})}},
        {u"+ [x] done\n    + [ ] nested"_s,
            {Line(shape(LineKind::todo(true)), {{u"done"_s, P}}),
                Line(shape(LineKind::todo(false), 1), {{u"nested"_s, P}})}},
        {u"- [X] big"_s, {Line(shape(LineKind::todo(true)), {{u"big"_s, P}})}},
    };
    // Every case is read and written back here; another program reads them where one is installed.
    const bool otherProgram = !QStandardPaths::findExecutable(u"cmark-gfm"_s).isEmpty();
    for (const Case& c : cases) {
        const QString file = u"# T\n\n"_s + c.body + u'\n';
        const Note note = Note::fromMarkdown(file);
        EXPECT_EQ(note.body, c.read) << c.body.toStdString();
        const QString written = note.markdown();
        EXPECT_EQ(Note::fromMarkdown(written), note) << written.toStdString();
        if (otherProgram) {
            EXPECT_EQ(otherProgramsHtml(written), otherProgramsHtml(file))
                << c.body.toStdString() << "\nwritten as\n"
                << written.toStdString();
        }
    }
    if (!otherProgram)
        GTEST_SKIP() << "cmark-gfm is not installed: the cases were not read by another program";
}

TEST(Note, CardFilesFromOtherProgramsKeepTheirTextAndMeaningThroughASave)
{
    // Each file is read, its card's title gains a word (the edit the card
    // view reports: a note with no file behind it), and the store saves it
    // over the file. `fresh`: a card with the same text and no file to keep
    // (a line typed anew, a pasted card) still shows the same to others.
    struct Case {
        QString before;
        QString after;
        bool fresh = false;
        // When set, the body is typed over with these plain lines too, and
        // others show `shownWas` as `shownNow`.
        QStringList body = {};
        QString shownWas = {};
        QString shownNow = {};
    };
    const Case cases[] = {
        // Escapes that keep another program's text from reading as markup.
        {u"# T\n\n\\[Status\\]: pending\n\\[a\\](b) !\\[a\\](b.png) \\`x\\` \\~\\~y\\~\\~\n"_s,
            u"# T now\n\n\\[Status\\]: pending\n\\[a\\](b) !\\[a\\](b.png) \\`x\\` \\~\\~y\\~\\~\n"_s},
        {u"# T\n\na \\| b\n---|---\n\nhttps\\://x.com www\\.y.com a\\@b.com\n"_s,
            u"# T now\n\na \\| b\n---|---\n\nhttps\\://x.com www\\.y.com a\\@b.com\n"_s},
        // ...and markup kept as markup: a link, a table, a definition.
        {u"# T\n\n[a](b) and [c]\n\n| a | b |\n|---|---|\n\n[c]: https://x.com\n"_s,
            u"# T now\n\n[a](b) and [c]\n\n| a | b |\n|---|---|\n\n[c]: https://x.com\n"_s, true},
        // Bare web addresses before "_", "*" and ".", beside code and <...>.
        {u"# T\n\nRun `a*b` at https://x.com/y_.\nSee <https://x.com/a*b> and http://y.com/z*\n"_s,
            u"# T now\n\nRun `a*b` at https://x.com/y_.\nSee <https://x.com/a*b> and http://y.com/z*\n"_s,
            true},
        {u"# T\n\n_https://example.com/docs_\n"_s, u"# T now\n\n_https://example.com/docs_\n"_s},
        // Indented code, byte for byte.
        {u"# T\n\nRun:\n\n    echo $HOME/*\n    C:\\dir\\ _b_ \\[x\\]\n\n    more\nafter\n"_s,
            u"# T now\n\nRun:\n\n    echo $HOME/*\n    C:\\dir\\ _b_ \\[x\\]\n\n    more\nafter\n"_s, true},
        // (A code line that reads as a card's styles is the card's: kept while unchanged.)
        {u"# T\n\n    x = a*b*c \\d\n"_s, u"# T now\n\n    x = a*b*c \\d\n"_s},
        // A link destination in angle brackets.
        {u"# T\n\n[a](<b c.md>) and [d](<e_f*.md>)\n"_s, u"# T now\n\n[a](<b c.md>) and [d](<e_f*.md>)\n"_s,
            true},
        // Stars in a link's title, and in an image's text on a line with more stars.
        {u"# T\n\nSee [link](https://example.com/x \"Title *here*\") now\n"_s,
            u"# T now\n\nSee [link](https://example.com/x \"Title *here*\") now\n"_s, true},
        {u"# T\n\nRate ![5*](stars.png) and *great* too\nSee [a*b](x.md) and c*d\n"_s,
            u"# T now\n\nRate ![5*](stars.png) and *great* too\nSee [a*b](x.md) and c*d\n"_s, true},
        // Front matter stays at the top, and the title is what follows it.
        {u"---\ntags: [a]\ndate: 2024-01-02\n---\n\n# T\n\nbody\n"_s,
            u"---\ntags: [a]\ndate: 2024-01-02\n---\n\n# T now\n\nbody\n"_s},
        {u"---\r\ntitle: x\r\n...\r\n# T\r\n"_s, u"---\r\ntitle: x\r\n...\r\n# T now\r\n"_s},
        // Numbers stay as written, those a card's list cannot show and those it counts anew.
        {u"# T\n\n2024. What a year.\n\n3. three\n4. four\n\n10) ten\n\n1. one\n1. two\n"_s,
            u"# T now\n\n2024. What a year.\n\n3. three\n4. four\n\n10) ten\n\n1. one\n1. two\n"_s, true},
        // A hard line break: no text of the card, so a card with no file behind it has none.
        {u"# T\n\na\\\nb\n"_s, u"# T now\n\na\\\nb\n"_s},
        // List forms of other programs read as the card's lists; lines left
        // alone keep their markers and numbers.
        {u"# T\n\n1) one\n5) two\n\n+ a\n+ b\n\n-\titem\n*\t[x] done\n"_s,
            u"# T now\n\n1) one\n5) two\n\n+ a\n+ b\n\n-\titem\n*\t[x] done\n"_s},
        {u"# T\n\n1) one\n2) two\n3) three\n\n+ a\n+\tb\n"_s,
            u"# T now\n\n1) one\n2) two\n3) three\n\n+ a\n+\tb\n"_s, true},
        // Line ends and a byte-order mark.
        {u"# T\r\n\r\nline one\r\n- line two\r\n"_s, u"# T now\r\n\r\nline one\r\n- line two\r\n"_s, true},
        {u"\uFEFF# T\n\nx\n"_s, u"\uFEFF# T now\n\nx\n"_s, true},
        // Typing in a line with escapes keeps them around the change: a word at the end.
        {u"# T\n\n\\[Status\\]: pending\n\\[a\\](b) !\\[a\\](b.png) \\`x\\` \\~\\~y\\~\\~\n"_s,
            u"# T now\n\n\\[Status\\]: pending now\n\\[a\\](b) !\\[a\\](b.png) \\`x\\` \\~\\~y\\~\\~ z\n"_s,
            false, {u"[Status]: pending now"_s, u"[a](b) ![a](b.png) `x` ~~y~~ z"_s},
            u"pending\n[a](b) ![a](b.png) `x` ~~y~~"_s, u"pending now\n[a](b) ![a](b.png) `x` ~~y~~ z"_s},
        // A word in the middle, with a line added before it.
        {u"# T\n\nSee \\`x\\` here and a \\| b\n---|---\n"_s,
            u"# T now\n\nfirst\nSee \\`x\\` right here and a \\| b\n---|---\n"_s, false,
            {u"first"_s, u"See `x` right here and a | b"_s, u"---|---"_s}, u"See `x` here"_s,
            u"first\nSee `x` right here"_s},
        // A word at the end, with the line before it taken away: underscores that others read as
        // emphasis stay as the line had them.
        {u"# T\n\nintro\n__Tom__ and _Jerry_\n"_s, u"# T now\n\n__Tom__ and _Jerry_ live\n"_s, false,
            {u"__Tom__ and _Jerry_ live"_s}, u"<p>intro\n<strong>Tom</strong> and <em>Jerry</em></p>"_s,
            u"<p><strong>Tom</strong> and <em>Jerry</em> live</p>"_s},
        // The escaped characters themselves typed away.
        {u"# T\n\n\\[Status\\]: pending\nhttps\\://x.com\n"_s,
            u"# T now\n\nStatus\\]: pending\nhttps\\://x.com\n"_s, false,
            {u"Status]: pending"_s, u"https://x.com"_s}, u"[Status]"_s, u"Status]"_s},
    };
    // Every case is saved here; another program reads them where one is installed.
    const bool otherProgram = !QStandardPaths::findExecutable(u"cmark-gfm"_s).isEmpty();
    for (const Case& c : cases) {
        const Note read = Note::fromMarkdown(c.before);
        Note edited {read.header + u" now"_s, read.body};
        if (!c.body.isEmpty()) {
            edited.body.clear();
            for (const QString& line : c.body)
                edited.body.append(plainLine(line));
        }
        const Note fresh = edited;
        edited.source = read.source;
        const QString after = edited.markdown();
        EXPECT_EQ(after, c.after) << c.before.toStdString();
        EXPECT_EQ(Note::fromMarkdown(after), edited) << after.toStdString();
        if (!otherProgram)
            continue;
        const QString before = otherProgramsHtml(c.before);
        QString shown = QString(before).replace(u"<h1>T</h1>"_s, u"<h1>T now</h1>"_s);
        if (!c.shownWas.isEmpty()) {
            EXPECT_TRUE(shown.contains(c.shownWas)) << shown.toStdString();
            shown.replace(c.shownWas, c.shownNow);
        }
        EXPECT_EQ(otherProgramsHtml(after), shown) << c.before.toStdString();
        if (c.fresh) {
            EXPECT_EQ(otherProgramsHtml(fresh.markdown()), shown)
                << c.before.toStdString() << "\nwritten as\n"
                << fresh.markdown().toStdString();
        }
    }
    if (!otherProgram)
        GTEST_SKIP() << "cmark-gfm is not installed: the saves were not read by another program";
}
