/*
 * Drives a real manage window over an in-memory store of cards and checks what a user would see:
 * texts, ticks, focus, row geometry and rendered pixels. The shared fixture fills the fake store,
 * opens the window and keeps a raw pointer to the store, so a test can act through clicks and keys
 * and then read the result from either side. Dialog answers, slow moves and change notices come
 * only when a test triggers them, which makes the states in between observable. Layout and queued
 * reloads need the event loop, so tests call processEvents before they measure. The last group
 * grabs the window as a picture and compares where the dark pixels fall.
 */
#include "manage/ManageWindow.h"

#include "FakePiles.h"
#include "ink/OverlayScroller.h"
#include "look/SettingsButton.h"
#include "look/SettingsFocusRing.h"
#include "look/SettingsSidebar.h"
#include "look/SettingsText.h"
#include "manage/CardList.h"
#include "manage/CardRow.h"
#include "manage/DeleteQuestion.h"
#include "manage/DestinationButton.h"
#include "manage/DisclosureArrow.h"
#include "manage/PeekView.h"
#include "manage/TickBox.h"
#include "QtPrinters.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QLocale>
#include <QScrollBar>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <QUndoStack>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using pinwick::test::FakePiles;

namespace {

const Pile current = Pile::current();
const Pile backlog = Pile::shelf(Shelf::backlog);
const Pile archive = Pile::shelf(Shelf::archive);

// Dialogs that answer when the test says so.
struct FakeDialogs {
    // Each optional stays empty until the window asks for that dialog, so a test can tell "never
    // asked" from "asked". The matching reply is stored beside it and stays uncalled, which leaves
    // the document half made until the test answers.
    std::optional<DocumentDraft> drafted;
    DocumentMaker::OrderReply orderReply;
    std::optional<SaveRequest> requested;
    DocumentMaker::SaveReply saveReply;

    // The lambdas capture this, so the struct must stay in place for as long as the window may ask
    // for a dialog. The fixture holds it as a member for that reason.
    DocumentMaker::Dialogs dialogs()
    {
        // A test answers the order by calling orderReply with the draft, changed or not, or with
        // nullopt to cancel. Only a real draft leads on to the save request handled by the second
        // lambda.
        return {[this](const DocumentDraft& d, DocumentMaker::OrderReply r) {
                    drafted = d;
                    orderReply = std::move(r);
                },
            [this](const SaveRequest& s, DocumentMaker::SaveReply r) {
                requested = s;
                saveReply = std::move(r);
            }};
    }
};

// Every test starts with a fresh window showing Current with the cards a, b and c, while Backlog
// holds d and Archive is empty. Sidebar rows 0, 1 and 2 stand for Current, Backlog and Archive.
class ManageWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        auto fake = std::make_unique<FakePiles>();
        // The raw pointer has to be taken before the window receives the unique_ptr below. From
        // then on the window owns the store, and piles is valid only while the window lives.
        piles = fake.get();
        piles->put(current,
            {FakePiles::card("a", "Alpha", {"- one"}), FakePiles::card("b", "Beta"),
                FakePiles::card("c", "Gamma")});
        piles->put(backlog, {FakePiles::card("d", "Delta")});
        DocumentSetup setup;
        setup.folders = std::make_shared<DocumentFolders>(
            Preferences(), dir.path(), dir.path() + "/notes", std::nullopt);
        setup.dialogs = dialogs.dialogs();
        // A fixed clock keeps the date in suggested document titles predictable: tests expect "14
        // December 2026" in them.
        setup.now = [] { return QDateTime(QDate(2026, 12, 14), QTime(10, 0)); };
        window = std::make_unique<ManageWindow>(
            std::move(fake), [this](const QString& t) { spoken << t; }, setup);
        // The size decides which rows are on screen, where the bottom buttons lie and whether
        // texts wrap, so it is set before the window opens and some tests set it again.
        window->resize(640, 460);
        window->open();
        // Lets the layout settle, so that rows have their geometry before the first simulated
        // click.
        QApplication::processEvents();
    }

    // A plain click toggles the tick of a card; with Shift it ticks the range from the last
    // clicked card. The row must exist at the time, and in a long list that means the card is
    // scrolled into view. A failed ASSERT leaves only this helper, not the test that called it.
    void click(const char* id, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        CardRow* row = window->list()->row(CardID(id));
        ASSERT_NE(row, nullptr) << id;
        QTest::mouseClick(row, Qt::LeftButton, mods, QPoint(4, 4));
    }
    // QAbstractButton::click does nothing on a disabled button, so the enabled check turns a press
    // without effect into a failure. A test that wants to click a disabled button has to call
    // click itself.
    void press(const Location& to)
    {
        DestinationButton* button = window->destinationButton(to);
        ASSERT_NE(button, nullptr);
        ASSERT_TRUE(button->isEnabled());
        button->click();
    }
    QSet<CardID> ids(std::initializer_list<const char*> raws)
    {
        QSet<CardID> out;
        for (const char* raw : raws)
            out.insert(CardID(raw));
        return out;
    }

    // Members are destroyed in reverse order, so the window goes first, while the folder, the
    // dialogs and the spoken list that its callbacks use are still there. Keep window as the last
    // member.
    QTemporaryDir dir;
    FakePiles* piles = nullptr;
    FakeDialogs dialogs;
    QStringList spoken;
    std::unique_ptr<ManageWindow> window;
};

TEST_F(ManageWindowTest, ArchivingTwoTickedCardsAndUndoingIt)
{
    click("a");
    click("b");
    EXPECT_EQ(window->selectCount()->text(), "2 selected");
    press(Location::pile(archive));

    EXPECT_EQ(piles->idsIn(archive), QStringList({"a", "b"}));
    EXPECT_EQ(window->status()->text(), "2 cards moved to Archive.");
    // The same sentence goes to the speech callback as to the status line, so it is announced as
    // well as shown.
    EXPECT_EQ(spoken.last(), "2 cards moved to Archive.");
    EXPECT_FALSE(window->undoLink()->isHidden());
    EXPECT_TRUE(window->state().ticked.isEmpty());
    EXPECT_EQ(window->sidebar()->rows()[2].count, 2);

    // One undo takes back the whole move, both cards at once, and hides the status row along with
    // its link.
    window->undoLink()->click();
    EXPECT_EQ(piles->idsIn(current).size(), 3);
    EXPECT_TRUE(piles->idsIn(archive).isEmpty());
    EXPECT_TRUE(window->statusRow()->isHidden());

    // The history now goes redo, undo, redo. Ctrl+Shift+Z and Ctrl+Y must both redo, so the
    // archive holds 2, 0 and then 2 cards.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_EQ(piles->idsIn(archive).size(), 2);
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    EXPECT_TRUE(piles->idsIn(archive).isEmpty());
    QTest::keyClick(window.get(), Qt::Key_Y, Qt::ControlModifier);
    EXPECT_EQ(piles->idsIn(archive).size(), 2);
}

