#include "editor/CardTextView.h"

#include "editor/Clipboard.h"
#include "editor/EditorText.h"
#include "editor/EditPath.h"
#include "ink/Palette.h"
#include "settings/TextSize.h"

#include "DocumentDifference.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QImage>
#include <QInputMethodEvent>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>

#include <memory>
#include <ostream>
#include <random>

using namespace Qt::StringLiterals;

namespace pinwick {
inline void PrintTo(const Note& note, std::ostream* os)
{
    *os << "\n" << note.markdown().toStdString();
}
} // namespace pinwick

using namespace pinwick;

namespace {

LineShape shape(LineKind kind, int level = 0)
{
    return {kind, {level}};
}

Line line(LineKind kind, int level, const QString& text)
{
    return Line(shape(kind, level), text.isEmpty() ? QList<Run> {} : QList<Run> {{text, Style::plain}});
}

Line text(const QString& t)
{
    return line(LineKind::text(), 0, t);
}

Line bullet(const QString& t, int level = 0)
{
    return line(LineKind::bullet(), level, t);
}

Line numbered(const QString& t)
{
    return line(LineKind::numbered(), 0, t);
}

Line todo(const QString& t, bool done = false)
{
    return line(LineKind::todo(done), 0, t);
}

// The card's paper, opaque as the card window shows it.
QColor paper()
{
    QColor colour = Palette::paper();
    colour.setAlpha(255);
    return colour;
}

bool near(QColor a, QColor b, int tolerance = 24)
{
    return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance
        && std::abs(a.blue() - b.blue()) <= tolerance;
}

class CardTextViewTest : public testing::Test {
protected:
    CardTextView view;
    QList<Note> published;

    void SetUp() override
    {
        view.resize(320, 480);
        view.onChange = [this](const Note& note) { published.append(note); };
        view.show();
        QApplication::setActiveWindow(&view);
        view.setFocus();
        QApplication::processEvents();
    }

    void load(const Note& note)
    {
        view.show(note);
        QApplication::processEvents();
        ASSERT_TRUE(published.isEmpty()) << "showing a note must never report it";
    }

    void caretAt(qsizetype line, qsizetype offset)
    {
        QTextCursor caret = view.textCursor();
        caret.setPosition(view.positionOf({line, offset}));
        view.setTextCursor(caret);
    }

    void select(CardTextView::Spot from, CardTextView::Spot to)
    {
        QTextCursor caret = view.textCursor();
        caret.setPosition(view.positionOf(from));
        caret.setPosition(view.positionOf(to), QTextCursor::KeepAnchor);
        view.setTextCursor(caret);
    }

    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        QTest::keyClick(&view, key, modifiers);
    }

    void type(const QString& text) { QTest::keyClicks(&view, text); }

    void preedit(const QString& text)
    {
        QInputMethodEvent event(text, {{QInputMethodEvent::Cursor, int(text.size()), 1, {}}});
        QApplication::sendEvent(&view, &event);
    }

    void commit(const QString& text)
    {
        QInputMethodEvent event;
        event.setCommitString(text);
        QApplication::sendEvent(&view, &event);
    }

    QRect rectAt(int position)
    {
        QTextCursor at(view.document());
        at.setPosition(position);
        return view.cursorRect(at);
    }

    void undo() { key(Qt::Key_Z, Qt::ControlModifier); }
    void redo() { key(Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier); }

    QImage render()
    {
        QApplication::processEvents();
        QImage image(view.size(), QImage::Format_ARGB32_Premultiplied);
        image.fill(paper());
        view.render(&image);
        return image;
    }
};

// MARK: - Publishing

TEST_F(CardTextViewTest, EveryEditPublishesOnceAndNothingElseDoes)
{
    load(Note {u"T"_s, {bullet(u"a"_s)}});
    caretAt(1, 1);
    view.restyle();
    view.fixTypingAttributes();
    key(Qt::Key_Left);
    key(Qt::Key_End);
    key(Qt::Key_Home, Qt::ControlModifier);
    EXPECT_TRUE(published.isEmpty());

    caretAt(1, 1);
    type(u"b"_s);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {bullet(u"ab"_s)}}));

    key(Qt::Key_Return);
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {bullet(u"ab"_s), bullet(u""_s)}}));

    key(Qt::Key_Tab);
    ASSERT_EQ(published.size(), 3);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {bullet(u"ab"_s), bullet(u""_s, 1)}}));
    EXPECT_EQ(view.note(), published.last());

    // Showing the note just published changes nothing and reports nothing.
    view.show(published.last());
    EXPECT_EQ(published.size(), 3);
}

TEST_F(CardTextViewTest, ChangesThroughQtsOwnSlotsPublishOnceOnTheNextTurn)
{
    load(Note {u"T"_s, {text(u"a"_s)}});
    caretAt(1, 1);
    view.insertPlainText(u"bc"_s);
    view.insertPlainText(u"d"_s);
    QApplication::processEvents();
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"abcd"_s)}}));
    undo();
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"a"_s)}}));
}

TEST_F(CardTextViewTest, ShowReplacesTheTextAndForgetsUndo)
{
    load(Note {u"One"_s, {text(u"x"_s)}});
    caretAt(1, 1);
    type(u"y"_s);
    ASSERT_TRUE(view.undoStack()->canUndo());
    published.clear();
    load(Note {u"Two"_s, {todo(u"z"_s)}});
    EXPECT_FALSE(view.undoStack()->canUndo());
    EXPECT_EQ(view.document()->toPlainText(), u"Two\nz"_s);
}

TEST_F(CardTextViewTest, ShowCollapsesASelectionToItsStart)
{
    const Note before {u"One"_s, {text(u"abcdef"_s)}};
    const Note after {u"Two"_s, {text(u"abcdefg"_s)}};
    // Dragged either way, the caret lands where the selection began in the text.
    for (const auto& [from, to] : {std::pair<CardTextView::Spot, CardTextView::Spot> {{1, 1}, {1, 4}},
             std::pair<CardTextView::Spot, CardTextView::Spot> {{1, 4}, {1, 1}}}) {
        load(before);
        select(from, to);
        load(after);
        EXPECT_FALSE(view.textCursor().hasSelection());
        EXPECT_EQ(view.textCursor().position(), view.positionOf({1, 1}));
    }
    // A selection past the new end is clamped.
    load(before);
    select({1, 2}, {1, 6});
    load(Note {u"T"_s, {}});
    EXPECT_EQ(view.textCursor().position(), 1);
}

// MARK: - Typing rules

TEST_F(CardTextViewTest, ListPrefixAndSpaceStartAListThatOneUndoTakesBack)
{
    struct Case {
        QString prefix;
        LineKind kind;
        bool throughInputMethod;
    };
    const Case cases[] = {
        {u"-"_s, LineKind::bullet(), false},
        {u"*"_s, LineKind::bullet(), false},
        {u"1."_s, LineKind::numbered(), false},
        {u"12."_s, LineKind::numbered(), false},
        {u"[ ]"_s, LineKind::todo(false), false},
        {u"[]"_s, LineKind::todo(false), false},
        {u"-"_s, LineKind::bullet(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix.toStdString());
        published.clear();
        load(Note {u"T"_s, {text(u"above"_s), text(u""_s)}});
        caretAt(2, 0);
        type(c.prefix);
        const qsizetype before = published.size();
        if (c.throughInputMethod)
            commit(u" "_s);
        else
            type(u" "_s);
        ASSERT_EQ(published.size(), before + 1);
        EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"above"_s), line(c.kind, 0, u""_s)}}));
        EXPECT_EQ(view.undoStack()->undoText(), u"List"_s);

        undo();
        ASSERT_EQ(published.size(), before + 2);
        EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"above"_s), text(c.prefix)}}));
        view.show(Note::blank());
    }
}

TEST_F(CardTextViewTest, ListPrefixesInTheTitleOrInsideAListAreJustText)
{
    load(Note {u"T"_s, {bullet(u"x"_s)}});
    caretAt(0, 1);
    type(u" - "_s);
    caretAt(1, 0);
    type(u"- "_s);
    EXPECT_EQ(view.note(), (Note {u"T - "_s, {bullet(u"- x"_s)}}));
}

TEST_F(CardTextViewTest, BackspaceAtAListLineStartOutdentsThenJoins)
{
    load(Note {u"T"_s, {text(u"top"_s), bullet(u"a"_s), bullet(u"item"_s, 1)}});
    caretAt(3, 0);
    key(Qt::Key_Backspace);
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"top"_s), bullet(u"a"_s), bullet(u"item"_s)}}));
    EXPECT_EQ(view.undoStack()->undoText(), u"Outdent"_s);
    key(Qt::Key_Backspace);
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"top"_s), bullet(u"a"_s), text(u"item"_s)}}));
    key(Qt::Key_Backspace);
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"top"_s), bullet(u"aitem"_s)}}));
    EXPECT_EQ(published.size(), 3);
}

