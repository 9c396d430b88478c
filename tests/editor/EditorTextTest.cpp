/*
 * Checks how a note is held in a QTextDocument: the title in the first block, one block for each
 * body line, the shape in a block property and a known braced word as a single object character.
 * Notes are shown, edited through cursors or replaced in part, and read back for comparison.
 * Further tests cover the measures of the three text sizes and the chips, by the laid-out lines
 * and by pixels of a painted image. Editor installs the chip handler before a note is shown, and
 * the tests that measure or paint set a text width first.
 */
#include "editor/EditorText.h"
#include "editor/ChipLayout.h"
#include "editor/EditorStyle.h"
#include "ink/Palette.h"

#include "Printers.h"

#include <gtest/gtest.h>
#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::EditorText;

namespace {

LineShape shapeOf(LineKind kind, int level = 0)
{
    return {kind, {level}};
}

Line line(LineKind kind, int level, QList<Run> runs)
{
    return Line(shapeOf(kind, level), runs);
}

Line plainLine(LineKind kind, int level, const QString& text)
{
    return line(kind, level, text.isEmpty() ? QList<Run> {} : QList<Run> {{text, Style::plain}});
}

// A document with the chip handler installed, as the editor has it.
struct Editor {
    QTextDocument document;
    ChipLayout chips;
    // Used by show(), so a test that wants another size must assign it before showing the note.
    EditorStyle style = EditorStyle::standard();
    Editor() { chips.install(&document); }
    void show(const Note& note) { EditorText::show(document, note, style); }
    Note note() const { return EditorText::note(document); }
};

std::string describe(const Note& note)
{
    return note.markdown().toStdString();
}

// Notes at the edges of the format: no title, no body, empty lines of several kinds, braced words
// that are unknown or lack a brace, and the combinations of kind, level and style.
QList<Note> sampleNotes()
{
    QList<Note> notes;
    notes.append(Note {});
    notes.append(Note {u"Title only"_s, {}});
    notes.append(Note {u""_s, {plainLine(LineKind::text(), 0, u"body under an empty title"_s)}});
    notes.append(Note {u""_s, {plainLine(LineKind::text(), 0, u""_s)}});
    notes.append(Note {u"Empty last list line"_s,
        {plainLine(LineKind::bullet(), 0, u"x"_s), plainLine(LineKind::bullet(), 1, u""_s)}});
    notes.append(Note {u"Empty lines inside"_s,
        {plainLine(LineKind::todo(false), 0, u""_s), plainLine(LineKind::text(), 0, u""_s),
            plainLine(LineKind::numbered(), 0, u""_s)}});
    notes.append(Note {u"Press {new} to start"_s,
        {plainLine(LineKind::todo(false), 0, u"Press {new}{pop} and {{spread}"_s),
            line(LineKind::todo(true), 0, {{u"bold "_s, Style::plain}, {u"{more}"_s, Style::bold}}),
            plainLine(LineKind::text(), 0, u"{spreads} {News} {hide"_s)}});
    QList<Line> every;
    for (LineKind kind : {LineKind::text(), LineKind::bullet(), LineKind::numbered(), LineKind::todo(false),
             LineKind::todo(true)}) {
        // Text lines have no levels, so they get level 0 alone while the other kinds run from 0 to
        // 2.
        for (int level = 0; level <= (kind.isText() ? 0 : 2); ++level)
            every.append(line(kind, level,
                {{u"plain "_s, Style::plain}, {u"bold"_s, Style::bold}, {u" mid "_s, Style::plain},
                    {u"italic"_s, Style::italic}, {u" "_s, Style::plain}, {u"both"_s, Style {3}}}));
    }
    notes.append(Note {u"Every kind and level"_s, Note::tidied(every)});
    // U+FFFC is also the character a chip occupies in the document; here it is ordinary text and
    // must not be read back as a chip.
    notes.append(Note {u"Odd characters \\ * # 😀 \uFFFC"_s,
        {plainLine(LineKind::text(), 0, u"  leading spaces, a tab\tand \uFFFC"_s),
            plainLine(LineKind::bullet(), 0, u"[ ] not a box"_s)}});
    return notes;
}

} // namespace

