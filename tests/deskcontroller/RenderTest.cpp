/*
 * Drives a DeskController over the fake windows, screen and clock kept in `world`, and compares
 * what the windows were told with what the desk and grid hold. A test puts its card files first
 * and then calls start(), so that the controller finds them as it opens the folder. Commands go in
 * through send() or through the hooks of a fake window, as if a real one had reported them. Fields
 * such as `dragging`, `liveFrame`, `editing` and `world.key` are set by hand to stand for what the
 * user is doing when the command arrives.
 */
#include "FakeDesk.h"

#include <gtest/gtest.h>

namespace pinwick::test {
namespace {

using namespace commands;

class RenderTest : public ::testing::Test, public DeskFixture { };

// Focused with no range: the caret at the start.
const std::optional<std::optional<EditorRange>> noRange = std::make_optional(std::optional<EditorRange>());

// Meant for a desk with one card out: with several it returns the first, and with none an empty
// id, so the caller has to assert that a window was found for it.
CardID only(const DeskController& c)
{
    return c.desk().popped().isEmpty() ? CardID() : c.desk().popped().first().card.id;
}

TEST_F(RenderTest, EveryCardOutHasOneShownWindowAtItsGridFrame)
{
    putCard("alpha", "# Alpha\n- milk\n", 0);
    putCard("beta", "# Beta\n", 1);
    DeskController& c = start();

    ASSERT_EQ(c.desk().popped().size(), 2);
    ASSERT_EQ(world.cards.size(), 2);
    for (const PoppedCard& popped : c.desk().popped()) {
        FakeCardWindow* window = world.card(popped.card.id);
        ASSERT_TRUE(window);
        EXPECT_TRUE(window->visible);
        // With no drag going on, the frame the window was given and the frame it reports agree.
        // The drag tests further down set the two apart.
        EXPECT_EQ(window->placedFrame, c.grid().frame(popped.place));
        EXPECT_EQ(window->liveFrame, c.grid().frame(popped.place));
        ASSERT_TRUE(window->face);
        EXPECT_EQ(window->face->note, popped.card.note);
    }
    ASSERT_TRUE(world.stack);
    EXPECT_TRUE(world.stack->visible);
    EXPECT_EQ(world.stack->cardFrame, c.grid().frame(c.desk().stackPlace()));
}

TEST_F(RenderTest, WithoutAScreenTheFallbackGridHolds)
{
    // The screen goes before start(), so that the first grid the controller makes is already the
    // fallback one.
    world.screen.reset();
    DeskController& c = start();
    EXPECT_EQ(c.grid().area(), (UpRect {0, 0, 1512, 949}));
    EXPECT_EQ(c.grid().reachable(), (UpRect {0, 0, 1512, 949}));
}

TEST_F(RenderTest, AWindowNeverOutlivesItsCardNorACardItsWindow)
{
    putCard("alpha", "# Alpha\n", 2);
    DeskController& c = start();
    const CardID alpha(QStringLiteral("alpha"));
    ASSERT_TRUE(world.card(alpha));

    c.send(ReturnToStack {alpha});
    EXPECT_FALSE(world.card(alpha)) << "the stacked card's window is retired";

    // Pop names no card and takes the one on the stack page, so alpha has to be turned up there
    // first.
    c.send(ShowStacked {alpha});
    c.send(Pop {});
    ASSERT_TRUE(world.card(alpha));
    EXPECT_TRUE(world.card(alpha)->visible);

    // A delete reported from the card's own window retires that window.
    world.card(alpha)->hooks.send(Delete {alpha});
    EXPECT_FALSE(world.card(alpha));
    // Equal counts also rule out a window left behind without a card, which the lookup by id would
    // not show.
    EXPECT_EQ(world.cards.size(), c.desk().popped().size());
}

TEST_F(RenderTest, NewFocusesTheNewCardAndAFullDesktopBeepsAndFocusesTheStackPage)
{
    DeskController& c = start();
    c.send(New {QDateTime(QDate(2024, 3, 7), QTime(10, 0))});
    ASSERT_EQ(c.desk().popped().size(), 1);
    FakeCardWindow* made = world.card(only(c));
    ASSERT_TRUE(made);
    EXPECT_TRUE(made->isKey());
    // Two optionals are nested: the outer one says that focus was asked for, the inner one which
    // range to select. Here the outer is set and the inner is empty.
    EXPECT_EQ(made->focused, noRange);
    EXPECT_EQ(world.beeps, 0);

    // Fills the desk one slot at a time. The loop ends only because each New takes a free slot,
    // and the count is read after it, so the test does not depend on how many slots the grid has.
    while (c.desk().firstFreeSlot())
        c.send(New {QDateTime(QDate(2024, 3, 7), QTime(10, 0))});
    const qsizetype out = c.desk().popped().size();
    c.send(New {QDateTime(QDate(2024, 3, 7), QTime(10, 0))});
    EXPECT_EQ(c.desk().popped().size(), out);
    EXPECT_EQ(world.beeps, 1);
    EXPECT_TRUE(world.stack->isKey());
    EXPECT_EQ(world.stack->focused, noRange);
}

TEST_F(RenderTest, PopWhileTypingOnTheStackPageKeepsTheSelectionInThePoppedCard)
{
    putCard("alpha", "# Alpha\n- milk\n", 0);
    DeskController& c = start();
    const CardID alpha(QStringLiteral("alpha"));
    c.send(ReturnToStack {alpha});
    c.send(ShowStacked {alpha});
    // The popped card takes its selection from the stack page, so both fields have to be set
    // before Pop is sent.
    world.stack->editing = true;
    world.stack->selection = EditorRange {3, 2};

    c.send(Pop {});
    FakeCardWindow* popped = world.card(alpha);
    ASSERT_TRUE(popped);
    EXPECT_TRUE(popped->isKey());
    EXPECT_EQ(popped->focused, std::optional<std::optional<EditorRange>>(EditorRange {3, 2}));

    // Popping without typing leaves the focus alone.
    c.send(ReturnToStack {alpha});
    c.send(ShowStacked {alpha});
    world.stack->editing = false;
    // Cleared so that a key window seen afterwards could come only from this Pop.
    world.key = nullptr;
    c.send(Pop {});
    ASSERT_TRUE(world.card(alpha));
    EXPECT_FALSE(world.card(alpha)->focused);
    EXPECT_EQ(world.key, nullptr);
}

// A drop with the card's centre this far (in cells) right of slot 0's centre.
struct DropCase {
    // A fraction of the cell's width, so the same cases hold for a grid of another size.
    double cells;
    bool snaps;
};

class DropTest : public ::testing::TestWithParam<DropCase>, public DeskFixture { };

TEST_P(DropTest, ADropSnapsWithinPointFifteenOfACell)
{
    putCard("alpha", "# Alpha\n", 2);
    DeskController& c = start();
    const CardID alpha(QStringLiteral("alpha"));
    FakeCardWindow* window = world.card(alpha);
    ASSERT_TRUE(window);
    const UpRect cell = c.grid().cell(0, 0);
    // Only x moves and the size stays that of the cell, so the distance between the centres is
    // exactly `cells` times the width.
    const UpRect dropped {cell.x + GetParam().cells * cell.width, cell.y, cell.width, cell.height};

    window->dragging = true;
    window->liveFrame = dropped;
    window->hooks.drag.moved(dropped);
    ASSERT_TRUE(world.guide);
    // The guide marks slot 0 even for a drop too far away to snap; only `snapping` tells the two
    // apart.
    EXPECT_EQ(world.guide->rect, cell);
    EXPECT_EQ(world.guide->snapping, GetParam().snaps);
    EXPECT_TRUE(world.guide->visible);

    // The drag has to end before the drop is reported: a render leaves a window alone while it is
    // dragged, and the card could not be moved into its cell.
    window->dragging = false;
    window->hooks.drag.dropped(dropped);
    EXPECT_FALSE(world.guide) << "the guide closes at the drop";
    const Place place = c.desk().popped().first().place;
    if (GetParam().snaps) {
        EXPECT_EQ(place, Place::slot(Slot {0}));
        EXPECT_EQ(world.card(alpha)->placedFrame, cell);
    } else {
        EXPECT_TRUE(place.isFree());
        EXPECT_EQ(world.card(alpha)->placedFrame, c.grid().frame(place));
    }
}

// 0.15 and 0.16 stand on either side of the limit, and 0.15 itself still snaps.
INSTANTIATE_TEST_SUITE_P(Distances, DropTest,
    ::testing::Values(DropCase {0, true}, DropCase {0.1, true}, DropCase {0.15, true}, DropCase {0.16, false},
        DropCase {0.3, false}));

TEST_F(RenderTest, RenderLeavesADraggedWindowWhereThePointerHasIt)
{
    putCard("alpha", "# Alpha\n", 0);
    putCard("beta", "# Beta\n", 1);
    DeskController& c = start();
    FakeCardWindow* alpha = world.card(CardID(QStringLiteral("alpha")));
    alpha->dragging = true;
    const UpRect held {300, 300, 200, 200};
    alpha->liveFrame = held;
    // An edit to the other card forces a render while alpha is held.
    c.send(Edit {CardID(QStringLiteral("beta")), noteOf("# Beta two\n")});
    EXPECT_EQ(alpha->liveFrame, held);
    EXPECT_EQ(*c.cardFrame(alpha->id), held);
    alpha->dragging = false;
    EXPECT_EQ(*c.cardFrame(alpha->id), alpha->placedFrame);
}

TEST_F(RenderTest, AHiddenCardShownAgainKeepsItsView)
{
    putCard("alpha", "# Alpha\n", 2);
    DeskController& c = start();
    // The number is copied before hiding, because showing the card again may put another window in
    // this one's place.
    const int view = world.card(CardID(QStringLiteral("alpha")))->view;
    c.setHidden(true);
    EXPECT_FALSE(world.card(CardID(QStringLiteral("alpha")))->visible);
    c.setHidden(false);
    FakeCardWindow* shown = world.card(CardID(QStringLiteral("alpha")));
    ASSERT_TRUE(shown);
    EXPECT_TRUE(shown->visible);
    EXPECT_EQ(shown->view, view);
    EXPECT_EQ(world.renewals, 1);
    EXPECT_EQ(world.cards.size(), 1);
}

TEST_F(RenderTest, RaiseGroupKeepsOurOrderAndPutsTheKeyWindowOnTop)
{
    putCard("alpha", "# Alpha\n", 0);
    putCard("beta", "# Beta\n", 1);
    DeskController& c = start();
    FakeCardWindow* alpha = world.card(CardID(QStringLiteral("alpha")));
    FakeCardWindow* beta = world.card(CardID(QStringLiteral("beta")));
    beta->hooks.setEnlarged(true); // made key and brought forward
    beta->hooks.setEnlarged(false);
    world.key = alpha;
    // Forgets the order left by enlarging beta, so that the list holds only what raiseGroup does.
    world.fronts.clear();
    c.raiseGroup();
    ASSERT_EQ(world.fronts.size(), 4);
    // indexOf finds the first entry, so beta is raised once, third of the four. Alpha comes after
    // it as the key window, although beta was the last one brought forward by hand.
    EXPECT_EQ(world.fronts.indexOf("beta"), 2) << world.fronts.join(",").toStdString();
    EXPECT_EQ(world.fronts.last(), "alpha");
}

} // namespace
} // namespace pinwick::test
