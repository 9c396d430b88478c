#include "editor/Clipboard.h"
#include "editor/HTMLReader.h"

#include "Printers.h"
#include <QMimeData>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using Clipboard::Span;

namespace {

Line line(LineKind kind, int level, QList<Run> runs)
{
    return Line({kind, {level}}, runs);
}

Line plainLine(LineKind kind, int level, const QString& text)
{
    return line(kind, level, text.isEmpty() ? QList<Run> {} : QList<Run> {{text, Style::plain}});
}

// Lines in their Markdown form: kinds, levels and styles at a glance.
QStringList markdown(const std::optional<QList<Line>>& lines)
{
    // The marker keeps a missing result apart from an empty list of lines, which would give an
    // empty QStringList.
    return lines ? Note::markdownLines(*lines) : QStringList {u"<nothing>"_s};
}

} // namespace

// Pins nesting and list changes in one string. The to-do at level 1 sits in a second ul inside the
// still open li of "milk"; "call Ann" is numbered, so the ul is closed and an ol opened. In the
// plain text level 1 is four spaces of indentation.
TEST(ClipboardCopy, TheHTMLFormByteForByte)
{
    const Note note {u"Shopping"_s,
        {plainLine(LineKind::text(), 0, u"Plan"_s), plainLine(LineKind::bullet(), 0, u"milk"_s),
            plainLine(LineKind::todo(true), 1, u"eggs"_s),
            plainLine(LineKind::numbered(), 0, u"call Ann"_s)}};
    const auto copy = Clipboard::copy(note, Span {1, 0, 4, 8});
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->html,
        u"<meta charset=\"utf-8\"><p>Plan</p><ul><li>milk<ul><li><input type=\"checkbox\" disabled checked> "
        u"eggs</li></ul></li></ul><ol><li>call Ann</li></ol>"_s);
    EXPECT_EQ(copy->text, u"Plan\n- milk\n    - [x] eggs\n1. call Ann");
}

TEST(ClipboardCopy, WithinOneLineOnlyPlainText)
{
    const Note note {
        u"My *title*"_s, {line(LineKind::bullet(), 0, {{u"one "_s, Style::plain}, {u"two"_s, Style::bold}})}};
    // Offsets run on across the runs: "one two" from 2 to 6 is "e tw", which starts in the plain
    // run and ends in the bold one. The text carries neither the bullet nor any bold marks.
    EXPECT_EQ(Clipboard::copy(note, Span {1, 2, 1, 6}), (Clipboard::Copy {u"e tw"_s, std::nullopt}));
    EXPECT_EQ(Clipboard::copy(note, Span {0, 3, 0, 10}), (Clipboard::Copy {u"*title*"_s, std::nullopt}));
    // A caret, or an end before the start, copies nothing.
    EXPECT_FALSE(Clipboard::copy(note, Span {1, 2, 1, 2}));
    EXPECT_FALSE(Clipboard::copy(note, Span {1, 2, 0, 5}));
    // A span outside the note copies nothing rather than failing.
    EXPECT_FALSE(Clipboard::copy(note, Span {1, 0, 5, 1}));

    QMimeData mime;
    // With no HTML in the copy, write() must set the plain text alone; a card lines entry would be
    // taken before the text when pasting.
    Clipboard::write(*Clipboard::copy(note, Span {1, 2, 1, 6}), mime);
    EXPECT_EQ(mime.text(), u"e tw");
    EXPECT_FALSE(mime.hasFormat(QString::fromLatin1(Clipboard::cardLinesType)));
    EXPECT_FALSE(mime.hasHtml());
}