TEST_F(CardTextViewTest, ReturnFollowsTheListRules)
{
    struct Case {
        const char* name;
        Note note;
        CardTextView::Spot caret;
        Qt::KeyboardModifiers modifiers;
        Note expected;
    };
    const Case cases[] = {
        {"an empty bullet leaves the list", Note {u"T"_s, {bullet(u"a"_s), bullet(u""_s)}}, {2, 0},
            Qt::NoModifier, Note {u"T"_s, {bullet(u"a"_s), text(u""_s)}}},
        {"a bullet with text continues it, even at the end",
            Note {u"T"_s, {bullet(u"a"_s, 0), bullet(u"b"_s, 1)}}, {2, 1}, Qt::NoModifier,
            Note {u"T"_s, {bullet(u"a"_s), bullet(u"b"_s, 1), bullet(u""_s, 1)}}},
        {"a done to-do continues as an open one", Note {u"T"_s, {todo(u"ab"_s, true)}}, {1, 1},
            Qt::NoModifier, Note {u"T"_s, {todo(u"a"_s, true), todo(u"b"_s)}}},
        {"the title splits into a text line", Note {u"Title"_s, {}}, {0, 2}, Qt::NoModifier,
            Note {u"Ti"_s, {text(u"tle"_s)}}},
        {"Shift+Return is Return", Note {u"T"_s, {bullet(u"ab"_s)}}, {1, 1}, Qt::ShiftModifier,
            Note {u"T"_s, {bullet(u"a"_s), bullet(u"b"_s)}}},
        // Spaces after a marker would move the item's text, and the lines under it would leave it.
        {"Return before a space in a numbered item starts the new item at its text",
            Note {u"T"_s,
                {line(LineKind::numbered(), 0, u"Sign up and verify email"_s),
                    line(LineKind::numbered(), 1, u"enter mail"_s)}},
            {1, 11}, Qt::NoModifier,
            Note {u"T"_s,
                {line(LineKind::numbered(), 0, u"Sign up and"_s),
                    line(LineKind::numbered(), 0, u"verify email"_s),
                    line(LineKind::numbered(), 1, u"enter mail"_s)}}},
        {"Return before a space in a text line keeps it", Note {u"T"_s, {text(u"a b"_s)}}, {1, 1},
            Qt::NoModifier, Note {u"T"_s, {text(u"a"_s), text(u" b"_s)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        published.clear();
        load(c.note);
        caretAt(c.caret.line, c.caret.offset);
        key(Qt::Key_Return, c.modifiers);
        ASSERT_EQ(published.size(), 1);
        EXPECT_EQ(published.last(), c.expected);
        EXPECT_FALSE(view.document()->toPlainText().contains(QChar(0x2028)));
        view.show(Note::blank());
    }
}

TEST_F(CardTextViewTest, ReturnWithASelectionReplacesIt)
{
    load(Note {u"T"_s, {text(u"abcd"_s)}});
    select({1, 1}, {1, 3});
    key(Qt::Key_Enter);
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"a"_s), text(u"d"_s)}}));
}

TEST_F(CardTextViewTest, TabAndShiftTabMoveListLevels)
{
    load(Note {u"T"_s, {bullet(u"a"_s), bullet(u"b"_s)}});
    caretAt(2, 0);
    key(Qt::Key_Tab);
    EXPECT_EQ(
        view.bodyShapes(), (QList<LineShape> {shape(LineKind::bullet()), shape(LineKind::bullet(), 1)}));
    EXPECT_EQ(view.undoStack()->undoText(), u"Indent"_s);
    key(Qt::Key_Backtab); // as X11 sends it
    EXPECT_EQ(view.bodyShapes(), (QList<LineShape> {shape(LineKind::bullet()), shape(LineKind::bullet())}));
    EXPECT_EQ(view.undoStack()->undoText(), u"Outdent"_s);
    key(Qt::Key_Tab);
    key(Qt::Key_Tab, Qt::ShiftModifier); // as QTest sends it
    EXPECT_EQ(view.bodyShapes(), (QList<LineShape> {shape(LineKind::bullet()), shape(LineKind::bullet())}));
    EXPECT_EQ(published.size(), 4);

    // The first item cannot go deeper: Tab types a tab.
    caretAt(1, 0);
    key(Qt::Key_Tab);
    EXPECT_EQ(view.note().body.first().text(), u"\ta"_s);
}

TEST_F(CardTextViewTest, ListButtonsToggleTheTouchedLines)
{
    load(Note {u"T"_s, {bullet(u"a"_s), bullet(u"b"_s), bullet(u"c"_s)}});
    select({1, 0}, {3, 1});
    view.toggleLineKind(LineKind::bullet());
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"a"_s), text(u"b"_s), text(u"c"_s)}}));
    EXPECT_EQ(view.undoStack()->undoText(), u"List"_s);

    published.clear();
    load(Note {u"T"_s, {bullet(u"a"_s), text(u"b"_s), text(u"c"_s)}});
    // A selection ending at a line's start does not touch that line.
    select({1, 0}, {3, 0});
    published.clear();
    view.toggleLineKind(LineKind::todo(true));
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(view.note(), (Note {u"T"_s, {todo(u"a"_s), todo(u"b"_s), text(u"c"_s)}}));
}

TEST_F(CardTextViewTest, EscapeGoesToOnCancel)
{
    int cancels = 0;
    view.onCancel = [&] { ++cancels; };
    key(Qt::Key_Escape);
    EXPECT_EQ(cancels, 1);
}

// MARK: - Chips

TEST_F(CardTextViewTest, AChipIsOneCharacterForBackspaceAndDelete)
{
    const Note note {u"T"_s, {text(u"a{new}b"_s)}};
    load(note);
    EXPECT_EQ(view.document()->findBlockByNumber(1).text(), u"a\uFFFCb"_s);

    caretAt(1, 6); // just after the chip
    key(Qt::Key_Backspace);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"ab"_s)}}));
    EXPECT_EQ(view.undoStack()->undoText(), u"Typing"_s);
    undo();
    EXPECT_EQ(view.note(), note);

    caretAt(1, 1); // just before it
    key(Qt::Key_Delete);
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"ab"_s)}}));
}

TEST_F(CardTextViewTest, ATypedBracedWordBecomesAChip)
{
    load(Note {u"T"_s, {todo(u""_s)}});
    caretAt(1, 0);
    type(u"Press {pop}"_s);
    EXPECT_EQ(view.note(), (Note {u"T"_s, {todo(u"Press {pop}"_s)}}));
    EXPECT_EQ(view.document()->findBlockByNumber(1).text(), u"Press \uFFFC"_s);
    type(u"!"_s);
    EXPECT_EQ(view.note().body.first().text(), u"Press {pop}!"_s);
}

// MARK: - Inserted text and the clipboard

TEST_F(CardTextViewTest, LineEndsInInsertedTextMakeLines)
{
    load(Note {u"T"_s, {text(u""_s)}});
    caretAt(1, 0);
    commit(u"a\r\nb\rc\u2028d"_s);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"a"_s), text(u"b"_s), text(u"c"_s), text(u"d"_s)}}));
}

TEST_F(CardTextViewTest, PastingPlainTextWithCRLFGivesTwoLines)
{
    load(Note {u"T"_s, {text(u""_s)}});
    caretAt(1, 0);
    auto* mime = new QMimeData;
    mime->setText(u"a\r\nb"_s);
    QApplication::clipboard()->setMimeData(mime);
    key(Qt::Key_V, Qt::ControlModifier);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"a"_s), text(u"b"_s)}}));
    EXPECT_EQ(view.undoStack()->undoText(), u"Paste"_s);
    undo();
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u""_s)}}));
}

