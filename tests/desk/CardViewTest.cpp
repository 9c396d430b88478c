/*
 * Drives a card's view, mostly inside a real card window, and checks what it shows and what it
 * sends. A test hands the view a face with apply, then acts as the user through keys, mouse events
 * or fired buttons, and the resulting commands, enlarge wishes and drops land in the fixture's
 * lists. Alerts are recorded too, so a test can answer one later, even after the card has changed
 * or gone. The window owns the view: deleting the window deletes both, unless the view was taken
 * out before. Tests that need the keyboard focus show and activate the window first.
 */
#include "card/CardView.h"
#include "card/ActionButton.h"
#include "card/CardShape.h"
#include "card/CardWindow.h"
#include "card/ColorPickerView.h"
#include "card/ColorTarget.h"
#include "card/FormatBar.h"
#include "card/HoverButtons.h"
#include "editor/CardTextView.h"
#include "platform/Popover.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDeadlineTimer>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <QUndoGroup>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// Builds a face from Markdown, without a colour unless one is given. Tests that need a spread mark
// set it on the result.
CardFace face(const char* id, const QString& markdown, std::optional<CardColor> color = std::nullopt)
{
    return CardFace {CardID(QString::fromUtf8(id)), Note::fromMarkdown(markdown), color, std::nullopt};
}

// An alert that was asked for, with the callback that answers it. Calling done with an index into
// spec.buttons stands for the user's press on that button.
struct Recorded {
    QWidget* window = nullptr;
    AlertSpec spec;
    std::function<void(AlertResponse)> done;
};

class CardViewTest : public testing::Test {
protected:
    void SetUp() override
    {
        // The handlers are set before the drag is handed on, so the view has them whether it
        // copies the drag or refers to it.
        drag.moved = [this](const UpRect& frame) { moves << frame; };
        drag.dropped = [this](const UpRect& frame) { drops << frame; };
        view = new CardView(
            CardView::Home::desktop(drag), [this](const Command& c) { sent.push_back(c); },
            [this](bool on) { enlargeWishes << on; });
        // The spec is copied into the record, because the reference need not outlive this call
        // while the answer may come much later.
        view->presentAlert = [this](QWidget* w, const AlertSpec& s, std::function<void(AlertResponse)> done) {
            alerts.push_back({w, s, std::move(done)});
        };
        window = new CardWindow(view, {}, &history);
        window->resize(200, 160);
    }

    // Runs before the fixture's members are destroyed, so the view's callbacks still find their
    // lists and the undo group. A test that has got rid of the window itself sets the pointer to
    // null, and deleting null does nothing.
    void TearDown() override { delete window; }

    // Key input and editing need the focus, which a widget has only in the active window.
    // Activation is up to the window system and comes later, hence the wait.
    void showActive()
    {
        window->show();
        window->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(window));
    }

    WindowDrag drag;
    CardView* view = nullptr;
    CardWindow* window = nullptr;
    QUndoGroup history;
    std::vector<Command> sent;
    // One entry for each wish: true to enlarge the card, false to shrink it back.
    QList<bool> enlargeWishes;
    QList<UpRect> moves;
    QList<UpRect> drops;
    std::vector<Recorded> alerts;
};

TEST_F(CardViewTest, SameCardKeepsTheCaretAnotherCardEndsEditing)
{
    view->apply(face("a", u"# Title\n\nfirst line\n"_s), false, false);
    showActive();
    // Ranges count in the shown text, without Markdown signs: "Title" and its line break are 6
    // units, so 8 lies after "fi" in the body. A length of 0 is a bare caret.
    view->focusEditor(CardView::Range {8, 0});
    ASSERT_TRUE(view->isEditing());
    EXPECT_FALSE(view->formatBar()->isHidden());

    // New text for the same card: editing and the caret stay.
    view->apply(face("a", u"# Title\n\nfirst line!\n"_s), false, false);
    EXPECT_TRUE(view->isEditing());
    // The "!" came in behind the caret, so the caret's position does not shift.
    EXPECT_EQ(view->editor()->textCursor().position(), 8);

    // Another card with the same text keeps the focus too.
    view->apply(face("b", u"# Title\n\nfirst line!\n"_s), false, false);
    EXPECT_TRUE(view->isEditing());

    // Another card with other text ends editing and hides the format bar.
    view->apply(face("c", u"# Other\n"_s), false, false);
    EXPECT_FALSE(view->isEditing());
    EXPECT_TRUE(view->formatBar()->isHidden());
    EXPECT_FALSE(view->editor()->hasFocus());
    EXPECT_TRUE(sent.empty()); // shown notes are never reported back
}