TEST(EditorText, NoteToDocumentAndBackIsLossless)
{
    Editor editor;
    for (const Note& note : sampleNotes()) {
        editor.show(note);
        EXPECT_EQ(editor.document.blockCount(), note.body.size() + 1) << describe(note);
        EXPECT_EQ(editor.note(), note) << describe(note);
    }
}

TEST(EditorText, TheEmptyLastLineKeepsItsShapeInItsBlock)
{
    Editor editor;
    const Note note {
        u"T"_s, {plainLine(LineKind::bullet(), 0, u"x"_s), plainLine(LineKind::todo(true), 1, u""_s)}};
    editor.show(note);
    const QTextBlock last = editor.document.lastBlock();
    EXPECT_EQ(last.length(), 1); // no characters but its block end
    // A ticked to-do is written as "done", followed by its level. The block has no characters that
    // could carry the shape, so it has to come from the block format.
    EXPECT_EQ(last.blockFormat().property(cardLine).toString(), u"done:1");

    // An edit elsewhere, with the caret far from that line, leaves its shape alone.
    QTextCursor cursor(editor.document.firstBlock());
    // A cursor made from a block stands at its start, so the new text goes before the "T".
    cursor.insertText(u"Title "_s);
    Note expected = note;
    expected.header = u"Title T"_s;
    EXPECT_EQ(editor.note(), expected);
}

TEST(EditorText, LayoutOfTheParagraphs)
{
    Editor editor;
    editor.show(
        Note {u"A"_s, {plainLine(LineKind::bullet(), 0, u"x"_s), plainLine(LineKind::text(), 0, u""_s)}});
    // The trailing newline is the break before the third block, which is the empty text line.
    EXPECT_EQ(editor.document.toPlainText(), u"A\nx\n");
    QTextBlock title = editor.document.firstBlock();
    EXPECT_FALSE(title.blockFormat().hasProperty(cardLine));
    EXPECT_EQ(title.charFormat().font().pixelSize(), 17);
    EXPECT_TRUE(title.charFormat().font().bold());
    EXPECT_EQ(title.next().blockFormat().property(cardLine).toString(), u"bullet");
    // The indentation of level 0 equals S(20) for the standard size, 23 in the table of scaled
    // lengths further down.
    EXPECT_EQ(title.next().blockFormat().leftMargin(), 23);

    editor.show(Note {});
    EXPECT_TRUE(editor.document.isEmpty());

    // A carriage return or line separator inside a run shows as a space and
    // never splits the line.
    editor.show(Note {u"a\rb"_s, {plainLine(LineKind::text(), 0, u"c\u2028d\ne\u2029f\u0085g"_s)}});
    // One title and one line. The text holds a newline and U+2029, which a cursor's insertText()
    // would turn into block breaks, so without the replacement there would be more than two
    // blocks.
    EXPECT_EQ(editor.document.blockCount(), 2);
    EXPECT_EQ(editor.note().header, u"a b");
    EXPECT_EQ(editor.note().body.value(0).text(), u"c d e f g");
}

