/*
 * Checks where the ribbon's buttons, badge and notice go, and how the blank margins of an icon are
 * measured. The two halves meet in the lead and trail values: RibbonIcon finds them by looking at
 * drawn pixels, and RibbonLayout uses them to line up the visible ink instead of the image edges.
 * The layout tests feed in hand-written margins, so they need no drawing, while the icon tests
 * paint simple bars with known edges.
 */
#include "stack/RibbonLayout.h"
#include "stack/RibbonIcon.h"

#include <gtest/gtest.h>

#include <QPainter>

#include <cmath>

using namespace pinwick;

namespace {

using Icon = RibbonLayout::Icon;

// Width, then the blank space before and after the ink, in points. This icon has 12 points of ink,
// from 0.5 to 12.5.
const Icon square {13, 0.5, 0.5};
const Icon spreadIcon {13, 1, 1};
const Icon fan {14, 0.5, 0.5};

// Leaves colorsIcon unset, which gives the colours button an empty rectangle; a test that wants
// that button sets the icon itself.
RibbonLayout::Input input(double width, double inset, double scale)
{
    RibbonLayout::Input in;
    in.bounds = QRectF(0, 0, width, 240);
    in.inner = QRectF(inset, 12, width - 2 * inset, 216);
    in.scale = scale;
    in.newIcon = square;
    in.toggleIcon = square;
    in.spreadIcon = spreadIcon;
    in.badgeFit = 18;
    in.noticeFit = 60;
    return in;
}

TEST(RibbonLayoutTest, Table)
{
    struct Case {
        const char* name;
        RibbonLayout::Input in;
        QRectF newButton, toggleButton, spreadButton, colorsButton, menuButton, badge;
        bool badgeHidden;
        QRectF notice;
    };
    RibbonLayout::Input withColors = input(300, 15, 2);
    withColors.colorsIcon = fan;
    RibbonLayout::Input wideBadge = input(300, 15, 2);
    wideBadge.badgeFit = 25;
    // In the first row the new button is 19 wide, the 13 point icon plus 3 on each side, so its
    // ink starts at 11.5 + 3 + 0.5 = 15, the inner left edge. On the right, the menu ends at the
    // inner edge, 285, and the badge ends 8 before it. The last row hides the badge but still
    // gives it a rectangle; there the spread button's ink ends at 84, 12 before the menu, and the
    // notice is cut from 60 to the 7.5 points left between its neighbours.
    const Case cases[] = {
        {"a stack of normal size", input(300, 15, 2), {11.5, 15, 19, 18}, {35.5, 15, 19, 18},
            {202, 15, 19, 18}, {}, {267, 15, 18, 18}, {229, 15.5, 30, 17}, false, {134, 17, 60, 15}},
        {"the colours button takes the spread button's place", withColors, {11.5, 15, 19, 18},
            {35.5, 15, 19, 18}, {177, 15, 19, 18}, {200.5, 15, 20, 18}, {267, 15, 18, 18},
            {229, 15.5, 30, 17}, false, {109, 17, 60, 15}},
        {"a wider count widens the badge", wideBadge, {11.5, 15, 19, 18}, {35.5, 15, 19, 18},
            {197, 15, 19, 18}, {}, {267, 15, 18, 18}, {224, 15.5, 35, 17}, false, {129, 17, 60, 15}},
        {"a narrow ribbon hides the badge and lays the right group out from the menu", input(120, 6, 1),
            {2.5, 15, 19, 18}, {26.5, 15, 19, 18}, {69, 15, 19, 18}, {}, {96, 15, 18, 18}, {58, 15.5, 30, 17},
            true, {53.5, 17, 7.5, 15}},
    };
    for (const Case& c : cases) {
        const RibbonLayout l = RibbonLayout::make(c.in);
        EXPECT_EQ(l.newButton, c.newButton) << c.name;
        EXPECT_EQ(l.toggleButton, c.toggleButton) << c.name;
        EXPECT_EQ(l.spreadButton, c.spreadButton) << c.name;
        EXPECT_EQ(l.colorsButton, c.colorsButton) << c.name;
        EXPECT_EQ(l.menuButton, c.menuButton) << c.name;
        EXPECT_EQ(l.badge, c.badge) << c.name;
        EXPECT_EQ(l.badgeHidden, c.badgeHidden) << c.name;
        EXPECT_EQ(l.notice, c.notice) << c.name;
    }
}

TEST(RibbonLayoutTest, BadgeIsAtLeastThirtyWide)
{
    EXPECT_EQ(RibbonLayout::badgeWidth(18), 30);
    // The count gets 10 points of padding, so 20 is the widest fit that still gives the minimum;
    // 25 gives 35.
    EXPECT_EQ(RibbonLayout::badgeWidth(20), 30);
    EXPECT_EQ(RibbonLayout::badgeWidth(25), 35);
}

TEST(RibbonLayoutTest, NoticeShrinksToNothingRatherThanCoverTheHideAllButton)
{
    RibbonLayout::Input in = input(150, 8, 1);
    in.noticeFit = 200;
    const RibbonLayout l = RibbonLayout::make(in);
    // The wanted 200 points can't fit in a ribbon 150 wide. The width must stop at zero, since a
    // negative one would put the right edge before the left.
    EXPECT_GE(l.notice.width(), 0);
    EXPECT_GE(l.notice.left(), l.toggleButton.right());
    EXPECT_LE(l.notice.right(), l.spreadButton.left());
}

TEST(RibbonLayoutTest, NewButtonsInkStartsAtTheInnerPageOnAWholePixelAtEveryScale)
{
    for (double scale : {1.0, 2.0, 1.5}) {
        RibbonLayout::Input in = input(300, 15.3, scale);
        const RibbonLayout l = RibbonLayout::make(in);
        // The icon is centred in its button, so half the spare width lies on each side of it. The
        // toggle icon is the same square, so this padding serves for both buttons.
        const double pad = (l.newButton.width() - square.width) / 2;
        const double ink = l.newButton.left() + pad + square.lead;
        // The inset of 15.3 falls between pixels at each of these scales. At scale 2 it is 30.6
        // pixels, which rounds to 31, so the ink starts at 15.5 points.
        EXPECT_DOUBLE_EQ(ink, std::round(15.3 * scale) / scale) << scale;
        // The next ink starts 12 points after this ink ends.
        const double toggleInk = l.toggleButton.left() + pad + square.lead;
        EXPECT_DOUBLE_EQ(toggleInk - (ink + square.width - square.lead - square.trail), 12) << scale;
    }
}

// A source of `width` × 6 points inked from x = from to x = to (points).
RibbonIcon::Source bar(double width, double from, double to, int alpha = 255)
{
    // The values are captured by copy because the source is called after bar has returned.
    return [=](double scale) {
        QImage image(
            int(std::ceil(width * scale)), int(std::ceil(6 * scale)), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined pixels, and leftovers would count as ink.
        image.fill(Qt::transparent);
        // Set before painting starts, so that the painter works in points and the bar keeps its
        // place at every scale.
        image.setDevicePixelRatio(scale);
        QPainter painter(&image);
        painter.fillRect(QRectF(from, 0, to - from, 6), QColor(0, 0, 0, alpha));
        return image;
    };
}

TEST(RibbonIconTest, MeasuresTheBlankColumnsAtTheScale)
{
    struct Case {
        double width, from, to, scale;
        double lead, trail, pointsWide;
    };
    // In the last row the image is 20 pixels wide with ink from pixel 5 to 14. That leaves 5 blank
    // columns before it and 6 after, or 2.5 and 3 points.
    const Case cases[] = {
        {10, 2, 7, 2, 2, 3, 10},
        {10, 2, 7, 1, 2, 3, 10},
        {10, 2.5, 7, 2, 2.5, 3, 10},
    };
    for (const Case& c : cases) {
        const auto icon = RibbonIcon::make(bar(c.width, c.from, c.to), c.scale);
        ASSERT_TRUE(icon) << c.width << " " << c.scale;
        EXPECT_DOUBLE_EQ(icon->lead, c.lead) << c.from << " @" << c.scale;
        EXPECT_DOUBLE_EQ(icon->trail, c.trail) << c.to << " @" << c.scale;
        EXPECT_DOUBLE_EQ(icon->image.deviceIndependentSize().width(), c.pointsWide);
        EXPECT_EQ(icon->image.devicePixelRatio(), c.scale);
        EXPECT_EQ(icon->scale, c.scale);
    }
}

TEST(RibbonIconTest, NoIconWithoutInk)
{
    // An alpha of 20 is about 0.08 of full and doesn't count as ink; the 40 below is about 0.16
    // and does.
    EXPECT_FALSE(RibbonIcon::make(bar(10, 2, 7, 20), 2)); // alpha below 0.1
    EXPECT_TRUE(RibbonIcon::make(bar(10, 2, 7, 40), 2));
    EXPECT_FALSE(RibbonIcon::make(QImage(), 2));
    // A scale of 0 gives the source an image with no pixels, so there is nothing to measure.
    EXPECT_FALSE(RibbonIcon::make(bar(10, 2, 7), 0));
}

} // namespace