// Qt's word wrap costs the square of a stretch it cannot break: every line reaches Qt in pieces, the
// title too, so that no block holds a long such stretch and the card keeps wrapping by words.
TEST_F(CardTextViewTest, NoBlockHoldsALongStretchWithoutBreaks)
{
    const auto everyBlockIsShort = [&](const char* when) {
        for (QTextBlock block = view.document()->begin(); block.isValid(); block = block.next())
            ASSERT_LE(block.length() - 1, 2 * EditorText::longestPiece)
                << when << ", block " << block.blockNumber();
        EXPECT_EQ(view.wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere) << when;
    };
    const auto paste = [&](const QString& text) {
        auto* mime = new QMimeData;
        mime->setText(text);
        QApplication::clipboard()->setMimeData(mime);
        key(Qt::Key_V, Qt::ControlModifier);
    };
    load(Note {u"T"_s, {text(u"some words"_s)}});
    caretAt(1, 10);
    paste(QString(50'000, u'x'));
    ASSERT_EQ(published.size(), 1);
    everyBlockIsShort("pasted into a line");

    const QString title(50'000, u'y');
    view.show(Note {title, {text(u"after"_s)}});
    everyBlockIsShort("a title shown");
    caretAt(0, 25'000);
    type(u"z"_s);
    EXPECT_EQ(published.last().header, title.left(25'000) + u'z' + title.mid(25'000));
    caretAt(0, 0);
    paste(QString(50'000, u'w'));
    EXPECT_EQ(published.last().header.size(), 100'001);
    everyBlockIsShort("pasted into the title");
    undo();
    undo();
    EXPECT_EQ(view.note(), (Note {title, {text(u"after"_s)}}));
    redo();
    everyBlockIsShort("typed again");
    EXPECT_EQ(EditorText::note(*view.document()), view.note());
}

TEST_F(CardTextViewTest, PasteReplacesOnlyTheSelection)
{
    load(Note {u"T"_s, {todo(u"abc"_s), bullet(u"keep"_s)}});
    select({1, 1}, {1, 2});
    auto* mime = new QMimeData;
    mime->setText(u"XY"_s);
    QApplication::clipboard()->setMimeData(mime);
    view.paste();
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {todo(u"aXYc"_s), bullet(u"keep"_s)}}));
    EXPECT_EQ(view.spotAt(view.textCursor().position()), (CardTextView::Spot {1, 3}));
}

TEST_F(CardTextViewTest, CopyOffersCardLinesHTMLAndTextInThatOrder)
{
    load(Note {u"T"_s, {bullet(u"one"_s), bullet(u"two"_s, 1)}});
    select({1, 0}, {2, 3});
    view.copy();
    const QMimeData* copied = QApplication::clipboard()->mimeData();
    ASSERT_NE(copied, nullptr);
    EXPECT_EQ(copied->formats(),
        (QStringList {QString::fromLatin1(Clipboard::cardLinesType), u"text/html"_s, u"text/plain"_s}));

    // Into another card, the lines keep their shapes.
    CardTextView other;
    other.resize(300, 300);
    other.show(Note {u"U"_s, {text(u""_s)}});
    QTextCursor caret = other.textCursor();
    caret.movePosition(QTextCursor::End);
    other.setTextCursor(caret);
    Note got;
    other.onChange = [&](const Note& note) { got = note; };
    other.paste();
    EXPECT_EQ(got, (Note {u"U"_s, {bullet(u"one"_s), bullet(u"two"_s, 1)}}));

    // Part of one line is plain text only.
    select({1, 0}, {1, 2});
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->mimeData()->formats(), QStringList {u"text/plain"_s});
    EXPECT_EQ(QApplication::clipboard()->text(), u"on"_s);
}

TEST_F(CardTextViewTest, CutAndDropGoThroughTheEditPath)
{
    load(Note {u"T"_s, {text(u"abc"_s)}});
    select({1, 0}, {1, 1});
    key(Qt::Key_X, Qt::ControlModifier);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"bc"_s)}}));

    QMimeData mime;
    mime.setText(u"x\ny"_s);
    const QPoint end = rectAt(view.document()->findBlockByNumber(1).position() + 2).center();
    QDragEnterEvent enter(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &enter);
    QDropEvent drop(end, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(view.viewport(), &drop);
    ASSERT_EQ(published.size(), 2);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"bcx"_s), text(u"y"_s)}}));
    EXPECT_EQ(view.undoStack()->undoText(), u"Paste"_s);
}

TEST_F(CardTextViewTest, TheContextMenuEditsThroughTheSamePath)
{
    load(Note {u"T"_s, {text(u"abc"_s)}});
    const auto action = [](QMenu* menu, const QString& name) {
        for (QAction* a : menu->actions())
            if (a->objectName() == name)
                return a;
        return static_cast<QAction*>(nullptr);
    };
    std::unique_ptr<QMenu> menu(view.contextMenu({10, 10}));
    QAction* undoAction = action(menu.get(), u"edit-undo"_s);
    ASSERT_NE(undoAction, nullptr);
    EXPECT_FALSE(undoAction->isEnabled());

    select({1, 1}, {1, 2});
    menu.reset(view.contextMenu({10, 10}));
    ASSERT_NE(action(menu.get(), u"edit-cut"_s), nullptr);
    action(menu.get(), u"edit-cut"_s)->trigger();
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"ac"_s)}}));
    EXPECT_EQ(QApplication::clipboard()->text(), u"b"_s);

    select({1, 0}, {1, 1});
    menu.reset(view.contextMenu({10, 10}));
    action(menu.get(), u"edit-delete"_s)->trigger();
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"c"_s)}}));

    menu.reset(view.contextMenu({10, 10}));
    ASSERT_TRUE(action(menu.get(), u"edit-undo"_s)->isEnabled());
    action(menu.get(), u"edit-undo"_s)->trigger();
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"ac"_s)}}));
    EXPECT_EQ(published.size(), 3);
}

// MARK: - Styles

TEST_F(CardTextViewTest, BoldOverTitleAndBodyStylesOnlyTheBody)
{
    load(Note {u"Head"_s, {text(u"body"_s)}});
    select({0, 1}, {1, 2});
    key(Qt::Key_B, Qt::ControlModifier);
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(),
        (Note {
            u"Head"_s, {Line(shape(LineKind::text()), {{u"bo"_s, Style::bold}, {u"dy"_s, Style::plain}})}}));
    const QTextCharFormat title = view.document()->firstBlock().begin().fragment().charFormat();
    EXPECT_FALSE(title.hasProperty(EditorText::cardStyle));

    // All bold already: Bold takes it away.
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(view.note(), (Note {u"Head"_s, {text(u"body"_s)}}));

    // Only the title selected: nothing happens.
    published.clear();
    select({0, 0}, {0, 4});
    key(Qt::Key_I, Qt::ControlModifier);
    EXPECT_TRUE(published.isEmpty());
}

TEST_F(CardTextViewTest, StyleAtTheCaretAppliesToWhatIsTypedNext)
{
    load(Note {u"T"_s, {text(u"a"_s)}});
    caretAt(1, 1);
    key(Qt::Key_B, Qt::ControlModifier);
    EXPECT_TRUE(published.isEmpty());
    type(u"bc"_s);
    EXPECT_EQ(view.note(),
        (Note {u"T"_s, {Line(shape(LineKind::text()), {{u"a"_s, Style::plain}, {u"bc"_s, Style::bold}})}}));
    key(Qt::Key_B, Qt::ControlModifier);
    type(u"d"_s);
    EXPECT_EQ(view.note().body.first().runs().last(), (pinwick::Run {u"d"_s, Style::plain}));
}

// MARK: - Undo

TEST_F(CardTextViewTest, TypingIsOneStepUntilTheCaretJumpsOrTheLineEnds)
{
    const Note start {u"T"_s, {text(u""_s)}};
    load(start);
    caretAt(1, 0);
    type(u"abc"_s);
    key(Qt::Key_Return);
    type(u"de"_s);
    key(Qt::Key_Home);
    type(u"f"_s);
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"abc"_s), text(u"fde"_s)}}));
    EXPECT_EQ(view.undoStack()->count(), 4);

    const qsizetype before = published.size();
    undo();
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"abc"_s), text(u"de"_s)}}));
    undo();
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u"abc"_s), text(u""_s)}}));
    undo();
    undo();
    EXPECT_EQ(view.note(), start);
    ASSERT_EQ(published.size(), before + 4);
    EXPECT_EQ(published.last(), start);

    redo();
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"abc"_s)}}));
    EXPECT_EQ(view.spotAt(view.textCursor().position()), (CardTextView::Spot {1, 3}));
    redo();
    redo();
    redo();
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"abc"_s), text(u"fde"_s)}}));
}

TEST_F(CardTextViewTest, TypingAfterAnUndoStartsANewStep)
{
    load(Note {u"T"_s, {text(u""_s)}});
    caretAt(1, 0);
    type(u"ab"_s);
    undo();
    type(u"c"_s);
    undo();
    EXPECT_EQ(view.note(), (Note {u"T"_s, {text(u""_s)}}));
    EXPECT_FALSE(view.undoStack()->canRedo() && view.undoStack()->redoText() != u"Typing"_s);
}

