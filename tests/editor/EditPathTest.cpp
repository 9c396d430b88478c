/*
 * Checks that an edit path which settles only what was touched leaves a document in the same state
 * as settling all of it. Settled wires a document to its path: changes are reported through
 * contentsChange, and settle() then brings document and note into line. Editing makes repeatable
 * random edits, applied to two such documents that differ only in how they are settled. The last
 * two tests look at single rules: what counts as touched, and how far a level change reaches.
 */
#include "editor/EditPath.h"
#include "editor/ChipLayout.h"
#include "editor/EditorText.h"

#include "DocumentDifference.h"
#include "Printers.h"

#include <gtest/gtest.h>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <random>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// A document as the editor keeps it, settled by an edit path.
struct Settled {
    QTextDocument document;
    ChipLayout chips;
    // Built from document, so it must be declared after it; members are initialised in the order
    // of declaration.
    EditPath path {document};
    bool whole = false;

    explicit Settled(const Note& note, bool whole)
        : whole(whole)
    {
        chips.install(&document);
        EditorText::show(document, note, EditorStyle::standard());
        path.reset(EditorText::note(document));
        // Connected after show() and reset(), so that filling the document is not reported to the
        // path as an edit. The lambda holds this, so a Settled has to stay where it was built.
        QObject::connect(&document, &QTextDocument::contentsChange, &document,
            [this](int position, int removed, int added) {
                // Settling may change the document itself, and these changes must not come back as
                // new touches.
                if (!settling)
                    path.touch(position, removed, added);
            });
        settle();
    }

    const Note& settle()
    {
        settling = true;
        // This switch belongs to the class, not to one path. It is set for a single call and put
        // back, or the touched document of the comparison would be settled whole as well.
        EditPath::wholeDocument = whole;
        const Note& note = path.settle({EditorStyle::standard(), {}});
        EditPath::wholeDocument = false;
        settling = false;
        return note;
    }

    bool settling = false;
};

Line lineOf(LineKind kind, int level, const QString& text)
{
    return Line({kind, {level}}, {{text, Style::plain}});
}

// Random edits made the way Qt makes them, through cursors: typing (braced
// words among it), line breaks, deletions across lines, shapes and styles.
class Editing {
public:
    explicit Editing(std::uint32_t seed)
        : m_rng(seed)
    { }