TEST(ClipboardCopy, AcrossLines)
{
    const Note note {u"a*b\\c<d"_s,
        {plainLine(LineKind::text(), 0, u"intro"_s), plainLine(LineKind::bullet(), 0, u"x"_s),
            plainLine(LineKind::bullet(), 1, u"y"_s), plainLine(LineKind::numbered(), 2, u"z"_s)}};
    struct Case {
        Span span;
        QString text;
        QString html;
    };
    const QString meta = u"<meta charset=\"utf-8\">"_s;
    // The first row ends at offset 3 of "intro" and still takes the whole line. Text and HTML
    // escape different characters: the star and the backslash get a backslash in the text, the
    // less-than sign becomes an entity in the HTML. In the third row levels 1 and 2 become 0 and
    // 1, so "z" stays nested under "y".
    const Case cases[] = {
        // From the middle of the title: the whole title and whole lines.
        {{0, 2, 1, 3}, u"# a\\*b\\\\c<d\nintro"_s, meta + u"<h1>a*b\\c&lt;d</h1><p>intro</p>"_s},
        // Ending at offset 0 leaves that line out and takes the break before it.
        {{2, 0, 3, 0}, u"- x\n"_s, meta + u"<ul><li>x</li></ul>"_s},
        // Only deeper items: moved up to level 0.
        {{3, 0, 4, 1}, u"- y\n    1. z"_s, meta + u"<ul><li>y<ol><li>z</li></ol></li></ul>"_s},
        {{4, 0, 4, 1}, u"z"_s, QString()},
    };
    for (const Case& c : cases) {
        const auto copy = Clipboard::copy(note, c.span);
        ASSERT_TRUE(copy);
        EXPECT_EQ(copy->text, c.text);
        // A missing HTML form turns into a null QString, which equals an empty one, so QString()
        // in the last row stands for no HTML.
        EXPECT_EQ(copy->html.value_or(QString()), c.html);
    }

    QMimeData mime;
    Clipboard::write(*Clipboard::copy(note, Span {1, 0, 2, 1}), mime);
    EXPECT_EQ(mime.formats().mid(0, 1), QStringList {QString::fromLatin1(Clipboard::cardLinesType)});
    EXPECT_EQ(mime.data(QString::fromLatin1(Clipboard::cardLinesType)), "intro\n- x");
    EXPECT_EQ(mime.text(), u"intro\n- x");
    EXPECT_EQ(mime.html(), meta + u"<p>intro</p><ul><li>x</li></ul>"_s);
}

TEST(ClipboardCopy, InlineHTMLAndListNesting)
{
    // HTML collapses repeated spaces and drops them at the edges of a block, so the first space of
    // the line and the second of the pair between "a" and "b" become no-break spaces. The spaces
    // around "d" are single and inside the line, so they stay plain. Style 3 is bold and italic
    // together.
    EXPECT_EQ(Clipboard::inlineHTML(line(LineKind::text(), 0,
                  {{u" a  b"_s, Style::plain}, {u"c"_s, Style {3}}, {u" d "_s, Style::plain},
                      {u"<&>"_s, Style::italic}})),
        u"&nbsp;a &nbsp;b<b><i>c</i></b> d <i>&lt;&amp;&gt;</i>");
    EXPECT_EQ(Clipboard::inlineHTML(plainLine(LineKind::text(), 0, u"x "_s)), u"x&nbsp;");
    EXPECT_EQ(Clipboard::inlineHTML(plainLine(LineKind::text(), 0, u"\"q\""_s)), u"\"q\"");

    // "c" returns to level 0 with the same kind, so it goes on in the first ul. The numbered line
    // and the text line each end the open list, which gives "f" a ul of its own.
    const QList<Line> lines {plainLine(LineKind::todo(false), 0, u"a"_s),
        plainLine(LineKind::todo(false), 1, u"b"_s), plainLine(LineKind::todo(false), 0, u"c"_s),
        plainLine(LineKind::numbered(), 0, u"d"_s), plainLine(LineKind::text(), 0, u"e"_s),
        plainLine(LineKind::bullet(), 0, u"f"_s)};
    EXPECT_EQ(Clipboard::htmlList(lines),
        u"<ul><li><input type=\"checkbox\" disabled> a<ul><li><input type=\"checkbox\" disabled> b</li></ul>"
        u"</li><li><input type=\"checkbox\" disabled> "
        u"c</li></ul><ol><li>d</li></ol><p>e</p><ul><li>f</li></ul>");
}

