/*
 * Checks the picker's layout arithmetic and then the widget built on it. Simulated mouse and key
 * events enter the view, are turned into slots and keys for its picker, and come out as changed
 * buttons, cell elements and calls to the view's callbacks, which a recorder collects. The
 * expected pixel values follow from a margin of 12, cells of 44 by 32 and gaps of 5, so columns
 * repeat every 49 points and rows every 37.
 */
#include "stack/SpreadPickerView.h"
#include "stack/SpreadFooterButton.h"

#include "QtPrinters.h"
#include "StackFixtures.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;
namespace L = SpreadPickerLayout;

namespace {

// The grid is 5 x 44 + 4 x 5 = 240 wide, or 4 x 44 + 3 x 5 = 191 for the bigger shape, and the
// content adds 12 on both sides. Slot 7 is row 1, column 2, so its cell starts at x = 12 + 2 x 49
// = 110 and y = 12 + 37 = 49.
TEST(SpreadPickerLayoutTest, ContentWidthsFollowTheShape)
{
    EXPECT_EQ(L::contentSize(GridShape::standard).width(), 264);
    EXPECT_EQ(L::contentSize(GridShape::bigger).width(), 215);
    EXPECT_EQ(L::contentSize(GridShape::standard).height(), SpreadPickerView::footerHeight() + 175);
    EXPECT_EQ(L::gridWidth(GridShape::standard), 240);
    EXPECT_EQ(L::gridWidth(GridShape::bigger), 191);
    EXPECT_EQ(L::cellRect(Slot {7}), QRectF(110, 49, 44, 32));
}

// A cell owns the gap to its right and the one below it, so there are no dead strips between
// cells. Slot 0 therefore reaches from 12 up to, but not including, 61 across and 49 down.
TEST(SpreadPickerLayoutTest, HitsCountTheGapsRightAndBelowAndNothingInTheMargins)
{
    struct Case {
        QPointF at;
        GridShape shape;
        std::optional<int> slot;
    };
    const Case cases[] = {
        {{12, 12}, GridShape::standard, 0},
        {{11.9, 20}, GridShape::standard, std::nullopt}, // left margin
        {{20, 11.9}, GridShape::standard, std::nullopt}, // top margin
        {{58, 20}, GridShape::standard, 0}, // the gap right of slot 0
        {{60.9, 47}, GridShape::standard, 0}, // the corner of both gaps
        {{61, 20}, GridShape::standard, 1},
        {{20, 48.9}, GridShape::standard, 0}, // the gap below
        {{20, 49}, GridShape::standard, 5},
        {{250, 159}, GridShape::standard, 19},
        {{250, 160}, GridShape::standard, std::nullopt}, // the footer
        {{250, 20}, GridShape::standard, 4},
        {{256, 20}, GridShape::standard, 4}, // the gap right of the last column
        {{257, 20}, GridShape::standard, std::nullopt},
        {{250, 20}, GridShape::bigger, std::nullopt}, // column 4 is not in the bigger grid
        {{200, 20}, GridShape::bigger, 3},
    };
    for (const Case& c : cases) {
        // Compares slot numbers, with an empty optional for a point that hits no cell.
        const auto hit = L::cellAt(c.at, c.shape);
        EXPECT_EQ(hit ? std::optional<int>(hit->index) : std::nullopt, c.slot) << c.at.x() << "," << c.at.y();
    }
}

// Unlike a hit test, clamping gives a cell for any point, which a drag needs once it leaves the
// grid. Column and row are limited separately: (1000, 60) keeps row 1 and gets column 4, so slot
// 9. In the bigger grid the last cell is 3 x 5 + 3 = 18.
TEST(SpreadPickerLayoutTest, DragsOutsideClampToTheNearestEdgeCell)
{
    struct Case {
        QPointF at;
        GridShape shape;
        int slot;
    };
    const Case cases[] = {
        {{-50, -50}, GridShape::standard, 0}, {{1000, 1000}, GridShape::standard, 19},
        {{1000, 1000}, GridShape::bigger, 18}, {{1000, 60}, GridShape::standard, 9},
        {{130, -400}, GridShape::standard, 2},
        {{130, 170}, GridShape::standard, 17}, // the footer clamps to the last row
    };
    for (const Case& c : cases)
        EXPECT_EQ(L::clamped(c.at, c.shape).index, c.slot) << c.at.x() << "," << c.at.y();
}

// Gives a point in the view's own coordinates, ready for a simulated click: slot 7 gives (132,
// 65).
QPoint center(int slot)
{
    return L::cellRect(Slot {slot}).center().toPoint();
}

// Collects what the view reports through its callbacks. These capture the recorder's address, so
// it must not be moved or copied elsewhere after wire().
struct Recorder {
    QList<SpreadPickerAction> actions;
    QStringList spoken;
    int beeps = 0;
    int closes = 0;

