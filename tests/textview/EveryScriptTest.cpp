// Long lines in every script: the keys at a join where the direction changes, whole characters for
// the caret and every edit, a long first line joined to the title, a triple click in a line of pieces.
// Each case compares the note after the keys, byte for byte as a file holds it.

#include "editor/CardTextView.h"
#include "editor/EditorText.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QKeyEvent>
#include <QMimeData>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <functional>
#include <ostream>
#include <variant>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

Line text(const QString& t)
{
    return Line({LineKind::text(), {0}}, t.isEmpty() ? QList<Run> {} : QList<Run> {{t, Style::plain}});
}

Line todo(const QString& t)
{
    return Line({LineKind::todo(false), {0}}, t.isEmpty() ? QList<Run> {} : QList<Run> {{t, Style::plain}});
}

QByteArray file(const Note& note)
{
    return note.markdown().toUtf8();
}

// Three clicks in a row at a place in the text.
struct TripleClick {
    TextSpot at;
};

// A key with modifiers, text typed, or a triple click.
using Press = std::variant<QKeyCombination, QString, TripleClick>;

QList<Press> repeated(QKeyCombination key, int times)
{
    return QList<Press>(times, key);
}

const QKeyCombination end = Qt::ControlModifier | Qt::Key_End;
const QKeyCombination left = QKeyCombination(Qt::Key_Left);
const QKeyCombination right = QKeyCombination(Qt::Key_Right);
const QKeyCombination shiftLeft = Qt::ShiftModifier | Qt::Key_Left;
const QKeyCombination shiftRight = Qt::ShiftModifier | Qt::Key_Right;
const QKeyCombination backspace = QKeyCombination(Qt::Key_Backspace);
const QKeyCombination deleteKey = QKeyCombination(Qt::Key_Delete);

// A card's text view with its note; `longestPiece` as a card has it, or so long that every line is one
// block (the reference the pieces must never differ from).
class Card {
public:
    explicit Card(const Note& note, qsizetype piece = EditorText::longestUnbrokenStretch)
        : m_piece(piece)
    {
        view.resize(320, 480);
        view.onChange = [this](const Note& n) { published.append(n); };
        within([&] {
            view.show();
            view.show(note);
        });
        QApplication::setActiveWindow(&view);
        view.setFocus();
        QApplication::processEvents();
    }

    void press(const QList<Press>& presses)
    {
        within([&] {
            for (const Press& p : presses) {
                if (const auto* key = std::get_if<QKeyCombination>(&p))
                    QTest::keyClick(&view, key->key(), key->keyboardModifiers());
                else if (const auto* click = std::get_if<TripleClick>(&p))
                    tripleClick(click->at);
                else
                    typeText(std::get<QString>(p));
            }
        });
    }

    // Typed as a keyboard of its script sends it (QTest knows only ASCII keys).
    void typeText(const QString& text)
    {
        for (QChar c : text) {
            QKeyEvent press(QEvent::KeyPress, c.unicode() < 0x80 ? QChar(c).toUpper().unicode() : 0,
                Qt::NoModifier, QString(c));
            QApplication::sendEvent(&view, &press);
            QKeyEvent release(QEvent::KeyRelease, press.key(), Qt::NoModifier, QString(c));
            QApplication::sendEvent(&view, &release);
        }
    }

    void tripleClick(TextSpot spot)
    {
        QTextCursor at = view.textCursor();
        at.setPosition(view.positionOf(spot));
        view.setTextCursor(at);
        view.ensureCursorVisible();
        const QPoint point = view.cursorRect(at).center();
        QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, point);
        QTest::mousePress(view.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, point);
    }

    void within(const std::function<void()>& act)
    {
        const qsizetype was = std::exchange(EditorText::longestPiece, m_piece);
        act();
        QApplication::processEvents();
        EditorText::longestPiece = was;
    }

    CardTextView::Spot caret() const { return view.spotAt(view.textCursor().position()); }

    CardTextView view;
    QList<Note> published;