TEST(EditorText, ChipsAreOneObjectCharacterWithTheirWord)
{
    Editor editor;
    editor.show(Note {u"T"_s, {plainLine(LineKind::text(), 0, u"a{new}b"_s)}});
    const QTextBlock body = editor.document.lastBlock();
    EXPECT_EQ(body.text(), u"a\uFFFCb");
    QTextCursor at(body);
    // charFormat() describes the character before the cursor, so the cursor has to stand after the
    // chip, which is the second character of the block.
    at.setPosition(body.position() + 2);
    EXPECT_EQ(chipOf(at.charFormat()), ChipCode::new_);
    EXPECT_EQ(at.charFormat().objectType(), chipObjectType);
    EXPECT_EQ(lineText(body), u"a{new}b");

    // Positions in the block against offsets in the line's text.
    EXPECT_EQ(lineOffset(body, 1), 1);
    // In "a{new}b" the word covers offsets 1 to 5, so position 2, just after the chip, is offset
    // 6. One character in the block stands for five in the line.
    EXPECT_EQ(lineOffset(body, 2), 6);
    EXPECT_EQ(lineOffset(body, 3), 7);
    EXPECT_EQ(blockPosition(body, 6), 2);
    EXPECT_EQ(blockPosition(body, 3), 2); // inside the word: after the chip
    EXPECT_EQ(blockPosition(body, 7), 3);

    // One deletion removes the whole chip.
    at.setPosition(body.position() + 2);
    at.deletePreviousChar();
    EXPECT_EQ(editor.note().body.value(0).text(), u"ab");
}

TEST(EditorText, TypedWordsBecomeChipsWhenTheirLettersShareAStyle)
{
    Editor editor;
    editor.show(Note {u"T"_s,
        {plainLine(LineKind::text(), 0, u"x"_s),
            line(LineKind::bullet(), 0, {{u"{ne"_s, Style::plain}, {u"w}"_s, Style::bold}})}});
    // The braces are complete, but the word is partly plain and partly bold, so showing the note
    // leaves its five characters as text.
    EXPECT_EQ(editor.document.lastBlock().text(), u"{new}");

    QTextCursor cursor(editor.document.findBlockByNumber(1));
    cursor.movePosition(QTextCursor::EndOfBlock);
    cursor.insertText(u" {pop}"_s, bodyCharFormat(editor.style, shapeOf(LineKind::text()), Style::italic));
    // The result counts the chips made: the typed word becomes one, and the word in two styles on
    // the last line is still left alone.
    EXPECT_EQ(chipify(editor.document, 0, 2), 1);
    EXPECT_EQ(editor.document.findBlockByNumber(1).text(), u"x \uFFFC");
    EXPECT_EQ(editor.document.lastBlock().text(), u"{new}");
    // The space before the word was typed in italics too, yet it is read back in the plain run "x
    // " and only the word is italic.
    const Note expected {u"T"_s,
        {line(LineKind::text(), 0, {{u"x "_s, Style::plain}, {u"{pop}"_s, Style::italic}}),
            line(LineKind::bullet(), 0, {{u"{ne"_s, Style::plain}, {u"w}"_s, Style::bold}})}};
    EXPECT_EQ(editor.note(), expected);
}

TEST(EditorText, ChangedParagraphs)
{
    QList<Line> ten;
    for (int i = 0; i < 10; ++i)
        ten.append(plainLine(LineKind::text(), 0, QString::number(i)));
    const Note base {u"T"_s, ten};
    Note inserted = base;
    inserted.body.insert(2, plainLine(LineKind::bullet(), 0, u"new"_s));
    Note retitled = base;
    retitled.header = u"U"_s;
    Note removed = base;
    removed.body.removeAt(9);
    struct Case {
        Note from, to;
        ParagraphRange old, now;
    };
    // Paragraph 0 is the title, and a range leaves out its end. A line inserted at body index 2 is
    // paragraph 3, so the old window {3, 3} is empty and the new one is {3, 4}. Equal notes of 11
    // paragraphs give the empty window at 10. Removing the last line, paragraph 10, takes the
    // unchanged paragraph 9 into both windows: {9, 11} becomes {9, 10}.
    const Case cases[] = {
        {base, base, {10, 10}, {10, 10}},
        {base, inserted, {3, 3}, {3, 4}},
        {base, retitled, {0, 1}, {0, 1}},
        {base, removed, {9, 11}, {9, 10}},
        {Note {}, base, {0, 1}, {0, 11}},
    };
    for (const Case& c : cases) {
        const ChangedParagraphs changed = changedParagraphs(c.from, c.to);
        EXPECT_EQ(changed.old, c.old) << describe(c.to);
        EXPECT_EQ(changed.now, c.now) << describe(c.to);
    }
}