TEST_F(CardTextViewTest, UndoingEveryStepOfALongSessionGivesBackTheStartAndRedoTheEnd)
{
    const Note start {u"Start"_s, {bullet(u"one {new}"_s), todo(u"two"_s), text(u"three"_s)}};
    load(start);
    caretAt(1, 2);
    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    const Press presses[] = {{Qt::Key_A, {}}, {Qt::Key_Space, {}}, {Qt::Key_Minus, {}}, {Qt::Key_1, {}},
        {Qt::Key_Period, {}}, {Qt::Key_BraceLeft, {}}, {Qt::Key_BraceRight, {}}, {Qt::Key_N, {}},
        {Qt::Key_E, {}}, {Qt::Key_W, {}}, {Qt::Key_Return, {}}, {Qt::Key_Return, Qt::ShiftModifier},
        {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Backtab, {}},
        {Qt::Key_Left, {}}, {Qt::Key_Right, {}}, {Qt::Key_Up, {}}, {Qt::Key_Down, {}}, {Qt::Key_Home, {}},
        {Qt::Key_End, {}}, {Qt::Key_Left, Qt::ShiftModifier}, {Qt::Key_B, Qt::ControlModifier},
        {Qt::Key_I, Qt::ControlModifier}, {Qt::Key_Backspace, Qt::ControlModifier}};
    quint32 seed = 12345;
    const auto next = [&] {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) & 0x7fff;
    };
    for (int i = 0; i < 400; ++i) {
        const Press& press = presses[next() % std::size(presses)];
        const QString text = press.key == Qt::Key_BraceLeft ? u"{"_s
            : press.key == Qt::Key_BraceRight               ? u"}"_s
                                                            : QString();
        if (!text.isEmpty())
            QTest::keyClick(&view, text.front().toLatin1());
        else
            key(press.key, press.modifiers);
        if (i % 50 == 49) {
            QList<CardTextView::Marker> boxes;
            for (const CardTextView::Marker& m : view.markers())
                if (m.shape.kind.isTodo())
                    boxes.append(m);
            if (!boxes.isEmpty())
                QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, boxes.first().box.center().toPoint());
        }
        ASSERT_EQ(view.note(), EditorText::note(*view.document())) << "after press " << i;
        ASSERT_FALSE(view.document()->toPlainText().contains(QChar(0x2028)));
    }
    ASSERT_FALSE(published.isEmpty());
    const Note end = view.note();
    EXPECT_EQ(published.last(), end);
    for (qsizetype i = 1; i < published.size(); ++i)
        EXPECT_NE(published[i], published[i - 1]) << "an unchanged note was reported at " << i;

    while (view.undoStack()->canUndo())
        undo();
    EXPECT_EQ(view.note(), start);
    while (view.undoStack()->canRedo())
        redo();
    EXPECT_EQ(view.note(), end);
}

// The edit path visits only what a keystroke touched; a second view settles
// the whole document after every edit, and the two never differ. Also with
// every line cut into pieces of a few units.
class CardTextViewEditPathTest : public testing::TestWithParam<qsizetype> {
protected:
    void SetUp() override { EditorText::longestPiece = GetParam(); }
    void TearDown() override { EditorText::longestPiece = EditorText::longestUnbrokenStretch; }
};

INSTANTIATE_TEST_SUITE_P(
    Pieces, CardTextViewEditPathTest, testing::Values(EditorText::longestUnbrokenStretch, qsizetype(7)));

TEST_P(CardTextViewEditPathTest, EditsSettleAsTheWholeDocumentPathDoes)
{
    QList<Line> lines;
    for (int i = 0; i < 24; ++i) {
        const LineKind kinds[]
            = {LineKind::bullet(), LineKind::numbered(), LineKind::todo(i % 4 == 0), LineKind::text()};
        lines.append(Line({kinds[i % 4], {i % 3}}, {{u"line {new} "_s + QString::number(i), Style::plain}}));
    }
    const Note start {u"Start {stack}"_s, Note::tidied(lines)};
    CardTextView subject;
    CardTextView reference;
    QList<Note> subjectNotes;
    QList<Note> referenceNotes;
    subject.onChange = [&](const Note& note) { subjectNotes.append(note); };
    reference.onChange = [&](const Note& note) { referenceNotes.append(note); };
    for (CardTextView* view : {&subject, &reference}) {
        view->resize(320, 2000);
        view->show();
        view->show(start);
        view->setTitleDot(CardColor::teal);
        QApplication::processEvents();
    }
    const auto both = [&](const std::function<void(CardTextView&)>& act) {
        act(subject);
        EditPath::wholeDocument = true;
        act(reference);
        QApplication::processEvents();
        EditPath::wholeDocument = false;
    };

    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        char text = 0;
    };
    const Press presses[] = {{Qt::Key_A, {}}, {Qt::Key_Space, {}}, {Qt::Key_Minus, {}}, {Qt::Key_1, {}},
        {Qt::Key_Period, {}}, {Qt::Key_BraceLeft, {}, '{'}, {Qt::Key_BraceRight, {}, '}'}, {Qt::Key_N, {}},
        {Qt::Key_E, {}}, {Qt::Key_W, {}}, {Qt::Key_Return, {}}, {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}},
        {Qt::Key_Tab, {}}, {Qt::Key_Backtab, {}}, {Qt::Key_Up, {}}, {Qt::Key_Down, {}}, {Qt::Key_Home, {}},
        {Qt::Key_End, {}}, {Qt::Key_Down, Qt::ShiftModifier}, {Qt::Key_Left, Qt::ShiftModifier},
        {Qt::Key_B, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_Backspace, Qt::ControlModifier}};
    std::mt19937 rng(2026);
    for (int i = 0; i < 600; ++i) {
        const Press& press = presses[std::uniform_int_distribution<int>(0, std::size(presses) - 1)(rng)];
        const int roll = std::uniform_int_distribution<int>(0, 40)(rng);
        both([&](CardTextView& view) {
            if (roll == 0) {
                // A checkbox ticked with the pointer.
                for (const CardTextView::Marker& m : view.markers()) {
                    if (m.shape.kind.isTodo()) {
                        QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, m.box.center().toPoint());
                        break;
                    }
                }
            } else if (roll == 1) {
                view.toggleLineKind(LineKind::numbered());
            } else if (press.text) {
                QTest::keyClick(&view, press.text);
            } else {
                QTest::keyClick(&view, press.key, press.modifiers);
            }
        });
        ASSERT_EQ(subject.note(), reference.note()) << "after step " << i;
        ASSERT_EQ(test::difference(*subject.document(), *reference.document()), "") << "after step " << i;
        ASSERT_EQ(subject.textCursor().position(), reference.textCursor().position()) << "after step " << i;
    }
    EXPECT_EQ(subjectNotes, referenceNotes);
    EXPECT_GT(subjectNotes.size(), 100);
    EXPECT_EQ(subject.undoStack()->count(), reference.undoStack()->count());
}

// MARK: - Long lines