TEST_F(ManageWindowTest, APartialMoveSaysBothAndKeepsTheStayingCardTicked)
{
    // The fake store refuses to move b and gives this reason. Of the three cards ticked below, a
    // and c move and b stays, which yields the counts 2 and 1 in the status.
    piles->stays.insert(CardID("b"), StayReason::of(StayReason::Case::nameTaken));
    click("a");
    click("c", Qt::ShiftModifier);
    EXPECT_EQ(window->state().ticked, ids({"a", "b", "c"}));
    press(Location::pile(archive));

    EXPECT_EQ(window->status()->text(),
        "2 cards moved to Archive. 1 card stayed in Current: Archive already has a file with its name.");
    // Only the cards that moved lose their tick, so the one left behind can be sent elsewhere
    // without finding it again. Undo is offered too, since part of the move did happen.
    EXPECT_EQ(window->state().ticked, ids({"b"}));
    EXPECT_FALSE(window->undoLink()->isHidden());
    EXPECT_TRUE(window->list()->row(CardID("b"))->isTicked());
}

TEST_F(ManageWindowTest, AMoveThatMovesNothingRegistersNoUndo)
{
    piles->stays.insert(CardID("a"), StayReason::of(StayReason::Case::notSaved));
    click("a");
    press(Location::pile(backlog));
    // With the single ticked card refused, there is nothing to take back: the undo stack stays
    // empty and the link hidden. The status row still shows, because the user has to learn that
    // the card stayed.
    EXPECT_EQ(window->history()->count(), 0);
    EXPECT_TRUE(window->undoLink()->isHidden());
    EXPECT_FALSE(window->statusRow()->isHidden());
}

TEST_F(ManageWindowTest, WhileAMoveGoesOnNoOtherStartsAndTheWindowCatchesUpAtItsEnd)
{
    // In slow mode a move is queued in waiting and completes only when finishMoves is called,
    // which opens a gap between the start and the end of a move for the checks below.
    piles->slow = true;
    click("a");
    click("b");
    press(Location::pile(archive));
    ASSERT_TRUE(window->isMoving());
    for (DestinationButton* button : window->destinationButtons())
        EXPECT_FALSE(button->isEnabled());
    EXPECT_FALSE(window->makeDocumentButton()->isEnabled());

    // Meanwhile: a tick still takes, another destination and Ctrl+Z do nothing, and the desk's
    // changes wait for the move's end.
    click("c");
    window->destinationButton(Location::pile(backlog))->click();
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier);
    // The number of times Current has been listed so far. If the notice sent next were handled at
    // once, the number would go up after processEvents.
    const int listed = piles->lists.value(current);
    piles->listener(PileChange::desk);
    QApplication::processEvents();
    EXPECT_EQ(piles->lists.value(current), listed);
    // Still one waiting move: neither the click on Backlog nor Ctrl+Z has queued another behind
    // it.
    EXPECT_EQ(piles->waiting.size(), 1);
    EXPECT_TRUE(window->statusRow()->isHidden());

    piles->finishMoves();
    EXPECT_FALSE(window->isMoving());
    EXPECT_EQ(piles->idsIn(archive), QStringList({"a", "b"}));
    EXPECT_EQ(window->status()->text(), "2 cards moved to Archive.");
    EXPECT_TRUE(window->state().ticked.isEmpty()) << "ticks not part of the move are dropped with it";
    // Only c is left in the list, so the reload held back during the move has now taken place.
    EXPECT_EQ(window->list()->rows().size(), 1);
    EXPECT_EQ(window->sidebar()->rows()[2].count, 2);
    ASSERT_TRUE(window->undoLink()->isEnabled());

    // The undo waits its turn too, and a redo asked for meanwhile is not taken.
    window->undoLink()->click();
    ASSERT_TRUE(window->isMoving());
    EXPECT_FALSE(window->undoLink()->isEnabled());
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    piles->finishMoves();
    // All three cards are back. A redo that had been queued during the undo would have sent a and
    // b to the archive again.
    EXPECT_EQ(piles->idsIn(current).size(), 3);
    EXPECT_TRUE(window->statusRow()->isHidden());
    // The link is enabled again although its row is hidden; being enabled follows the move, being
    // visible follows the status.
    EXPECT_TRUE(window->undoLink()->isEnabled());

    // Redo then carries the cards again.
    QTest::keyClick(window.get(), Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier);
    piles->finishMoves();
    EXPECT_EQ(piles->idsIn(archive), QStringList({"a", "b"}));
}

TEST_F(ManageWindowTest, TheDeleteQuestion)
{
    click("a");
    click("c", Qt::ShiftModifier);
    press(Location::trash());
    // The question is one widget that the window keeps and shows again, so this pointer serves for
    // the whole test.
    DeleteQuestion* question = window->question();
    ASSERT_TRUE(question->isVisible());
    EXPECT_EQ(question->titleLabel()->text(), "Delete 3 cards?");
    EXPECT_EQ(question->body()->text(), "They go to the Trash.");

    // The overlay swallows clicks meant for the list below it.
    QTest::mouseClick(question, Qt::LeftButton, {}, QPoint(20, 150));
    EXPECT_EQ(window->state().ticked.size(), 3);

    question->cancelButton()->click();
    EXPECT_FALSE(question->isVisible());
    // Cancelling drops the question and keeps the cards; the next press needs the three ticks to
    // be still there.
    EXPECT_EQ(piles->idsIn(current).size(), 3);

    // Switching piles drops a question without deleting.
    press(Location::trash());
    window->sidebar()->selectRow(1);
    EXPECT_FALSE(question->isVisible());
    EXPECT_EQ(piles->idsIn(current).size(), 3);

    // Return deletes.
    window->sidebar()->selectRow(0);
    // The ticks on a, b and c went when the pile was switched. Had they survived, this click would
    // have unticked b, and the question would count two cards instead of one.
    click("b");
    press(Location::trash());
    EXPECT_EQ(question->titleLabel()->text(), "Delete this card?");
    EXPECT_EQ(question->body()->text(), "It goes to the Trash.");
    // QApplication::focusWidget is null while no window of the application is active, as can
    // happen in a test run, so the key then goes straight to the question.
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : question, Qt::Key_Return);
    EXPECT_FALSE(question->isVisible());
    EXPECT_EQ(piles->idsIn(current), QStringList({"a", "c"}));
    EXPECT_EQ(window->status()->text(), "1 card moved to the Trash.");
}

