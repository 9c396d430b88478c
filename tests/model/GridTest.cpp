/*
 * Checks the geometry that takes a card from a slot or a free point to a rectangle on screen. A
 * GridPoint is a fraction of the grid's area with y running down from the top, while UpRect and
 * UpPoint have y running up, so the conversions flip it. Slots count five to a row in both shapes,
 * and cells get whole-point edges by rounding each edge. Free points are limited twice: on
 * construction to a fixed range, then by the grid so that a part of the card stays in reach.
 * SpreadCells and EdgeBands are tested apart from any Grid: sets of slots kept as bits, and the
 * edge of a rectangle that a point is near.
 */
#include "model/Grid.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace pinwick;

namespace {

std::vector<int> indices(const std::vector<Slot>& slots)
{
    std::vector<int> result;
    for (Slot s : slots)
        result.push_back(s.index);
    return result;
}

// EXPECT_DOUBLE_EQ allows a few units in the last place, which results of divisions such as
// 781.875 / 775 need.
void expectPoint(const GridPoint& p, double x, double y)
{
    EXPECT_DOUBLE_EQ(p.x(), x);
    EXPECT_DOUBLE_EQ(p.y(), y);
}

} // namespace

TEST(GridShape, SlotsRawValuesAndLimits)
{
    // An index is row * 5 + column in the four-column shape too, so 4, 9, 14 and 19 are left out
    // and a slot such as 18 (row 3, column 3) means the same row and column in both shapes.
    EXPECT_EQ(indices(GridShape(GridShape::bigger).slots()),
        (std::vector<int> {0, 1, 2, 3, 5, 6, 7, 8, 10, 11, 12, 13, 15, 16, 17, 18}));
    EXPECT_EQ(GridShape().slots().size(), 20u);
    EXPECT_EQ(GridShape(GridShape::bigger).rawValue(), u"bigger");
    EXPECT_EQ(GridShape::fromRawValue(u"standard"), GridShape(GridShape::standard));
    EXPECT_EQ(GridShape::fromRawValue(u"Bigger"), std::nullopt);
    EXPECT_FALSE(GridShape(GridShape::bigger).isValid(Slot {4}));
    EXPECT_FALSE(GridShape().isValid(Slot {20}));
    EXPECT_TRUE(GridShape().isValid(Slot {19}));
}

TEST(GridShape, SlotContainingLimitsToTheGrid)
{
    struct Case {
        GridShape shape;
        double x, y;
        int slot;
    };
    // Column is x times the column count, row is y times 4, each cut to a whole number and limited
    // to the grid. So x 0.9 gives 3.6, column 3, in the bigger shape but 4.5, column 4, in the
    // standard one; y 1.0 gives row 4, limited to 3, and with column 2 that is slot 17.
    const Case cases[] = {
        {GridShape::bigger, 0.9, 0.1, 3}, {GridShape::standard, 0.9, 0.1, 4},
        {GridShape::standard, 0.5, 1.0, 17}, // the bottom edge is still row 3
        {GridShape::standard, -0.3, -0.2, 0}, {GridShape::standard, 2.0, 2.0, 19},
        {GridShape::bigger, 2.0, 0.6, 13},
        {GridShape::standard, 0.2, 0.25, 6}, // exactly on a boundary: the next cell
        {GridShape::standard, -0.99, 0.3, 5}, // truncation towards zero, not floor
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(c.shape.slot(GridPoint(c.x, c.y)).index, c.slot);
    }
    expectPoint(GridShape().center(Slot {7}), 0.5, 0.375);
    expectPoint(GridShape(GridShape::bigger).center(Slot {18}), 0.875, 0.875);
    // A slot's centre lies half a cell away from any boundary, so turning it back into a slot must
    // give the same one.
    for (GridShape::Case shape : GridShape::allCases) {
        for (Slot s : GridShape(shape).slots())
            EXPECT_EQ(GridShape(shape).slot(GridShape(shape).center(s)), s);
    }
}

TEST(GridPoint, SanitisesEveryCoordinate)
{
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // A coordinate that is NaN or infinite becomes the middle, 0.5, on its own, leaving the other
    // as given; a finite one is limited to -1 to 2.
    expectPoint(GridPoint(nan, 0.3), 0.5, 0.3);
    expectPoint(GridPoint(-inf, inf), 0.5, 0.5);
    expectPoint(GridPoint(7.5, -1.5), 2, -1);
    expectPoint(GridPoint(-1, 2), -1, 2);
}