// A line longer than a piece lies in several blocks; the joins between them are
// no text: positions, keys, copying, undo and the note read back all see one line.
TEST_F(CardTextViewTest, ALongLineLiesInPiecesThatTheTextNeverSees)
{
    const QString unbroken = QString(5000, u'x') + u" tail"_s;
    const QString words = u"word "_s.repeated(1200) + u"end"_s;
    const Note note {u"T"_s, {text(unbroken), bullet(words), bullet(u"after"_s)}};
    load(note);
    QTextDocument& doc = *view.document();
    EXPECT_GT(doc.blockCount(), 6);
    EXPECT_EQ(EditorText::paragraphCount(doc), 4);
    EXPECT_EQ(EditorText::note(doc), note);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        ASSERT_LE(block.length() - 1, EditorText::longestPiece) << "block " << block.blockNumber();
    // The line of words is cut where it may wrap, after a space.
    const QTextBlock wordsStart = EditorText::paragraphBlock(doc, 2);
    ASSERT_TRUE(EditorText::continuesLine(wordsStart.next()));
    EXPECT_TRUE(wordsStart.text().endsWith(u"word "_s)) << qPrintable(wordsStart.text().right(12));
    // One marker per line, at the line's first block.
    const QList<CardTextView::Marker> markers = view.markers();
    ASSERT_EQ(markers.size(), 2);
    EXPECT_EQ(markers[0].line, 1);
    EXPECT_EQ(markers[1].line, 2);
    EXPECT_LT(markers[0].baseline, markers[1].baseline);

    // Both sides of the first join are the same place in the line.
    const QTextBlock first = EditorText::paragraphBlock(doc, 1);
    const QTextBlock second = first.next();
    ASSERT_TRUE(EditorText::continuesLine(second));
    const qsizetype join = first.length() - 1;
    const int end = second.position() - 1;
    EXPECT_EQ(view.spotAt(end), (CardTextView::Spot {1, join}));
    EXPECT_EQ(view.spotAt(second.position()), (CardTextView::Spot {1, join}));
    EXPECT_EQ(view.spotAt(second.position() + 1), (CardTextView::Spot {1, join + 1}));
    EXPECT_EQ(view.positionOf({1, join + 1}), second.position() + 1);
    EXPECT_EQ(view.positionOf({2, 7}), wordsStart.position() + 7);

    const auto lineOne = [&] { return published.last().body[0].text(); };
    // Typed at the start of a piece: the letters go into the line at the join.
    QTextCursor caret = view.textCursor();
    caret.setPosition(second.position());
    view.setTextCursor(caret);
    type(u"ab"_s);
    ASSERT_FALSE(published.isEmpty());
    EXPECT_EQ(lineOne(), unbroken.left(join) + u"ab"_s + unbroken.mid(join));
    // Backspace takes characters, never only the join.
    key(Qt::Key_Backspace);
    key(Qt::Key_Backspace);
    EXPECT_EQ(lineOne(), unbroken);
    caret = view.textCursor();
    caret.setPosition(EditorText::paragraphBlock(doc, 1).next().position());
    view.setTextCursor(caret);
    key(Qt::Key_Backspace);
    EXPECT_EQ(lineOne(), unbroken.left(join - 1) + unbroken.mid(join));
    undo();
    EXPECT_EQ(view.note(), note);
    // So does Delete at the end of a piece; Right crosses a join in one step.
    caretAt(1, join - 1);
    key(Qt::Key_Right);
    EXPECT_EQ(view.spotAt(view.textCursor().position()), (CardTextView::Spot {1, join}));
    key(Qt::Key_Right);
    EXPECT_EQ(view.spotAt(view.textCursor().position()), (CardTextView::Spot {1, join + 1}));
    key(Qt::Key_Left);
    key(Qt::Key_Delete);
    EXPECT_EQ(lineOne(), unbroken.left(join) + unbroken.mid(join + 1));
    undo();
    EXPECT_EQ(view.note(), note);

    // Copied across a join: the text, nothing for the join.
    select({1, join - 2}, {1, join + 2});
    view.copy();
    EXPECT_EQ(QApplication::clipboard()->mimeData()->text(), u"xxxx"_s);
    // Return at a join ends the line there; the rest is a line of its own.
    caretAt(1, join);
    key(Qt::Key_Return);
    ASSERT_EQ(published.last().body.size(), 4);
    EXPECT_EQ(published.last().body[0].text(), unbroken.left(join));
    EXPECT_EQ(published.last().body[1].text(), unbroken.mid(join));
    EXPECT_EQ(published.last().body[2], note.body[1]);
    undo();
    EXPECT_EQ(view.note(), note);
    EXPECT_EQ(EditorText::note(doc), note);

    // A long line joined to the title becomes title, pieces and all, also when the title was empty.
    for (const QString& title : {u"T"_s, QString()}) {
        view.show(Note {title, {text(unbroken), bullet(u"after"_s)}});
        caretAt(1, 0);
        key(Qt::Key_Backspace);
        EXPECT_EQ(published.last(), (Note {title + unbroken, {bullet(u"after"_s)}}));
        EXPECT_EQ(EditorText::paragraphCount(doc), 2);
        const QTextBlock last = doc.lastBlock();
        for (QTextBlock block = doc.firstBlock(); block != last; block = block.next()) {
            EXPECT_TRUE(EditorText::isTitle(block)) << block.blockNumber();
            EXPECT_TRUE(block.charFormat().font().bold()) << block.blockNumber();
            EXPECT_TRUE(QTextCursor(block).charFormat().font().bold()) << block.blockNumber();
        }
        EXPECT_FALSE(EditorText::isTitle(last));
        EXPECT_EQ(view.spotAt(view.textCursor().position()), (CardTextView::Spot {0, title.size()}));
        undo();
        EXPECT_EQ(EditorText::note(doc), (Note {title, {text(unbroken), bullet(u"after"_s)}}));
    }
}

// Edits of lines in pieces settle as edits of the same lines in one block: one
// view cuts its lines into pieces of a few units, the other holds each line
// whole, both take the same keys, and their notes and carets never differ.
class CardTextViewPiecesTest : public testing::TestWithParam<unsigned> { };

// The last two sequences once found differences: two joins side by side (an emptied piece), an undo
// step merged across a cut.
INSTANTIATE_TEST_SUITE_P(Keys, CardTextViewPiecesTest, testing::Values(26u, 19u, 38u));

TEST_P(CardTextViewPiecesTest, EditsAcrossJoinsMatchEditsOfWholeLines)
{
    const QList<Line> lines {
        Line({LineKind::text(), {0}}, {{u"one long line of words to cut in pieces"_s, Style::plain}}),
        Line({LineKind::bullet(), {0}}, {{u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"_s, Style::plain}}),
        Line({LineKind::todo(false), {0}}, {{u"bold and "_s, Style::bold}, {u"plain text"_s, Style::plain}}),
        Line({LineKind::numbered(), {1}}, {{u"a numbered line of some length"_s, Style::plain}}),
    };
    const Note start {u"Start"_s, Note::tidied(lines)};
    const qsizetype whole = EditorText::longestPiece;
    const qsizetype small = 7;
    CardTextView subject;
    CardTextView reference;
    QList<Note> subjectNotes;
    QList<Note> referenceNotes;
    subject.onChange = [&](const Note& note) { subjectNotes.append(note); };
    reference.onChange = [&](const Note& note) { referenceNotes.append(note); };
    const auto both = [&](const std::function<void(CardTextView&)>& act) {
        EditorText::longestPiece = small;
        act(subject);
        EditorText::longestPiece = whole;
        act(reference);
        QApplication::processEvents();
    };
    both([&](CardTextView& view) {
        view.resize(320, 2000);
        view.show();
        view.show(start);
    });
    ASSERT_GT(subject.document()->blockCount(), 15);
    ASSERT_EQ(reference.document()->blockCount(), 5);

    struct Press {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
    };
    // Keys that move by what is shown (Up, Home) stay out: pieces are shown line by line. So do keys
    // that go by words: a word cut by a join ends there.
    const Press presses[] = {{Qt::Key_A, {}}, {Qt::Key_B, {}}, {Qt::Key_Space, {}}, {Qt::Key_Backspace, {}},
        {Qt::Key_Backspace, {}}, {Qt::Key_Delete, {}}, {Qt::Key_Delete, {}}, {Qt::Key_Return, {}},
        {Qt::Key_Left, {}}, {Qt::Key_Right, {}}, {Qt::Key_Right, {}}, {Qt::Key_Left, Qt::ShiftModifier},
        {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Right, Qt::ShiftModifier}, {Qt::Key_Tab, {}},
        {Qt::Key_Backtab, {}}, {Qt::Key_B, Qt::ControlModifier}, {Qt::Key_Z, Qt::ControlModifier},
        {Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}, {Qt::Key_X, Qt::ControlModifier},
        {Qt::Key_V, Qt::ControlModifier}};
    std::mt19937 rng(GetParam());
    for (int i = 0; i < 800; ++i) {
        const Press& press = presses[std::uniform_int_distribution<int>(0, std::size(presses) - 1)(rng)];
        const int roll = std::uniform_int_distribution<int>(0, 9)(rng);
        const int side = std::uniform_int_distribution<int>(0, 1)(rng);
        const Note now = reference.note();
        const qsizetype paragraph = std::uniform_int_distribution<qsizetype>(0, now.body.size())(rng);
        const qsizetype length = paragraph == 0 ? now.header.size() : now.body[paragraph - 1].text().size();
        const qsizetype offset = std::uniform_int_distribution<qsizetype>(0, length)(rng);
        both([&](CardTextView& view) {
            if (roll == 0) {
                // The caret put somewhere, on either side of a join it lands on.
                int position = view.positionOf({paragraph, offset});
                const QTextBlock block = view.document()->findBlock(position);
                if (side == 1 && position == block.position() + block.length() - 1
                    && EditorText::continuesLine(block.next()))
                    position = block.next().position();
                QTextCursor caret = view.textCursor();
                caret.setPosition(position);
                view.setTextCursor(caret);
            } else {
                QTest::keyClick(&view, press.key, press.modifiers);
            }
        });
        ASSERT_EQ(subject.note(), reference.note()) << "after step " << i;
        ASSERT_EQ(EditorText::note(*subject.document()), subject.note()) << "after step " << i;
        const QTextCursor a = subject.textCursor();
        const QTextCursor b = reference.textCursor();
        ASSERT_EQ(subject.spotAt(a.position()), reference.spotAt(b.position())) << "after step " << i;
        ASSERT_EQ(subject.spotAt(a.anchor()), reference.spotAt(b.anchor())) << "after step " << i;
        // Every piece looks like its whole line, without the gap below but on its last, in the direction
        // Qt gives the whole line; the title's room for the dot and the buttons is on its first block.
        const QTextDocument& pieces = *subject.document();
        const QTextDocument& lines = *reference.document();
        ASSERT_EQ(EditorText::paragraphCount(pieces), lines.blockCount()) << "after step " << i;
        QTextBlock piece = pieces.firstBlock();
        for (QTextBlock line = lines.firstBlock(); line.isValid(); line = line.next()) {
            const bool inPieces = EditorText::continuesLine(piece.next());
            do {
                QTextBlockFormat look = line.blockFormat();
                if (EditorText::continuesLine(piece.next()))
                    look.setBottomMargin(0);
                if (inPieces)
                    look.setLayoutDirection(line.textDirection());
                if (line.blockNumber() == 0 && piece.blockNumber() > 0) {
                    look.clearProperty(QTextFormat::TextIndent);
                    look.clearProperty(QTextFormat::BlockRightMargin);
                }
                ASSERT_EQ(piece.blockFormat(), look)
                    << "after step " << i << ", block " << piece.blockNumber();
                piece = piece.next();
            } while (EditorText::continuesLine(piece));
        }
    }
    EXPECT_EQ(subjectNotes, referenceNotes);
    EXPECT_GT(subjectNotes.size(), 100);
    EXPECT_GT(subject.document()->blockCount(), EditorText::paragraphCount(*subject.document()));
}

// The word keys in lines cut into pieces of a few units take the steps they take in lines of one block,
// whatever the words: a word cut by a join goes on past it.
TEST_P(CardTextViewPiecesTest, WordKeysAcrossJoinsMatchWordKeysInWholeLines)
{
    const Note start {u"A title, of words"_s,
        {text(u"one long line of words to cut in pieces"_s), bullet(u"xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx"_s),
            text(u"marks... (between) words--and  spaces,\tall_in_one"_s),
            text(u"汉字没有空格汉字没有空格 สวัสดีครับสวัสดีครับ"_s)}};
    const qsizetype whole = EditorText::longestPiece;
    CardTextView subject;
    CardTextView reference;
    const auto both = [&](const std::function<void(CardTextView&)>& act) {
        EditorText::longestPiece = 7;
        act(subject);
        EditorText::longestPiece = whole;
        act(reference);
        QApplication::processEvents();
    };
    both([&](CardTextView& view) {
        view.resize(320, 2000);
        view.show();
        view.show(start);
    });
    ASSERT_GT(subject.document()->blockCount(), 15);

    const QKeyCombination presses[] = {Qt::ControlModifier | Qt::Key_Left,
        Qt::ControlModifier | Qt::Key_Right, Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Left,
        Qt::ControlModifier | Qt::ShiftModifier | Qt::Key_Right, Qt::ControlModifier | Qt::Key_Backspace,
        Qt::ControlModifier | Qt::Key_Delete, QKeyCombination(Qt::Key_Left), QKeyCombination(Qt::Key_Right),
        QKeyCombination(Qt::Key_A), QKeyCombination(Qt::Key_B), QKeyCombination(Qt::Key_Space),
        QKeyCombination(Qt::Key_Space), QKeyCombination(Qt::Key_Period), QKeyCombination(Qt::Key_Return),
        QKeyCombination(Qt::Key_Backspace), Qt::ControlModifier | Qt::Key_Z};
    std::mt19937 rng(GetParam());
    for (int i = 0; i < 600; ++i) {
        const QKeyCombination press
            = presses[std::uniform_int_distribution<int>(0, std::size(presses) - 1)(rng)];
        const int roll = std::uniform_int_distribution<int>(0, 7)(rng);
        const Note now = reference.note();
        const qsizetype paragraph = std::uniform_int_distribution<qsizetype>(0, now.body.size())(rng);
        const qsizetype length = paragraph == 0 ? now.header.size() : now.body[paragraph - 1].text().size();
        const qsizetype offset = std::uniform_int_distribution<qsizetype>(0, length)(rng);
        both([&](CardTextView& view) {
            if (roll == 0) {
                QTextCursor caret = view.textCursor();
                caret.setPosition(view.positionOf({paragraph, offset}));
                view.setTextCursor(caret);
            } else {
                QTest::keyClick(&view, press.key(), press.keyboardModifiers());
            }
        });
        ASSERT_EQ(subject.note(), reference.note()) << "after step " << i;
        const QTextCursor a = subject.textCursor();
        const QTextCursor b = reference.textCursor();
        ASSERT_EQ(subject.spotAt(a.position()), reference.spotAt(b.position())) << "after step " << i;
        ASSERT_EQ(subject.spotAt(a.anchor()), reference.spotAt(b.anchor())) << "after step " << i;
    }
    EXPECT_GT(subject.document()->blockCount(), EditorText::paragraphCount(*subject.document()));
}

// MARK: - Input methods

TEST_F(CardTextViewTest, ACompositionNeverPublishesPartialText)
{
    load(Note {u"T"_s, {bullet(u""_s)}});
    caretAt(1, 0);
    preedit(u"n"_s);
    preedit(u"ni"_s);
    EXPECT_TRUE(view.isComposing());
    EXPECT_TRUE(published.isEmpty());
    EXPECT_EQ(view.note(), (Note {u"T"_s, {bullet(u""_s)}}));

    commit(u"\u4F60"_s);
    EXPECT_FALSE(view.isComposing());
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {bullet(u"\u4F60"_s)}}));

    // A cancelled composition reports nothing.
    preedit(u"x"_s);
    commit(u""_s);
    EXPECT_EQ(published.size(), 1);
}