TEST_F(ManageWindowTest, KeysWhileTheQuestionIsUpLeaveTheTicksAndDeleteOnlyWhatItCounted)
{
    // An earlier move that Ctrl+Z could take back under the question.
    click("c");
    press(Location::pile(backlog));
    ASSERT_EQ(piles->idsIn(current), QStringList({"a", "b"}));
    struct Keys {
        QList<QPair<Qt::Key, Qt::KeyboardModifiers>> keys;
    };
    // Each entry is a run of keys pressed while the question is up. Select all, undo and redo
    // could change the ticks or the piles behind it, and three Tabs either way are enough to step
    // past its two buttons if focus could leave it.
    const Keys cases[] = {
        {{{Qt::Key_A, Qt::ControlModifier}}},
        {{{Qt::Key_Z, Qt::ControlModifier}}},
        {{{Qt::Key_Z, Qt::ControlModifier | Qt::ShiftModifier}}},
        {{{Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}, {Qt::Key_Tab, {}}}},
        {{{Qt::Key_Backtab, {}}, {Qt::Key_Backtab, {}}, {Qt::Key_Backtab, {}}}},
    };
    DeleteQuestion* question = window->question();
    for (const Keys& c : cases) {
        // Escape keeps the tick on a, so from the second round on it is already set, and another
        // click would remove it.
        if (!window->state().ticked.contains(CardID("a")))
            click("a");
        ASSERT_EQ(window->state().ticked, ids({"a"}));
        press(Location::trash());
        ASSERT_TRUE(question->isVisible());
        for (const auto& [key, mods] : c.keys) {
            // The window's own focusWidget is set even when the window is not active, unlike the
            // application's. It is read anew for each key, since a key may move the focus.
            QWidget* focus = window->focusWidget();
            ASSERT_NE(focus, nullptr);
            QTest::keyClick(focus, key, mods);
            ASSERT_TRUE(question->isVisible()) << key;
            // isAncestorOf is also true for the question itself, so this accepts the focus on the
            // overlay or on something inside it.
            ASSERT_TRUE(window->focusWidget() && question->isAncestorOf(window->focusWidget())) << key;
        }
        EXPECT_EQ(window->state().ticked, ids({"a"})) << c.keys.first().first;
        // An undo that got through would bring c back from Backlog and make this three cards.
        EXPECT_EQ(piles->idsIn(current), QStringList({"a", "b"})) << c.keys.first().first;
        QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
        ASSERT_FALSE(question->isVisible());
    }

    // Asked about one card, Return after Ctrl+A deletes that card alone.
    press(Location::trash());
    EXPECT_EQ(question->titleLabel()->text(), "Delete this card?");
    QTest::keyClick(window->focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(window->focusWidget(), Qt::Key_Return);
    EXPECT_FALSE(question->isVisible());
    EXPECT_EQ(piles->idsIn(current), QStringList({"b"}));
}

// Only Return and Enter delete and only Escape cancels: Tab takes no button,
// so no focus ring ever invites Space or Return to answer otherwise.
TEST_F(ManageWindowTest, TheQuestionsKeys)
{
    // What must have happened once the keys of a case are through: the question is still up, the
    // card is gone, or the question closed with the card kept.
    enum class Answer { none, remove, cancel };
    struct Case {
        QList<Qt::Key> keys;
        Answer answer;
    };
    // The three cards of the list last for the three that delete.
    const Case cases[] = {
        {{Qt::Key_Escape}, Answer::cancel},
        {{Qt::Key_Space}, Answer::none},
        {{Qt::Key_Tab}, Answer::none},
        {{Qt::Key_Backtab}, Answer::none},
        {{Qt::Key_Tab, Qt::Key_Space}, Answer::none},
        {{Qt::Key_Backtab, Qt::Key_Escape}, Answer::cancel},
        {{Qt::Key_Return}, Answer::remove},
        {{Qt::Key_Enter}, Answer::remove},
        {{Qt::Key_Tab, Qt::Key_Return}, Answer::remove},
    };
    DeleteQuestion* question = window->question();
    // hasFocus compares with the application's focus widget, which is set only in an active
    // window. Without this, the checks that no button has focus would hold whatever the question
    // did.
    QApplication::setActiveWindow(window.get());
    for (const Case& c : cases) {
        // Names the case in failures by its first key and the number of keys after it, so Tab then
        // Space reads "Tab +1".
        const std::string row = QKeySequence(c.keys.first()).toString().toStdString() + " +"
            + std::to_string(c.keys.size() - 1);
        const QStringList before = piles->idsIn(current);
        // A case that does not delete leaves its card ticked for the next one. After a deletion
        // nothing is ticked, so the first remaining card is taken; clicking without this check
        // would untick instead.
        if (window->state().ticked.isEmpty())
            click(before.first().toUtf8().constData());
        ASSERT_EQ(window->state().ticked.size(), 1) << row;
        press(Location::trash());
        ASSERT_TRUE(question->isVisible()) << row;
        for (const Qt::Key key : c.keys) {
            QWidget* focus = window->focusWidget();
            ASSERT_EQ(focus, question) << row;
            QTest::keyClick(focus, key);
            // Looked at after each key, not just at the end, so a focus ring that shows up for one
            // step is caught too.
            for (QWidget* button : {static_cast<QWidget*>(question->cancelButton()),
                     static_cast<QWidget*>(question->deleteButton())}) {
                EXPECT_FALSE(button->hasFocus()) << row;
                EXPECT_FALSE(SettingsFocusRing::shows(button)) << row;
            }
        }
        piles->finishMoves();
        EXPECT_EQ(question->isVisible(), c.answer == Answer::none) << row;
        EXPECT_EQ(piles->idsIn(current).size(), before.size() - (c.answer == Answer::remove ? 1 : 0)) << row;
        // Cases that get no answer leave the question up. It is closed here so that the next press
        // finds the window free, and Escape keeps the tick.
        if (question->isVisible())
            QTest::keyClick(question, Qt::Key_Escape);
        ASSERT_FALSE(question->isVisible()) << row;
    }
}

TEST_F(ManageWindowTest, ByKeysTabWalksTheButtonsAsTheyShowAndEscapeCloses)
{
    // With a card ticked, the bottom buttons are enabled and can take part in the Tab order.
    click("a");
    QApplication::setActiveWindow(window.get());
    // The bottom row's buttons that take the keyboard, left to right as they show.
    QList<QWidget*> shown;
    // Finds the buttons by what they are on screen, not by a fixed list: visible, enabled, open to
    // Tab and in the lowest 60 pixels of the window, which at a height of 460 means a top edge
    // below 400.
    for (QWidget* button : window->findChildren<QAbstractButton*>()) {
        if (button->isVisibleTo(window.get()) && button->isEnabled() && (button->focusPolicy() & Qt::TabFocus)
            && button->mapTo(window.get(), QPoint(0, 0)).y() > window->height() - 60)
            shown << button;
    }
    // findChildren returns buttons in the order of the object tree, so they are sorted by their x
    // in the window to get the order a user sees.
    std::sort(shown.begin(), shown.end(), [&](QWidget* a, QWidget* b) {
        return a->mapTo(window.get(), QPoint(0, 0)).x() < b->mapTo(window.get(), QPoint(0, 0)).x();
    });
    // With fewer than two buttons, the loops below would have no step to check.
    ASSERT_GE(shown.size(), 2);
    ASSERT_EQ(shown.last(), window->makeDocumentButton());
    shown.first()->setFocus(Qt::TabFocusReason);
    for (qsizetype i = 1; i < shown.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(QApplication::focusWidget(), shown[i]) << "Tab " << i;
    }
    // The focus is on the last button after the walk forward, so the first Shift+Tab has to land
    // on the one before it.
    for (qsizetype i = shown.size() - 2; i >= 0; --i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), shown[i]) << "Shift+Tab " << i;
    }

    // Escape closes it as Ctrl+W does; while the question is up it is the question's.
    press(Location::trash());
    ASSERT_TRUE(window->question()->isVisible());
    QTest::keyClick(window->focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(window->question()->isVisible());
    EXPECT_TRUE(window->isVisible());
    // With the question gone, Escape is pressed in the sidebar table, to show that it reaches the
    // window from a child that has the focus.
    window->sidebar()->table()->setFocus();
    QTest::keyClick(window->sidebar()->table(), Qt::Key_Escape);
    EXPECT_FALSE(window->isVisible());
}