// Odd screen sizes with a dock and a menu bar: the cells must tile the area
// with whole-point edges, neighbours sharing their edges.
TEST(Grid, CellsTileOddScreensExactly)
{
    const Screen screens[] = {
        {{0, 0, 1367, 769}, {0, 70, 1367, 675}}, {{0, 0, 1366, 767}, {0, 48, 1366, 695}},
        {{0, 0, 1001, 603}, {57, 0, 944, 580}}, // dock at the left
        {{-1279, 311, 1279, 1023}, {-1279, 311, 1279, 1000}}, // origin away from zero
    };
    for (const Screen& screen : screens) {
        for (GridShape::Case shape : GridShape::allCases) {
            const Grid grid(screen, shape);
            SCOPED_TRACE(
                testing::Message() << screen.frame.width << "x" << screen.frame.height << " " << int(shape));
            // The area runs from the bottom of the whole screen to the top of the visible frame:
            // it takes in a dock at the bottom but not the menu bar. On the first screen that is
            // 70 + 675 - 0 = 745.
            EXPECT_EQ(grid.area().height, screen.visibleFrame.maxY() - screen.frame.minY());
            const int columns = GridShape(shape).columns();
            // Together with the shared edges checked below, an equal sum shows that the cells
            // leave no gap and do not overlap. The sizes are whole numbers, so the sum is exact
            // and EXPECT_EQ can be used.
            double covered = 0;
            for (int row = 0; row < 4; ++row) {
                for (int column = 0; column < columns; ++column) {
                    const UpRect c = grid.cell(column, row);
                    for (double edge : {c.minX(), c.maxX(), c.minY(), c.maxY()})
                        EXPECT_EQ(edge, std::round(edge));
                    covered += c.width * c.height;
                    if (column + 1 < columns) {
                        EXPECT_EQ(c.maxX(), grid.cell(column + 1, row).minX());
                    }
                    if (row + 1 < 4) {
                        // Rows count downwards while y grows upwards, so the bottom of one row is
                        // the top of the next.
                        EXPECT_EQ(c.minY(), grid.cell(column, row + 1).maxY());
                    }
                }
            }
            EXPECT_EQ(grid.cell(0, 0).minX(), std::round(grid.area().minX()));
            EXPECT_EQ(grid.cell(0, 0).maxY(), std::round(grid.area().maxY()));
            EXPECT_EQ(grid.cell(columns - 1, 3).maxX(), std::round(grid.area().maxX()));
            EXPECT_EQ(grid.cell(columns - 1, 3).minY(), std::round(grid.area().minY()));
            EXPECT_EQ(covered, std::round(grid.area().width) * std::round(grid.area().height));
            // Unlike the area, the reachable part leaves the dock out.
            EXPECT_EQ(grid.reachable(), screen.visibleFrame);
        }
    }
}

TEST(Grid, CellEdgesRoundHalvesAwayFromZero)
{
    // Area 1367 x 745: cells 273.4 wide and 186.25 high.
    const Grid grid(Screen {{0, 0, 1367, 769}, {0, 70, 1367, 675}}, GridShape::standard);
    EXPECT_EQ(grid.cell(0, 0), (UpRect {0, 559, 273, 186})); // 558.75 up to 559
    // Edges are rounded, not sizes: x runs from 273.4 to 546.8, so from 273 to 547, and the cell
    // is 274 wide where cell (0, 0) is 273. Rounding the width by itself would open gaps between
    // neighbours.
    EXPECT_EQ(grid.cell(1, 1), (UpRect {273, 373, 274, 186})); // 372.5 goes to 373, not 372
    EXPECT_EQ(grid.cell(4, 3), (UpRect {1094, 0, 273, 186}));
    EXPECT_EQ(grid.frame(Place::slot(Slot {6})), grid.cell(1, 1));
    EXPECT_EQ(grid.frame(Place::slot(Slot {19})), grid.cell(4, 3));
    // The bigger grid has four columns of 341.75.
    const Grid bigger(Screen {{0, 0, 1367, 769}, {0, 70, 1367, 675}}, GridShape::bigger);
    // From 341.75 to 683.5 becomes 342 to 684.
    EXPECT_EQ(bigger.cell(1, 0), (UpRect {342, 559, 342, 186}));
}