// Another program's text for the card under the caret, on the desk as in the stack's page: letters
// that came in right after the caret's word leave the caret after them, never inside that word.
// A card long enough is taken in over several turns: the caret's place lies in lines not yet in again.
TEST_F(CardViewTest, TextFromElsewhereUnderTheCaretLeavesItOutOfWordsTypedThere)
{
    QString lines;
    for (int i = 0; i < 1'500; ++i)
        lines += u"- line %1\n"_s.arg(i);
    const struct {
        const char* what;
        QString before;
        QString after;
    } cases[] = {
        {"a short card", u"# Plan\n\n- base a2\n"_s, u"# Plan\n\n- base a21\n"_s},
        {"a card of 1,500 lines", u"# Plan\n\n"_s + lines, u"# Plan\n\n"_s + lines.chopped(1) + u"x\n"_s},
    };
    showActive();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Showing another card first makes "a" a newly shown card in each case, rather than an
        // update of the text left by the case before.
        view->apply(face("b", u"# Other\n"_s), false, false);
        view->apply(face("a", c.before), false, false);
        const QDeadlineTimer deadline(60'000);
        // The long card loads over several turns of the event loop, so the loop has to run until
        // the text is whole. The deadline turns a load that never ends into a failure instead of a
        // hang.
        while (view->editor()->isLoading() && !deadline.hasExpired())
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        ASSERT_FALSE(view->editor()->isLoading()) << "the card was not whole after a minute";
        // characterCount includes the final paragraph separator, so one less is the last position
        // a caret can take.
        const int end = view->editor()->document()->characterCount() - 1;
        view->focusEditor(CardView::Range {end, 0});
        ASSERT_TRUE(view->isEditing());
        view->apply(face("a", c.after), false, false);
        // Staying at end would leave the caret before the new character, inside the word.
        EXPECT_EQ(view->editor()->textCursor().position(), end + 1);
    }
}

// The other desk saved between two words, then typed its next word: the user's next word, typed after
// theirs came in, touches neither.
TEST_F(CardViewTest, TheUsersNextWordTouchesNoWordThatCameIn)
{
    view->apply(face("a", u"# Plan\n\n- start b16 b17 a1\n"_s), false, false);
    showActive();
    // After "b17".
    const int afterWord = int(QStringView(u"Plan\nstart b16 b17").size());
    view->focusEditor(CardView::Range {afterWord, 0});
    ASSERT_TRUE(view->isEditing());
    // The first text replaces the words around the caret and ends in a space; the second puts
    // "a21" behind that space. The caret has to come through both changes.
    view->apply(face("a", u"# Plan\n\n- start a1 a20 \n"_s), false, false);
    view->apply(face("a", u"# Plan\n\n- start a1 a20 a21\n"_s), false, false);
    // Drops whatever was sent so far, so that the last command is sure to come from the typing.
    sent.clear();
    QTest::keyClicks(view->editor(), u" b18"_s);
    ASSERT_FALSE(sent.empty());
    const auto* edit = std::get_if<commands::Edit>(&sent.back());
    ASSERT_NE(edit, nullptr);
    // This is what typing " b18" at the end of "a20" gives: the typed space parts it from "a20",
    // and the space already there parts it from "a21".
    EXPECT_EQ(edit->note.markdown(), u"# Plan\n\n- start a1 a20 b18 a21\n"_s);
}

TEST_F(CardViewTest, AnotherCardScrollsToTheTop)
{
    QString markdown = u"# Long\n\n"_s;
    // Sixty lines are far more than a window 160 high can show, so the scroll bar has a range to
    // move in.
    for (int i = 0; i < 60; ++i)
        markdown += u"line %1\n"_s.arg(i);
    view->apply(face("a", markdown), false, false);
    showActive();
    view->editor()->verticalScrollBar()->setValue(view->editor()->verticalScrollBar()->maximum());
    ASSERT_GT(view->editor()->verticalScrollBar()->value(), 0);
    // More text for the same card must not throw the reader back to the top; only the change of
    // card below does.
    view->apply(face("a", markdown + u"more\n"_s), false, false);
    EXPECT_GT(view->editor()->verticalScrollBar()->value(), 0);
    view->apply(face("b", markdown + u"other\n"_s), false, false);
    EXPECT_EQ(view->editor()->verticalScrollBar()->value(), 0);
}

TEST_F(CardViewTest, TypingSendsAnEditOfTheShownCard)
{
    view->apply(face("a", u"# Title\n"_s), false, false);
    showActive();
    // Position 5 is the end of "Title", so the typed letter makes it "Titles".
    view->focusEditor(CardView::Range {5, 0});
    QTest::keyClicks(view->editor(), u"s"_s);
    ASSERT_FALSE(sent.empty());
    const auto* edit = std::get_if<commands::Edit>(&sent.back());
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->id, CardID(u"a"_s));
    EXPECT_EQ(edit->note.header, u"Titles"_s);
}