TEST_F(ManageWindowTest, ByKeysTabReachesTheTicksTheListAndUndoAndSpaceTicks)
{
    QApplication::setActiveWindow(window.get());
    window->sidebar()->table()->setFocus(Qt::TabFocusReason);
    // Sends a key to whatever has the focus at that moment. The widget is looked up on each call
    // because the key before may have moved the focus.
    const auto tab = [](Qt::Key key = Qt::Key_Tab) { QTest::keyClick(QApplication::focusWidget(), key); };

    // Select all, then the list, in the order they show.
    tab();
    ASSERT_EQ(QApplication::focusWidget(), window->selectRow());
    tab(Qt::Key_Space);
    EXPECT_EQ(window->state().ticked, ids({"a", "b", "c"}));
    // A second Space on the select-all row clears every tick, unlike Ctrl+A, which only ever adds
    // them.
    tab(Qt::Key_Space);
    EXPECT_TRUE(window->state().ticked.isEmpty());
    tab();
    ASSERT_EQ(QApplication::focusWidget(), window->list());

    // In the list Space ticks the current card, the first until the arrows move on.
    struct Step {
        Qt::Key key;
        QSet<CardID> ticked;
    };
    // Arrows move the current card and leave the ticks alone. The path is a, b, c, then a Down
    // that stays on c, then up to b and a, where Space unticks. If the list wrapped at its end,
    // that second Down would land on a, and the next Space would untick it.
    const Step steps[] = {
        {Qt::Key_Space, ids({"a"})},
        {Qt::Key_Down, ids({"a"})},
        {Qt::Key_Space, ids({"a", "b"})},
        {Qt::Key_Down, ids({"a", "b"})},
        {Qt::Key_Down, ids({"a", "b"})},
        {Qt::Key_Space, ids({"a", "b", "c"})},
        {Qt::Key_Up, ids({"a", "b", "c"})},
        {Qt::Key_Up, ids({"a", "b", "c"})},
        {Qt::Key_Space, ids({"b", "c"})},
    };
    for (const Step& step : steps) {
        tab(step.key);
        EXPECT_EQ(window->state().ticked, step.ticked) << step.key;
    }
    ASSERT_NE(window->list()->row(CardID("a")), nullptr);
    EXPECT_TRUE(window->list()->row(CardID("a"))->isCurrent());
    EXPECT_FALSE(window->list()->row(CardID("b"))->isCurrent());

    // A move by keys brings Undo, which Tab then reaches between the list and the buttons.
    press(Location::pile(archive));
    ASSERT_TRUE(window->undoLink()->isVisibleTo(window.get()));
    window->list()->setFocus(Qt::TabFocusReason);
    // Something must be ticked for the destination buttons to be enabled and so to have a place in
    // the Tab order. Space ticks a, which is still the current card after the reload.
    tab(Qt::Key_Space);
    ASSERT_EQ(window->state().ticked, ids({"a"}));
    QList<QWidget*> expected {window->selectRow(), window->list(), window->undoLink()};
    for (DestinationButton* button : window->destinationButtons()) {
        if (button->isEnabled())
            expected << button;
    }
    expected << window->makeDocumentButton();
    window->sidebar()->table()->setFocus(Qt::TabFocusReason);
    for (QWidget* next : expected) {
        tab();
        EXPECT_EQ(QApplication::focusWidget(), next);
    }
    for (qsizetype i = expected.size() - 2; i >= 0; --i) {
        tab(Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), expected[i]) << "Shift+Tab " << i;
    }
    // Space on Undo undoes.
    window->undoLink()->setFocus(Qt::TabFocusReason);
    tab(Qt::Key_Space);
    EXPECT_EQ(piles->idsIn(current).size(), 3);
}