TEST(Grid, NoScreenNoGrid)
{
    EXPECT_EQ(Grid::make(std::nullopt, GridShape::standard), std::nullopt);
    const Screen screen {{0, 0, 800, 600}, {0, 0, 800, 575}};
    EXPECT_EQ(Grid::make(screen, GridShape::bigger), Grid(screen, GridShape::bigger));
    EXPECT_NE(Grid(screen, GridShape::standard), Grid(screen, GridShape::bigger));
}

// Area 1000 x 775 below a 25-point menu bar, dock 50 high; cells 200 x 193.75.
class Clamping : public testing::Test {
protected:
    Grid grid {Screen {{0, 0, 1000, 800}, {0, 50, 1000, 725}}, GridShape::standard};
};

TEST_F(Clamping, FarAwayCardsComeBackUntilFortyPointsShow)
{
    // The card's centre is what gets limited. At the left 40 points must show, so the centre stops
    // at 40 - 100 = -60, or -0.06 of 1000. The top edge may not rise above the area, so y is at
    // least half a card, 96.875 / 775 = 0.125.
    expectPoint(grid.clamped(GridPoint(-1, -1)), -0.06, 0.125);
    // At the bottom the top edge stays at 50 + 40 = 90, which puts the centre at 90 - 96.875 =
    // -6.875, that is 781.875 below the area's top.
    expectPoint(grid.clamped(GridPoint(2, 2)), 1.06, 781.875 / 775);
    expectPoint(grid.clamped(GridPoint(0.3, 0.6)), 0.3, 0.6);

    // Top left: the top edge meets the visible frame's top, 40 points show at the left.
    const UpRect topLeft = grid.frame(Place::free(GridPoint(-1, -1)));
    EXPECT_EQ(topLeft, (UpRect {-160, 581, 200, 194}));
    EXPECT_EQ(topLeft.maxX(), 40);
    EXPECT_EQ(topLeft.maxY(), 775);

    // Bottom right: 40 points above the dock, 40 points at the right.
    const UpRect bottomRight = grid.frame(Place::free(GridPoint(2, 2)));
    // The bottom edge is 90 - 193.75 = -103.75, rounded to -104; the top stays at 90, so the
    // height comes out as 194.
    EXPECT_EQ(bottomRight, (UpRect {960, -104, 200, 194}));
    EXPECT_EQ(bottomRight.maxY(), 90);
}

TEST_F(Clamping, ScreenPointsBecomeClampedFractions)
{
    expectPoint(grid.point(UpPoint {500, 387.5}), 0.5, 0.5);
    expectPoint(grid.point(UpPoint {500, 800}), 0.5, 0.125); // in the menu bar
    // y 0 is the fraction 1, still under the limit of 781.875 / 775, so only x is moved.
    expectPoint(grid.point(UpPoint {-5000, 0}), -0.06, 1); // the dock's strip is in the area
    // A free card centred where a slot's centre is lies exactly on the slot.
    EXPECT_EQ(grid.frame(Place::free(GridShape().center(Slot {12}))), grid.cell(2, 2));
}

TEST(Grid, CrossedBoundsLetTheLowerWin)
{
    // A visible frame only 30 high: the bounds for y cross, and the card's top edge stays at the top.
    const Grid grid(Screen {{0, 0, 1000, 775}, {0, 745, 1000, 30}}, GridShape::standard);
    // This is half a cell, 0.125. Keeping 40 points above y 745 would want the centre at 688.125,
    // a fraction of about 0.112, so the upper bound falls below the lower one and each y below
    // ends at 0.125.
    const double lower = (775.0 / 4 / 2) / 775;
    for (double y : {-1.0, 0.0, 0.5, 2.0})
        EXPECT_DOUBLE_EQ(grid.clamped(GridPoint(0.5, y)).y(), lower);
}