private:
    qsizetype m_piece;
};

constexpr qsizetype oneBlock = 1'000'000'000;

struct KeysCase {
    const char* name;
    Note note;
    QList<Press> presses;
    // The note after the keys; none where only the reference of whole lines says.
    std::optional<Note> expected;
};

void PrintTo(const KeysCase& c, std::ostream* os)
{
    *os << c.name;
}

class EveryScriptKeysTest : public testing::TestWithParam<KeysCase> { };

// A line over a piece long that mixes scripts, one of whose pieces starts with a letter of the other
// direction: the arrows once turned back at the join for good.
const QString latinThenHebrew = u"a "_s.repeated(1000) + u"שלום עולם"_s;
const QString hebrewThenLatin = u"ש "_s.repeated(1000) + u"abc"_s;
// Cut after its spaces, so that its second piece starts with a Hebrew word.
const QString wordsOfBoth = u"word שלום עולם "_s.repeated(600);
const QString mathAfterIndic = u"क"_s + u"𝐀"_s.repeated(1000);
// Words longer than a piece, cut between characters: a pasted hash, Chinese and Thai without spaces.
const QString hash = u"9f86d081884c7d659a2feaa0c55ad015"_s.repeated(160);
const QString chinese = u"汉字没有空格"_s.repeated(900);
const QString thai = u"สวัสดีครับ"_s.repeated(600);
// One character longer than a piece: a letter with thousands of marks.
const QString markedLetter = u"a"_s + QString(5000, QChar(0x0301));

const QKeyCombination wordLeft = Qt::ControlModifier | Qt::Key_Left;
const QKeyCombination wordRight = Qt::ControlModifier | Qt::Key_Right;
const QKeyCombination selectWordLeft = Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left;
const QKeyCombination selectWordRight = Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Right;
const QKeyCombination wordBackspace = Qt::ControlModifier | Qt::Key_Backspace;
const QKeyCombination wordDelete = Qt::ControlModifier | Qt::Key_Delete;
const QKeyCombination lineStart = QKeyCombination(Qt::Key_Home);
const QKeyCombination down = QKeyCombination(Qt::Key_Down);

Note wordsAround(const QString& word)
{
    return {u"W"_s, {text(u"before "_s + word + u" after"_s)}};
}