TEST(EditorText, ReplacingTheChangedWindowGivesTheNewNote)
{
    const Line a = plainLine(LineKind::bullet(), 0, u"a"_s);
    const Line b = plainLine(LineKind::numbered(), 1, u"b {new}"_s);
    const Line c = plainLine(LineKind::todo(true), 0, u"c"_s);
    const Line empty = plainLine(LineKind::bullet(), 1, u""_s);
    const Line text = plainLine(LineKind::text(), 0, u"t"_s);
    struct Case {
        Note from, to;
    };
    // The rows add, remove and replace lines at the start, in the middle and at the end. Some end
    // in an empty bullet, whose shape has no text to hold on to, and the last inserts between two
    // equal lines, where the changed place cannot be told from the neighbours' text.
    const Case cases[] = {
        {{u"T"_s, {a, c}}, {u"T"_s, {a, b, c}}},
        {{u"T"_s, {a, b, c}}, {u"T"_s, {a, c}}},
        {{u"T"_s, {a}}, {u"T"_s, {a, b, empty}}},
        {{u"T"_s, {a, b, empty}}, {u"T"_s, {a}}},
        {{u"T"_s, {a, empty}}, {u"T"_s, {a, text, empty}}},
        {{u"T"_s, {text, a}}, {u"New title"_s, {text, a}}},
        {{u"T"_s, {}}, {u""_s, {empty}}},
        {{u"T"_s, {a, b, c}}, {u"T"_s, {c}}},
        {{u"T"_s, {c, c}}, {u"T"_s, {c, a, c}}},
    };
    Editor editor;
    // Taken by value because the body is tidied in place. The rows put lines together without
    // regard to levels, such as a level-1 bullet as the sole line, so both notes are tidied before
    // they are compared.
    for (Case c : cases) {
        c.from.body = Note::tidied(c.from.body);
        c.to.body = Note::tidied(c.to.body);
        editor.show(c.from);
        const ChangedParagraphs window = changedParagraphs(c.from, c.to);
        // The document still shows the old note at this point: window.old counts paragraphs there,
        // while window.now counts them in the new note.
        replaceParagraphs(editor.document, window.old, c.to, window.now, editor.style);
        EXPECT_EQ(editor.note(), c.to) << describe(c.from) << "->" << describe(c.to);
        QList<LineShape> shapes;
        for (const Line& l : c.to.body)
            shapes.append(l.shape());
        EXPECT_EQ(bodyShapes(editor.document), shapes) << describe(c.to);
    }
}

TEST(EditorText, ShapeAttributeValues)
{
    struct Case {
        QVariant value;
        LineShape shape;
    };
    const Case cases[] = {
        {u"bullet:7"_s, shapeOf(LineKind::bullet(), 2)},
        {u"numbered:-1"_s, shapeOf(LineKind::numbered(), 0)},
        {u"numbered:x"_s, shapeOf(LineKind::numbered(), 0)},
        {u"text:2"_s, shapeOf(LineKind::text(), 0)},
        {u""_s, shapeOf(LineKind::text(), 0)},
        {QVariant(), shapeOf(LineKind::text(), 0)},
        {QVariant(3), shapeOf(LineKind::text(), 0)},
        {u"Todo"_s, shapeOf(LineKind::text(), 0)},
        {u"todo:"_s, shapeOf(LineKind::todo(false), 0)},
        {u"done:1"_s, shapeOf(LineKind::todo(true), 1)},
        {u"bullet:1:2"_s, shapeOf(LineKind::bullet(), 0)},
    };
    for (const Case& c : cases)
        EXPECT_EQ(shapeFromAttribute(c.value), c.shape) << c.value.toString().toStdString();

    // Level 0 is written without a number, so "bullet" and not "bullet:0" is the form to expect.
    EXPECT_EQ(attributeValue(shapeOf(LineKind::bullet(), 0)), u"bullet");
    EXPECT_EQ(attributeValue(shapeOf(LineKind::bullet(), 1)), u"bullet:1");
    EXPECT_EQ(attributeValue(shapeOf(LineKind::todo(true), 2)), u"done:2");
    EXPECT_EQ(attributeValue(shapeOf(LineKind::text(), 0)), u"text");

    // 7 is brought down to 3, bold and italic together. A value of the wrong type counts as plain,
    // even the string "1", which QVariant could convert to a number.
    EXPECT_EQ(styleFromAttribute(QVariant(7)), Style {3});
    EXPECT_EQ(styleFromAttribute(QVariant(u"1"_s)), Style::plain);
    EXPECT_EQ(styleFromAttribute(QVariant()), Style::plain);
}