    void wire(SpreadPickerView& view)
    {
        view.onAction = [this](const SpreadPickerAction& a) { actions.append(a); };
        view.announce = [this](const QString& s) { spoken.append(s); };
        view.onBeep = [this] { ++beeps; };
        view.onClose = [this] { ++closes; };
    }
};

TEST(SpreadPickerViewTest, PickingCellsTitlesAndReadiesTheLaunchButton)
{
    SpreadPickerView view(SpreadPicker(deskWithOut(0)));
    Recorder r;
    r.wire(view);
    SpreadFooterButton* launch = view.launchButton();
    EXPECT_EQ(launch->text(), u"Spread"_s);
    EXPECT_FALSE(launch->isReady());
    EXPECT_EQ(launch->toolTip(), u"Select cells first"_s);
    EXPECT_TRUE(view.clearButton()->isHidden());
    // A button that isn't ready is still not disabled: the click gets through and is answered with
    // a beep instead of an action.
    QTest::mouseClick(launch, Qt::LeftButton);
    EXPECT_EQ(r.beeps, 1);
    EXPECT_TRUE(r.actions.isEmpty());

    for (int slot : {0, 1, 13})
        QTest::mouseClick(&view, Qt::LeftButton, {}, center(slot));
    EXPECT_EQ(r.spoken.last(), u"Spread, 3 cards"_s);
    EXPECT_EQ(launch->text(), u"Spread 3"_s);
    EXPECT_TRUE(launch->isReady());
    EXPECT_EQ(launch->toolTip(), QString());
    // The launch button's right edge lines up with the grid's, its face grown by 3.
    EXPECT_EQ(launch->geometry().right() + 1, 240 + 12 + 3);
    // The button's frame is 3 larger than its face on each side, and the face starts at 163, so
    // the frame starts at 160.
    EXPECT_EQ(launch->geometry().top(), 160);

    QTest::mouseClick(launch, Qt::LeftButton);
    // Ends the test if there isn't exactly one action, so that the index below can't run past the
    // list.
    ASSERT_EQ(r.actions.size(), 1);
    EXPECT_EQ(r.actions[0], SpreadPickerAction::spread(SpreadCells {Slot {0}, Slot {1}, Slot {13}}));
}

TEST(SpreadPickerViewTest, ClicksInTheMarginsDoNothingAndTheStacksCellLaunches)
{
    SpreadPickerView view(SpreadPicker(deskWithOut(0)));
    Recorder r;
    r.wire(view);
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(5, 5));
    // This point lies below 160, where the last row's gap ends, so it belongs to the footer and
    // hits no cell.
    QTest::mouseClick(&view, Qt::LeftButton, {}, QPoint(100, 165));
    EXPECT_TRUE(view.picker.selection.isEmpty());
    EXPECT_EQ(r.beeps, 0);
    QTest::mouseClick(&view, Qt::LeftButton, {}, center(7)); // the stack, nothing picked
    EXPECT_EQ(r.beeps, 1);
    QTest::mouseClick(&view, Qt::LeftButton, {}, center(3));
    // The same click that beeped before now launches, because slot 3 has been picked in between.
    QTest::mouseClick(&view, Qt::LeftButton, {}, center(7));
    ASSERT_EQ(r.actions.size(), 1);
    EXPECT_EQ(r.actions[0], SpreadPickerAction::spread(SpreadCells {Slot {3}}));
}

TEST(SpreadPickerViewTest, DraggingOutsideExtendsToTheEdgeCell)
{
    SpreadPickerView view(SpreadPicker(deskWithOut(0)));
    Recorder r;
    r.wire(view);
    QTest::mousePress(&view, Qt::LeftButton, {}, center(12));
    // The event is built by hand so that it carries the left button as held down. The point is far
    // above and to the right of the grid, so it clamps to row 0, column 4, which is slot 4.
    QMouseEvent move(QEvent::MouseMove, QPointF(900, -300), view.mapToGlobal(QPointF(900, -300)),
        Qt::NoButton, Qt::LeftButton, {});
    QApplication::sendEvent(&view, &move);
    EXPECT_EQ(view.picker.gesture.to, Slot {4});
    QTest::mouseRelease(&view, Qt::LeftButton, {}, QPoint(900, -300));
    // Rows 0 to 2, columns 2 to 4, without the stack's cell 7.
    EXPECT_EQ(view.picker.selection,
        (SpreadCells {Slot {2}, Slot {3}, Slot {4}, Slot {8}, Slot {9}, Slot {12}, Slot {13}, Slot {14}}));
}

TEST(SpreadPickerViewTest, TheBiggerGridHasSixteenCellsAndNoFifthColumn)
{
    SpreadPickerView view(SpreadPicker(deskWithOut(0, GridShape::bigger)));
    // The bigger grid has four rows of four. Its elements can't be looked up by slot number, since
    // its slots run up to 18.
    EXPECT_EQ(view.cellElements().size(), 16);
    for (const SpreadPickerCell* cell : view.cellElements())
        EXPECT_LT(cell->cell().column(), 4);
    EXPECT_EQ(view.width(), 215);
    // QRect::right() is the last pixel inside the rectangle, so 1 is added to get the edge.
    // bottom() below needs the same.
    EXPECT_EQ(view.launchButton()->geometry().right() + 1, 191 + 12 + 3);
    // Both footer frames start at 160, their faces 8 points below the grid's end at 155.
    for (const GridShape shape : {GridShape::standard, GridShape::bigger}) {
        SpreadPickerView picker(SpreadPicker(deskWithOut(2, shape)));
        EXPECT_EQ(picker.launchButton()->geometry().top(), 160);
        EXPECT_EQ(picker.clearButton()->geometry().top(), 160);
        // The button's face lines up with the margin at 12; the frame reaches 3 further left.
        EXPECT_EQ(picker.clearButton()->geometry().left(), 12 - 3);
        EXPECT_EQ(
            picker.launchButton()->geometry().bottom() + 1, 163 + int(SpreadPickerView::footerHeight()) + 3);
    }
}