TEST_F(CardViewTest, FocusEditorClampsTheRange)
{
    view->apply(face("a", u"# Title\n\nbody\n"_s), false, false); // 10 units: "Title\nbody"
    showActive();
    // 7 + 50 is cut to the text's end at 10, which leaves "ody" selected. In the next call the
    // start 99 is itself cut to 10, so nothing remains to select.
    view->focusEditor(CardView::Range {7, 50});
    EXPECT_EQ(view->editor()->textCursor().selectionStart(), 7);
    EXPECT_EQ(view->editor()->textCursor().selectionEnd(), 10);
    view->focusEditor(CardView::Range {99, 3});
    EXPECT_EQ(view->editor()->textCursor().position(), 10);
    EXPECT_FALSE(view->editor()->textCursor().hasSelection());
    // Without an argument the caret goes to the start and no text is selected.
    view->focusEditor();
    EXPECT_EQ(view->editor()->textCursor().position(), 0);
    EXPECT_TRUE(view->editor()->hasFocus());
    view->dropFocus();
    EXPECT_FALSE(view->isEditing());
}

TEST_F(CardViewTest, TextAreaFollowsTheStripeAndTheFormatBar)
{
    showActive();
    view->apply(face("a", u"# Title\n"_s), false, false);
    // The margins are 16 at the sides and 12 above and below: 200 - 32 = 168 and 160 - 24 = 136.
    EXPECT_EQ(view->content(), QRectF(16, 12, 168, 136));
    view->apply(face("a", u"# Title\n"_s, CardColor::teal), false, false);
    // Stripe: x 4, 8 wide; text 6 points to its right.
    EXPECT_EQ(view->content().left(), 18);
    EXPECT_EQ(view->colorTarget()->geometry(), QRect(4, 0, 8, 160));
    EXPECT_FALSE(view->colorTarget()->isHidden());

    view->focusEditor();
    ASSERT_TRUE(view->isEditing());
    // The right edge stays at 184, so the width is 184 - 18 = 166. While editing, the bar takes
    // the lowest 24 of the 136 points, which leaves 112 for the editor and puts the bar at 12 +
    // 112 = 124. QRect's right column is left + width - 1, hence 183 below.
    EXPECT_EQ(view->editor()->geometry(), QRect(18, 12, 166, 112));
    EXPECT_EQ(view->formatBar()->geometry(), QRect(18, 124, 166, 24));
    // The hover buttons sit in the top right corner of the text area.
    EXPECT_EQ(view->hoverButtons()->geometry().topRight(), QPoint(183, 12));
}

// The desk renders every card on every change (and once more when the application becomes active);
// a card whose face is the same must not paint again.
TEST_F(CardViewTest, ARenderThatChangesNothingOfTheCardPaintsNothing)
{
    // Counts the paint events of the objects it is installed on. It returns false so that the
    // events still arrive and the widgets really paint.
    struct Paints : QObject {
        int count = 0;
        bool eventFilter(QObject*, QEvent* event) override
        {
            count += event->type() == QEvent::Paint;
            return false;
        }
    } paints;
    const CardFace shown = face("a", u"# Title\n\n- one\n- two\n"_s);
    view->apply(shown, false, false);
    view->installEventFilter(&paints);
    window->installEventFilter(&paints);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window));
    // Painted, and quiet: the first paints may come after the window counts as exposed.
    QDeadlineTimer deadline(5000);
    // Ends once something was painted and a wait of 50 ms brought no more. With counts of 0, 2 and
    // 2 it stops after the second wait; the start value -1 cannot match a real count.
    for (int before = -1; (paints.count == 0 || paints.count != before) && !deadline.hasExpired();) {
        before = paints.count;
        QTest::qWait(50);
    }
    ASSERT_GT(paints.count, 0);
    paints.count = 0;

    view->apply(shown, false, false);
    // A widget that asks for a repaint gets it from the event loop, so the events must run before
    // the count means anything.
    QApplication::processEvents();
    EXPECT_EQ(paints.count, 0);

    // A new colour is a new stripe.
    view->apply(face("a", u"# Title\n\n- one\n- two\n"_s, CardColor::teal), false, false);
    QApplication::processEvents();
    EXPECT_GT(paints.count, 0);
}

