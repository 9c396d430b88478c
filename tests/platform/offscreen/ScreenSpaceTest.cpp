#include "platform/ScreenSpace.h"

#include <gtest/gtest.h>

using namespace pinwick;

namespace {

TEST(ScreenSpace, PointsAndRectsFlipAroundThePrimaryScreensBottomLeft)
{
    // The primary screen at the top left of the virtual desktop.
    const ScreenSpace alone(QRect(0, 0, 1512, 982));
    EXPECT_EQ(alone.toUp(QPointF(0, 982)), (UpPoint {0, 0}));
    EXPECT_EQ(alone.toUp(QPointF(10, 0)), (UpPoint {10, 982}));
    EXPECT_EQ(alone.toUp(QRectF(100, 200, 300, 150)), (UpRect {100, 632, 300, 150}));

    // A second screen above and left of the primary: the primary sits at (1280, 1024) in Qt.
    const ScreenSpace below(QRect(1280, 1024, 1920, 1080));
    EXPECT_EQ(below.toUp(QPointF(1280, 2104)), (UpPoint {0, 0}));
    // On the screen above, y is beyond the primary's height; left of it, x is negative.
    EXPECT_EQ(below.toUp(QPointF(100, 500)), (UpPoint {-1180, 1604}));
    EXPECT_EQ(below.toUp(QRectF(0, 0, 1280, 1024)), (UpRect {-1280, 1080, 1280, 1024}));
}

TEST(ScreenSpace, ConversionsRoundTrip)
{
    for (const QRect& primary :
        {QRect(0, 0, 1512, 982), QRect(1280, 1024, 1920, 1080), QRect(0, 600, 800, 600)}) {
        const ScreenSpace space(primary);
        for (const QRectF& r :
            {QRectF(0, 0, 10, 10), QRectF(-300.5, 40.25, 200, 100), QRectF(1500, 2000, 1, 2)}) {
            EXPECT_EQ(space.toQt(space.toUp(r)), r);
            EXPECT_EQ(space.toQt(space.toUp(r.topLeft())), r.topLeft());
        }
    }
}

TEST(ScreenSpace, WindowRectanglesAreWholePixelsWithTheSameEdges)
{
    const ScreenSpace space(QRect(0, 0, 1000, 800));
    EXPECT_EQ(space.toQtRect(UpRect {100, 100, 200, 150}), QRect(100, 550, 200, 150));
    // Edges rounded, not origin and size apart.
    EXPECT_EQ(space.toQtRect(UpRect {10.4, 99.6, 100.4, 100.6}), QRect(10, 600, 101, 100));
}

TEST(ScreenSpace, TheOffscreenPrimaryScreenIsAScreen)
{
    const std::optional<Screen> screen = ScreenSpace::primaryScreen();
    ASSERT_TRUE(screen);
    EXPECT_EQ(screen->frame.x, 0);
    EXPECT_EQ(screen->frame.y, 0);
    EXPECT_FALSE(screen->frame.isEmpty());
    EXPECT_EQ(ScreenSpace::screens().size(), 1);
}

} // namespace