INSTANTIATE_TEST_SUITE_P(Joins, EveryScriptKeysTest,
    testing::Values(KeysCase {"RightAcrossTheJoinOfALeftToRightLine", {u"Ltr"_s, {text(latinThenHebrew)}},
                        QList<Press> {end} + repeated(right, 10) + QList<Press> {u"X"_s}, std::nullopt},
        KeysCase {"LeftAcrossTheJoinOfALeftToRightLine", {u"Ltr"_s, {text(latinThenHebrew)}},
            QList<Press> {end} + repeated(left, 14) + QList<Press> {u"X"_s}, std::nullopt},
        KeysCase {"ShiftRightAcrossTheJoin", {u"Ltr"_s, {text(latinThenHebrew)}},
            QList<Press> {end} + repeated(shiftRight, 12) + QList<Press> {u"X"_s}, std::nullopt},
        KeysCase {"LeftAcrossTheJoinOfARightToLeftLine", {u"Rtl"_s, {text(hebrewThenLatin)}},
            QList<Press> {end} + repeated(left, 4) + QList<Press> {u"X"_s}, std::nullopt},
        KeysCase {"RightAcrossTheJoinOfARightToLeftLine", {u"Rtl"_s, {text(hebrewThenLatin)}},
            QList<Press> {end} + repeated(right, 6) + QList<Press> {u"X"_s}, std::nullopt},
        KeysCase {"RightHeldThroughAMixedLine", {u"Mixed"_s, {text(wordsOfBoth)}},
            repeated(QKeyCombination(Qt::Key_Down), 1) + repeated(right, 4500) + QList<Press> {u"X"_s},
            std::nullopt},
        // Qt 6.4 cuts clusters and surrogate pairs after Indic text.
        KeysCase {"APieceNeverEndsInHalfACharacter", {u"M"_s, {text(mathAfterIndic)}},
            QList<Press> {end, left, backspace},
            Note {u"M"_s, {text(u"क"_s + u"𝐀"_s.repeated(998) + u"𝐀"_s)}}},
        KeysCase {"LeftAfterIndicStopsBeforeAWholeEmoji", {u"H"_s, {text(u"नमस्ते 😀😀"_s)}},
            QList<Press> {end, left, u"X"_s}, Note {u"H"_s, {text(u"नमस्ते 😀X😀"_s)}}},
        KeysCase {"DeleteAfterIndicTakesAWholeEmoji", {u"H"_s, {text(u"नमस्ते 😀😀"_s)}},
            QList<Press> {end, left, left, deleteKey}, Note {u"H"_s, {text(u"नमस्ते 😀"_s)}}},
        KeysCase {"ShiftLeftAfterIndicSelectsAWholeEmoji", {u"H"_s, {text(u"नमस्ते 😀😀"_s)}},
            QList<Press> {end, shiftLeft, u"X"_s}, Note {u"H"_s, {text(u"नमस्ते 😀X"_s)}}},
        KeysCase {"ThaiRightBeforeEmojiWithoutASpace", {u"สวัสดี😀😀"_s, {}},
            QList<Press> {end, left, left, right, u"X"_s}, Note {u"สวัสดี😀X😀"_s, {}}},
        KeysCase {"WordBackspaceAfterIndic", {u"H"_s, {text(u"नमस्ते 😀😀"_s)}},
            QList<Press> {end, left, Qt::ControlModifier | Qt::Key_Backspace},
            Note {u"H"_s, {text(u"नमस्ते 😀"_s)}}},
        KeysCase {"WordDeleteAfterIndic", {u"H"_s, {text(u"नमस्ते 😀😀 ab"_s)}},
            QList<Press> {end, left, left, left, left, Qt::ControlModifier | Qt::Key_Delete},
            Note {u"H"_s, {text(u"नमस्ते 😀ab"_s)}}},
        KeysCase {"WordLeftAfterIndic", {u"H"_s, {text(u"नमस्ते 😀😀 ab"_s)}},
            QList<Press> {
                end, Qt::ControlModifier | Qt::Key_Left, Qt::ControlModifier | Qt::Key_Left, u"X"_s},
            Note {u"H"_s, {text(u"नमस्ते X😀😀 ab"_s)}}},
        // Qt's boundaries cut the joined family after the Devanagari word it touches.
        KeysCase {"LeftAfterIndicTouchingAJoinedEmoji",
            {u"H"_s, {text(u"नमस्ते👨‍👩‍👧"_s)}}, QList<Press> {end, left, u"X"_s},
            Note {u"H"_s, {text(u"नमस्तेX👨‍👩‍👧"_s)}}},
        KeysCase {"ShiftLeftAfterIndicTouchingAJoinedEmoji",
            {u"H"_s, {text(u"नमस्ते👨‍👩‍👧b"_s)}},
            QList<Press> {end, left, shiftLeft, u"X"_s}, Note {u"H"_s, {text(u"नमस्तेXb"_s)}}},
        // A character at the line's end is whole up to that end, however far back it starts.
        KeysCase {"RightAfterIndicIntoAJoinedEmojiAtTheLineEnd",
            {u"H"_s, {text(u"नमस्ते👨‍👩‍👧"_s)}},
            QList<Press> {end, left, right, u"X"_s},
            Note {u"H"_s, {text(u"नमस्ते👨‍👩‍👧X"_s)}}},
        KeysCase {"LeftOverALetterWithThousandsOfMarksAtTheLineEnd",
            {u"W"_s, {text(u"before "_s + markedLetter)}}, QList<Press> {end, left, u"X"_s},
            Note {u"W"_s, {text(u"before X"_s + markedLetter)}}},
        // Word keys across the joins of a word longer than a piece.
        KeysCase {"WordLeftOverAHash", wordsAround(hash), {end, wordLeft, wordLeft, u"X"_s},
            wordsAround(u"X"_s + hash)},
        KeysCase {"WordRightOverAHash", wordsAround(hash), {down, lineStart, wordRight, wordRight, u"X"_s},
            Note {u"W"_s, {text(u"before "_s + hash + u" Xafter"_s)}}},
        KeysCase {"SelectWordLeftOverAHash", wordsAround(hash), {end, selectWordLeft, selectWordLeft, u"X"_s},
            Note {u"W"_s, {text(u"before X"_s)}}},
        KeysCase {"SelectWordRightOverAHash", wordsAround(hash),
            {down, lineStart, wordRight, selectWordRight, u"X"_s}, Note {u"W"_s, {text(u"before Xafter"_s)}}},
        KeysCase {"WordBackspaceOverAHash", wordsAround(hash), {end, wordLeft, wordBackspace},
            Note {u"W"_s, {text(u"before after"_s)}}},
        KeysCase {"WordDeleteOverAHash", wordsAround(hash), {end, wordLeft, wordLeft, wordDelete},
            Note {u"W"_s, {text(u"before after"_s)}}},
        KeysCase {"WordBackspaceFromInsideAHash", wordsAround(hash),
            QList<Press> {end, wordLeft, left} + repeated(left, 3000) + QList<Press> {wordBackspace},
            wordsAround(hash.right(3000))},
        KeysCase {"WordLeftOverChinese", wordsAround(chinese), {end, wordLeft, wordLeft, u"X"_s},
            wordsAround(u"X"_s + chinese)},
        KeysCase {"WordDeleteOverThai", wordsAround(thai), {end, wordLeft, wordLeft, wordDelete},
            Note {u"W"_s, {text(u"before after"_s)}}},
        KeysCase {"WordRightOverThai", wordsAround(thai),
            {down, lineStart, wordRight, selectWordRight, u"X"_s}, Note {u"W"_s, {text(u"before Xafter"_s)}}},
        // The caret never stops inside a character longer than a piece, nor does an edit cut it.
        KeysCase {"LeftOverALetterWithThousandsOfMarks", wordsAround(markedLetter),
            QList<Press> {end} + repeated(left, 7) + QList<Press> {u"X"_s},
            wordsAround(u"X"_s + markedLetter)},
        KeysCase {"RightOverALetterWithThousandsOfMarks", wordsAround(markedLetter),
            QList<Press> {down, lineStart} + repeated(right, 8) + QList<Press> {u"X"_s},
            wordsAround(markedLetter + u"X"_s)},
        KeysCase {"ShiftRightOverALetterWithThousandsOfMarks", wordsAround(markedLetter),
            QList<Press> {down, lineStart} + repeated(right, 7) + QList<Press> {shiftRight, u"X"_s},
            wordsAround(u"X"_s)},
        KeysCase {"DeleteTakesALetterWithThousandsOfMarks", wordsAround(markedLetter),
            QList<Press> {down, lineStart} + repeated(right, 7) + QList<Press> {deleteKey},
            Note {u"W"_s, {text(u"before  after"_s)}}},
        // A triple click takes the line's text and leaves its break: what comes next keeps its own line.
        KeysCase {"TypingOverATripleClickedToDo",
            {u"Tasks"_s, {todo(u"first task here"_s), todo(u"second task here"_s)}},
            {TripleClick {{1, 3}}, u"NEWTEXT"_s},
            Note {u"Tasks"_s, {todo(u"NEWTEXT"_s), todo(u"second task here"_s)}}},
        KeysCase {"DeleteOnATripleClickedLine", {u"T"_s, {text(u"one"_s), text(u"two"_s), text(u"three"_s)}},
            {TripleClick {{2, 1}}, deleteKey},
            Note {u"T"_s, {text(u"one"_s), text(u""_s), text(u"three"_s)}}},
        KeysCase {"BackspaceOnATripleClickedToDo",
            {u"T"_s, {todo(u"one"_s), todo(u"two"_s), todo(u"three"_s)}}, {TripleClick {{2, 1}}, backspace},
            Note {u"T"_s, {todo(u"one"_s), todo(u""_s), todo(u"three"_s)}}},
        KeysCase {"TypingOverATripleClickedTitle", {u"Title"_s, {text(u"body"_s)}},
            {TripleClick {{0, 2}}, u"New"_s}, Note {u"New"_s, {text(u"body"_s)}}},
        KeysCase {"ATitleOfDevanagariAndEmoji", {u"नमस्ते 😀😀"_s, {text(u"b"_s)}},
            QList<Press> {QKeyCombination(Qt::Key_Up), QKeyCombination(Qt::Key_End), left, backspace},
            Note {u"नमस्ते 😀"_s, {text(u"b"_s)}}}),
    [](const testing::TestParamInfo<KeysCase>& info) { return std::string(info.param.name); });