TEST_F(CardViewTest, WithoutAFaceTypingWritesABlankCard)
{
    // A view with the stack as its home. It has no card window around it, so this test shows and
    // activates the view itself.
    CardView page(
        CardView::Home::stack(), [this](const Command& c) { sent.push_back(c); }, [](bool) {});
    const QDateTime at(QDate(2024, 5, 1), QTime(9, 30));
    // A fixed clock lets the time in the command be compared exactly.
    page.now = [at] { return at; };
    page.apply(std::nullopt, false, false);
    EXPECT_TRUE(page.hoverButtons()->isHidden());
    EXPECT_TRUE(page.colorTarget()->isHidden());
    EXPECT_EQ(page.editor()->note(), Note::blank());
    page.resize(200, 160);
    page.show();
    page.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&page));
    page.focusEditor();
    QTest::keyClicks(page.editor(), u"N"_s);
    ASSERT_FALSE(sent.empty());
    // There is no card to edit, so the typed text must go out as a new card, with its time, and
    // not as an Edit.
    const auto* blank = std::get_if<commands::WriteBlank>(&sent.back());
    ASSERT_NE(blank, nullptr);
    EXPECT_EQ(blank->at, at);
    EXPECT_EQ(blank->note.header, u"N"_s);
}

TEST_F(CardViewTest, ButtonsSendTheirCommands)
{
    CardFace shown = face("a", u"# Title\n"_s);
    shown.spreadMark = SpreadMark::outside;
    view->apply(shown, false, false);
    view->moveButton()->fire();
    view->markButton()->fire();
    view->enlargeButton()->fire();
    // Three buttons were fired, but enlarging goes through its own callback and is not a command.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_TRUE(std::holds_alternative<commands::ReturnToStack>(sent[0]));
    const auto* mark = std::get_if<commands::SetSpreadMember>(&sent[1]);
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->member);
    EXPECT_EQ(enlargeWishes, QList<bool>({true}));
    EXPECT_EQ(view->markButton()->toolTip(), "Add to set");

    shown.spreadMark = SpreadMark::member;
    // The third argument marks the card as enlarged, so the same button now offers the way back
    // and wishes false. Being a member of the set keeps the mark button resting in the row.
    view->apply(shown, false, true);
    EXPECT_EQ(view->hoverButtons()->resting(), view->markButton());
    EXPECT_EQ(view->markButton()->toolTip(), "Remove from set");
    EXPECT_EQ(view->enlargeButton()->toolTip(), "Shrink back");
    view->enlargeButton()->fire();
    EXPECT_EQ(enlargeWishes, QList<bool>({true, false}));

    // The stack's page: pop, disabled while the desktop is full.
    CardView page(
        CardView::Home::stack(), [this](const Command& c) { sent.push_back(c); }, [](bool) {});
    // The second argument says that the desktop is full. The move button is then disabled and its
    // tooltip gives the reason.
    page.apply(shown, true, false);
    EXPECT_FALSE(page.moveButton()->isEnabled());
    EXPECT_EQ(page.moveButton()->toolTip(), "Desktop full: no free slot to pop into");
    page.apply(shown, false, false);
    EXPECT_EQ(page.moveButton()->toolTip(), "Pop this card out");
    page.moveButton()->fire();
    EXPECT_TRUE(std::holds_alternative<commands::Pop>(sent.back()));
}

