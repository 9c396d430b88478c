/*
 * Compares the Markdown and Word writers' output with strings written out in full, so that a
 * change of one character in a checked piece shows up. One table holds pairs of actual and
 * expected text: Markdown documents and headings, then Word runs, escaping, paragraphs and a
 * heading style. The builders from Fixtures.h make the input documents. For Word, one helper cuts
 * off the fixed start and end of the document XML, and two more build runs that recur in the
 * expected text.
 */
#include "Fixtures.h"

#include "documents/DocxWriter.h"
#include "documents/MarkdownWriter.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

const QString declaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"_s;
// Globals of one file are set up in the order they stand in, so this must stay below declaration;
// above it, the text would be built from a string that does not exist yet.
const QString bodyStart = declaration
    + u"<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"_s;
const QString bodyEnd = u"</w:body></w:document>"_s;

QString paragraphs(const Document& d)
{
    const QString xml = DocxWriter::documentXML(d);
    // Both ends are checked before the cut, since sliced() needs a range inside the string. On a
    // mismatch the text comes back whole behind a mark that no expected string holds, so the case
    // fails and prints what was written.
    if (!xml.startsWith(bodyStart) || !xml.endsWith(bodyEnd))
        return u"<not a document>"_s + xml;
    return xml.sliced(bodyStart.size(), xml.size() - bodyStart.size() - bodyEnd.size());
}

// The tab sits in the same run as the marker: a source run of a bullet sign and a tab gives one
// w:r with the text and then w:tab. m goes in unescaped.
QString marker(const QString& m)
{
    return u"<w:r><w:t xml:space=\"preserve\">"_s + m + u"</w:t><w:tab/></w:r>"_s;
}

// Wraps s as an unstyled run. s goes in as it stands, so the caller passes escaped text: the title
// T & U is expected as T &amp; U.
QString t(const QString& s)
{
    return u"<w:r><w:t xml:space=\"preserve\">"_s + s + u"</w:t></w:r>"_s;
}

// actual is filled while the table is built, so every writer call has run before the first
// comparison.
struct Case {
    const char* name;
    QString actual;
    QString expected;
};

} // namespace