TEST_F(ManageWindowTest, TheSidebarIsRefusedWhileADocumentIsBeingMade)
{
    click("a");
    window->makeDocumentButton()->click();
    ASSERT_TRUE(dialogs.drafted);
    window->sidebar()->selectRow(1);
    EXPECT_EQ(window->state().shown, current);
    // The refused row must not stay highlighted either: both the sidebar's own selection and the
    // table's current index are back on Current.
    EXPECT_EQ(window->sidebar()->selected, 0);
    EXPECT_EQ(window->sidebar()->table()->currentIndex().row(), 0);

    // Answering with nullopt cancels the order, which ends the document and lets the sidebar
    // switch again.
    dialogs.orderReply(std::nullopt);
    window->sidebar()->selectRow(1);
    EXPECT_EQ(window->state().shown, backlog);
}

TEST_F(ManageWindowTest, CountsAndEmptyTexts)
{
    piles->unreadable.insert(archive);
    window->open();
    const QList<SidebarRow> rows = window->sidebar()->rows();
    EXPECT_EQ(rows[0].count, 3);
    EXPECT_EQ(rows[1].count, 1);
    // A pile that can't be read has no count at all, which is not the same as the 0 an empty pile
    // shows further down.
    EXPECT_EQ(rows[2].count, std::nullopt);

    window->sidebar()->selectRow(2);
    EXPECT_EQ(window->heading()->text(), "Archive");
    EXPECT_FALSE(window->emptyText()->isHidden());
    EXPECT_EQ(window->emptyText()->text(),
        "Pinwick can't read the Archive folder, so nothing moves into or out of it.");
    EXPECT_TRUE(window->selectRow()->isHidden());
    // Nothing can be ticked in an unreadable pile, so there is nothing to make a document from.
    EXPECT_FALSE(window->makeDocumentButton()->isEnabled());

    piles->unreadable.clear();
    piles->put(archive, {});
    window->open();
    EXPECT_EQ(window->sidebar()->rows()[2].count, 0);
    EXPECT_EQ(window->emptyText()->text(), "No cards in Archive");
    // The destinations follow the shown pile; the Trash's button reads Delete.
    QStringList titles;
    for (DestinationButton* button : window->destinationButtons())
        titles << button->text();
    EXPECT_EQ(titles, QStringList({"Current", "Backlog", "Delete"}));
}

TEST_F(ManageWindowTest, SelectAllTicksButNeverUnticks)
{
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window->state().ticked.size(), 3);
    EXPECT_EQ(window->selectBox()->state(), ManageList::SelectAll::all);
    QTest::keyClick(window.get(), Qt::Key_A, Qt::ControlModifier);
    EXPECT_EQ(window->state().ticked.size(), 3);
    // A click on the select-all row toggles. With all three ticked it clears them, while a second
    // Ctrl+A above left them as they were.
    QTest::mouseClick(window->selectRow(), Qt::LeftButton, {}, QPoint(20, 10));
    EXPECT_TRUE(window->state().ticked.isEmpty());
    click("a");
    EXPECT_EQ(window->selectBox()->state(), ManageList::SelectAll::mixed);
}

TEST_F(ManageWindowTest, PileChangesInOneTurnReloadEachPileOnce)
{
    // A copy of how often each pile has been listed. The checks below count from here, so the
    // listings done by opening the window don't matter.
    const QHash<Pile, int> before = piles->lists;
    for (int i = 0; i < 5; ++i)
        piles->listener(PileChange::desk);
    QApplication::processEvents();
    // Five notices in one turn of the event loop make a single reload, and a desk notice concerns
    // Current alone, so Backlog is not listed.
    EXPECT_EQ(piles->lists[current], before[current] + 1);
    EXPECT_EQ(piles->lists[backlog], before[backlog]);

    piles->listener(PileChange::folder);
    piles->listener(PileChange::desk);
    piles->listener(PileChange::folder);
    QApplication::processEvents();
    // Two folder notices and a desk notice come to one listing for each pile: Current goes from
    // one to two above the start, Backlog and Archive from none to one.
    EXPECT_EQ(piles->lists[current], before[current] + 2);
    EXPECT_EQ(piles->lists[backlog], before[backlog] + 1);
    EXPECT_EQ(piles->lists[archive], before[archive] + 1);

    // A hidden window ignores notices, so the count for Current stays where it was.
    window->hide();
    piles->listener(PileChange::desk);
    QApplication::processEvents();
    EXPECT_EQ(piles->lists[current], before[current] + 2);
}

TEST_F(ManageWindowTest, RowsAreKeptByIdentityAndPreviewsOpenPerPile)
{
    CardList* list = window->list();
    CardRow* alpha = list->row(CardID("a"));
    // rebuilds counts how often the column was put together, renders how often one row was drawn
    // up anew. A changed title may raise only the second, and only for its own row.
    const int rebuilds = list->rebuilds();
    const int renders = list->row(CardID("b"))->renders();

    // Changes the stored card directly, without a notice; opening the window again is what makes
    // it read the pile.
    piles->piles[current][1].note.header = "Beta two";
    window->open();
    EXPECT_EQ(list->row(CardID("a")), alpha);
    EXPECT_EQ(list->rebuilds(), rebuilds);
    EXPECT_EQ(list->row(CardID("b"))->renders(), renders + 1);
    EXPECT_EQ(list->row(CardID("b"))->title()->text(), "Beta two");

    // Opening a preview shows the card's lines and grows the row.
    const int closedHeight = alpha->sizeHint().height();
    alpha->arrow()->click();
    EXPECT_TRUE(alpha->isOpen());
    EXPECT_EQ(alpha->arrow()->toolTip(), "Hide what the card says");
    EXPECT_EQ(alpha->arrow()->accessibleName(), "Alpha, card text");
    EXPECT_GT(alpha->sizeHint().height(), closedHeight);
    // An open preview is remembered by pile and card together, so the same card in another pile
    // has its own state.
    EXPECT_TRUE(window->state().open.contains({current, CardID("a")}));

    // A new order rebuilds the column with the same rows.
    std::swap(piles->piles[current][0], piles->piles[current][2]);
    window->open();
    EXPECT_EQ(list->rebuilds(), rebuilds + 1);
    EXPECT_EQ(list->rows().last(), alpha);
}