TEST_F(CardViewTest, DeleteQuestionDeletesTheCardShownWhenItOpened)
{
    view->apply(face("a", u"# Title\n"_s), false, false);
    view->deleteButton()->fire();
    ASSERT_EQ(alerts.size(), 1u);
    EXPECT_EQ(alerts[0].window, window);
    EXPECT_EQ(alerts[0].spec.message, "Delete this card?");
    EXPECT_EQ(alerts[0].spec.informative, "Its Markdown file moves to the Trash.");
    EXPECT_EQ(alerts[0].spec.buttons, QStringList({u"Delete"_s, u"Cancel"_s}));
    EXPECT_EQ(alerts[0].spec.destructive, 0);

    // The same card with new text: the answer still deletes it.
    view->apply(face("a", u"# Title changed\n"_s), false, false);
    // Answers are indexes into spec.buttons: 1 is Cancel and sends nothing, 0 is Delete.
    alerts[0].done(1);
    EXPECT_TRUE(sent.empty());
    view->deleteButton()->fire();
    alerts[1].done(0);
    ASSERT_EQ(sent.size(), 1u);
    const auto* deleted = std::get_if<commands::Delete>(&sent[0]);
    ASSERT_NE(deleted, nullptr);
    EXPECT_EQ(deleted->id, CardID(u"a"_s));
}

// The card goes in three ways while the question is open: another card takes its place, its window
// is hidden, or window and view are destroyed. Each time the answer is Delete, and nothing may be
// sent.
TEST_F(CardViewTest, DeleteQuestionDoesNothingOnceTheCardIsGone)
{
    view->apply(face("a", u"# Title\n"_s), false, false);
    view->deleteButton()->fire();
    view->apply(face("b", u"# Other\n"_s), false, false);
    alerts[0].done(0);
    EXPECT_TRUE(sent.empty());

    window->show();
    view->deleteButton()->fire();
    window->hide(); // the card leaves the desktop
    alerts[1].done(0);
    EXPECT_TRUE(sent.empty());

    view->deleteButton()->fire();
    delete window;
    window = nullptr;
    // The recorded callback outlives the view, so it must find out that the view is gone before it
    // uses it.
    alerts[2].done(0); // the view went with its window
    EXPECT_TRUE(sent.empty());
}

TEST_F(CardViewTest, ARealQuestionClosesWhenTheWindowGoes)
{
    // Puts the real presenter in place of the recorder. It must not block, since the test goes on
    // while the box is open.
    view->presentAlert = AlertPresenter::standardOnWindow();
    view->apply(face("a", u"# Title\n"_s), false, false);
    window->show();
    view->deleteButton()->fire();
    QWidget* box = QApplication::activeModalWidget();
    ASSERT_NE(box, nullptr);
    // QPointer becomes null when the widget is destroyed, so the check below accepts a box that
    // was closed as well as one that was deleted.
    QPointer<QWidget> watched = box;
    window->hide();
    EXPECT_TRUE(!watched || !watched->isVisible());
    EXPECT_TRUE(sent.empty());
    window->deleteLater();
    window = nullptr;
    // deleteLater only posts an event. Sending the deferred deletes here makes the window go now,
    // within the test; the pointer was cleared before so that TearDown does not delete it again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sent.empty());
}

TEST_F(CardViewTest, StripeClickOpensThePickerAndReturnPicksTheCurrentColour)
{
    view->apply(face("a", u"# Title\n"_s, CardColor::sage), false, false);
    showActive();
    ColorTarget* target = view->colorTarget();
    // The point is in the stripe's own coordinates: 4 is the middle of its 8 points, and 80 is
    // half the card's height.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 80));
    ASSERT_TRUE(target->isOpen());
    ColorPickerView* picker = target->pickerView();
    ASSERT_NE(picker, nullptr);
    EXPECT_EQ(picker->picker().current, CardColor::sage);
    // The popup opens right of the stripe, pointing at the pressed height.
    const QRect popup = target->popover()->window()->geometry();
    EXPECT_GE(popup.left(), target->mapToGlobal(QPoint(target->width(), 0)).x());
    // One pixel of tolerance, because the centre of a popup with an even height falls between two
    // pixels.
    EXPECT_NEAR(popup.center().y(), target->mapToGlobal(QPoint(0, 80)).y(), 1);

    // No arrow was pressed, so Return takes the colour the picker opened with. The command is sent
    // although the card already has that colour.
    QTest::keyClick(picker, Qt::Key_Return);
    EXPECT_FALSE(target->isOpen());
    ASSERT_EQ(sent.size(), 1u);
    const auto* set = std::get_if<commands::SetColor>(&sent[0]);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->id, CardID(u"a"_s));
    EXPECT_EQ(set->color, CardColor::sage);
}