TEST(SpreadCells, RectanglesSetsAndBits)
{
    // The two corners may come in any order: 7 is row 1, column 2 and 1 is row 0, column 1, so the
    // rectangle covers rows 0 to 1 and columns 1 to 2.
    EXPECT_EQ(indices(SpreadCells::rectangle(Slot {7}, Slot {1}).cells()), (std::vector<int> {1, 2, 6, 7}));
    EXPECT_EQ(indices(SpreadCells::rectangle(Slot {13}, Slot {13}).cells()), (std::vector<int> {13}));
    EXPECT_EQ(indices(SpreadCells::rectangle(Slot {15}, Slot {4}).cells()).size(), 20u);
    EXPECT_EQ(
        indices(SpreadCells::rectangle(Slot {9}, Slot {5}).cells()), (std::vector<int> {5, 6, 7, 8, 9}));
    EXPECT_EQ(indices(SpreadCells::rectangle(Slot {18}, Slot {4}).cells()),
        (std::vector<int> {3, 4, 8, 9, 13, 14, 18, 19}));
    EXPECT_EQ(SpreadCells::rectangle(Slot {0}, Slot {6}).bits, 0b1100011u);

    // Slot n is bit n of a 32-bit value, so -1 and 32 have no bit and are dropped on construction;
    // shifting by them would be undefined.
    const SpreadCells cells {Slot {-1}, Slot {3}, Slot {25}, Slot {31}, Slot {32}};
    EXPECT_EQ(cells.bits, (1u << 3) | (1u << 25) | (1u << 31));
    EXPECT_TRUE(cells.contains(Slot {31}));
    EXPECT_FALSE(cells.contains(Slot {32}));
    EXPECT_FALSE(cells.contains(Slot {-1}));
    // slots() gives back each bit that is set, while cells() keeps only those on the 20-slot grid,
    // which leaves out 25 and 31.
    EXPECT_EQ(indices(cells.slots()), (std::vector<int> {3, 25, 31}));
    EXPECT_EQ(indices(cells.cells()), (std::vector<int> {3}));
    EXPECT_EQ(SpreadCells::of(std::vector<Slot> {Slot {2}, Slot {1}, Slot {2}}).bits, 0b110u);
}

TEST(EdgeBands, CornersGoToTheRelativelyNearerEdge)
{
    // Bands 20 wide at the sides and 10 high at the bottom and top.
    const UpRect r {100, 200, 400, 200};
    struct Case {
        double x, y;
        std::optional<Edge> edge;
    };
    // Depth is measured as a share of the band: (104, 205) is 4 of 20 into the left band but 5 of
    // 10 into the bottom one, so left wins, though both distances are nearly alike. A point a full
    // band deep belongs to no edge.
    const Case cases[] = {
        {105, 300, Edge::left},
        {495, 300, Edge::right},
        {300, 205, Edge::bottom},
        {300, 395, Edge::top},
        {300, 300, std::nullopt},
        {120, 300, std::nullopt}, // exactly one band deep
        {99, 300, std::nullopt}, // outside
        {300, 400, std::nullopt}, // the far edge is outside
        {104, 205, Edge::left}, // 0.2 against 0.5
        {110, 202, Edge::bottom}, // 0.5 against 0.2
        {110, 205, Edge::left}, // ties: left, right, bottom, top
        {110, 395, Edge::left},
        {490, 205, Edge::right},
        {490, 395, Edge::right},
        {485, 398, Edge::top},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << "," << c.y);
        EXPECT_EQ(EdgeBands::edge(UpPoint {c.x, c.y}, r), c.edge);
    }
    // A rectangle without area has no edge, even for a point at its corner.
    EXPECT_EQ(EdgeBands::edge(UpPoint {0, 0}, UpRect {0, 0, 0, 0}), std::nullopt);

    EXPECT_EQ(EdgeBands::rect(Edge::left, r), (UpRect {100, 200, 20, 200}));
    EXPECT_EQ(EdgeBands::rect(Edge::right, r), (UpRect {480, 200, 20, 200}));
    // y grows upwards, so the top band holds the higher values, 390 to 400.
    EXPECT_EQ(EdgeBands::rect(Edge::top, r), (UpRect {100, 390, 400, 10}));
    EXPECT_EQ(EdgeBands::rect(Edge::bottom, r), (UpRect {100, 200, 400, 10}));
}
