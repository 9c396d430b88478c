/*
 * Checks the slot guide's two states: a thin dashed line, and a wider unbroken accent line with a
 * light fill once it snaps. The geometry tests pass a size and a state to static functions, while
 * the pixel tests render a real widget through painted(). Both use 300 by 200, so (150, 100) is
 * the middle and row 4 lies on the top line in either state.
 */
#include "card/SlotGuide.h"
#include "ink/Palette.h"

#include <gtest/gtest.h>
#include <QImage>

using namespace pinwick;

namespace {

TEST(SlotGuide, TakesNoInputAndNoFocus)
{
    SlotGuide guide;
    EXPECT_TRUE(guide.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(guide.windowFlags() & Qt::WindowDoesNotAcceptFocus);
    EXPECT_TRUE(guide.testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_TRUE(guide.testAttribute(Qt::WA_TransparentForMouseEvents));
    EXPECT_EQ(guide.focusPolicy(), Qt::NoFocus);
}

TEST(SlotGuide, DashesAreSixAndFourPointsWhateverTheLineWidth)
{
    // Qt measures dashes in pen widths.
    for (double lw : {1.5, 2.5, 4.0}) {
        const QList<qreal> dash = SlotGuide::dashPattern(lw);
        ASSERT_EQ(dash.size(), 2);
        // Multiplying by the width turns pen widths back into points: at 2.5 the pattern has to be
        // 2.4 and 1.6.
        EXPECT_DOUBLE_EQ(dash[0] * lw, 6);
        EXPECT_DOUBLE_EQ(dash[1] * lw, 4);
    }
    EXPECT_EQ(SlotGuide::lineWidth(false), 1.5);
    EXPECT_EQ(SlotGuide::lineWidth(true), 2.5);
}

TEST(SlotGuide, OutlineIsTheCardShapeInsetByHalfTheLineAndThree)
{
    // The inset is 3 + 1.5 / 2 = 3.75 on each side, which leaves 300 - 7.5 = 292.5 across.
    EXPECT_EQ(SlotGuide::outline(QSizeF(300, 200), false).boundingRect(), QRectF(3.75, 3.75, 292.5, 192.5));
    EXPECT_EQ(SlotGuide::outline(QSizeF(300, 200), true).boundingRect(), QRectF(4.25, 4.25, 291.5, 191.5));
}

QImage painted(bool snaps)
{
    SlotGuide guide;
    guide.resize(300, 200);
    guide.setSnaps(snaps);
    QImage image(guide.size(), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    // Without DrawWindowBackground the alpha read later comes from the guide's own painting.
    guide.render(&image, QPoint(), QRegion(), QWidget::DrawChildren);
    return image;
}

TEST(SlotGuide, ThinDashedLineFarFromTheSlotThickAccentOnceItSnaps)
{
    const QImage thin = painted(false);
    // Nothing inside, and the top edge has gaps.
    EXPECT_EQ(qAlpha(thin.pixel(150, 100)), 0);
    int inked = 0;
    // Starts and ends 20 pixels in, clear of the rounded corners; six points in ten of these 260
    // columns give about 156.
    for (int x = 20; x < 280; ++x)
        inked += qAlpha(thin.pixel(x, 4)) > 0;
    EXPECT_GT(inked, 100);
    EXPECT_LT(inked, 240);

    const QImage thick = painted(true);
    // A light accent fill inside, and an unbroken line.
    const QColor inside = QColor::fromRgba(thick.pixel(150, 100));
    EXPECT_GT(inside.alpha(), 0);
    EXPECT_LT(inside.alpha(), 60);
    for (int x = 20; x < 280; ++x)
        ASSERT_GT(qAlpha(thick.pixel(x, 4)), 0) << x;
    const QColor line = QColor::fromRgba(thick.pixel(150, 4)).toRgb();
    EXPECT_GT(line.red(), line.blue());
}

TEST(SlotGuide, PaintedRegionIsOnlyTheLine)
{
    const QRegion thin = SlotGuide::paintedRegion(QSize(300, 200), false);
    const QRegion thick = SlotGuide::paintedRegion(QSize(300, 200), true);
    EXPECT_FALSE(thin.contains(QPoint(150, 100)));
    // The snapping guide paints a fill here, yet its region leaves the point out.
    EXPECT_FALSE(thick.contains(QPoint(150, 100)));
    EXPECT_TRUE(thick.contains(QPoint(150, 4)));
    EXPECT_FALSE(thick.contains(QPoint(0, 0))); // the rounded corner
    // The dashes leave gaps along the top.
    int covered = 0;
    for (int x = 20; x < 280; ++x)
        covered += thin.contains(QPoint(x, 4));
    EXPECT_GT(covered, 80);
    EXPECT_LT(covered, 240);
}

} // namespace