// Reading picks one form of the offer: card lines first, then HTML with a list, then plain text;
// HTML without a list is used when there is no text to prefer to it. The expected lines are in
// Markdown form, so a backslash in them comes from that notation and is not in the pasted text.
TEST(ClipboardPaste, ReadingHTMLAndPlainText)
{
    struct Case {
        const char* name;
        // The fields are the HTML, the plain text and the card lines, in that order; {} leaves a
        // form out.
        Clipboard::Offer offer;
        QStringList lines;
    };
    // The list in front would win over plain text if this were read, so getting "small" shows that
    // the length of just over a million characters ruled it out.
    const QString big = u"<ul><li>big</ul>"_s + QString(1'000'000, u'x');
    // Entities are decoded once, so an escaped ampersand before "lt;" does not go on to become a
    // less-than sign. The surrogate D800 and the unknown name stay as written, while number 0
    // becomes U+FFFD. In the row for our own type, eight spaces stand for level 2, but the line
    // follows an item at level 0 and gets level 1.
    const Case cases[] = {
        {"web list with unclosed items", {u"<ul><li>one<li>two<ul><li>deep</ul></ul>"_s, {}, {}},
            {u"- one"_s, u"- two"_s, u"    - deep"_s}},
        {"checkbox before the text", {u"<li><input type=\"checkbox\" checked> Buy</li>"_s, {}, {}},
            {u"- [x] Buy"_s}},
        {"unchecked checkbox", {u"<ul><li><INPUT TYPE=CheckBox>Sell</ul>"_s, {}, {}}, {u"- [ ] Sell"_s}},
        {"checkbox after the text", {u"<ul><li>Buy <input type=checkbox checked></li></ul>"_s, {}, {}},
            {u"- Buy"_s}},
        {"skipped elements",
            {u"<html><head><title>T</title><style>p{}</style></head><script>x()</script>"
             u"<template>t</template><p>kept <!-- gone --> text</p><?php no ?>"_s,
                {}, {}},
            {u"kept text"_s}},
        {"body ends a skipped region", {u"<script>bad<body><p>after</p>"_s, {}, {}}, {u"after"_s}},
        {"css turns bold off", {u"<ul><li><b style='font-weight: normal'>x</b> <b>y</b></li></ul>"_s, {}, {}},
            {u"- x **y**"_s}},
        {"css turns bold and italic on",
            {u"<span style='font-weight:700; font-style:italic'>x</span><em style=\"font-style:normal\">y</em>"_s,
                {}, {}},
            {u"***x***y"_s}},
        {"entities", {u"<p>&amp;lt; &#x1F600; &#xD800; &unknown; &AMP; &#65;&#+66; &#0; a&b</p>"_s, {}, {}},
            {u"\\&lt; 😀 \\&#xD800; \\&unknown; & AB \uFFFD a&b"_s}},
        {"paragraphs and breaks", {u"<div>one<br>two</div><h2>Three</h2>\n<p>  four\n  five </p>"_s, {}, {}},
            {u"one"_s, u"two"_s, u"Three"_s, u"four five"_s}},
        {"second paragraph in an item", {u"<ul><li><p>one</p><p>two</p></li><li></li></ul>"_s, {}, {}},
            {u"- one"_s, u"two"_s, u"- "_s}},
        {"nested numbered list", {u"<ol><li>a<ol><li>b</li></ol></li><li>c</li></ol>"_s, {}, {}},
            {u"1. a"_s, u"    1. b"_s, u"2. c"_s}},
        {"deep lists move to the top", {u"<ul><ul><ul><ul><li>deep</ul></ul></ul></ul>"_s, {}, {}},
            {u"- deep"_s}},
        {"preformatted text", {u"<pre>a\n  <b>b</b>\n</pre>"_s, {}, {}}, {u"a"_s, u"**b**"_s}},
        {"no-break spaces", {u"<p>&nbsp;a&nbsp;&nbsp;b</p>"_s, {}, {}}, {u" a  b"_s}},
        {"plain text list styles", {{}, u"• one\n2) two\n## Notes\n"_s, {}},
            {u"- one"_s, u"1. two"_s, u"Notes"_s}},
        {"plain text bullets and indentation", {{}, u"* a\n\t◦ b\n3. c"_s, {}},
            {u"- a"_s, u"    - b"_s, u"1. c"_s}},
        {"one plain line is never Markdown", {{}, u"- x"_s, {}}, {u"\\- x"_s}},
        {"plain text over HTML without a list", {u"<p><b>html</b></p>"_s, u"plain"_s, {}}, {u"plain"_s}},
        {"HTML with a list over plain text", {u"<ol><li/>html</ol>"_s, u"plain"_s, {}}, {u"1. html"_s}},
        {"a list tag that is not li", {u"<link rel=x><p>para</p>"_s, u"plain"_s, {}}, {u"plain"_s}},
        {"our own type first", {u"<ul><li>html</ul>"_s, u"plain"_s, u"# Title\n- [ ] a\n        - b"_s},
            {u"Title"_s, u"- [ ] a"_s, u"    - b"_s}},
        {"HTML over the limit is never read", {big, u"small"_s, {}}, {u"small"_s}},
        {"HTML without content", {u"<p> &nbsp; </p><ul></ul>"_s, {}, {}}, {u"<nothing>"_s}},
        {"empty offers", {{}, u""_s, u""_s}, {u"<nothing>"_s}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(markdown(Clipboard::lines(c.offer)), c.lines) << c.name;
}

TEST(ClipboardPaste, NestedInlineTagsKeepTheirMeaning)
{
    // Styles follow the latest open tag of each name, however the tags nest.
    struct Case {
        QString html;
        QString line;
    };
    // In the first row "a" is bold, "b" bold and italic, "c" italic and "d" plain; the long rows
    // of stars are the closing marks of one run followed by the opening marks of the next. In the
    // third row the inner tag with normal weight does not switch off the outer bold. The closing
    // tags that start the fourth row match nothing and have no effect.
    const Case cases[] = {
        {u"<b>a<i>b</b>c</i>d"_s, u"**a*****b****c*d"_s},
        {u"<span style=font-weight:bold><b>x</span>y</b>z"_s, u"**xy**z"_s},
        {u"<b>a<b style='font-weight:normal'>b</b>c</b>d"_s, u"**abc**d"_s},
        {u"</b></i>plain<i><i>it</i>still</i>no"_s, u"plain*itstill*no"_s},
        {u"<b><b><b>x</b></b>y</b>z"_s, u"**xy**z"_s},
    };
    for (const Case& c : cases) {
        const QList<Line> lines = HTMLReader::lines(c.html);
        ASSERT_EQ(lines.size(), 1) << c.html.toStdString();
        EXPECT_EQ(Note::markdownLines(lines).value(0), c.line) << c.html.toStdString();
    }
}

TEST(ClipboardPaste, ManyUnclosedInlineTagsStillRead)
{
    // Pages often leave inline tags open; the reader must stay linear in them.
    QString html;
    for (int i = 0; i < 100'000; ++i)
        html += u"<span><b>w "_s;
    // None of these has an open tag to match. Searching the 200,000 open span and b tags for each
    // one would cost 100,000 times 200,000 steps.
    for (int i = 0; i < 100'000; ++i)
        html += u"</font>"_s;
    const QList<Line> lines = HTMLReader::lines(html);
    ASSERT_EQ(lines.size(), 1);
    // 100,000 letters and the 99,999 spaces between them; the space after the last word is
    // dropped.
    EXPECT_EQ(lines[0].text().size(), 2 * 100'000 - 1);
    // Run needs its namespace here: a TEST body is a member of a class derived from testing::Test,
    // where the bare name finds the member function Test::Run().
    for (const pinwick::Run& run : lines[0].runs()) {
        ASSERT_EQ(run.style, run.text == u" " ? Style::plain : Style::bold);
    }
}

TEST(ClipboardPaste, DecodingTheHTMLData)
{
    // The lengths are given because the literals contain zero bytes, where the constructor for
    // plain C strings would stop. FF FE marks little-endian UTF-16, and FE FF in the next check
    // big-endian.
    EXPECT_EQ(Clipboard::decodeHTMLData(QByteArray("\xFF\xFE<\0p\0>\0", 8)), u"<p>");
    EXPECT_EQ(Clipboard::decodeHTMLData(QByteArray("\xFE\xFF\0<\0b", 6)), u"<b");
    // Three bytes after the mark are one and a half code units; the result is empty, not the one
    // character that is complete.
    EXPECT_EQ(Clipboard::decodeHTMLData(QByteArray("\xFF\xFE<\0p", 5)), u"");
    EXPECT_EQ(Clipboard::decodeHTMLData(QByteArray("a\xFFz")), u"a\uFFFDz");

    QMimeData mime;
    mime.setData(u"text/html"_s, QByteArray("\xFF\xFE<\0u\0l\0>\0<\0l\0i\0>\0x\0", 20));
    mime.setText(u"x"_s);
    const Clipboard::Offer offer = Clipboard::offer(mime);
    EXPECT_EQ(offer.html, u"<ul><li>x");
    EXPECT_EQ(offer.string, u"x");
    EXPECT_FALSE(offer.cardLines);
}

TEST(ClipboardPaste, CopiedLinesPasteBackWithTheirShapesAndStyles)
{
    // Titles with the characters Markdown reads in a title: stars, backslashes, and a star inside
    // backticks, where an escape would be read as it stands.
    for (const QString& title : {u"Source"_s, u"a*b\\c<d"_s, u"i`x*y` and `z"_s}) {
        SCOPED_TRACE(title.toStdString());
        const Note from {title,
            {plainLine(LineKind::bullet(), 0, u"milk"_s),
                line(LineKind::todo(true), 1, {{u"eggs"_s, Style::bold}}),
                line(LineKind::numbered(), 2, {{u"call"_s, Style::italic}, {u" Ann"_s, Style::plain}}),
                // A style that a card file would spread over the whole code span.
                line(LineKind::text(), 0,
                    {{u"run "_s, Style::plain}, {u"`make"_s, Style::italic},
                        {u" install`"_s, Style::plain}})}};
        QMimeData mime;
        // The span starts inside the title, which is copied whole all the same, and ends at 18,
        // the length of the last line: 4 + 5 + 9 over its three runs.
        Clipboard::write(*Clipboard::copy(from, Span {0, 1, 4, 18}), mime);
        const auto lines = Clipboard::lines(Clipboard::offer(mime));
        ASSERT_TRUE(lines);
        // The target body is a single empty line, so the first pasted line keeps its own shape and
        // no empty line is left over in the result.
        const Clipboard::Pasted pasted = Clipboard::paste(
            *lines, Note {u""_s, {plainLine(LineKind::text(), 0, u""_s)}}, Span {1, 0, 1, 0}, Style::plain);
        QList<Line> expected {plainLine(LineKind::text(), 0, title)};
        expected.append(from.body);
        EXPECT_EQ(pasted.note, (Note {u""_s, expected}));
        EXPECT_EQ(pasted.caretLine, 5);
        EXPECT_EQ(pasted.caretOffset, 18);
    }
}

TEST(ClipboardPaste, SplicingIntoTheNote)
{
    const Note note {u"Title"_s,
        {plainLine(LineKind::bullet(), 0, u"top"_s),
            line(LineKind::bullet(), 1, {{u"abc"_s, Style::bold}, {u"def"_s, Style::plain}}),
            plainLine(LineKind::text(), 0, u"after"_s)}};
    const QList<Line> two {plainLine(LineKind::text(), 0, u"X"_s), plainLine(LineKind::bullet(), 0, u"Y"_s)};
    const QList<Line> deep {
        plainLine(LineKind::bullet(), 2, u"p"_s), plainLine(LineKind::bullet(), 2, u"q"_s)};
    const QList<Line> one {line(LineKind::bullet(), 1, {{u"one"_s, Style::bold}})};
    struct Case {
        const char* name;
        QList<Line> pasted;
        Span span;
        Style typing;
        Note note;
        qsizetype caretLine, caretOffset;
    };
    // The first row cuts "abcdef" at 2: "X" joins the head "ab", "Y" goes before the tail "cdef"
    // and moves from level 0 to the target's level 1, and the caret stands after "Y". In the row
    // with the typing style, "top" and "ter" close around "one", which gives up its own bold for
    // italic, so the caret is at 3 + 3 = 6.
    const Case cases[] = {
        {"into the middle of a bullet keeps head and tail", two, {2, 2, 2, 2}, Style::plain,
            {u"Title"_s,
                {plainLine(LineKind::bullet(), 0, u"top"_s),
                    line(LineKind::bullet(), 1, {{u"ab"_s, Style::bold}, {u"X"_s, Style::plain}}),
                    line(LineKind::bullet(), 1,
                        {{u"Y"_s, Style::plain}, {u"c"_s, Style::bold}, {u"def"_s, Style::plain}}),
                    plainLine(LineKind::text(), 0, u"after"_s)}},
            3, 1},
        {"deep items under a level-1 target stop at level 2", deep, {2, 6, 2, 6}, Style::plain,
            {u"Title"_s,
                {plainLine(LineKind::bullet(), 0, u"top"_s),
                    line(LineKind::bullet(), 1, {{u"abc"_s, Style::bold}, {u"defp"_s, Style::plain}}),
                    plainLine(LineKind::bullet(), 2, u"q"_s), plainLine(LineKind::text(), 0, u"after"_s)}},
            3, 1},
        {"into an empty line the first line keeps its own shape", deep, {4, 0, 4, 5}, Style::plain,
            {u"Title"_s,
                {plainLine(LineKind::bullet(), 0, u"top"_s),
                    line(LineKind::bullet(), 1, {{u"abc"_s, Style::bold}, {u"def"_s, Style::plain}}),
                    plainLine(LineKind::bullet(), 2, u"p"_s), plainLine(LineKind::bullet(), 2, u"q"_s)}},
            4, 1},
        {"one line into a body line takes the typing style", one, {1, 3, 3, 2}, Style::italic,
            {u"Title"_s,
                {line(LineKind::bullet(), 0,
                    {{u"top"_s, Style::plain}, {u"one"_s, Style::italic}, {u"ter"_s, Style::plain}})}},
            1, 6},
        {"one line into the title is plain", one, {0, 0, 0, 5}, Style::bold, {u"one"_s, note.body}, 0, 3},
        {"several lines into the title", two, {0, 5, 1, 1}, Style::plain,
            {u"TitleX"_s,
                {line(LineKind::bullet(), 0, {{u"Yop"_s, Style::plain}}),
                    line(LineKind::bullet(), 1, {{u"abc"_s, Style::bold}, {u"def"_s, Style::plain}}),
                    plainLine(LineKind::text(), 0, u"after"_s)}},
            1, 1},
    };
    for (const Case& c : cases) {
        const Clipboard::Pasted pasted = Clipboard::paste(c.pasted, note, c.span, c.typing);
        EXPECT_EQ(pasted.note, c.note) << c.name;
        EXPECT_EQ(pasted.caretLine, c.caretLine) << c.name;
        EXPECT_EQ(pasted.caretOffset, c.caretOffset) << c.name;
    }
}

TEST(ClipboardPaste, SplitAtAnOffset)
{
    const Line l = line(LineKind::text(), 0, {{u"ab"_s, Style::plain}, {u"cd"_s, Style::bold}});
    // Offset 3 falls inside the bold "cd", so that run is divided and both halves keep its style.
    auto parts = Clipboard::split(l, 3);
    EXPECT_EQ(parts.head, (QList<pinwick::Run> {{u"ab"_s, Style::plain}, {u"c"_s, Style::bold}}));
    EXPECT_EQ(parts.tail, (QList<pinwick::Run> {{u"d"_s, Style::bold}}));
    // Offset 2 is the border between the runs, and neither side may get an empty run from it.
    parts = Clipboard::split(l, 2);
    EXPECT_EQ(parts.head, (QList<pinwick::Run> {{u"ab"_s, Style::plain}}));
    EXPECT_EQ(parts.tail, (QList<pinwick::Run> {{u"cd"_s, Style::bold}}));
}
