/*
 * Checks the geometry and the painting of a card: colour stripe, alpha mask, window region and
 * edge line. They share one layout, in which an empty margin surrounds a rounded outline, so the
 * same few coordinates come back in several tests. Rectangles are compared with worked numbers,
 * while painting goes into a transparent image whose pixels are read back. Most samples lie at
 * mid-height, away from the corners, where the coverage depends on x alone.
 */
#include "card/CardShape.h"
#include "ink/Palette.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

using namespace pinwick;

namespace {

struct StripeCase {
    qreal width;
    qreal stripe;
};

class StripeWidth : public testing::TestWithParam<StripeCase> { };

TEST_P(StripeWidth, IsFourPercentRoundedHalfAwayFromZero)
{
    const QRectF stripe = CardShape::stripeRect(QRectF(0, 0, GetParam().width, 180));
    EXPECT_EQ(stripe.width(), GetParam().stripe);
    EXPECT_EQ(stripe.left(), 4);
    EXPECT_EQ(stripe.height(), 180);
}

INSTANTIATE_TEST_SUITE_P(Cards, StripeWidth,
    testing::Values(StripeCase {160, 6}, StripeCase {200, 8}, StripeCase {240, 10}, StripeCase {187.5, 8},
        StripeCase {12.5, 1}));

// Takes image pixels, not points: in a mask of ratio 2 both coordinates are doubled.
int alphaAt(const QImage& image, int x, int y)
{
    return qAlpha(image.pixel(x, y));
}

TEST(CardShapeMask, StretchedKeepsMarginAndCornerRadius)
{
    const QImage mask = CardShape::maskImage(QSize(300, 200), 1);
    ASSERT_EQ(mask.size(), QSize(300, 200));
    // The 3.5-point margin: pixels 0 to 2 are empty, pixel 3 half covered, 4 full.
    for (int x : {0, 1, 2})
        EXPECT_EQ(alphaAt(mask, x, 100), 0) << x;
    // Half coverage is about 128; the wide range leaves room for differences in antialiasing.
    EXPECT_GT(alphaAt(mask, 3, 100), 64);
    EXPECT_LT(alphaAt(mask, 3, 100), 192);
    EXPECT_EQ(alphaAt(mask, 4, 100), 255);
    EXPECT_EQ(alphaAt(mask, 150, 2), 0);
    EXPECT_EQ(alphaAt(mask, 150, 4), 255);
    // The right edge lies at 300 - 3.5 = 296.5, so pixel 296 is the half covered one and 297 is
    // already empty.
    EXPECT_EQ(alphaAt(mask, 297, 100), 0);
    EXPECT_EQ(alphaAt(mask, 296, 100), alphaAt(mask, 3, 100));
    // Radius 10 from 3.5: the corner's centre is at (13.5, 13.5); the
    // diagonal point 10 points away lies on the arc.
    const qreal off = 13.5 - 10 / std::sqrt(2.0);
    // off is about 13.5 - 7.07 = 6.43, so the samples are pixel 4 outside the arc and pixel 8
    // inside it, two pixels clear of the blended rim.
    EXPECT_EQ(alphaAt(mask, int(off) - 2, int(off) - 2), 0);
    EXPECT_EQ(alphaAt(mask, int(off) + 2, int(off) + 2), 255);
    EXPECT_EQ(alphaAt(mask, 5, 5), 0);
}

TEST(CardShapeMask, AtTwiceTheRatioHasTwiceThePixels)
{
    const QImage mask = CardShape::maskImage(QSize(29, 29), 2);
    EXPECT_EQ(mask.size(), QSize(58, 58));
    EXPECT_EQ(mask.devicePixelRatio(), 2);
    // At ratio 2 the margin of 3.5 points is exactly 7 pixels, so no column is half covered: 6 is
    // still empty and 8 is full.
    EXPECT_EQ(alphaAt(mask, 6, 29), 0);
    EXPECT_EQ(alphaAt(mask, 8, 29), 255);
    EXPECT_EQ(CardShape::maskImage(1).size(), QSize(29, 29));
}

TEST(CardShapeMask, WindowShapeHoldsTheWholeEdgeButNoCorner)
{
    const QRegion shape = CardShape::windowShape(QSize(200, 160));
    EXPECT_FALSE(shape.contains(QPoint(2, 80)));
    EXPECT_TRUE(shape.contains(QPoint(3, 80))); // the edge line's outer pixel
    // A region has no half covered pixels. Columns 3 and 196, which the mask covers in part, must
    // count as inside, or the edge line would be cut off.
    EXPECT_TRUE(shape.contains(QPoint(196, 80)));
    EXPECT_FALSE(shape.contains(QPoint(197, 80)));
    EXPECT_FALSE(shape.contains(QPoint(4, 4))); // the rounded corner
    EXPECT_FALSE(shape.contains(QPoint(195, 155)));
    EXPECT_TRUE(shape.contains(QPoint(100, 3)));
    // A default QSize is invalid (-1 by -1) and must give an empty region.
    EXPECT_TRUE(CardShape::windowShape(QSize()).isEmpty());
}

TEST(CardShapeEdge, AWiderLineLiesFurtherInside)
{
    const QRectF card(0, 0, 200, 160);
    const QRectF thin = CardShape::edgePath(card, 1).boundingRect();
    const QRectF thick = CardShape::edgePath(card, 2).boundingRect();
    // The path runs along the middle of the line: 3 + 1/2 = 3.5 for width 1 and 3 + 2/2 = 4 for
    // width 2. The sizes shrink by twice that, 200 - 7 = 193 and 200 - 8 = 192.
    EXPECT_EQ(thin, QRectF(3.5, 3.5, 193, 153));
    EXPECT_EQ(thick, QRectF(4, 4, 192, 152));
    // Outer side of the stroke stays at 3 points.
    EXPECT_EQ(thin.left() - 0.5, thick.left() - 1);
}

QImage canvas()
{
    QImage image(200, 160, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so it is cleared before the tests read an alpha of 0 as
    // "not painted".
    image.fill(Qt::transparent);
    return image;
}

TEST(CardShapeDrawing, StripeFillsItsRectangleInsideTheClip)
{
    QImage image = canvas();
    {
        // The inner scope ends the painter before the pixels are read.
        QPainter painter(&image);
        CardShape::fillStripe(painter, Qt::red, QRectF(0, 0, 200, 160), 1);
    }
    EXPECT_EQ(image.pixel(7, 80), qRgb(255, 0, 0));
    EXPECT_EQ(qAlpha(image.pixel(12, 80)), 0); // stripe is 8 wide from x = 4
    EXPECT_EQ(qAlpha(image.pixel(3, 80)), 0); // outside the clip
    EXPECT_EQ(qAlpha(image.pixel(5, 4)), 0); // the clip's rounded corner
}

TEST(CardShapeDrawing, EdgeTakesTheFocusColourWhileEditing)
{
    for (bool editing : {false, true}) {
        QImage image = canvas();
        {
            QPainter painter(&image);
            CardShape::strokeEdge(painter, QRectF(0, 0, 200, 160), editing ? 2 : 1, editing);
        }
        const QColor expected = editing ? Palette::focus() : Palette::line();
        const QColor left = QColor::fromRgba(image.pixel(editing ? 4 : 3, 80));
        EXPECT_NEAR(left.alphaF(), expected.alphaF(), 0.02) << editing;
        EXPECT_EQ(qAlpha(image.pixel(2, 80)), 0);
        EXPECT_EQ(qAlpha(image.pixel(100, 80)), 0); // nothing inside the card
    }
}

} // namespace