TEST_F(ManageWindowTest, ABlankTitleReadsUntitled)
{
    piles->piles[current][0].note.header = "  \t";
    window->open();
    CardRow* row = window->list()->row(CardID("a"));
    EXPECT_EQ(row->title()->text(), "Untitled");
    EXPECT_EQ(row->title()->tone(), SettingsStyle::Tone::muted);
    EXPECT_EQ(row->arrow()->accessibleName(), "Untitled, card text");
}

TEST_F(ManageWindowTest, MakeDocumentThatArchivesSaysBothAndUndoKeepsTheFile)
{
    click("a");
    click("b");
    window->makeDocumentButton()->click();
    ASSERT_TRUE(dialogs.drafted);
    EXPECT_EQ(dialogs.drafted->title, "Ideas \u2014 14 December 2026");
    // The order dialog gives back a changed copy of the draft. With archives set, the cards that
    // went into the document are moved to the archive once the file is saved.
    DocumentDraft draft = *dialogs.drafted;
    draft.archives = true;
    dialogs.orderReply(draft);
    ASSERT_TRUE(dialogs.requested);
    EXPECT_EQ(dialogs.requested->name, "Ideas \u2014 14 December 2026");
    const QString path = dir.path() + "/Notes.docx";
    dialogs.saveReply(SaveChoice {path, DocumentFormat::word});

    EXPECT_TRUE(QFile::exists(path));
    EXPECT_EQ(window->status()->text(), "Saved \u201CNotes.docx\u201D. 2 cards moved to Archive.");
    EXPECT_FALSE(window->undoLink()->isHidden());
    // Only the move is on the undo stack. The saved file belongs to the user from then on and is
    // left on the disk.
    window->undo();
    EXPECT_EQ(piles->idsIn(current).size(), 3);
    EXPECT_TRUE(QFile::exists(path));
}

TEST_F(ManageWindowTest, AFailedDocumentIsReportedAndACancelledOneChangesNothing)
{
    click("a");
    window->makeDocumentButton()->click();
    dialogs.orderReply(*dialogs.drafted);
    // The folder "missing" is never created inside the temporary one, so the save fails and its
    // reason ends up in the status.
    dialogs.saveReply(SaveChoice {dir.path() + "/missing/Notes.docx", DocumentFormat::word});
    EXPECT_EQ(window->status()->text(), "Pinwick couldn't save \u201CNotes.docx\u201D: that folder is gone.");
    EXPECT_TRUE(window->undoLink()->isHidden());

    window->makeDocumentButton()->click();
    dialogs.orderReply(std::nullopt);
    // Cancelling the second order leaves the earlier failure in the status, instead of clearing it
    // or adding a message of its own.
    EXPECT_EQ(window->status()->text(), "Pinwick couldn't save \u201CNotes.docx\u201D: that folder is gone.");
}

TEST_F(ManageWindowTest, MakeDocumentDoesNothingWhileTheQuestionIsUp)
{
    click("a");
    press(Location::trash());
    dialogs.drafted.reset();
    window->makeDocumentButton()->click();
    // The order dialog would have filled drafted, so an empty value shows that no document was
    // begun.
    EXPECT_FALSE(dialogs.drafted);
}

// A list of many cards makes rows only for what the viewport shows, whatever the scroll position,
// and still reaches and ticks every card.
TEST_F(ManageWindowTest, ALongListMakesRowsOnlyForWhatIsOnScreen)
{
    QList<PileCard> many;
    for (int i = 0; i < 10000; ++i)
        many << FakePiles::card(QString::number(i), u"Card %1"_s.arg(i));
    piles->put(current, many);
    window->open();
    QApplication::processEvents();

    CardList* list = window->list();
    QWidget* viewport = list->viewport();
    QScrollBar* bar = list->verticalScrollBar();
    // The most rows that fit if each had the least height, plus one for a row cut off at an edge.
    // With a viewport of 300 and a least height of 40, that would be 7 + 1 = 8.
    const int onScreen = viewport->height() / CardRow::minimumHeight + 1;
    ASSERT_GT(onScreen, 3);
    // Run after every scroll. It counts every row widget that exists below the viewport, with six
    // to spare over what fits, and then checks that the shown ones join up without a gap. QRect's
    // bottom is the last pixel inside, hence the + 1 wherever edges are compared.
    const auto check = [&](const char* where) {
        QApplication::processEvents();
        const QList<CardRow*> made = viewport->findChildren<CardRow*>();
        EXPECT_LE(made.size(), onScreen + 6) << where;
        // The rows shown cover the viewport from its top to its bottom.
        const QList<CardRow*> shown = list->rows();
        ASSERT_FALSE(shown.isEmpty()) << where;
        EXPECT_LE(shown.first()->geometry().top(), 0) << where;
        EXPECT_GE(shown.last()->geometry().bottom() + 1, viewport->height()) << where;
        for (qsizetype i = 1; i < shown.size(); ++i)
            EXPECT_EQ(shown[i]->geometry().top(), shown[i - 1]->geometry().bottom() + 1) << where;
    };
    check("top");
    click("0");
    // It scrolls by the slim bar laid over the rows; its own bar stays off.
    EXPECT_FALSE(bar->isVisible());
    const auto* slim = list->findChild<OverlayScroller*>(QString(), Qt::FindDirectChildrenOnly);
    ASSERT_NE(slim, nullptr);
    EXPECT_EQ(slim->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, slim), 6);

    bar->setValue(bar->maximum() / 2);
    check("middle");
    // Takes the second row because the first may be cut off at the top, where a click near its
    // upper corner would fall outside the viewport.
    CardRow* middle = list->rows()[1];
    const CardID middleID = middle->card()->id;
    QTest::mouseClick(middle, Qt::LeftButton, {}, QPoint(4, 4));
    EXPECT_TRUE(window->state().ticked.contains(middleID));
    EXPECT_TRUE(list->row(middleID)->isTicked());

    bar->setValue(bar->maximum());
    check("end");
    CardRow* last = list->row(CardID("9999"));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->geometry().bottom() + 1, viewport->height());
    // Shift-click ticks the range from a card that scrolled out long ago.
    bar->setValue(0);
    check("top, for the anchor");
    // Card 0 has been ticked since the first check, so this click unticks it, yet it still becomes
    // the start of the range. The Shift-click on 9999 then ticks all 10000 cards, 0 included.
    click("0");
    EXPECT_FALSE(window->state().ticked.contains(CardID("0")));
    bar->setValue(bar->maximum());
    check("end, for the range");
    click("9999", Qt::ShiftModifier);
    EXPECT_EQ(window->state().ticked.size(), 10000);
    for (CardRow* row : list->rows())
        EXPECT_TRUE(row->isTicked());

    // Back at the top, the rows made there show their ticks too.
    bar->setValue(0);
    // The row for card 0 was off screen when the range was ticked, so its tick has to come from
    // the window's state and not from the widget.
    check("top again");
    EXPECT_TRUE(list->rows().first()->isTicked());
}