TEST(SpreadPickerViewTest, CellsSpeakTheirPlaceAndState)
{
    SpreadPickerView view(SpreadPicker(deskWithOut(3)));
    Recorder r;
    r.wire(view);
    QTest::mouseClick(&view, Qt::LeftButton, {}, center(9));
    // In the standard grid the elements stand in slot order, so the index is the slot number.
    const SpreadPickerCell* nine = view.cellElements()[9];
    EXPECT_EQ(nine->accessibleName(), u"Row 2, column 5"_s);
    EXPECT_TRUE(nine->isChecked());
    EXPECT_EQ(nine->accessibleDescription(), u"Free: a new card goes here"_s);
    const SpreadPickerCell* taken = view.cellElements()[0];
    EXPECT_EQ(taken->accessibleDescription(), u"Has a card: no new card goes here"_s);
    // The stack's cell acts as a launch button: it can't be checked, and it speaks the launch
    // label instead of its row and column.
    const SpreadPickerCell* stack = view.cellElements()[7];
    EXPECT_FALSE(stack->isCheckable());
    EXPECT_EQ(stack->accessibleName(), u"Spread, 1 card"_s);
    // An accessibility press on a cell acts like a click.
    view.cellElements()[10]->click();
    EXPECT_EQ(view.picker.selection, (SpreadCells {Slot {9}, Slot {10}}));
}

// Hands the put-back plan straight to the constructor, so no set has to be spread and gathered
// first: the stack on slot 7, the set's cells 0 and 1, and two cards coming back.
SpreadPicker putBackPicker()
{
    const Desk desk = deskWithOut(0);
    return SpreadPicker(
        SpreadPicker::Mode::putBack(false), Slot {7}, Occupancy(desk), SpreadCells {Slot {0}, Slot {1}}, 2);
}

TEST(SpreadPickerViewTest, ClearButtonTakesSpaceAndArrowsDoNothingWhileItHasTheFocus)
{
    SpreadPickerView view(putBackPicker());
    Recorder r;
    r.wire(view);
    view.show();
    view.activateWindow();
    // A widget has the keyboard focus only while its window is active, so the checks of hasFocus()
    // below depend on this wait.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&view));
    EXPECT_FALSE(view.clearButton()->isHidden());
    EXPECT_EQ(view.launchButton()->text(), u"Put back 2"_s);
    view.clearButton()->setFocus();
    ASSERT_TRUE(view.clearButton()->hasFocus());
    QTest::keyClick(view.clearButton(), Qt::Key_Right);
    // An arrow that had reached the picker would have shown its focus.
    EXPECT_FALSE(view.picker.focus);
    // Here Space presses the focused button. On the grid it would act on a cell instead.
    QTest::keyClick(view.clearButton(), Qt::Key_Space);
    ASSERT_EQ(r.actions.size(), 1);
    EXPECT_EQ(r.actions[0], SpreadPickerAction::clear());
    // Escape closes from a footer button too.
    QTest::keyClick(view.clearButton(), Qt::Key_Escape);
    EXPECT_EQ(r.closes, 1);
    // Return on the grid puts back.
    view.setFocus();
    QTest::keyClick(&view, Qt::Key_Return);
    ASSERT_EQ(r.actions.size(), 2);
    EXPECT_EQ(r.actions[1], SpreadPickerAction::putBack());
}

TEST(SpreadPickerViewTest, ReleasingShiftEndsTheExtension)
{
    SpreadPickerView view(SpreadPicker(deskWithOut(0)));
    Recorder r;
    r.wire(view);
    QTest::keyClick(&view, Qt::Key_Right); // shows the focus on slot 0
    // Extends from slot 0 to slot 1, both free, so both are picked.
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    EXPECT_EQ(view.picker.selection, (SpreadCells {Slot {0}, Slot {1}}));
    // Ends the extension and leaves its cells in the selection. Down then moves the focus from 1
    // to 6, where the next Shift arrow sets a new anchor.
    QTest::keyRelease(&view, Qt::Key_Shift);
    QTest::keyClick(&view, Qt::Key_Down);
    QTest::keyClick(&view, Qt::Key_Right, Qt::ShiftModifier);
    // A new extension from slot 6 to 7 (the stack's, taken) adds only 6.
    EXPECT_EQ(view.picker.selection, (SpreadCells {Slot {0}, Slot {1}, Slot {6}}));
    EXPECT_EQ(r.spoken.last(), u"Spread, 3 cards"_s);
}

} // namespace