TEST_P(EveryScriptKeysTest, TheNoteIsWhatTheKeysGiveInOneBlock)
{
    const KeysCase& c = GetParam();
    Card pieces(c.note);
    Card whole(c.note, oneBlock);
    pieces.press(c.presses);
    whole.press(c.presses);
    EXPECT_EQ(file(pieces.view.note()), file(whole.view.note()));
    EXPECT_EQ(pieces.caret(), whole.caret());
    if (c.expected) {
        EXPECT_EQ(file(pieces.view.note()), file(*c.expected));
        EXPECT_EQ(file(whole.view.note()), file(*c.expected));
    }
    EXPECT_EQ(EditorText::note(*pieces.view.document()), pieces.view.note());
}

} // namespace

// Every piece of a line is laid out, aligned and stepped through in the line's direction, which follows
// its first strong letter as the text changes.
TEST(EveryScript, EveryPieceTakesTheDirectionOfItsLine)
{
    Card card({u"Ltr"_s, {text(latinThenHebrew), text(hebrewThenLatin)}});
    QTextDocument& doc = *card.view.document();
    const auto directions = [&](qsizetype paragraph) {
        QList<Qt::LayoutDirection> found;
        QTextBlock block = EditorText::paragraphBlock(doc, paragraph);
        do {
            found.append(block.textDirection());
            block = block.next();
        } while (EditorText::continuesLine(block));
        return found;
    };
    EXPECT_EQ(directions(1), QList<Qt::LayoutDirection>(2, Qt::LeftToRight));
    EXPECT_EQ(directions(2), QList<Qt::LayoutDirection>(2, Qt::RightToLeft));
    // A Hebrew letter typed at the start turns the whole first line.
    QTextCursor caret = card.view.textCursor();
    caret.setPosition(card.view.positionOf({1, 0}));
    card.view.setTextCursor(caret);
    card.press({u"ם"_s});
    EXPECT_EQ(directions(1), QList<Qt::LayoutDirection>(2, Qt::RightToLeft));
}