// The preview of a card of many lines shows its first lines, numbered as in the card, and says how many
// follow (a row per line of a card of hundreds of thousands took minutes); a line of a megabyte shows its
// start (laying it out took seconds).
TEST_F(ManageWindowTest, APreviewOfAVeryLongCardShowsItsFirstLinesAndHowManyFollow)
{
    struct Case {
        int lines;
        int rows;
        QString last; // the last row's words, when they say what follows
    };
    // 100 lines fit exactly and get no closing row. One more line gives 100 rows and "… 1 more
    // line", so 101 in all. 200,000 lines also give 101 rows, with 200,000 - 100 = 199,900 said to
    // follow, grouped as the locale does it.
    for (const Case& c : {Case {100, 100, {}}, Case {101, 101, u"… 1 more line"_s},
             Case {200'000, 101, u"… "_s + QLocale().toString(199'900) + u" more lines"_s}}) {
        SCOPED_TRACE(c.lines);
        QStringList lines;
        for (int i = 0; i < c.lines; ++i)
            lines << u"1. item"_s;
        piles->put(current, {FakePiles::card(u"long"_s, u"Long"_s, lines)});
        window->resize(640, 460);
        window->open();
        window->list()->onToggleOpen(CardID("long"));
        QApplication::processEvents();
        CardRow* row = window->list()->row(CardID("long"));
        ASSERT_NE(row, nullptr);
        ASSERT_TRUE(row->isOpen());
        ASSERT_EQ(row->peek()->rowCount(), c.rows);
        // For the case of exactly 100 lines the last row is an ordinary line and not a
        // SettingsText, so the cast gives null and the empty text matches the empty expectation.
        auto* more = qobject_cast<SettingsText*>(row->peek()->layout()->itemAt(c.rows - 1)->widget());
        EXPECT_EQ(more ? more->text() : QString(), c.last);
        // The last line shown keeps the number it has in the card.
        const QWidget* lastLine = row->peek()->layout()->itemAt(99)->widget();
        QStringList words;
        for (const QObject* child : lastLine->children()) {
            if (const auto* label = qobject_cast<const SettingsText*>(child))
                words << label->text();
        }
        EXPECT_TRUE(words.contains(u"100."_s)) << words.join(u' ').toStdString();
        // Closes the preview again. The open state is kept by pile and card id, and the next case
        // uses the same id, so its toggle would otherwise close the preview instead of opening it.
        window->list()->onToggleOpen(CardID("long"));
    }

    // A line of a megabyte shows its first two thousand characters.
    piles->put(current, {FakePiles::card(u"wide"_s, u"Wide"_s, {u"x"_s.repeated(1'000'000)})});
    window->open();
    window->list()->onToggleOpen(CardID("wide"));
    QApplication::processEvents();
    CardRow* row = window->list()->row(CardID("wide"));
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->peek()->rowCount(), 1);
    QString shown;
    // The cut text is read from the accessible name of the widget that draws the line, found by
    // its leading x.
    for (const QWidget* child : row->peek()->findChildren<QWidget*>()) {
        if (child->accessibleName().startsWith(u'x'))
            shown = child->accessibleName();
    }
    EXPECT_EQ(shown, u"x"_s.repeated(2'000) + u"…"_s);
}

// Titles that wrap keep every line at the window's least size, wherever the list is scrolled, and an
// open preview keeps all its lines too.
TEST_F(ManageWindowTest, WrappedTitlesKeepBothLinesAsTheListScrolls)
{
    const QString longTitle = u"A title long enough that it has to wrap onto a second line in the list"_s;
    QList<PileCard> cards;
    // Every third card, from 0 on, has a short title and the rest have one that wraps, so rows of
    // both heights pass by in any scroll position. Card 4, opened below, has a long title, which
    // puts a wrapped title and a preview in one row.
    for (int i = 0; i < 30; ++i)
        cards << FakePiles::card(QString::number(i), i % 3 == 0 ? u"Short %1"_s.arg(i) : longTitle,
            {u"- one"_s, u"- two"_s, u"- three"_s});
    piles->put(current, cards);
    window->resize(640, 460);
    window->open();
    window->list()->onToggleOpen(CardID("4"));
    QApplication::processEvents();

    CardList* list = window->list();
    QScrollBar* bar = list->verticalScrollBar();
    const int oneLine = SettingsStyle::lineHeight(SettingsStyle::TextRole::label);
    for (const int value : {0, bar->maximum() / 3, bar->maximum() / 2, bar->maximum()}) {
        bar->setValue(value);
        QApplication::processEvents();
        for (CardRow* row : list->rows()) {
            SettingsText* title = row->title();
            const bool wraps = row->card()->note.header == longTitle;
            const int needed = title->heightForWidth(title->width());
            // One and a half line heights separate one line from two. With a line height of 16 the
            // limit is 24: one line needs 16 and stays under it, two need 32 and go over.
            EXPECT_EQ(needed > oneLine + oneLine / 2, wraps) << row->card()->id.rawValue.toStdString();
            EXPECT_GE(title->height(), needed) << "at " << value;
            // The title must end inside its row with some room below, which fails if the row was
            // sized for one line and the title took two.
            EXPECT_LE(title->geometry().bottom() + 8, row->height()) << "at " << value;
            if (row->isOpen()) {
                EXPECT_EQ(row->peek()->rowCount(), 3);
                EXPECT_GE(row->peek()->height(), row->peek()->heightForWidth(row->peek()->width()));
                EXPECT_LE(row->peek()->geometry().bottom() + 8, row->height());
            }
        }
    }
    // The last card can be scrolled fully into view.
    bar->setValue(bar->maximum());
    QApplication::processEvents();
    ASSERT_NE(list->row(CardID("29")), nullptr);
    EXPECT_EQ(list->row(CardID("29"))->geometry().bottom() + 1, list->viewport()->height());
}

} // namespace