TEST_F(CardTextViewTest, CommitCompositionKeepsTheComposedText)
{
    load(Note {u"T"_s, {text(u"a"_s)}});
    caretAt(1, 1);
    preedit(u"bc"_s);
    EXPECT_TRUE(published.isEmpty());
    view.commitComposition();
    EXPECT_FALSE(view.isComposing());
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {text(u"abc"_s)}}));
}

// MARK: - Pointer

TEST_F(CardTextViewTest, ACheckboxClickTogglesItAsOneUndoStep)
{
    view.reducesMotion = [] { return true; };
    load(Note {u"T"_s, {todo(u"a"_s), todo(u"b"_s)}});
    const QList<CardTextView::Marker> markers = view.markers();
    ASSERT_EQ(markers.size(), 2);
    const QRectF box = markers[1].box;
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, box.center().toPoint());
    ASSERT_EQ(published.size(), 1);
    EXPECT_EQ(published.last(), (Note {u"T"_s, {todo(u"a"_s), todo(u"b"_s, true)}}));
    EXPECT_EQ(view.undoStack()->undoText(), u"Checkbox"_s);
    EXPECT_FALSE(view.isAnimating());

    undo();
    EXPECT_EQ(published.last(), (Note {u"T"_s, {todo(u"a"_s), todo(u"b"_s)}}));

    // Just left of the box still hits it.
    QTest::mouseClick(
        view.viewport(), Qt::LeftButton, {}, QPoint(int(box.left()) - 6, int(box.center().y())));
    EXPECT_EQ(view.note(), (Note {u"T"_s, {todo(u"a"_s), todo(u"b"_s, true)}}));
}

TEST_F(CardTextViewTest, TickingABoxAnimatesAndUntickingDoesNot)
{
    qreal now = 10;
    view.clock = [&] { return now; };
    load(Note {u"T"_s, {todo(u"a"_s)}});
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.markers().first().box.center().toPoint());
    ASSERT_TRUE(view.motion().has_value());
    EXPECT_EQ(view.motion()->line, std::optional<qsizetype>(0));
    EXPECT_TRUE(view.isAnimating());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.markers().first().box.center().toPoint());
    ASSERT_TRUE(view.motion().has_value());
    EXPECT_FALSE(view.motion()->line.has_value());
    now = 10.31;
    // The next tick ends it; a loaded machine may be slow to deliver that tick.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !view.isAnimating(); }, 5000));
    EXPECT_FALSE(view.motion().has_value());
}

TEST_F(CardTextViewTest, APressInTheTitleGoesToTheCardUnlessShiftIsHeld)
{
    load(Note {u"Title"_s, {text(u"body"_s)}});
    int presses = 0;
    view.onHeaderPress = [&](QMouseEvent*) {
        ++presses;
        return true;
    };
    caretAt(1, 2);
    const QPoint inTitle = rectAt(view.positionOf({0, 2})).center();
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, inTitle);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, inTitle);
    EXPECT_EQ(presses, 1);
    EXPECT_EQ(view.spotAt(view.textCursor().position()), (CardTextView::Spot {1, 2}));

    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::ShiftModifier, inTitle);
    EXPECT_EQ(presses, 1);
    EXPECT_TRUE(view.textCursor().hasSelection());

    const QPoint inBody = rectAt(view.positionOf({1, 1})).center();
    EXPECT_GT(inBody.y(), view.headerBottom());
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, inBody);
    EXPECT_EQ(presses, 1);
}

TEST_F(CardTextViewTest, HoveringACheckboxMarksIt)
{
    load(Note {u"T"_s, {todo(u"a"_s)}});
    QTest::mouseMove(view.viewport(), view.markers().first().box.center().toPoint());
    EXPECT_EQ(view.hoveredCheckbox(), std::optional<qsizetype>(0));
    EXPECT_EQ(view.viewport()->cursor().shape(), Qt::PointingHandCursor);
    QTest::mouseMove(view.viewport(), QPoint(200, 300));
    EXPECT_FALSE(view.hoveredCheckbox().has_value());
}