// The Markdown cases pin down when two cards need an HTML comment between them: the list x, y is
// followed by an untitled card that starts with the bullet z, and without a separator Markdown
// would read one list of three. A heading or a text line in between already ends the list. In
// headings, a closing # is escaped after a space or tab, because Markdown would drop it there,
// while C# keeps its mark as it is.
TEST(ExactStrings, WritersGiveTheseStrings)
{
    // The Word indents follow 720 + 360 * level: 720, 1080 and 1440 for levels 0, 1 and 2, with a
    // different marker for each bullet level. In the longest paragraph case a and b count 1. and
    // 2., e starts at 1. on its own level after the bullets, and i is 1. again because to-dos and
    // a text line came between. In the heading style, level 1 gives outline level 0, and 36 is a
    // size in half-points, so 18 points.
    const Case cases[] = {
        // Markdown
        {"title, a titled list card, then an untitled card after the list",
            MarkdownWriter::render(document(u"Ideas"_s,
                {section(u"Plan"_s, {bullet(u"x"_s), bullet(u"y"_s)}),
                    section(std::nullopt, {bullet(u"z"_s)})})),
            u"# Ideas\n\n## Plan\n\n- x\n- y\n\n<!-- -->\n\n- z\n"_s},
        {"two titled cards need no separator",
            MarkdownWriter::render(
                document(u""_s, {section(u"A"_s, {bullet(u"x"_s)}), section(u"B"_s, {numbered(u"y"_s)})})),
            u"## A\n\n- x\n\n## B\n\n1. y\n"_s},
        {"an untitled card after a text line, or after an empty body, needs none",
            MarkdownWriter::render(document(u""_s,
                {section(u"A"_s, {bullet(u"x"_s), textLine(u"t"_s)}), section(std::nullopt, {bullet(u"y"_s)}),
                    section(u"C"_s, {}), section(std::nullopt, {textLine(u"z"_s)})})),
            u"## A\n\n- x\n\nt\n\n- y\n\n## C\n\nz\n"_s},
        {"the first section after the title gets no separator",
            MarkdownWriter::render(document(u"T"_s, {section(std::nullopt, {bullet(u"x"_s)})})),
            u"# T\n\n- x\n"_s},
        {"a blank line inside a card stays one empty line",
            MarkdownWriter::render(document(
                u"T"_s, {section(u"C"_s, {textLine(u"x"_s), textLine(u"  "_s), todo(u"y"_s, true)})})),
            u"# T\n\n## C\n\nx\n\n- [x] y\n"_s},
        {"an empty document is one line feed", MarkdownWriter::render(Document()), u"\n"_s},
        {"bold and italic in a card",
            MarkdownWriter::render(document(
                u""_s, {section(std::nullopt, {textLine({bold(u"b"_s), plain(u" "_s), italic(u"i"_s)})})})),
            u"**b** *i*\n"_s},
        {"heading C#", MarkdownWriter::heading(2, u"C#"_s), u"## C#"_s},
        {"heading Issue #", MarkdownWriter::heading(2, u"Issue #"_s), u"## Issue \\#"_s},
        {"heading after a tab", MarkdownWriter::heading(2, u"a\t##"_s), u"## a\t\\##"_s},
        {"heading ###", MarkdownWriter::heading(1, u"###"_s), u"# \\###"_s},
        {"heading a*b", MarkdownWriter::heading(1, u"a*b"_s), u"# a\\*b"_s},
        {"heading with a backslash", MarkdownWriter::heading(1, u"a\\b #"_s), u"# a\\\\b \\#"_s},
        {"heading keeps other marks", MarkdownWriter::heading(2, u"_x_ [y] <z>"_s), u"## _x_ [y] <z>"_s},

        // Word runs and escaping
        {"bold and italic run", DocxWriter::runs({boldItalic(u"x"_s)}),
            u"<w:r><w:rPr><w:b/><w:i/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>"_s},
        {"tabs split a run", DocxWriter::runs({bold(u"a\t\tb"_s)}),
            u"<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">a</w:t><w:tab/><w:tab/>"
            u"<w:t xml:space=\"preserve\">b</w:t></w:r>"_s},
        {"an empty run", DocxWriter::runs({plain(u""_s)}), u"<w:r></w:r>"_s},
        {"the marker run", DocxWriter::runs({plain(u"•\t"_s)}), marker(u"•"_s)},
        {"italic only", DocxWriter::runs({italic(u"\ti"_s), plain(u"p"_s)}),
            u"<w:r><w:rPr><w:i/></w:rPr><w:tab/><w:t xml:space=\"preserve\">i</w:t></w:r>"_s + t(u"p"_s)},
        {"escapes", DocxWriter::xmlText(u"\"&'<>]]>"_s), u"&quot;&amp;&apos;&lt;&gt;]]&gt;"_s},
        {"kept controls", DocxWriter::xmlText(u"a\tb\nc\rd"_s), u"a\tb\nc\rd"_s},
        {"dropped controls", DocxWriter::xmlText(u"\u0001a\u0007b\u001F\u007F"_s), u"ab\u007F"_s},
        {"dropped non-characters", DocxWriter::xmlText(u"x\uFFFEy\uFFFFz\uFFFD"_s), u"xyz\uFFFD"_s},
        {"emoji kept, lone surrogates dropped",
            DocxWriter::xmlText(u"😀"_s + QChar(0xD83D) + u"a"_s + QChar(0xDE00) + u"\uD7FF\uE000"_s),
            u"😀a\uD7FF\uE000"_s},

        // Word paragraphs
        {"a text line with an ampersand",
            paragraphs(document(u""_s, {section(std::nullopt, {textLine(u"a & b"_s)})})),
            u"<w:p><w:r><w:t xml:space=\"preserve\">a &amp; b</w:t></w:r></w:p>"_s},
        {"a second-level bullet",
            paragraphs(document(u""_s, {section(std::nullopt, {bullet(u"a"_s), bullet(u"b"_s, 1)})})),
            u"<w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_s + marker(u"•"_s) + t(u"a"_s)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"1080\" w:hanging=\"360\"/></w:pPr>"_s + marker(u"◦"_s)
                + t(u"b"_s) + u"</w:p>"_s},
        {"a blank text line between two lines",
            paragraphs(document(
                u""_s, {section(std::nullopt, {textLine(u"a"_s), textLine(u" "_s), textLine(u"b"_s)})})),
            u"<w:p>"_s + t(u"a"_s) + u"</w:p><w:p/><w:p>"_s + t(u"b"_s) + u"</w:p>"_s},
        {"title and card headings",
            paragraphs(document(u"T & U"_s, {section(u"C"_s, {}), section(u"\"D\""_s, {})})),
            u"<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"_s + t(u"T &amp; U"_s)
                + u"</w:p><w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr>"_s + t(u"C"_s)
                + u"</w:p><w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr>"_s + t(u"&quot;D&quot;"_s)
                + u"</w:p>"_s},
        {"numbers, to-dos and the third-level bullet",
            paragraphs(document(u""_s,
                {section(std::nullopt,
                    {numbered(u"a"_s), numbered(u"b"_s), bullet(u"c"_s, 1), bullet(u"d"_s, 2),
                        numbered(u"e"_s, 1), todo(u"f"_s, false), todo(u"g"_s, true), textLine(u"h"_s),
                        numbered(u"i"_s)})})),
            u"<w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_s + marker(u"1."_s) + t(u"a"_s)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_s + marker(u"2."_s)
                + t(u"b"_s) + u"</w:p><w:p><w:pPr><w:ind w:left=\"1080\" w:hanging=\"360\"/></w:pPr>"_s
                + marker(u"◦"_s) + t(u"c"_s)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr>"_s + marker(u"▪"_s)
                + t(u"d"_s) + u"</w:p><w:p><w:pPr><w:ind w:left=\"1080\" w:hanging=\"360\"/></w:pPr>"_s
                + marker(u"1."_s) + t(u"e"_s)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_s + marker(u"☐"_s)
                + t(u"f"_s) + u"</w:p><w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_s
                + marker(u"☑"_s) + t(u"g"_s) + u"</w:p><w:p>"_s + t(u"h"_s)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_s + marker(u"1."_s)
                + t(u"i"_s) + u"</w:p>"_s},
        {"an empty document", DocxWriter::documentXML(Document()), bodyStart + bodyEnd},

        {"heading style 1", DocxWriter::headingStyle(1, 36, 240, 120),
            u"<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn "
            u"w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority "
            u"w:val=\"9\"/><w:qFormat/><w:pPr><w:keepNext/>"
            u"<w:keepLines/><w:spacing w:before=\"240\" w:after=\"120\"/><w:outlineLvl "
            u"w:val=\"0\"/></w:pPr><w:rPr>"
            u"<w:b/><w:bCs/><w:sz w:val=\"36\"/><w:szCs w:val=\"36\"/></w:rPr></w:style>"_s},
    };
    // EXPECT lets the loop go on after a failure, so one run reports every case that differs. The
    // strings are compared as UTF-8, which the test output can print.
    for (const Case& c : cases)
        EXPECT_EQ(c.actual.toStdString(), c.expected.toStdString()) << c.name;
}