TEST_F(CardViewTest, PickerArrowsAndEscape)
{
    view->apply(face("a", u"# Title\n"_s, CardColor::clay), false, false);
    showActive();
    view->colorTarget()->openPicker();
    ColorPickerView* picker = view->colorTarget()->pickerView();
    ASSERT_NE(picker, nullptr);
    QTest::keyClick(picker, Qt::Key_Right);
    QTest::keyClick(picker, Qt::Key_Right);
    QTest::keyClick(picker, Qt::Key_Down);
    EXPECT_EQ(picker->picker().focus, CardColor::slate);
    // With Ctrl held the arrow must not move the picker's focus.
    QTest::keyClick(picker, Qt::Key_Left, Qt::ControlModifier);
    EXPECT_EQ(picker->picker().focus, CardColor::slate);
    QTest::keyClick(picker, Qt::Key_Escape);
    EXPECT_FALSE(view->colorTarget()->isOpen());
    EXPECT_TRUE(sent.empty());

    view->colorTarget()->openPicker();
    // Asked for again after reopening, because the view of the closed picker need not be the one
    // shown now.
    picker = view->colorTarget()->pickerView();
    const QPoint clay = ColorPicker::circle(CardColor::clay).center().toPoint();
    const QPoint amber = ColorPicker::circle(CardColor::amber).center().toPoint();
    // A colour is picked only when press and release fall on the same circle, so pressing clay and
    // letting go on amber sends nothing.
    QTest::mousePress(picker, Qt::LeftButton, {}, clay);
    QTest::mouseRelease(picker, Qt::LeftButton, {}, amber);
    EXPECT_TRUE(sent.empty());
    QTest::mousePress(picker, Qt::LeftButton, {}, amber);
    QTest::mouseRelease(picker, Qt::LeftButton, {}, amber);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(std::get<commands::SetColor>(sent[0]).color, CardColor::amber);
}

TEST_F(CardViewTest, PickerClosesWhenAnotherCardShowsButNotOnAColourChange)
{
    view->apply(face("a", u"# Title\n"_s, CardColor::clay), false, false);
    showActive();
    view->colorTarget()->openPicker();
    view->apply(face("a", u"# Title\n"_s, CardColor::rose), false, false);
    EXPECT_TRUE(view->colorTarget()->isOpen());
    // Only the id differs from the face before, so it is the change of card that closes the
    // picker, not its colour or text.
    view->apply(face("b", u"# Title\n"_s, CardColor::rose), false, false);
    EXPECT_FALSE(view->colorTarget()->isOpen());
}

TEST_F(CardViewTest, ACardRemovedWithItsPickerOpenClosesIt)
{
    view->apply(face("a", u"# Title\n"_s, CardColor::clay), false, false);
    showActive();
    view->colorTarget()->openPicker();
    QPointer<QWidget> popup = view->colorTarget()->popover()->window();
    ASSERT_TRUE(popup && popup->isVisible());
    window->hide();
    EXPECT_TRUE(!popup || !popup->isVisible());
    window->deleteLater();
    window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // Lets the remaining events run once the view is destroyed, so that a late answer from the
    // picker would still show up in sent.
    QCoreApplication::processEvents();
    EXPECT_TRUE(sent.empty());
}

TEST_F(CardViewTest, WindowTakesTheViewBackAndKeepsItsUndoInTheGroup)
{
    // The window does not take the focus when it is shown, which is why showActive activates it in
    // a step of its own.
    EXPECT_TRUE(window->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(window->windowFlags() & Qt::FramelessWindowHint);
    view->apply(face("a", u"# Title\n"_s), false, false);
    showActive();
    // Undo reaches the card through the group, so the active window must have made its editor's
    // stack the active one.
    EXPECT_EQ(history.activeStack(), view->editor()->undoStack());

    window->setPlaced(UpRect {100, 200, 200, 160});
    const std::optional<UpRect> corner = window->hoverCornerRect();
    ASSERT_TRUE(corner);
    const QRect row = view->hoverButtons()->geometry();
    EXPECT_EQ(corner->x, 100 + row.x());
    // UpRect counts y upwards from the bottom, while the row's y counts down from the window's
    // top. The window's top edge is 200 + 160 = 360, so a row at y 12 has its top at 348.
    EXPECT_EQ(corner->maxY(), 200 + 160 - row.y());

    // Taking the view out gives up ownership: its parent is null, so deleting the old window
    // leaves it alive for the next one.
    CardView* taken = window->takeView();
    EXPECT_EQ(taken, view);
    EXPECT_EQ(taken->parent(), nullptr);
    delete window;
    window = new CardWindow(taken, {}, &history);
    EXPECT_EQ(window->cardView(), taken);
    window->hide();
    // A hidden window has no corner to hover over, so the result is empty.
    EXPECT_FALSE(window->hoverCornerRect());
}

} // namespace