// MARK: - Drawing

TEST_F(CardTextViewTest, MarkersSitOnTheLinesTheLayoutMade)
{
    load(Note {u"T"_s,
        {bullet(u"one"_s), line(LineKind::numbered(), 0, u"two"_s), line(LineKind::numbered(), 0, u"three"_s),
            todo(u"open"_s), todo(u"done"_s, true), bullet(u"deep"_s, 1), text(u"plain"_s)}});
    const QList<CardTextView::Marker> markers = view.markers();
    ASSERT_EQ(markers.size(), 6);
    EXPECT_EQ(markers[0].label, u"\u2022"_s);
    EXPECT_EQ(markers[1].label, u"1."_s);
    EXPECT_EQ(markers[2].label, u"2."_s);
    EXPECT_EQ(markers[5].label, u"\u25E6"_s);
    // Numbers are right-aligned against one edge.
    EXPECT_EQ(markers[1].box.right(), markers[2].box.right());
    const EditorStyle style = CardTextView::currentStyle();
    EXPECT_EQ(markers[5].box.left() - markers[0].box.left(), style.scaled(20));

    for (const CardTextView::Marker& marker : markers) {
        SCOPED_TRACE(marker.line);
        // The line's text, where Qt put it.
        const QRect caret = rectAt(view.positionOf({marker.line + 1, 0}));
        EXPECT_GE(marker.baseline, caret.top());
        EXPECT_LE(marker.baseline, caret.bottom() + 1);
        EXPECT_LT(marker.box.right(), caret.left() + 1);
    }

    const QImage image = render();
    // The open box is outlined in the soft ink, the done one filled with the accent.
    const QRectF open = markers[3].box;
    bool outlined = false;
    for (int y = int(open.top()) + 3; y < int(open.bottom()) - 3; ++y)
        outlined = outlined || near(image.pixelColor(int(open.left()) + 1, y), Palette::inkSoft(), 40);
    EXPECT_TRUE(outlined);
    EXPECT_TRUE(near(image.pixelColor(open.center().toPoint()), paper()));
    const QRectF done = markers[4].box;
    EXPECT_TRUE(near(image.pixelColor(int(done.left()) + 3, int(done.top()) + 3), Palette::accent()));
    // A bullet leaves ink in its box; the text line has no marker.
    const QRectF dot = markers[0].box;
    bool inked = false;
    for (int y = int(dot.top()); y < int(dot.bottom()); ++y)
        for (int x = int(dot.left()); x < int(dot.right()); ++x)
            inked = inked || !near(image.pixelColor(x, y), paper(), 8);
    EXPECT_TRUE(inked);
}

TEST_F(CardTextViewTest, ProgressRowShowsUnderTheTitleFromTwoTodos)
{
    load(Note {u"T"_s, {todo(u"a"_s, true), todo(u""_s)}});
    const qreal singleBottom = view.headerBottom();
    const EditorStyle style = CardTextView::currentStyle();

    load(Note {u"T"_s, {todo(u"a"_s, true), todo(u"b"_s)}});
    EXPECT_EQ(view.headerBottom() - singleBottom, style.scaled(26) - style.scaled(6));
    const QImage image = render();
    const QRect title = rectAt(0);
    const int trackY = title.bottom() + style.scaled(4) + style.scaled(5) + 1;
    EXPECT_TRUE(near(image.pixelColor(9, trackY), Palette::accent()));
    bool restOfTrack = false;
    for (int x = 9; x < view.width() / 2; ++x)
        restOfTrack = restOfTrack
            || (!near(image.pixelColor(x, trackY), paper(), 4)
                && !near(image.pixelColor(x, trackY), Palette::accent()));
    EXPECT_TRUE(restOfTrack);
}

TEST_F(CardTextViewTest, ChipsInDoneLinesAreDrawnFainter)
{
    load(Note {u"T"_s, {todo(u"{new}"_s, true), todo(u"{new}"_s)}});
    const QImage image = render();
    // How far a chip's pixels are from the paper, summed.
    const auto ink = [&](qsizetype line) {
        const QRect chip = rectAt(view.document()->findBlockByNumber(int(line)).position());
        qint64 sum = 0;
        for (int y = chip.top(); y <= chip.bottom(); ++y) {
            for (int x = chip.left(); x < chip.left() + 20; ++x) {
                const QColor c = image.pixelColor(x, y);
                sum += std::abs(c.red() - paper().red()) + std::abs(c.green() - paper().green())
                    + std::abs(c.blue() - paper().blue());
            }
        }
        return double(sum);
    };
    const double done = ink(1);
    const double open = ink(2);
    ASSERT_GT(open, 0);
    EXPECT_NEAR(done / open, 0.6, 0.12);
}

TEST_F(CardTextViewTest, SelectedTextOfADoneToDoKeepsItsSoftColour)
{
    load(Note {u"T"_s, {todo(u"Wash the windows"_s, true)}});
    const QRect first = rectAt(view.positionOf({1, 0}));
    const QRect last = rectAt(view.positionOf({1, 16}));
    // Up to the caret, which is drawn in ink of its own.
    const QRect line(first.topLeft(), QPoint(last.left() - 2, first.bottom()));
    // The darkest pixel of the line's letters.
    const auto darkest = [&](const QImage& image) {
        QColor found = paper();
        for (int y = line.top(); y <= line.bottom(); ++y) {
            for (int x = line.left(); x <= line.right(); ++x) {
                const QColor c = image.pixelColor(x, y);
                if (c.lightness() < found.lightness())
                    found = c;
            }
        }
        return found;
    };
    const QColor plain = darkest(render());
    ASSERT_TRUE(near(plain, Palette::inkSoft(), 30));
    select({1, 0}, {1, 16});
    const QImage selected = render();
    EXPECT_TRUE(near(selected.pixelColor(line.left() + 1, line.top() + 1), Palette::highlight(), 4));
    EXPECT_TRUE(near(darkest(selected), plain, 16));
}

TEST_F(CardTextViewTest, ASelectedChipShowsItsSelectedLook)
{
    load(Note {u"T"_s, {text(u"a{new}b"_s)}});
    const QRect chip = rectAt(view.positionOf({1, 1}));
    const QPoint inSquare(chip.left() + 2, chip.center().y());
    EXPECT_FALSE(near(render().pixelColor(inSquare), Palette::accent(), 4));
    select({1, 0}, {1, 7});
    ASSERT_TRUE(view.hasFocus());
    EXPECT_TRUE(near(render().pixelColor(inSquare), Palette::accent(), 4));
}

TEST_F(CardTextViewTest, RestyleFollowsTheTextSize)
{
    load(Note {u"T"_s, {bullet(u"a"_s), bullet(u"b"_s, 1), todo(u"c"_s)}});
    struct Restore {
        ~Restore() { TextSizes::setCurrent(TextSize::standard); }
    } restore;
    TextSizes::setCurrent(TextSize::large);
    view.restyle();
    EXPECT_TRUE(published.isEmpty());
    const QTextBlock first = view.document()->findBlockByNumber(1);
    EXPECT_EQ(first.begin().fragment().charFormat().font().pixelSize(), 17);
    EXPECT_EQ(view.document()->firstBlock().begin().fragment().charFormat().font().pixelSize(), 19);
    EXPECT_EQ(view.document()->findBlockByNumber(2).blockFormat().leftMargin(), 2 * 26);
    const QList<CardTextView::Marker> markers = view.markers();
    ASSERT_EQ(markers.size(), 3);
    EXPECT_EQ(markers[1].box.left() - markers[0].box.left(), 26);
    EXPECT_EQ(markers[2].box.width(), 20);
}

TEST_F(CardTextViewTest, PlaceholderShowsOnlyOnAnEmptyCard)
{
    const auto faint = [&] {
        const QImage image = render();
        for (int y = 0; y < 30; ++y)
            for (int x = 0; x < 80; ++x)
                if (near(image.pixelColor(x, y), Palette::inkFaint(), 10))
                    return true;
        return false;
    };
    EXPECT_TRUE(faint());
    type(u"x"_s);
    EXPECT_FALSE(faint());
}

TEST_F(CardTextViewTest, TheTitleDotKeepsRoomBeforeTheTitle)
{
    load(Note {u"Title"_s, {}});
    const int plainLeft = rectAt(0).left();
    view.setTitleDot(CardColor::teal);
    QApplication::processEvents();
    const QRectF room = view.dotRoom();
    EXPECT_NEAR(rectAt(0).left() - plainLeft, room.right(), 1);
    const std::optional<QRectF> target = view.dotTarget();
    ASSERT_TRUE(target.has_value());
    const EditorStyle style = CardTextView::currentStyle();
    EXPECT_EQ(target->width(), style.scaled(10) + style.scaled(6));
    const QImage image = render();
    EXPECT_TRUE(near(image.pixelColor(target->center().toPoint()), Palette::CardColors {}[CardColor::teal]));
    EXPECT_TRUE(published.isEmpty());
}

} // namespace

