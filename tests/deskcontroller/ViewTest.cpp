/*
 * Checks how a DeskController over a fake world shows its cards: hiding, enlarging, hover, screen
 * changes, the blank page and the spread picker. Card files are put in place first, then the
 * controller starts, and the test acts either through the controller or through the hooks a fake
 * window calls back with. Results are read on both sides, from the controller's state and from
 * what the fake windows and the world recorded. Counts and announcements in the world add up over
 * a whole test, so later expectations include earlier steps.
 */
#include "FakeDesk.h"

#include <gtest/gtest.h>

namespace pinwick::test {
namespace {

using namespace commands;

class ViewTest : public ::testing::Test, public DeskFixture {
protected:
    const CardID alpha {QStringLiteral("alpha")};
    const CardID beta {QStringLiteral("beta")};

    // Both cards start popped out, alpha in slot 0 and beta in slot 4, so the stack holds neither.
    // The files must exist before start() for the controller to open with them.
    DeskController& startWithTwo()
    {
        putCard("alpha", "# Alpha\n", 0);
        putCard("beta", "# Beta\n", 4);
        return start();
    }
};

TEST_F(ViewTest, HideAllShrinksTheStackToItsRibbonAndShowAllRestoresIt)
{
    DeskController& c = startWithTwo();
    // Taken before hiding, because the ribbon is measured from the full frame and showing all must
    // bring back exactly this one.
    const UpRect cardFrame = world.stack->cardFrame;
    c.setHidden(true);
    EXPECT_FALSE(world.card(alpha)->visible);
    EXPECT_FALSE(world.card(beta)->visible);
    EXPECT_TRUE(world.stack->visible) << "the stack window always shows";
    // The y axis points up, so the ribbon keeps the top edge: a frame at y 100 with height 300 has
    // maxY 400, and its ribbon sits at y 354.
    const UpRect ribbon {cardFrame.x, cardFrame.maxY() - 46, cardFrame.width, 46};
    EXPECT_EQ(world.stack->placedFrame, ribbon);
    EXPECT_EQ(world.stack->liveFrame, ribbon);
    EXPECT_FALSE(world.stack->frames.last().animated) << "a change of size is not animated";
    EXPECT_TRUE(world.stack->visibility.hidden);

    c.setHidden(false);
    EXPECT_EQ(world.stack->liveFrame, cardFrame);
    EXPECT_TRUE(world.card(alpha)->visible);
    // Counted since the start, so hiding and showing together may activate the program just once.
    EXPECT_EQ(world.activations, 1);
}

TEST_F(ViewTest, ACardArrivingWhileHiddenShows)
{
    DeskController& c = startWithTwo();
    c.setHidden(true);
    c.send(New {QDateTime(QDate(2024, 3, 7), QTime(11, 0))});
    // A new card is popped out and joins the end of the list, so last() finds it without knowing
    // its ID.
    const CardID made = c.desk().popped().last().card.id;
    ASSERT_TRUE(world.card(made));
    EXPECT_TRUE(world.card(made)->visible);
    EXPECT_FALSE(world.card(alpha)->visible);
}

TEST_F(ViewTest, EnlargingUsesTheDefaultSizeAndAnnounces)
{
    // Set before the start so that the grid and the default enlarged size are worked out from this
    // screen.
    world.screen = Screen {UpRect {0, 0, 1440, 900}, UpRect {0, 0, 1440, 875}};
    DeskController& c = startWithTwo();
    world.card(alpha)->hooks.setEnlarged(true);
    ASSERT_TRUE(c.enlarged());
    EXPECT_EQ(c.enlarged()->frame.width, 634);
    EXPECT_EQ(c.enlarged()->frame.height, 613);
    EXPECT_EQ(world.card(alpha)->liveFrame, c.enlarged()->frame);
    EXPECT_TRUE(world.card(alpha)->enlarged);
    EXPECT_TRUE(world.card(alpha)->currentLimits);
    EXPECT_TRUE(world.card(alpha)->isKey());
    EXPECT_EQ(world.announcements, QStringList({"Enlarged"}));

    // Another command that moves a card ends it.
    c.send(Move {Movable::card(beta), Place::slot(Slot {9})});
    // Moving beta is enough to shrink alpha, which goes back to the cell of slot 0 rather than
    // staying where it was enlarged.
    EXPECT_FALSE(c.enlarged());
    EXPECT_FALSE(world.card(alpha)->currentLimits);
    EXPECT_EQ(world.card(alpha)->liveFrame, c.grid().cell(0, 0));
    EXPECT_EQ(world.announcements, QStringList({"Enlarged", "Shrunk back"}));
}

TEST_F(ViewTest, EditingKeepsTheEnlargementAndHidingEndsIt)
{
    DeskController& c = startWithTwo();
    c.setEnlarged(Movable::stack(), true);
    ASSERT_TRUE(c.enlarged());
    EXPECT_EQ(world.stack->arrangerCloses, 1);
    // An edit moves no card, so unlike the Move in the test above it leaves the enlargement alone.
    c.send(Edit {alpha, noteOf("# Alpha 2\n")});
    EXPECT_TRUE(c.enlarged());
    c.setHidden(true);
    EXPECT_FALSE(c.enlarged());
    EXPECT_EQ(world.announcements.last(), "Shrunk back");
}

// The key, its modifiers and the two states before it are the input. `taken` is the expected
// return value, where false leaves the key to others, and `enlargedAfter` is the state that must
// follow.
struct KeyCase {
    const char* name;
    int key;
    Qt::KeyboardModifiers modifiers;
    bool enlargedBefore;
    bool composing;
    bool taken;
    bool enlargedAfter;
};

class EnlargeKeyTest : public ::testing::TestWithParam<KeyCase>, public DeskFixture { };

TEST_P(EnlargeKeyTest, TheEnlargeKeys)
{
    const KeyCase& k = GetParam();
    putCard("alpha", "# Alpha\n", 0);
    DeskController& c = start();
    const Movable item = Movable::card(CardID(QStringLiteral("alpha")));
    if (k.enlargedBefore)
        c.setEnlarged(item, true);
    world.card(CardID(QStringLiteral("alpha")))->composing = k.composing;
    EXPECT_EQ(c.takeEnlargeKey(k.key, k.modifiers, item), k.taken);
    EXPECT_EQ(c.enlarged().has_value(), k.enlargedAfter);
}

const Qt::KeyboardModifiers ctrlShift = Qt::ControlModifier | Qt::ShiftModifier;

// The modifiers must match exactly: adding Alt to the toggle, or Shift to Escape, leaves the key
// untaken. Composing text holds back Escape, which the composition may need, but not the toggle.
INSTANTIATE_TEST_SUITE_P(Keys, EnlargeKeyTest,
    ::testing::Values(KeyCase {"toggleOn", Qt::Key_E, ctrlShift, false, false, true, true},
        KeyCase {"toggleOff", Qt::Key_E, ctrlShift, true, false, true, false},
        KeyCase {"toggleWhileComposing", Qt::Key_E, ctrlShift, false, true, true, true},
        KeyCase {"withAlt", Qt::Key_E, ctrlShift | Qt::AltModifier, false, false, false, false},
        KeyCase {"otherLetter", Qt::Key_R, ctrlShift, false, false, false, false},
        KeyCase {"escapeShrinks", Qt::Key_Escape, Qt::NoModifier, true, false, true, false},
        KeyCase {"escapeWhileComposing", Qt::Key_Escape, Qt::NoModifier, true, true, false, true},
        KeyCase {"escapeNotEnlarged", Qt::Key_Escape, Qt::NoModifier, false, false, false, false},
        KeyCase {"shiftEscape", Qt::Key_Escape, Qt::ShiftModifier, true, false, false, true}),
    [](const auto& info) { return std::string(info.param.name); });

// Escape shrinks only when it comes from the enlarged item itself; a different card, or no item at
// all, changes nothing.
TEST_F(ViewTest, EscapeInAnotherWindowIsPassedOn)
{
    DeskController& c = startWithTwo();
    c.setEnlarged(Movable::card(alpha), true);
    EXPECT_FALSE(c.takeEnlargeKey(Qt::Key_Escape, Qt::NoModifier, Movable::card(beta)));
    EXPECT_FALSE(c.takeEnlargeKey(Qt::Key_Escape, Qt::NoModifier, std::nullopt));
    EXPECT_TRUE(c.enlarged());
}

TEST_F(ViewTest, ResizingDownToOneCellShrinksBackAndOtherSizesAreRemembered)
{
    DeskController& c = startWithTwo();
    FakeCardWindow* window = world.card(alpha);
    window->hooks.setEnlarged(true);
    const UpRect cell = c.grid().cell(0, 0);
    UpRect bigger = c.enlarged()->frame;
    bigger.width += 20;
    window->hooks.resized(bigger);
    ASSERT_TRUE(c.enlarged());
    EXPECT_EQ(enlargeSize.value(), QSizeF(bigger.width, bigger.height));

    // A window may report whole numbers where the cell has fractions, so a cell 211.4 wide
    // arriving as 211 must still count as one cell.
    window->hooks.resized(UpRect {cell.x, cell.y, std::round(cell.width), std::round(cell.height)});
    EXPECT_FALSE(c.enlarged());
    // Shrinking back must not store the cell's size, or the next enlargement would open no bigger
    // than a card.
    EXPECT_EQ(enlargeSize.value(), QSizeF(bigger.width, bigger.height));
}

TEST_F(ViewTest, DraggingTheEnlargedWindowShowsNoGuideAndKeepsItEnlarged)
{
    DeskController& c = startWithTwo();
    FakeCardWindow* window = world.card(alpha);
    window->hooks.setEnlarged(true);
    UpRect moved = c.enlarged()->frame;
    moved.x += 100;
    window->hooks.drag.moved(moved);
    EXPECT_FALSE(world.guide);
    window->hooks.drag.dropped(moved);
    ASSERT_TRUE(c.enlarged());
    EXPECT_EQ(c.enlarged()->frame, moved);
    // The drop moves only the enlarged frame; the card keeps slot 0 to shrink back to.
    EXPECT_EQ(c.desk().popped().first().place, Place::slot(Slot {0}));
}

TEST_F(ViewTest, HoverButtonsFollowThePointerAndTheTour)
{
    DeskController& c = startWithTwo();
    const UpRect frame = world.card(alpha)->placedFrame;
    world.pointer = UpPoint {frame.midX(), frame.midY()};
    c.updateHover();
    EXPECT_TRUE(world.card(alpha)->hover);
    EXPECT_FALSE(world.card(beta)->hover);
    // This point lies outside both cards, so beta's buttons can show only because heldHover names
    // it.
    world.pointer = UpPoint {-5, -5};
    c.heldHover.insert(beta);
    c.updateHover();
    EXPECT_FALSE(world.card(alpha)->hover);
    EXPECT_TRUE(world.card(beta)->hover);
    EXPECT_TRUE(world.card(beta)->holdsHover);
    EXPECT_EQ(world.stack->pointer, UpPoint({-5, -5}));
}

TEST_F(ViewTest, ScreenChangesLayTheGridOutAgain)
{
    DeskController& c = startWithTwo();
    world.screen = Screen {UpRect {0, 0, 1920, 1080}, UpRect {0, 0, 1920, 1050}};
    c.screensChanged();
    EXPECT_EQ(c.grid().area().width, 1920);
    EXPECT_EQ(world.card(alpha)->liveFrame, c.grid().cell(0, 0));
    // With no screen there is no area to lay out, and the last grid, 1920 wide, must survive.
    world.screen.reset();
    c.screensChanged();
    EXPECT_EQ(c.grid().area().width, 1920) << "without a screen the grid stays";
}

// Cards put without a slot start in the stack. Alpha is brought to the front first, so that
// reaching the blank page takes a real turn.
TEST_F(ViewTest, ShowBlankPageTurnsTheStackAndShowsItsPageWhileHidden)
{
    putCard("alpha", "# Alpha\n");
    putCard("beta", "# Beta\n");
    DeskController& c = start();
    c.send(ShowStacked {alpha});
    c.setHidden(true);
    c.showBlankPage();
    EXPECT_TRUE(c.desk().showsBlankPage());
    EXPECT_TRUE(c.visibility().stackCard);
    EXPECT_TRUE(world.stack->isKey());
    // Once the blank page shows, there is nothing left to turn, so no commands come back.
    EXPECT_TRUE(DeskController::turnToBlankPage(c.desk()).isEmpty());
}

TEST_F(ViewTest, ASpreadThatChangesNothingBeepsAndOpensThePicker)
{
    DeskController& c = startWithTwo();
    c.send(SpreadOnto {SpreadCells {Slot {7}}, QDateTime(QDate(2024, 3, 7), QTime(11, 0))});
    EXPECT_EQ(world.beeps, 1);
    EXPECT_TRUE(world.stack->spreadPickerShown());

    c.respond(SpreadPickerAction::spread(SpreadCells {Slot {2}, Slot {3}}));
    EXPECT_FALSE(world.stack->spreadPickerShown()) << "a spread that changed the desk closes the picker";
    // Two cards were out and two cells were filled, making four; index 2 is the first of the new
    // ones, and it takes the keyboard.
    EXPECT_EQ(c.desk().popped().size(), 4);
    EXPECT_TRUE(world.card(c.desk().popped()[2].card.id)->isKey());
}

TEST_F(ViewTest, TheSpreadButtonWhileHiddenShowsEveryCardBeforeGathering)
{
    DeskController& c = startWithTwo();
    // Spreading onto one cell adds a third popped card, which turns the button to gathering.
    c.respond(SpreadPickerAction::spread(SpreadCells {Slot {2}}));
    ASSERT_EQ(c.desk().spreadButton().kind, SpreadButton::gather);
    c.setHidden(true);
    c.spread();
    EXPECT_FALSE(c.isHidden());
    EXPECT_TRUE(world.card(alpha)->visible);
    // Gathering takes back only the spread card, from three to two, and leaves alpha and beta in
    // their slots.
    EXPECT_EQ(c.desk().popped().size(), 2);
}

} // namespace
} // namespace pinwick::test