namespace {

TEST_F(CardViewTest, ASecondClickOnTheStripeClosesThePickerWithoutReopening)
{
    view->apply(face("a", u"# Title\n"_s, CardColor::plum), false, false);
    showActive();
    ColorTarget* target = view->colorTarget();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 40));
    ASSERT_TRUE(target->isOpen());
    // The press that closes the picker must not also count as a new click on the stripe, or the
    // picker would open again at once. The third click shows that this holds for that one press
    // only.
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 40));
    EXPECT_FALSE(target->isOpen());
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, 40));
    EXPECT_TRUE(target->isOpen());
    EXPECT_TRUE(sent.empty());
}

TEST_F(CardViewTest, APressOnTheStripeThatMovesDragsInsteadOfOpening)
{
    view->apply(face("a", u"# Title\n"_s, CardColor::plum), false, false);
    showActive();
    ColorTarget* target = view->colorTarget();
    QTest::mousePress(target, Qt::LeftButton, {}, QPoint(4, 40));
    // The pointer moves 26 right and 20 down, far more than the slight shift of a plain click, so
    // the press turns into a drag of the card.
    QTest::mouseMove(target, QPoint(30, 60));
    EXPECT_TRUE(view->isDragging());
    EXPECT_TRUE(window->isDragging());
    QTest::mouseRelease(target, Qt::LeftButton, {}, QPoint(30, 60));
    EXPECT_FALSE(target->isOpen());
    EXPECT_FALSE(window->isDragging());
    // The release ends the drag with exactly one drop and must not open the picker as a click
    // would.
    EXPECT_EQ(drops.size(), 1);
}

TEST_F(CardViewTest, ACardRemovedDuringADragEndsItWithoutADrop)
{
    view->apply(face("a", u"# Title\n"_s), false, false);
    showActive();
    // Height 4 is above the text area, which starts at 12, so the press lands on the card's own
    // border.
    QTest::mousePress(view, Qt::LeftButton, {}, QPoint(100, 4));
    QTest::mouseMove(view, QPoint(130, 30));
    ASSERT_TRUE(view->isDragging());
    window->hide();
    window->deleteLater();
    window = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A drop is reported for a release only. Here the window went away in mid-drag, so there is no
    // place to report.
    EXPECT_TRUE(drops.isEmpty());
}

} // namespace

namespace {

TEST_F(CardViewTest, AViewDeletedWhileEditingGoesQuietly)
{
    bool told = false;
    // Proves that editing had really begun before the window is deleted. The lambda refers to a
    // local variable, which is fine because the view is destroyed before the test returns.
    view->onEditingChange = [&](bool) { told = true; };
    view->apply(face("a", u"# Title\n"_s), false, false);
    showActive();
    view->focusEditor();
    ASSERT_TRUE(told);
    delete window; // the editor goes with the focus still in it
    window = nullptr;
    EXPECT_TRUE(sent.empty());
}

} // namespace