TEST(EditorText, CheckboxProgress)
{
    const Note note {u"T"_s,
        {plainLine(LineKind::todo(false), 0, u"a"_s), plainLine(LineKind::todo(true), 1, u"b"_s),
            plainLine(LineKind::todo(true), 0, u""_s), plainLine(LineKind::bullet(), 0, u"c"_s)}};
    // The first figure is the ticked to-dos, the second those counted. The empty to-do and the
    // bullet are left out, so "a" and "b" make 1 of 2.
    EXPECT_EQ(checkboxProgress(note), (CheckboxProgress {1, 2}));
    EXPECT_EQ(checkboxProgress(note).label(), u"1 of 2");
    EXPECT_EQ((CheckboxProgress {2, 2}).label(), u"All 2 done");
    EXPECT_EQ(checkboxProgress(Note {}), (CheckboxProgress {0, 0}));

    // The title makes room for the progress row once two to-dos have text.
    Editor editor;
    editor.show(note);
    // 23 more than the margin of 7 that a note with a single to-do gets below.
    EXPECT_EQ(editor.document.firstBlock().blockFormat().bottomMargin(), 30);
    editor.show(Note {u"T"_s, {note.body[0]}});
    EXPECT_EQ(editor.document.firstBlock().blockFormat().bottomMargin(), 7);
}

TEST(EditorStyle, ScaledLengthsAndFontsForTheThreeSizes)
{
    struct Case {
        EditorStyle style;
        int title;
        QList<int> lengths; // S(3), S(4), S(5), S(6), S(8), S(10), S(11), S(13), S(15), S(20), S(26)
    };
    // The figures agree with S(k) = k × S(13) / 13, rounded. In the standard row S(13) is 15, so
    // S(10) = 150 / 13 = 11.54 gives 12 and S(4) = 60 / 13 = 4.62 gives 5; in the small row S(13)
    // is 13 and the lengths stay as they are.
    const Case cases[] = {
        {EditorStyle::small(), 15, {3, 4, 5, 6, 8, 10, 11, 13, 15, 20, 26}},
        {EditorStyle::standard(), 17, {3, 5, 6, 7, 9, 12, 13, 15, 17, 23, 30}},
        {EditorStyle::large(), 19, {4, 5, 7, 8, 10, 13, 14, 17, 20, 26, 34}},
    };
    // Must keep the order of the lengths in the table, since the two lists are compared place by
    // place.
    const int ks[] = {3, 4, 5, 6, 8, 10, 11, 13, 15, 20, 26};
    for (const Case& c : cases) {
        QList<int> lengths;
        for (int k : ks)
            lengths.append(c.style.scaled(k));
        EXPECT_EQ(lengths, c.lengths) << c.style.bodySize();
        EXPECT_EQ(c.style.titleFont().pixelSize(), c.title);
        EXPECT_EQ(c.style.font(Style::plain).pixelSize(), c.style.bodySize());
        EXPECT_TRUE(c.style.font(Style {3}).bold() && c.style.font(Style {3}).italic());
    }
    const EditorStyle large = EditorStyle::large();
    // Three steps of 26, the large size's S(20), for level 2; level 0 already takes one step.
    EXPECT_EQ(large.bodyBlockFormat(shapeOf(LineKind::bullet(), 2)).leftMargin(), 78);
    EXPECT_EQ(large.bodyBlockFormat(shapeOf(LineKind::todo(false), 0)).bottomMargin(), 8);
    EXPECT_EQ(large.bodyBlockFormat(shapeOf(LineKind::text(), 0)).leftMargin(), 0);
    // A ticked to-do is drawn in the softer ink, and the next check has an open one keep the full
    // ink, so the difference comes from the tick and not from the kind.
    EXPECT_EQ(large.bodyCharFormat(shapeOf(LineKind::todo(true), 0), Style::plain).foreground().color(),
        Palette::inkSoft());
    EXPECT_EQ(large.bodyCharFormat(shapeOf(LineKind::todo(false), 0), Style::plain).foreground().color(),
        Palette::ink());
    EXPECT_EQ(EditorStyle::bullet({0}), u"\u2022");
    EXPECT_EQ(EditorStyle::bullet({1}), u"\u25E6");
    EXPECT_EQ(EditorStyle::bullet({2}), u"\u25AA");
}