// Half a surrogate pair shown (an outside paste) reaches the note as U+FFFD, never as half a character.
TEST(EveryScript, ALoneSurrogateNeverReachesTheNote)
{
    Card card({u"T"_s, {text(u"a"_s)}});
    auto* mime = new QMimeData;
    mime->setText(u"b"_s + QChar(0xD835) + u"c"_s + QChar(0xDC00));
    QApplication::clipboard()->setMimeData(mime);
    card.press({end, QKeyCombination(Qt::ControlModifier | Qt::Key_V)});
    const Note expected {u"T"_s, {text(u"ab\uFFFDc\uFFFD"_s)}};
    EXPECT_EQ(file(card.view.note()), file(expected));
    ASSERT_FALSE(card.published.isEmpty());
    EXPECT_EQ(file(card.published.last()), file(expected));
}

// A long first line joined to the title (Backspace at its start, Delete at the title's end) becomes the
// title with its pieces, in one change of the document. What the caret stands in has the title's look at
// once; the rest gets it over the next turns of the event loop, while typing goes on, and nothing of that
// reaches the note.
TEST(EveryScript, ALongFirstLineJoinsTheTitleInOneChange)
{
    struct Join {
        QString line;
        bool fromTitle;
    };
    const QList<Join> joins {{QString(100'000, u'x'), false}, {u"word "_s.repeated(20'000) + u"end"_s, true}};
    const QFont title = EditorText::titleCharFormat(CardTextView::currentStyle()).font();
    // The turns of the event loop that give the rest of the line its look.
    const auto restyled = [](Card& card) {
        for (int turn = 0; turn < 10'000 && card.view.isRestyling(); ++turn)
            QApplication::processEvents();
    };
    for (const Join& join : joins) {
        Card card({u"T"_s, {text(join.line), text(u"after"_s)}});
        QTextDocument& doc = *card.view.document();
        ASSERT_GT(doc.blockCount(), 40);
        int changes = 0;
        QObject::connect(&doc, &QTextDocument::contentsChange, [&] { ++changes; });
        QTextCursor caret = card.view.textCursor();
        caret.setPosition(
            card.view.positionOf(join.fromTitle ? CardTextView::Spot {0, 1} : CardTextView::Spot {1, 0}));
        card.view.setTextCursor(caret);
        card.press({join.fromTitle ? deleteKey : backspace});
        EXPECT_EQ(file(card.view.note()), file(Note {u"T"_s + join.line, {text(u"after"_s)}}));
        EXPECT_LE(changes, 3) << "the joins were made one at a time";
        EXPECT_EQ(card.caret(), (CardTextView::Spot {0, 1}));
        EXPECT_EQ(QTextCursor(card.view.textCursor().block()).charFormat().font(), title);
        EXPECT_TRUE(card.view.isRestyling()) << "the whole line was laid out again at the key";

        card.press({u"!"_s});
        const qsizetype published = card.published.size();
        restyled(card);
        ASSERT_FALSE(card.view.isRestyling());
        EXPECT_EQ(card.published.size(), published);
        EXPECT_EQ(file(card.view.note()), file(Note {u"T!"_s + join.line, {text(u"after"_s)}}));
        for (QTextBlock block = doc.firstBlock(); block != doc.lastBlock(); block = block.next()) {
            ASSERT_LE(block.length() - 1, 2 * EditorText::longestPiece) << block.blockNumber();
            ASSERT_EQ(QTextCursor(block).charFormat().font(), title) << block.blockNumber();
        }
        EXPECT_NE(QTextCursor(doc.lastBlock()).charFormat().font(), title);
        EXPECT_EQ(card.view.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);

        // And back: Return at the title's start makes all of it a body line again.
        card.press({Qt::ControlModifier | Qt::Key_Home, QKeyCombination(Qt::Key_Return)});
        restyled(card);
        EXPECT_EQ(
            file(card.view.note()), file(Note {QString(), {text(u"T!"_s + join.line), text(u"after"_s)}}));
        for (QTextBlock block = doc.firstBlock().next(); block.isValid(); block = block.next())
            ASSERT_NE(QTextCursor(block).charFormat().font(), title) << block.blockNumber();
    }
}

// A triple click selects the text of the card line under the pointer, also in a line of pieces; what is
// typed then replaces it all, as in a line of one block, and the next line stays its own.
TEST(EveryScript, ATripleClickSelectsTheWholeLineOfPieces)
{
    const Note note {u"T"_s, {text(u"word "_s.repeated(1000) + u"end"_s), text(u"after"_s)}};
    QList<Note> results;
    for (const qsizetype piece : {EditorText::longestUnbrokenStretch, oneBlock}) {
        Card card(note, piece);
        card.view.resize(320, 4000);
        // A point in the line, in its second piece where there are pieces.
        QTextCursor at = card.view.textCursor();
        at.setPosition(card.view.positionOf({1, 3000}));
        const QPoint point = card.view.cursorRect(at).center();
        card.within([&] {
            QTest::mouseDClick(card.view.viewport(), Qt::LeftButton, {}, point);
            QTest::mousePress(card.view.viewport(), Qt::LeftButton, {}, point);
            QTest::mouseRelease(card.view.viewport(), Qt::LeftButton, {}, point);
        });
        const QTextCursor caret = card.view.textCursor();
        EXPECT_EQ(card.view.spotAt(caret.selectionStart()), (CardTextView::Spot {1, 0}));
        EXPECT_EQ(card.view.spotAt(caret.selectionEnd()), (CardTextView::Spot {1, 5003}));
        card.press({u"Z"_s});
        results.append(card.view.note());
    }
    EXPECT_EQ(file(results[0]), file(results[1]));
    EXPECT_EQ(file(results[0]), file(Note {u"T"_s, {text(u"Z"_s), text(u"after"_s)}}));
}

// A double click in a word longer than a piece selects all of it, as in a line of one block; what is typed
// then replaces the whole word.
TEST(EveryScript, ADoubleClickSelectsAWordAcrossJoins)
{
    for (const QString& word : {hash, chinese, thai}) {
        QList<Note> results;
        for (const qsizetype piece : {EditorText::longestUnbrokenStretch, oneBlock}) {
            Card card(wordsAround(word), piece);
            card.view.resize(320, 4000);
            // A point in the word's second piece where there are pieces.
            QTextCursor at = card.view.textCursor();
            at.setPosition(card.view.positionOf({1, 2500}));
            const QPoint point = card.view.cursorRect(at).center();
            card.within([&] { QTest::mouseDClick(card.view.viewport(), Qt::LeftButton, {}, point); });
            const QTextCursor caret = card.view.textCursor();
            EXPECT_EQ(card.view.spotAt(caret.selectionStart()), (CardTextView::Spot {1, 7}));
            EXPECT_EQ(card.view.spotAt(caret.selectionEnd()), (CardTextView::Spot {1, 7 + word.size()}));
            card.press({u"Z"_s});
            results.append(card.view.note());
        }
        EXPECT_EQ(file(results[0]), file(wordsAround(u"Z"_s)));
        EXPECT_EQ(file(results[1]), file(wordsAround(u"Z"_s)));
    }
}

// A double click on a word far longer than the card shows selects it and leaves the card still, as Qt does
// for a word of one block: a following click lands where the pointer is, and a triple click selects the line.
TEST(EveryScript, ADoubleClickOnAWordLongerThanTheCardKeepsTheCardStill)
{
    Card card(wordsAround(hash));
    QScrollBar* bar = card.view.verticalScrollBar();
    QTextCursor at = card.view.textCursor();
    at.setPosition(card.view.positionOf({1, 2500}));
    bar->setValue(bar->value() + card.view.cursorRect(at).center().y() - card.view.viewport()->height() / 2);
    const int scrolled = bar->value();
    ASSERT_GT(scrolled, 0) << "the word must reach far below the card's bottom";
    const QPoint point = card.view.cursorRect(at).center();
    card.within([&] { QTest::mouseDClick(card.view.viewport(), Qt::LeftButton, {}, point); });
    EXPECT_EQ(bar->value(), scrolled);
    QTextCursor caret = card.view.textCursor();
    EXPECT_EQ(card.view.spotAt(caret.selectionStart()), (CardTextView::Spot {1, 7}));
    EXPECT_EQ(card.view.spotAt(caret.selectionEnd()), (CardTextView::Spot {1, 7 + hash.size()}));
    card.within([&] {
        QTest::mousePress(card.view.viewport(), Qt::LeftButton, {}, point);
        QTest::mouseRelease(card.view.viewport(), Qt::LeftButton, {}, point);
    });
    caret = card.view.textCursor();
    EXPECT_EQ(card.view.spotAt(caret.selectionStart()), (CardTextView::Spot {1, 0}));
    EXPECT_EQ(card.view.spotAt(caret.selectionEnd()), (CardTextView::Spot {1, 13 + hash.size()}));
}