    void apply(QTextDocument& doc, std::uint32_t step)
    {
        // The step seeds a generator of its own, so the same step makes the same edit on two
        // documents with equal contents.
        std::mt19937 rng(step);
        const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
        // characterCount() includes the end of the last block, so the last position a cursor can
        // take is one less.
        const int end = doc.characterCount() - 1;
        QTextCursor at(&doc);
        at.setPosition(pick(0, end));
        // Several pieces are halves of a braced word, so a word can also be completed by a later
        // edit next to it.
        static const QString pieces[] = {u"a"_s, u" "_s, u"{"_s, u"}"_s, u"new"_s, u"{new}"_s, u"{stack} x"_s,
            u"- "_s, u"words here"_s, u"{pop"_s};
        switch (pick(0, 9)) {
        case 0:
        case 1:
        case 2:
            at.insertText(pieces[pick(0, std::size(pieces) - 1)]);
            break;
        case 3:
            at.insertBlock();
            break;
        case 4:
        case 5:
            at.setPosition(pick(0, end), QTextCursor::KeepAnchor);
            at.removeSelectedText();
            break;
        case 6: {
            if (at.blockNumber() == 0)
                break;
            static const LineKind kinds[] = {LineKind::text(), LineKind::bullet(), LineKind::numbered(),
                LineKind::todo(false), LineKind::todo(true)};
            QTextBlockFormat format = at.blockFormat();
            // The level is drawn without regard to the line above, which gives settling lines that
            // are nested too deep.
            format.setProperty(EditorText::cardLine,
                EditorText::attributeValue({kinds[pick(0, std::size(kinds) - 1)], {pick(0, 2)}}));
            at.setBlockFormat(format);
            break;
        }
        case 7: {
            at.setPosition(std::min(end, at.position() + pick(0, 12)), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setProperty(EditorText::cardStyle, pick(0, 3));
            at.mergeCharFormat(format);
            break;
        }
        case 8: {
            // A run of lines joined: select a whole block's end.
            at.movePosition(QTextCursor::EndOfBlock);
            // The first character after the end of a block is the break itself; a second or third
            // also removes text or breaks beyond it.
            at.movePosition(QTextCursor::NextCharacter, QTextCursor::KeepAnchor, pick(1, 3));
            at.removeSelectedText();
            break;
        }
        default:
            at.insertText(u"}"_s);
            break;
        }
    }

    std::uint32_t next() { return m_rng(); }

private:
    std::mt19937 m_rng;
};

TEST(EditPathTest, SettlingWhatAnEditTouchedEqualsSettlingTheWholeDocument)
{
    const Note start {u"Plan {new}"_s,
        {lineOf(LineKind::bullet(), 0, u"one"_s), lineOf(LineKind::bullet(), 1, u"two {stack}"_s),
            lineOf(LineKind::numbered(), 2, u"three"_s), lineOf(LineKind::todo(false), 0, u"four"_s),
            lineOf(LineKind::text(), 0, u"five"_s), lineOf(LineKind::numbered(), 0, u"six"_s),
            lineOf(LineKind::numbered(), 1, u"seven"_s), lineOf(LineKind::todo(true), 2, u"eight"_s)}};
    for (std::uint32_t seed : {1u, 2u, 3u, 4u}) {
        Settled touched(start, false);
        Settled whole(start, true);
        Editing editing(seed);
        for (int i = 0; i < 300; ++i) {
            const std::uint32_t step = editing.next();
            editing.apply(touched.document, step);
            editing.apply(whole.document, step);
            const Note& a = touched.settle();
            const Note& b = whole.settle();
            ASSERT_EQ(a, b) << "seed " << seed << ", edit " << i;
            // The note that settling returns must also match a fresh reading of the document.
            ASSERT_EQ(a, EditorText::note(touched.document)) << "seed " << seed << ", edit " << i;
            ASSERT_EQ(test::difference(touched.document, whole.document), "")
                << "seed " << seed << ", edit " << i;
        }
    }
}

TEST(EditPathTest, AnUntouchedDocumentIsNotReadAgain)
{
    Settled settled(Note {u"T"_s, {lineOf(LineKind::bullet(), 0, u"a"_s)}}, false);
    EXPECT_FALSE(settled.path.isTouched());
    // A change that bypasses the path is not seen until it is touched.
    settled.settling = true;
    // With the flag set by hand the change goes unreported, so the next settle() still gives "T".
    // The cursor starts at position 0, in the title, which is why touching paragraph 0 is enough
    // to bring out "xT".
    QTextCursor(&settled.document).insertText(u"x"_s);
    settled.settling = false;
    EXPECT_EQ(settled.settle().header, u"T"_s);
    settled.path.touchParagraphs(0, 0);
    EXPECT_EQ(settled.settle().header, u"xT"_s);
}

TEST(EditPathTest, ALevelChangePassesDownToTheLinesItInvalidates)
{
    // Lifting "one" to text leaves "two" and "three" too deep.
    Settled settled(Note {u"T"_s,
                        {lineOf(LineKind::bullet(), 0, u"one"_s), lineOf(LineKind::bullet(), 1, u"two"_s),
                            lineOf(LineKind::bullet(), 2, u"three"_s), lineOf(LineKind::text(), 0, u"end"_s),
                            lineOf(LineKind::bullet(), 0, u"after"_s)}},
        false);
    // Block 0 is the title, so block 1 is "one". Its format is the sole edit; "two" then goes from
    // level 1 to 0 and "three" from 2 to 1.
    QTextCursor at(settled.document.findBlockByNumber(1));
    QTextBlockFormat format = at.blockFormat();
    format.setProperty(EditorText::cardLine, EditorText::attributeValue({LineKind::text(), {0}}));
    at.setBlockFormat(format);
    const Note& now = settled.settle();
    ASSERT_EQ(now.body.size(), 5);
    EXPECT_EQ(now.body[1].shape(), (LineShape {LineKind::bullet(), {0}}));
    EXPECT_EQ(now.body[2].shape(), (LineShape {LineKind::bullet(), {1}}));
    // The corrected level has to be in the document's own block as well as in the returned note.
    EXPECT_EQ(
        EditorText::shape(settled.document.findBlockByNumber(3)), (LineShape {LineKind::bullet(), {1}}));
}

} // namespace