TEST(ChipLayout, ChipWidthsForTheThreeSizes)
{
    struct Case {
        EditorStyle style;
        int body;
        int title;
    };
    const Case cases[] = {
        {EditorStyle::small(), 17, 20},
        {EditorStyle::standard(), 19, 22},
        {EditorStyle::large(), 22, 24},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ChipLayout::geometry(c.style.bodySize(), false).width(), c.body);
        EXPECT_EQ(ChipLayout::geometry(c.style.titleSize(), true).width(), c.title);

        // The laid-out object takes exactly that width, in the title and in the body.
        Editor editor;
        editor.style = c.style;
        editor.show(Note {u"{new}"_s, {plainLine(LineKind::text(), 0, u"{pop}"_s)}});
        // Laying out needs a width; the lines that are measured below exist in the block layouts
        // once it is done.
        editor.document.setTextWidth(400);
        for (const QTextBlock& block : {editor.document.firstBlock(), editor.document.lastBlock()}) {
            QTextLayout* layout = block.layout();
            ASSERT_NE(layout, nullptr);
            ASSERT_GT(layout->lineCount(), 0);
            const QTextLine first = layout->lineAt(0);
            // The chip is the first character of its block, so the distance between cursor
            // positions 0 and 1 is its width.
            const qreal width = first.cursorToX(1) - first.cursorToX(0);
            EXPECT_DOUBLE_EQ(width, block.blockNumber() == 0 ? c.title : c.body) << c.style.bodySize();
        }
    }
}

TEST(ChipLayout, AChipNeverMakesItsLineTaller)
{
    Editor editor;
    editor.show(Note {u"{new}"_s,
        {plainLine(LineKind::text(), 0, u"x"_s), plainLine(LineKind::text(), 0, u"{new}"_s),
            plainLine(LineKind::text(), 0, u"x {new} y"_s)}});
    editor.document.setTextWidth(400);
    // Reads the first line of a block in editor, whatever other documents the test makes. Inside
    // this test it hides the helper of the same name.
    auto line = [&](int block) { return editor.document.findBlockByNumber(block).layout()->lineAt(0); };
    for (int block : {2, 3})
        EXPECT_DOUBLE_EQ(line(block).height(), line(1).height()) << block;
    // Equal height alone could hide a baseline that has moved, so the ascent is compared as well.
    EXPECT_DOUBLE_EQ(line(3).ascent(), line(1).ascent());

    // The title has a larger font than the body, so its height needs a title without a chip to
    // compare with, and that takes a second document.
    Editor plain;
    plain.show(Note {u"x"_s, {}});
    plain.document.setTextWidth(400);
    EXPECT_DOUBLE_EQ(line(0).height(), plain.document.firstBlock().layout()->lineAt(0).height());
}