namespace {

// The box of the dark (text) pixels of a picture inside an area, or an empty one.
QRect inkIn(const QImage& picture, const QRect& area)
{
    // Starts as a null rectangle, and uniting that with a pixel gives just the pixel, so the box
    // grows from the first dark one found. Lightness runs from 0 to 255; below 150 counts as text,
    // which leaves out the pale edges of smoothed letters.
    QRect ink;
    // Keeps the loops inside the picture. When the area lies wholly outside, the result has its
    // bottom above its top, so neither loop runs and the box stays empty.
    const QRect inside = area.intersected(picture.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x)
            if (QColor(picture.pixel(x, y)).lightness() < 150)
                ink |= QRect(x, y, 1, 1);
    return ink;
}

// A widget's rectangle in the coordinates of the window, which are also those of the grabbed
// picture when the device pixel ratio is 1.
QRect inWindow(const QWidget* widget, const QWidget* window)
{
    return QRect(widget->mapTo(window, QPoint(0, 0)), widget->size());
}

TEST_F(ManageWindowTest, PreviewLinesStartWithTheTitleAndNumbersSitOnTheirTextsBaseline)
{
    // The heading becomes the title and the blank line is dropped, which leaves three preview
    // lines: the plain one at index 0 and the numbered ones at 1 and 2.
    piles->piles[current][0].note = Note::fromMarkdown(u"# Hello\n\nHello there\n1. one\n2. two\n"_s);
    window->open();
    CardRow* row = window->list()->row(CardID("a"));
    ASSERT_NE(row, nullptr);
    row->arrow()->click();
    QApplication::processEvents();
    const QImage picture = window->grab().toImage();

    QLayout* lines = row->peek()->layout();
    ASSERT_EQ(lines->count(), 3);
    const QRect title = inkIn(picture, inWindow(row->title(), window.get()));
    const QRect plain = inkIn(picture, inWindow(lines->itemAt(0)->widget(), window.get()));
    ASSERT_FALSE(title.isEmpty());
    ASSERT_FALSE(plain.isEmpty());
    // Both start with an H: the same left edge, give or take the two sizes' side bearings.
    EXPECT_LE(std::abs(plain.left() - title.left()), 1) << plain.left() << " " << title.left();

    for (int n : {1, 2}) {
        SCOPED_TRACE(n);
        const QList<QWidget*> parts
            = lines->itemAt(n)->widget()->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly);
        // A numbered line is made of two direct children, first the number and then the text, so
        // each one's ink can be measured by itself.
        ASSERT_EQ(parts.size(), 2);
        const QRect number = inkIn(picture, inWindow(parts[0], window.get()));
        const QRect text = inkIn(picture, inWindow(parts[1], window.get()));
        ASSERT_FALSE(number.isEmpty());
        ASSERT_FALSE(text.isEmpty());
        // "1." and "one" stand on the baseline with nothing below it.
        EXPECT_EQ(number.bottom(), text.bottom());
        // The number starts where a plain line's text starts.
        EXPECT_LE(std::abs(number.left() - plain.left()), 1);
    }
}

// The top of the Undo link's letters and of the status's first line in the window's picture.
std::pair<int, int> linkAndStatusTops(ManageWindow& window)
{
    QApplication::processEvents();
    // Only a strip one line high is searched in the status, so the second line of a longer message
    // can't affect the result.
    const int lineHeight = SettingsStyle::lineHeight(SettingsStyle::TextRole::caption);
    const QImage picture = window.grab().toImage();
    const QRect status = inWindow(window.status(), &window);
    const QRect firstLine = inkIn(picture, QRect(status.topLeft(), QSize(status.width(), lineHeight)));
    const QRect link = inkIn(picture, inWindow(window.undoLink(), &window));
    // The two fallbacks differ on purpose: if neither text left any ink, -1 and -2 still make the
    // comparison fail.
    return {link.isEmpty() ? -1 : link.top(), firstLine.isEmpty() ? -2 : firstLine.top()};
}

TEST_F(ManageWindowTest, TheUndoLinkSitsOnTheFirstLineOfATwoLineStatus)
{
    // One line: "1 card moved to Archive." Both have a "d": their tallest letters reach as high
    // when they share the baseline.
    click("c");
    press(Location::pile(archive));
    ASSERT_FALSE(window->undoLink()->isHidden());
    const int lineHeight = SettingsStyle::lineHeight(SettingsStyle::TextRole::caption);
    // Makes sure that this really is the one-line case before the tops are compared.
    ASSERT_EQ(window->status()->sizeHint().height(), lineHeight);
    const auto [oneLink, oneLine] = linkAndStatusTops(*window);
    EXPECT_EQ(oneLink, oneLine);

    click("a");
    click("b");
    window->makeDocumentButton()->click();
    ASSERT_TRUE(dialogs.drafted);
    DocumentDraft draft = *dialogs.drafted;
    draft.archives = true;
    dialogs.orderReply(draft);
    // The long file name makes the message "Saved … 2 cards moved to Archive." too wide for one
    // line. Its first line begins with "Saved", which has a "d" as well, so the tops can be
    // compared as before.
    const QString path
        = dir.path() + u"/Notes about the ideas and plans of the week, collected and sorted.docx"_s;
    dialogs.saveReply(SaveChoice {path, DocumentFormat::word});
    ASSERT_FALSE(window->undoLink()->isHidden());
    QApplication::processEvents();

    // Without a second line the last check would only repeat the first. A link centred on the
    // whole status would now sit half a line too low.
    ASSERT_EQ(window->status()->sizeHint().height(), 2 * lineHeight);
    const auto [twoLink, twoLine] = linkAndStatusTops(*window);
    EXPECT_EQ(twoLink, twoLine);
}

} // namespace