namespace {

// The right end of each title line and of the first body line, in the view's coordinates.
struct TitleLines {
    QList<QRectF> title;
    // Stays 0 when the card has no body line; the tests then skip their comparisons with it.
    qreal bodyRight = 0;
};

// Reads the lines from the text layout of the first block. Their rectangles are relative to that
// block, so the block's position and the viewport's offset in the view are added. The scroll
// position is not, so the editor has to be at its top, and the text must have been laid out at its
// final size.
TitleLines titleLines(CardView& view)
{
    CardTextView* editor = view.editor();
    const QPointF origin = editor->viewport()->mapTo(&view, QPoint(0, 0));
    const QTextBlock first = editor->document()->firstBlock();
    TitleLines lines;
    const QTextLayout* layout = first.layout();
    for (int n = 0; n < layout->lineCount(); ++n)
        lines.title << layout->lineAt(n).rect().translated(layout->position() + origin);
    if (const QTextBlock body = first.next(); body.isValid() && body.layout()->lineCount() > 0) {
        const QTextLine line = body.layout()->lineAt(0);
        lines.bodyRight = origin.x() + body.layout()->position().x() + line.x() + line.width();
    }
    return lines;
}

TEST_F(CardViewTest, TheTitleMakesRoomForTheCornerButtonsOnlyBesideThem)
{
    const QString title = u"A much longer title that wraps around the buttons and goes on below them"_s;
    struct Case {
        // Serves as the failure trace and also as the card's id, so each case shows a different
        // card.
        const char* what;
        QString markdown;
        // Runs once the card is shown and active, to change what the title's wrapping depends on.
        std::function<void()> then;
    };
    const std::vector<Case> cases = {
        {"shown", u"# "_s + title + u"\n\nbody\n"_s, [] {}},
        {"a title alone", u"# "_s + title + u"\n"_s, [] {}},
        {"typed into", u"# "_s + title + u"\n\nbody\n"_s,
            [this] {
                // Typing within the title makes it wrap anew, and the room for the buttons has to
                // survive that.
                view->focusEditor(CardView::Range {3, 0});
                QTest::keyClicks(view->editor(), u"xy"_s);
            }},
        {"resized", u"# "_s + title + u"\n\nbody\n"_s, [this] { window->resize(230, 170); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        view->apply(face(c.what, c.markdown), false, false);
        showActive();
        c.then();
        const QRect buttons = view->hoverButtons()->geometry();
        ASSERT_FALSE(view->hoverButtons()->isHidden());
        const TitleLines lines = titleLines(*view);
        ASSERT_GE(lines.title.size(), 3);
        const QRectF beside = lines.title[0];
        const QRectF below = lines.title[1];
        EXPECT_LT(beside.top(), buttons.bottom());
        // The first line must end before the row with the usual gap; half a point allows for
        // rounding in the layout.
        EXPECT_LE(beside.right(), buttons.left() - HoverButtons::spacing + 0.5);
        // The second line starts below the buttons and runs to the text's right edge.
        EXPECT_GE(below.top(), buttons.bottom());
        // Reaching past the row's middle shows that the line uses the room under the buttons and
        // is not kept as narrow as the first.
        EXPECT_GT(below.right(), buttons.left() + buttons.width() / 2);
        if (lines.bodyRight > 0) {
            EXPECT_NEAR(below.right(), lines.bodyRight, 0.5);
            // The body follows the fitted title without a gap.
            const QTextBlock body = view->editor()->document()->firstBlock().next();
            const qreal titleBottom = lines.title.last().bottom();
            const qreal bodyTop
                = body.layout()->position().y() + view->editor()->viewport()->mapTo(view, QPoint(0, 0)).y();
            // The distance between the title's last line and the body must be just the title's own
            // bottom margin. More would mean that the body was placed by the title's old height.
            EXPECT_NEAR(bodyTop - titleBottom,
                view->editor()->document()->firstBlock().blockFormat().bottomMargin(), 1.0);
        }
        // Every case starts from a hidden window of the fixture's size, whatever the case before
        // did to it.
        window->hide();
        window->resize(200, 160);
    }

    // The stack's page with the colour dot before the title: the first line starts after the dot,
    // the lines below it at the text's left edge and across the whole width.
    CardView page(
        CardView::Home::stack(), [](const Command&) {}, [](bool) {});
    page.resize(200, 160);
    page.apply(face("dot", u"# "_s + title + u"\n\nbody\n"_s, CardColor::plum), false, false);
    page.show();
    // Exposure is enough here, since the test only reads the layout and types nothing.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&page));
    const TitleLines lines = titleLines(page);
    ASSERT_GE(lines.title.size(), 3);
    const QRect buttons = page.hoverButtons()->geometry();
    // The first line is indented by more than 5 points for the dot, measured against the second
    // line, which starts at the text's left edge.
    EXPECT_GT(lines.title[0].left(), lines.title[1].left() + 5);
    EXPECT_LE(lines.title[0].right(), buttons.left() - HoverButtons::spacing + 0.5);
    EXPECT_GE(lines.title[1].top(), buttons.bottom());
    EXPECT_NEAR(lines.title[1].right(), lines.bodyRight, 0.5);
}

} // namespace