TEST(ChipLayout, DrawsTheChipPicture)
{
    Editor editor;
    editor.show(Note {u"T"_s, {plainLine(LineKind::text(), 0, u"{new}"_s)}});
    editor.document.setTextWidth(200);
    QImage image(200, 100, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels, so it is filled before painting.
    image.fill(Qt::white);
    {
        // The painter lives in a block of its own so that it has finished with the image before a
        // pixel is read.
        QPainter painter(&image);
        editor.document.documentLayout()->draw(&painter, {});
    }
    // Left of the symbol inside the chip's square, which is centred on the
    // middle of the capitals.
    const QTextBlock body = editor.document.lastBlock();
    const QRectF box = editor.document.documentLayout()->blockBoundingRect(body);
    const QTextLine first = body.layout()->lineAt(0);
    const ChipLayout::Geometry chip = ChipLayout::geometry(15, false);
    const QFontMetricsF metrics(editor.style.font(Style::plain));
    // One pixel inside the left edge of the square, which starts after the chip's margin.
    const int x = int(box.left() + first.cursorToX(0)) + chip.margin + 1;
    // The baseline is the top of the line plus the ascent; half the height of a capital above it
    // is the middle of the square.
    const int y = int(box.top() + first.y() + metrics.ascent() - metrics.capHeight() / 2);
    EXPECT_EQ(image.pixelColor(x, y), Palette::ribbonSolid());
}

TEST(ChipLayout, SelectedChipsTakeTheAccentAndDoneLinesFade)
{
    Editor editor;
    editor.show(Note {u"T"_s,
        {plainLine(LineKind::text(), 0, u"{new}"_s), plainLine(LineKind::todo(true), 0, u"{new}"_s)}});
    editor.document.setTextWidth(200);
    // One step from the start of the block selects exactly the chip, as it is a single character.
    QTextCursor chip(editor.document.findBlockByNumber(1));
    chip.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor);

    QAbstractTextDocumentLayout::PaintContext context;
    QAbstractTextDocumentLayout::Selection selection;
    selection.cursor = chip;
    selection.format.setBackground(Palette::highlight());
    selection.format.setForeground(Palette::ink());
    context.selections.append(selection);
    QImage image(200, 120, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::white);
    {
        QPainter painter(&image);
        editor.document.documentLayout()->draw(&painter, context);
        // Runs after the document has been drawn, so that the selected chip is painted over the
        // picture already there.
        editor.chips.drawSelectedChips(
            painter, editor.document, {}, chip.selectionStart(), chip.selectionEnd());
    }
    const ChipLayout::Geometry geometry = ChipLayout::geometry(15, false);
    const QFontMetricsF metrics(editor.style.font(Style::plain));
    // Samples the same point of the square as the test before, for the first character of the
    // given block.
    auto squareColour = [&](int blockNumber) {
        const QTextBlock block = editor.document.findBlockByNumber(blockNumber);
        const QRectF box = editor.document.documentLayout()->blockBoundingRect(block);
        const QTextLine line = block.layout()->lineAt(0);
        const int x = int(box.left() + line.cursorToX(0)) + geometry.margin + 1;
        const int y = int(box.top() + line.y() + metrics.ascent() - metrics.capHeight() / 2);
        return image.pixelColor(x, y);
    };
    EXPECT_EQ(squareColour(1), Palette::accent());
    // 60 % of the ribbon colour over white.
    const QColor faded = squareColour(2);
    const QColor solid = Palette::ribbonSolid();
    // The 0.6 and 0.4 are the shares of the ribbon colour and the white ground (255); a tolerance
    // of 2 leaves room for rounding in the blending.
    EXPECT_NEAR(faded.red(), 0.6 * solid.red() + 0.4 * 255, 2);
    EXPECT_NEAR(faded.blue(), 0.6 * solid.blue() + 0.4 * 255, 2);
}