// MARK: - Keys over whole lines and code

TEST_F(CardTextViewTest, KeysMoveWholeLinesAndLeaveCodeUnstyled)
{
    const Line fence = text(u"```"_s);
    const Line code = text(u"x = a*b"_s);
    struct Case {
        const char* name;
        Note note;
        std::function<void()> keys;
        Note expected;
    };
    const Case cases[] = {
        {"Shift+Down, Ctrl+X at a line's start, Ctrl+V at another's moves the line with its break",
            Note {u"T"_s, {bullet(u"move me"_s), bullet(u"stay"_s), todo(u"last"_s)}},
            [&] {
                caretAt(1, 0);
                key(Qt::Key_Down, Qt::ShiftModifier);
                key(Qt::Key_X, Qt::ControlModifier);
                caretAt(2, 0);
                key(Qt::Key_V, Qt::ControlModifier);
            },
            Note {u"T"_s, {bullet(u"stay"_s), bullet(u"move me"_s), todo(u"last"_s)}}},
        {"Ctrl+B over fenced code styles nothing", Note {u"T"_s, {fence, code, fence, text(u"after"_s)}},
            [&] {
                select({2, 0}, {4, 5});
                key(Qt::Key_B, Qt::ControlModifier);
            },
            Note {u"T"_s, {fence, code, fence, Line(shape(LineKind::text()), {{u"after"_s, Style::bold}})}}},
        {"Ctrl+I in indented code leaves what is typed next plain",
            Note {u"T"_s, {text(u"Run:"_s), text(u""_s), text(u"    y = *p"_s)}},
            [&] {
                caretAt(3, 4);
                key(Qt::Key_I, Qt::ControlModifier);
                type(u"z"_s);
            },
            Note {u"T"_s, {text(u"Run:"_s), text(u""_s), text(u"    zy = *p"_s)}}},
        {"Ctrl+B on a word of a code span makes the whole span bold",
            Note {u"T"_s, {text(u"Run `make install` now"_s)}},
            [&] {
                select({1, 10}, {1, 17});
                key(Qt::Key_B, Qt::ControlModifier);
            },
            Note {u"T"_s,
                {Line(shape(LineKind::text()),
                    {{u"Run "_s, Style::plain}, {u"`make install`"_s, Style::bold},
                        {u" now"_s, Style::plain}})}}},
        {"Ctrl+I from inside a web address on takes in the whole address",
            Note {u"T"_s, {text(u"See https://example.com today"_s)}},
            [&] {
                select({1, 12}, {1, 29});
                key(Qt::Key_I, Qt::ControlModifier);
            },
            Note {u"T"_s,
                {Line(shape(LineKind::text()),
                    {{u"See "_s, Style::plain}, {u"https://example.com today"_s, Style::italic}})}}},
        // The card shows a style as its file reads it.
        {"Ctrl+B over a whole table row leaves its bars plain",
            Note {u"T"_s, {text(u"x | y"_s), text(u"--- | ---"_s), text(u"a | b"_s)}},
            [&] {
                select({3, 0}, {3, 5});
                key(Qt::Key_B, Qt::ControlModifier);
            },
            Note {u"T"_s,
                {text(u"x | y"_s), text(u"--- | ---"_s),
                    Line(shape(LineKind::text()),
                        {{u"a"_s, Style::bold}, {u" | "_s, Style::plain}, {u"b"_s, Style::bold}})}}},
        {"Ctrl+I from before a reference link into its text covers the link",
            Note {u"T"_s,
                {text(u"Reference: [spec][cm-spec] and more"_s), text(u""_s),
                    text(u"[cm-spec]: https://spec.commonmark.org/"_s)}},
            [&] {
                select({1, 5}, {1, 14});
                key(Qt::Key_I, Qt::ControlModifier);
            },
            Note {u"T"_s,
                {Line(shape(LineKind::text()),
                     {{u"Refer"_s, Style::plain}, {u"ence: [spec][cm-spec]"_s, Style::italic},
                         {u" and more"_s, Style::plain}}),
                    text(u""_s), text(u"[cm-spec]: https://spec.commonmark.org/"_s)}}},
        {"Ctrl+B from an inline link's text into its address covers the link",
            Note {u"T"_s, {text(u"See [#142](https://github.com/a/b/pull/142) now"_s)}},
            [&] {
                select({1, 7}, {1, 30});
                key(Qt::Key_B, Qt::ControlModifier);
            },
            Note {u"T"_s,
                {Line(shape(LineKind::text()),
                    {{u"See "_s, Style::plain}, {u"[#142](https://github.com/a/b/pull/142)"_s, Style::bold},
                        {u" now"_s, Style::plain}})}}},
        {"Ctrl+B on part of a shortcut reference link covers the link",
            Note {u"T"_s, {text(u"See [Alpha] now"_s), text(u""_s), text(u"[alpha]: https://a.example"_s)}},
            [&] {
                select({1, 5}, {1, 7});
                key(Qt::Key_B, Qt::ControlModifier);
            },
            Note {u"T"_s,
                {Line(shape(LineKind::text()),
                     {{u"See "_s, Style::plain}, {u"[Alpha]"_s, Style::bold}, {u" now"_s, Style::plain}}),
                    text(u""_s), text(u"[alpha]: https://a.example"_s)}}},
        {"Ctrl+I on a link's title covers the link and keeps the title's stars",
            Note::fromMarkdown(u"# T\n\nSee [link](https://example.com/x \"Title *here*\") now\n"_s),
            [&] {
                select({1, 34}, {1, 39});
                key(Qt::Key_I, Qt::ControlModifier);
            },
            Note {u"T"_s,
                {Line(shape(LineKind::text()),
                    {{u"See "_s, Style::plain},
                        {u"[link](https://example.com/x \"Title *here*\")"_s, Style::italic},
                        {u" now"_s, Style::plain}})}}},
        {"Ctrl+B on part of an e-mail address covers the address",
            Note {u"T"_s, {text(u"Mail a_b@example.com now"_s)}},
            [&] {
                select({1, 6}, {1, 10});
                key(Qt::Key_B, Qt::ControlModifier);
            },
            Note {u"T"_s,
                {Line(shape(LineKind::text()),
                    {{u"Mail "_s, Style::plain}, {u"a_b@example.com"_s, Style::bold},
                        {u" now"_s, Style::plain}})}}},
        // A fence changed by a key: the lines after it read as the card's file reads them.
        {"Q typed before an opening fence",
            Note::fromMarkdown(u"# T\n\n```\ncode\n```\nSee \\*not emphasis\\*\n"_s),
            [&] {
                caretAt(1, 0);
                type(u"Q"_s);
            },
            Note {u"T"_s, {text(u"Q```"_s), text(u"code"_s), fence, text(u"See \\*not emphasis\\*"_s)}}},
        {"Q typed before an opening fence and deleted",
            Note::fromMarkdown(u"# T\n\n```\ncode\n```\nSee \\*not emphasis\\*\n"_s),
            [&] {
                caretAt(1, 0);
                type(u"Q"_s);
                key(Qt::Key_Backspace);
            },
            Note {u"T"_s, {fence, text(u"code"_s), fence, text(u"See *not emphasis*"_s)}}},
        // Return in indented code: the new line is indented as the block, and typing goes on after that.
        {"Return inside indented code, then typing",
            Note::fromMarkdown(u"# T\n\nRun:\n\n    make all\n    make check\n"_s),
            [&] {
                caretAt(3, 9);
                key(Qt::Key_Return);
                type(u"x"_s);
            },
            Note {u"T"_s,
                {text(u"Run:"_s), text(u""_s), text(u"    make "_s), text(u"    xall"_s),
                    text(u"    make check"_s)}}},
        // An item whose number grows a digit takes the paragraph under it along: the card reads it anew.
        {"Return after the first of nine items, with a paragraph under the ninth",
            Note::fromMarkdown(
                u"# T\n\n1. a\n2. b\n3. c\n4. d\n5. e\n6. f\n7. g\n8. h\n9. i\n\n   More about i.\n"_s),
            [&] {
                caretAt(1, 1);
                key(Qt::Key_Return);
                type(u"z"_s);
            },
            Note {u"T"_s,
                {numbered(u"a"_s), numbered(u"z"_s), numbered(u"b"_s), numbered(u"c"_s), numbered(u"d"_s),
                    numbered(u"e"_s), numbered(u"f"_s), numbered(u"g"_s), numbered(u"h"_s), numbered(u"i"_s),
                    text(u""_s), text(u"    More about i."_s)}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        published.clear();
        load(c.note);
        c.keys();
        EXPECT_EQ(view.note(), c.expected);
        view.show(Note::blank());
    }
}
