#pragma once

#include "editor/EditorStyle.h"
#include "model/ChipSpans.h"
#include "model/Note.h"

#include <QString>
#include <QStringView>
#include <QTextFormat>
#include <QVariant>

#include <limits>
#include <optional>

class QTextBlock;
class QTextCursor;
class QTextDocument;

namespace pinwick {

// How a card's note lives in a QTextDocument. Paragraph 0 is the title and
// paragraph i is body line i − 1. A paragraph is one block, or for a line
// longer than `longestPiece` several: Qt lays a block out whole at every
// change in it, so a line of a megabyte would cost that megabyte per key. The
// blocks after a paragraph's first are its pieces: they continue the line
// without a gap, and nothing of them reaches the note (cursor positions count
// one more at each join). The title's first block keeps the room for the dot
// and the corner buttons, its last the gap below it. A body block's format carries the line's shape (so
// an empty last line keeps its shape like any other), every body character
// carries its run's style, and a chip is one U+FFFC object character whose
// format names its word.
//
// A QTextEdit works on such a document directly: install a ChipLayout on it,
// show() a note, read note() back after each change (chipify() what was typed,
// restyle() after shape or size changes), and splice pastes with
// changedParagraphs() and replaceParagraphs(). lineOffset() and
// blockPosition() convert between cursor positions and clipboard offsets.
namespace EditorText {

// Block format of a body block: the shape's text form ("bullet:1").
inline constexpr int cardLine = QTextFormat::UserProperty + 1;
// Char format of body text: the run's style bits.
inline constexpr int cardStyle = QTextFormat::UserProperty + 2;
// Char format of a chip's object character: the chip's word ("new").
inline constexpr int chipWord = QTextFormat::UserProperty + 3;
// The object type that ChipLayout draws.
inline constexpr int chipObjectType = QTextFormat::UserObject + 1;

// "bullet", "bullet:1", "done:2", "text" ...
QString attributeValue(LineShape shape);
// Never fails: anything unreadable is a text line.
LineShape shapeFromAttribute(const QVariant& value);
// Masked to bold and italic; anything else is plain.
Style styleFromAttribute(const QVariant& value);

// U+2028, U+2029, CR and U+0085 become spaces. So do the characters a
// QTextCursor would turn into blocks or frames (LF; U+FDD0 and U+FDD1 become
// U+FFFD), which a note's line never holds but must never split a line here.
QString withoutLineBreaks(QStringView text);

// A half-open range of paragraph indexes (0 = title).
struct ParagraphRange {
    qsizetype lower = 0;
    qsizetype upper = 0;
    qsizetype size() const { return upper - lower; }
    friend bool operator==(const ParagraphRange&, const ParagraphRange&) = default;
};
struct ChangedParagraphs {
    ParagraphRange old;
    ParagraphRange now;
    friend bool operator==(const ChangedParagraphs&, const ChangedParagraphs&) = default;
};
// The window of paragraphs that differs between two notes.
ChangedParagraphs changedParagraphs(const Note& from, const Note& to);

struct CheckboxProgress {
    int done = 0;
    int total = 0;
    // "1 of 3", "All 3 done".
    QString label() const;
    friend bool operator==(const CheckboxProgress&, const CheckboxProgress&) = default;
};
// To-dos with text, and how many of them are done.
CheckboxProgress checkboxProgress(const Note& note);

// The formats of the model: the look plus the private properties.
QTextBlockFormat titleBlockFormat(const EditorStyle& style, bool showsProgress);
// Room a view keeps free in the title line: before it (a colour dot) and after it.
struct TitleRoom {
    qreal indent = 0;
    qreal right = 0;
    friend bool operator==(const TitleRoom&, const TitleRoom&) = default;
};
QTextBlockFormat titleBlockFormat(const EditorStyle& style, bool showsProgress, TitleRoom room);
QTextCharFormat titleCharFormat(const EditorStyle& style);
QTextBlockFormat bodyBlockFormat(const EditorStyle& style, LineShape shape);
QTextCharFormat bodyCharFormat(const EditorStyle& style, LineShape shape, Style runStyle);
// A chip's object character in the format of the text around it.
QTextCharFormat chipFormat(const QTextCharFormat& around, ChipCode code);
std::optional<ChipCode> chipOf(const QTextFormat& format);

// Replaces the whole document with the note, the title with `room` and the progress row's room if
// `progress` (by default if the note has two to-dos): its paragraphs before `upTo` (all of them by
// default), an empty block waiting for the next one; appendParagraphs() adds the rest. The root frame
// keeps its format.
void show(QTextDocument& document, const Note& note, const EditorStyle& style, TitleRoom room = {},
    qsizetype upTo = std::numeric_limits<qsizetype>::max(), std::optional<bool> progress = std::nullopt);
// Adds the note's paragraphs of the range at the end of a document that holds those before it.
void appendParagraphs(
    QTextDocument& document, const Note& note, ParagraphRange range, const EditorStyle& style);
// Inserts the note's paragraphs of the range at the cursor, each but the
// note's last followed by a block break.
void insertParagraphs(QTextCursor& cursor, const Note& note, ParagraphRange range, const EditorStyle& style);
// Replaces the paragraphs `old` with the paragraphs `now` of the new note, which
// must equal the document outside those windows (see changedParagraphs).
void replaceParagraphs(QTextDocument& document, ParagraphRange old, const Note& note, ParagraphRange now,
    const EditorStyle& style);
// Applies the style's look to every block and character again, keeping the
// shapes, run styles and chips.
void restyle(QTextDocument& document, const EditorStyle& style);
// The same over the blocks first..last, with the title's room and progress row
// given; the title's block format is set whatever the range. Gives the look to
// blocks of about `budget` UTF-16 units at most (Qt lays each out again) and
// says whether every block of the range has it.
bool restyle(QTextDocument& document, const EditorStyle& style, int firstBlock, int lastBlock,
    bool showsProgress, TitleRoom room, qsizetype budget = std::numeric_limits<qsizetype>::max());

// The longest stretch of a line, in UTF-16 units, that Qt's word wrap is given without a place to break
// it: Qt looks for a break to the end of such a stretch for every line it lays out, a cost that grows
// with the square of the stretch (minutes for a megabyte).
inline constexpr qsizetype longestUnbrokenStretch = 2000;

// The most UTF-16 units a line is shown in one block with; a longer line
// is cut into pieces of about this size, at a place where it may wrap if it
// has one, else between characters. No longer than `longestUnbrokenStretch`,
// so that Qt's word wrap never searches far in a piece. Tests make it small to
// put joins into short text.
inline qsizetype longestPiece = longestUnbrokenStretch;

// Whether the block is a piece that continues the line of the block before it.
bool continuesLine(const QTextBlock& block);
// The first and the last block of the paragraph the block belongs to.
QTextBlock firstPiece(QTextBlock block);
QTextBlock lastPiece(QTextBlock block);
// The paragraph a block belongs to (0 = the title), and a paragraph's first block.
int paragraphOf(const QTextBlock& block);
QTextBlock paragraphBlock(const QTextDocument& document, qsizetype paragraph);
int paragraphCount(const QTextDocument& document);
// Whether the block belongs to the title.
bool isTitle(const QTextBlock& block);
// Cuts the blocks first..last that have grown longer than twice
// `longestPiece` (pieces merged by an edit) into pieces again.
void cutLongBlocks(QTextDocument& document, int firstBlock, int lastBlock);

// Whether the blocks around `position` are pieces, kept across an edit there. When an edit empties a block
// and removes its end, Qt keeps the block after it, and with it that block's mark; the text before the edit's
// start is the same, so the block that starts there is what the one before was.
struct Marks {
    QList<std::pair<int, bool>> starts;
};
Marks marksBefore(const QTextDocument& document, int position);
// After an edit whose first change was at `changedFrom`: only the blocks that
// start at or before it are given their marks back.
void keepMarks(QTextDocument& document, const Marks& marks, int changedFrom);

// Between a position in the document and a place in a paragraph's text (chips
// as their braced words; a join between pieces is no place of its own).
struct Place {
    qsizetype paragraph = 0;
    qsizetype offset = 0;
    friend bool operator==(const Place&, const Place&) = default;
};
Place placeAt(const QTextDocument& document, int position);
int positionOf(const QTextDocument& document, Place place);

// The note the document holds: levels tidied, chips as their braced words.
Note note(const QTextDocument& document);
// A block's shape; the title is a text line.
LineShape shape(const QTextBlock& block);
QList<LineShape> bodyShapes(const QTextDocument& document);
// The text of the paragraph that starts at `block`, through its pieces, with
// chips written as their braced words.
QString lineText(const QTextBlock& block);
// The body line that starts at `block`, its shape as the block holds it.
Line line(const QTextBlock& block);

// Between a position inside a block (chips are one character) and an offset
// into its text (chips are their braced words). An offset inside a chip's word
// maps to the chip's end.
qsizetype lineOffset(const QTextBlock& block, int positionInBlock);
int blockPosition(const QTextBlock& block, qsizetype lineOffset);

// Turns braced words typed into the blocks first..last into chips. A word whose
// letters differ in style stays text. Gives the number of chips made.
int chipify(QTextDocument& document, int firstBlock, int lastBlock);

} // namespace EditorText

} // namespace pinwick
