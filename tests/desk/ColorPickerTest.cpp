/*
 * Exercises the colour picker as plain state: the tests build a ColorPicker value, call move,
 * confirm or release, and check the returned effect and the fields left behind, without a window
 * or painting. The expectations rest on a grid of two rows, clay, amber, olive, sage above teal,
 * slate, plum, rose. The geometry tests hold the static rectangles and colorAt to that same grid.
 */
#include "card/ColorPicker.h"

#include <gtest/gtest.h>

using namespace pinwick;
using C = CardColor;
using E = ColorPicker::Effect;

namespace {

// An empty focus reads as "none" in the failure message instead of being dereferenced.
std::string name(std::optional<CardColor> c)
{
    return c ? CardColors::rawValue(*c).toStdString() : "none";
}

struct MoveCase {
    std::optional<C> focus;
    int columns;
    int rows;
    std::optional<C> after;
    E effect;
};

class PickerMove : public testing::TestWithParam<MoveCase> { };

TEST_P(PickerMove, MovesWithinTheGridWithoutWrapping)
{
    const MoveCase& c = GetParam();
    // The current colour is amber in every case, so a case that starts without a focus must land
    // on amber whichever arrow was pressed.
    ColorPicker picker {C::amber, c.focus, {}, {}};
    EXPECT_EQ(picker.move(c.columns, c.rows), c.effect);
    EXPECT_EQ(picker.focus, c.after) << name(c.focus);
}

// Down from amber gives slate, the circle right below it. Sage ends the top row, so right stays
// put instead of running on to teal, and left from teal does not go back to sage.
INSTANTIATE_TEST_SUITE_P(Keys, PickerMove,
    testing::Values(
        // The first arrow only shows the focus, on the current colour.
        MoveCase {std::nullopt, 1, 0, C::amber, ColorPicker::Redraw {}},
        MoveCase {std::nullopt, 0, 1, C::amber, ColorPicker::Redraw {}},
        MoveCase {C::amber, 1, 0, C::olive, ColorPicker::Redraw {}},
        MoveCase {C::sage, 1, 0, C::sage, ColorPicker::Nothing {}},
        MoveCase {C::clay, -1, 0, C::clay, ColorPicker::Nothing {}},
        MoveCase {C::amber, 0, 1, C::slate, ColorPicker::Redraw {}},
        MoveCase {C::slate, 0, 1, C::slate, ColorPicker::Nothing {}},
        MoveCase {C::plum, 0, -1, C::olive, ColorPicker::Redraw {}},
        MoveCase {C::olive, 0, -1, C::olive, ColorPicker::Nothing {}},
        MoveCase {C::teal, -1, 0, C::teal, ColorPicker::Nothing {}},
        MoveCase {C::rose, 1, 0, C::rose, ColorPicker::Nothing {}}));

TEST(ColorPickerRules, ConfirmPicksFocusElseCurrent)
{
    ColorPicker picker {C::teal, {}, {}, {}};
    EXPECT_EQ(picker.confirm(), E(ColorPicker::Pick {C::teal}));
    // The first move only brings up the focus on teal; the second carries it to slate.
    picker.move(1, 0);
    picker.move(1, 0);
    EXPECT_EQ(picker.confirm(), E(ColorPicker::Pick {C::slate}));
}

TEST(ColorPickerRules, ReleasePicksOnlyWhereThePressWas)
{
    ColorPicker picker {C::clay, {}, {}, {}};
    picker.pressed = C::clay;
    // A release uses up the press even when it lands on another colour, so the press on clay
    // cannot pick anything later.
    EXPECT_EQ(picker.release(C::amber), E(ColorPicker::Nothing {}));
    EXPECT_EQ(picker.pressed, std::nullopt);
    picker.pressed = C::amber;
    EXPECT_EQ(picker.release(C::amber), E(ColorPicker::Pick {C::amber}));
    EXPECT_EQ(picker.release(C::amber), E(ColorPicker::Nothing {})); // no press left
    picker.pressed = std::nullopt;
    // Two empty values compare equal, yet a release on no colour without a press must still pick
    // nothing.
    EXPECT_EQ(picker.release(std::nullopt), E(ColorPicker::Nothing {}));
}

TEST(ColorPickerRules, LabelPrefersHoverThenFocusThenCurrent)
{
    ColorPicker picker {C::olive, {}, {}, {}};
    EXPECT_EQ(picker.label(), "Olive");
    picker.focus = C::sage;
    EXPECT_EQ(picker.label(), "Sage");
    picker.hovered = C::rose;
    EXPECT_EQ(picker.label(), "Rose");
    picker.hovered.reset();
    EXPECT_EQ(picker.label(), "Sage");
}

TEST(ColorPickerGeometry, CirclesSitInTwoRowsOfFour)
{
    // Columns are 28 apart and rows 33: sage starts at 13 + 3 * 28 = 97, teal at 13 + 33 = 46.
    EXPECT_EQ(ColorPicker::circle(C::clay), QRectF(13, 13, 22, 22));
    EXPECT_EQ(ColorPicker::circle(C::sage), QRectF(97, 13, 22, 22));
    EXPECT_EQ(ColorPicker::circle(C::teal), QRectF(13, 46, 22, 22));
    // The hit area is one grid step in size, 28 by 33, around the circle's centre (24, 24), so
    // neighbours meet without a gap.
    EXPECT_EQ(ColorPicker::hitArea(C::clay), QRectF(10, 7.5, 28, 33));
    EXPECT_EQ(ColorPicker::currentRing(C::clay), QRectF(10, 10, 28, 28));
    EXPECT_EQ(ColorPicker::focusRing(C::clay), QRectF(16.5, 16.5, 15, 15));
}

TEST(ColorPickerGeometry, HitAreasTileTheCircles)
{
    EXPECT_EQ(ColorPicker::colorAt({24, 24}), C::clay);
    EXPECT_EQ(ColorPicker::colorAt({37.9, 24}), C::clay);
    EXPECT_EQ(ColorPicker::colorAt({38, 24}), C::amber); // the shared border belongs to one
    EXPECT_EQ(ColorPicker::colorAt({24, 40.4}), C::clay);
    EXPECT_EQ(ColorPicker::colorAt({24, 40.5}), C::teal);
    // The grid ends at x = 10 + 4 * 28 = 122 and y = 7.5 + 2 * 33 = 73.5; this point is just
    // inside its last corner.
    EXPECT_EQ(ColorPicker::colorAt({121.9, 73.4}), C::rose);
    EXPECT_EQ(ColorPicker::colorAt({9.9, 24}), std::nullopt);
    EXPECT_EQ(ColorPicker::colorAt({60, 89}), std::nullopt); // the label
}

} // namespace
