#include "Fixtures.h"

#include "documents/DocxWriter.h"
#include "documents/MarkdownWriter.h"

#include <gtest/gtest.h>

using namespace pinwick;
using namespace pinwick::test;

namespace {

const QString declaration = u"<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>"_qs;
const QString bodyStart = declaration
    + u"<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"_qs;
const QString bodyEnd = u"</w:body></w:document>"_qs;

QString paragraphs(const Document& d)
{
    const QString xml = DocxWriter::documentXML(d);
    if (!xml.startsWith(bodyStart) || !xml.endsWith(bodyEnd))
        return u"<not a document>"_qs + xml;
    return xml.sliced(bodyStart.size(), xml.size() - bodyStart.size() - bodyEnd.size());
}

QString marker(const QString& m)
{
    return u"<w:r><w:t xml:space=\"preserve\">"_qs + m + u"</w:t><w:tab/></w:r>"_qs;
}

QString t(const QString& s)
{
    return u"<w:r><w:t xml:space=\"preserve\">"_qs + s + u"</w:t></w:r>"_qs;
}

struct Case {
    const char* name;
    QString actual;
    QString expected;
};

} // namespace

TEST(ExactStrings, WritersGiveTheseStrings)
{
    const Case cases[] = {
        // Markdown
        {"title, a titled list card, then an untitled card after the list",
            MarkdownWriter::render(document(u"Ideas"_qs,
                {section(u"Plan"_qs, {bullet(u"x"_qs), bullet(u"y"_qs)}),
                    section(std::nullopt, {bullet(u"z"_qs)})})),
            u"# Ideas\n\n## Plan\n\n- x\n- y\n\n<!-- -->\n\n- z\n"_qs},
        {"two titled cards need no separator",
            MarkdownWriter::render(document(
                u""_qs, {section(u"A"_qs, {bullet(u"x"_qs)}), section(u"B"_qs, {numbered(u"y"_qs)})})),
            u"## A\n\n- x\n\n## B\n\n1. y\n"_qs},
        {"an untitled card after a text line, or after an empty body, needs none",
            MarkdownWriter::render(document(u""_qs,
                {section(u"A"_qs, {bullet(u"x"_qs), textLine(u"t"_qs)}),
                    section(std::nullopt, {bullet(u"y"_qs)}), section(u"C"_qs, {}),
                    section(std::nullopt, {textLine(u"z"_qs)})})),
            u"## A\n\n- x\nt\n\n- y\n\n## C\n\nz\n"_qs},
        {"the first section after the title gets no separator",
            MarkdownWriter::render(document(u"T"_qs, {section(std::nullopt, {bullet(u"x"_qs)})})),
            u"# T\n\n- x\n"_qs},
        {"a blank line inside a card stays one empty line",
            MarkdownWriter::render(document(
                u"T"_qs, {section(u"C"_qs, {textLine(u"x"_qs), textLine(u"  "_qs), todo(u"y"_qs, true)})})),
            u"# T\n\n## C\n\nx\n\n- [x] y\n"_qs},
        {"an empty document is one line feed", MarkdownWriter::render(Document()), u"\n"_qs},
        {"bold and italic in a card",
            MarkdownWriter::render(document(u""_qs,
                {section(std::nullopt, {textLine({bold(u"b"_qs), plain(u" "_qs), italic(u"i"_qs)})})})),
            u"**b** *i*\n"_qs},
        {"heading C#", MarkdownWriter::heading(2, u"C#"_qs), u"## C#"_qs},
        {"heading Issue #", MarkdownWriter::heading(2, u"Issue #"_qs), u"## Issue \\#"_qs},
        {"heading after a tab", MarkdownWriter::heading(2, u"a\t##"_qs), u"## a\t\\##"_qs},
        {"heading ###", MarkdownWriter::heading(1, u"###"_qs), u"# \\###"_qs},
        {"heading a*b", MarkdownWriter::heading(1, u"a*b"_qs), u"# a\\*b"_qs},
        {"heading with a backslash", MarkdownWriter::heading(1, u"a\\b #"_qs), u"# a\\\\b \\#"_qs},
        {"heading keeps other marks", MarkdownWriter::heading(2, u"_x_ [y] <z>"_qs), u"## _x_ [y] <z>"_qs},

        // Word runs and escaping
        {"bold and italic run", DocxWriter::runs({boldItalic(u"x"_qs)}),
            u"<w:r><w:rPr><w:b/><w:i/></w:rPr><w:t xml:space=\"preserve\">x</w:t></w:r>"_qs},
        {"tabs split a run", DocxWriter::runs({bold(u"a\t\tb"_qs)}),
            u"<w:r><w:rPr><w:b/></w:rPr><w:t xml:space=\"preserve\">a</w:t><w:tab/><w:tab/>"
            u"<w:t xml:space=\"preserve\">b</w:t></w:r>"_qs},
        {"an empty run", DocxWriter::runs({plain(u""_qs)}), u"<w:r></w:r>"_qs},
        {"the marker run", DocxWriter::runs({plain(u"•\t"_qs)}), marker(u"•"_qs)},
        {"italic only", DocxWriter::runs({italic(u"\ti"_qs), plain(u"p"_qs)}),
            u"<w:r><w:rPr><w:i/></w:rPr><w:tab/><w:t xml:space=\"preserve\">i</w:t></w:r>"_qs + t(u"p"_qs)},
        {"escapes", DocxWriter::xmlText(u"\"&'<>]]>"_qs), u"&quot;&amp;&apos;&lt;&gt;]]&gt;"_qs},
        {"kept controls", DocxWriter::xmlText(u"a\tb\nc\rd"_qs), u"a\tb\nc\rd"_qs},
        {"dropped controls", DocxWriter::xmlText(u"\u0001a\u0007b\u001F\u007F"_qs), u"ab\u007F"_qs},
        {"dropped non-characters", DocxWriter::xmlText(u"x\uFFFEy\uFFFFz\uFFFD"_qs), u"xyz\uFFFD"_qs},
        {"emoji kept, lone surrogates dropped",
            DocxWriter::xmlText(u"😀"_qs + QChar(0xD83D) + u"a"_qs + QChar(0xDE00) + u"\uD7FF\uE000"_qs),
            u"😀a\uD7FF\uE000"_qs},

        // Word paragraphs
        {"a text line with an ampersand",
            paragraphs(document(u""_qs, {section(std::nullopt, {textLine(u"a & b"_qs)})})),
            u"<w:p><w:r><w:t xml:space=\"preserve\">a &amp; b</w:t></w:r></w:p>"_qs},
        {"a second-level bullet",
            paragraphs(document(u""_qs, {section(std::nullopt, {bullet(u"a"_qs), bullet(u"b"_qs, 1)})})),
            u"<w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_qs + marker(u"•"_qs) + t(u"a"_qs)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"1080\" w:hanging=\"360\"/></w:pPr>"_qs + marker(u"◦"_qs)
                + t(u"b"_qs) + u"</w:p>"_qs},
        {"a blank text line between two lines",
            paragraphs(document(
                u""_qs, {section(std::nullopt, {textLine(u"a"_qs), textLine(u" "_qs), textLine(u"b"_qs)})})),
            u"<w:p>"_qs + t(u"a"_qs) + u"</w:p><w:p/><w:p>"_qs + t(u"b"_qs) + u"</w:p>"_qs},
        {"title and card headings",
            paragraphs(document(u"T & U"_qs, {section(u"C"_qs, {}), section(u"\"D\""_qs, {})})),
            u"<w:p><w:pPr><w:pStyle w:val=\"Heading1\"/></w:pPr>"_qs + t(u"T &amp; U"_qs)
                + u"</w:p><w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr>"_qs + t(u"C"_qs)
                + u"</w:p><w:p><w:pPr><w:pStyle w:val=\"Heading2\"/></w:pPr>"_qs + t(u"&quot;D&quot;"_qs)
                + u"</w:p>"_qs},
        {"numbers, to-dos and the third-level bullet",
            paragraphs(document(u""_qs,
                {section(std::nullopt,
                    {numbered(u"a"_qs), numbered(u"b"_qs), bullet(u"c"_qs, 1), bullet(u"d"_qs, 2),
                        numbered(u"e"_qs, 1), todo(u"f"_qs, false), todo(u"g"_qs, true), textLine(u"h"_qs),
                        numbered(u"i"_qs)})})),
            u"<w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_qs + marker(u"1."_qs)
                + t(u"a"_qs) + u"</w:p><w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_qs
                + marker(u"2."_qs) + t(u"b"_qs)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"1080\" w:hanging=\"360\"/></w:pPr>"_qs + marker(u"◦"_qs)
                + t(u"c"_qs) + u"</w:p><w:p><w:pPr><w:ind w:left=\"1440\" w:hanging=\"360\"/></w:pPr>"_qs
                + marker(u"▪"_qs) + t(u"d"_qs)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"1080\" w:hanging=\"360\"/></w:pPr>"_qs
                + marker(u"1."_qs) + t(u"e"_qs)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_qs + marker(u"☐"_qs)
                + t(u"f"_qs) + u"</w:p><w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_qs
                + marker(u"☑"_qs) + t(u"g"_qs) + u"</w:p><w:p>"_qs + t(u"h"_qs)
                + u"</w:p><w:p><w:pPr><w:ind w:left=\"720\" w:hanging=\"360\"/></w:pPr>"_qs + marker(u"1."_qs)
                + t(u"i"_qs) + u"</w:p>"_qs},
        {"an empty document", DocxWriter::documentXML(Document()), bodyStart + bodyEnd},

        {"heading style 1", DocxWriter::headingStyle(1, 36, 240, 120),
            u"<w:style w:type=\"paragraph\" w:styleId=\"Heading1\"><w:name w:val=\"heading 1\"/><w:basedOn "
            u"w:val=\"Normal\"/><w:next w:val=\"Normal\"/><w:uiPriority "
            u"w:val=\"9\"/><w:qFormat/><w:pPr><w:keepNext/>"
            u"<w:keepLines/><w:spacing w:before=\"240\" w:after=\"120\"/><w:outlineLvl "
            u"w:val=\"0\"/></w:pPr><w:rPr>"
            u"<w:b/><w:bCs/><w:sz w:val=\"36\"/><w:szCs w:val=\"36\"/></w:rPr></w:style>"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.actual.toStdString(), c.expected.toStdString()) << c.name;
}
