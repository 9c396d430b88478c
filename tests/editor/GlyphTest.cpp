/*
 * Renders symbols, chips and swatches into images and reads the pixels back, so the drawing code
 * is judged by its result. Two helpers reduce an image to one number, its inked pixels or its
 * longest opaque run, and the tests set a lower bound on it instead of comparing with stored
 * pictures. Sizes are given in logical units with a device ratio, so a pixel position is the
 * logical one times that ratio. The palette tests pin colours by number, and the drawing tests
 * then look for palette colours in the pixels.
 */
#include "ink/Glyph.h"
#include "ink/GlyphArt.h"
#include "ink/GlyphChip.h"
#include "ink/Palette.h"
#include "platform/Symbols.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QPainter>
#include <QPalette>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// Alpha must exceed 25 of 255, about a tenth, so faint antialiasing does not pass for a drawing.
// Colour plays no part, and a null image gives 0.
int inkedPixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 25 ? 1 : 0;
    }
    return count;
}

// The longest run of fully covered pixels in one row or column: a stroke that
// lies on whole device pixels has one.
int longestSolidRun(const QImage& image)
{
    int best = 0;
    // The first pass walks along rows and the second along columns, so width and height swap
    // roles.
    for (int pass = 0; pass < 2; ++pass) {
        const int outer = pass == 0 ? image.height() : image.width();
        const int inner = pass == 0 ? image.width() : image.height();
        for (int a = 0; a < outer; ++a) {
            int run = 0;
            for (int b = 0; b < inner; ++b) {
                const QRgb p = pass == 0 ? image.pixel(b, a) : image.pixel(a, b);
                // Alpha 254 already breaks a run: 255, 255, 254, 255 gives 2. The run also starts
                // at 0 on each line, or the end of one row would join the start of the next.
                run = qAlpha(p) == 255 ? run + 1 : 0;
                best = std::max(best, run);
            }
        }
    }
    return best;
}

} // namespace

TEST(Palette, FixedSRGBValues)
{
    struct Case {
        QColor color;
        int r, g, b;
        qreal alpha;
    };
    const Case cases[] = {
        {Palette::paper(), 244, 236, 222, 0.78},
        {Palette::ribbon(), 230, 216, 188, 0.85},
        {Palette::ribbonSolid(), 230, 216, 188, 1},
        {Palette::sheen(), 255, 255, 255, 1},
        {Palette::ink(), 43, 37, 32, 1},
        {Palette::inkSoft(), 113, 100, 83, 1},
        {Palette::line(), 90, 70, 48, 0.18},
        {Palette::shade(), 90, 70, 48, 0.07},
        {Palette::guide(), 90, 70, 48, 0.45},
        {Palette::accent(), 130, 63, 29, 1},
        {Palette::check(), 244, 236, 222, 1},
        {Palette::highlight(), 232, 213, 174, 1},
        {Palette::Settings::inverse(), 31, 58, 52, 1},
        {Palette::Settings::dangerStrong(), 185, 28, 28, 1},
        {Palette::Tour::hintPaper(), 244, 236, 222, 0.93},
        {Palette::Tour::notch(), 243, 235, 220, 1},
        {Palette::CardColors {}[CardColor::clay], 176, 90, 53, 1},
        {Palette::CardColors {}[CardColor::teal], 46, 122, 124, 1},
        {Palette::CardColors {}[CardColor::rose], 176, 79, 104, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.color.spec(), QColor::Rgb);
        // Exact equality holds because QColor keeps 16 bits a channel, and v * 257 / 65535 is v /
        // 255.
        EXPECT_EQ(c.color.redF(), c.r / 255.0f);
        EXPECT_EQ(c.color.greenF(), c.g / 255.0f);
        EXPECT_EQ(c.color.blueF(), c.b / 255.0f);
        // A fraction such as 0.78 has no exact 16-bit form, hence the tolerance. It is still tight
        // enough to notice alpha rounded to 8 bits: 199 / 255 is 0.7804, off by about 0.0004.
        EXPECT_NEAR(c.color.alphaF(), c.alpha, 1e-4);
    }
}

TEST(Palette, NeverFollowsADarkDesktopTheme)
{
    const QColor ink = Palette::ink();
    const QColor paper = Palette::paper();
    // The application palette is shared by the whole process, so it is put back at the end for the
    // tests that follow.
    const QPalette before = QApplication::palette();
    QPalette dark;
    dark.setColor(QPalette::Window, Qt::black);
    dark.setColor(QPalette::WindowText, Qt::white);
    dark.setColor(QPalette::Text, Qt::white);
    QApplication::setPalette(dark);
    // These are EXPECT, not ASSERT: a failure must not return before the palette is restored.
    EXPECT_EQ(Palette::ink(), ink);
    EXPECT_EQ(Palette::paper(), paper);
    QApplication::setPalette(before);
}

TEST(Glyph, NamesAndSpokenWords)
{
    EXPECT_EQ(Glyphs::fromRawValue(u"arrow.up.right"), Glyph::pop);
    // An unmatched name gives no value instead of some default glyph.
    EXPECT_EQ(Glyphs::fromRawValue(u"Plus"), std::nullopt);
    EXPECT_EQ(Glyphs::spoken(Glyph::more), u"Settings and quit");
    EXPECT_EQ(Glyphs::spoken(Glyph::returnToStack), u"Return to stack");
    EXPECT_EQ(Glyphs::symbolName(Glyph::enlarge), u"arrow.up.left.and.arrow.down.right");
    // The round trip also proves the raw values distinct: if two glyphs shared one, the lookup
    // could return only one of them.
    for (Glyph glyph : Glyphs::allCases)
        EXPECT_EQ(Glyphs::fromRawValue(Glyphs::rawValue(glyph)), glyph);
    EXPECT_EQ(Glyphs::forChip(ChipCode::new_), Glyph::plus);
    EXPECT_EQ(Glyphs::forChip(ChipCode::stack), Glyph::returnToStack);
}

TEST(Glyph, EveryRibbonImageIsDrawnAtBothRatios)
{
    for (Glyph glyph : Glyphs::allCases) {
        for (qreal ratio : {1.0, 2.0}) {
            const QImage image = Glyphs::ribbonImage(glyph, 13, Glyphs::spoken(glyph), ratio);
            ASSERT_FALSE(image.isNull()) << Glyphs::rawValue(glyph).toStdString();
            EXPECT_EQ(image.size(), QSize(13, 13) * ratio) << Glyphs::rawValue(glyph).toStdString();
            // The ratio changes the pixels, not the logical size: at 2 the image has 26 by 26
            // pixels and still measures 13 by 13.
            EXPECT_EQ(image.deviceIndependentSize(), QSizeF(13, 13));
            EXPECT_GT(inkedPixels(image), 10) << Glyphs::rawValue(glyph).toStdString();
            EXPECT_TRUE(isTemplate(image));
            // The spoken words travel inside the image, as its text under this key.
            EXPECT_EQ(image.text(u"Description"_s), Glyphs::spoken(glyph));
        }
    }
}

TEST(GlyphChip, SizeColoursAndCache)
{
    const QImage chip = GlyphChip::art(Glyph::plus, {18, 2}, GlyphChip::Look::ribbon, 2);
    ASSERT_FALSE(chip.isNull());
    // The second number widens the chip on both sides and leaves the height alone: 18 + 2 * 2 = 22
    // by 18, which is 44 by 36 pixels at ratio 2.
    EXPECT_EQ(chip.deviceIndependentSize(), QSizeF(22, 18));
    EXPECT_EQ(chip.size(), QSize(44, 36));
    // Inside the rounded square but left of the symbol: the fill; outside it: nothing.
    EXPECT_EQ(chip.pixelColor(2 * 2 + 3, 18), Palette::ribbonSolid());
    // The square starts at x = 2 * 2 = 4, so x = 1 lies in the side margin, halfway down the 36
    // pixels.
    EXPECT_EQ(qAlpha(chip.pixel(1, 18)), 0);
    EXPECT_EQ(qAlpha(chip.pixel(2 * 2 + 1, 1)), 0); // the rounded corner

    const QImage selected = GlyphChip::art(Glyph::plus, {18, 2}, GlyphChip::Look::selected, 2);
    // x = 7 is the same 2 * 2 + 3 point as above, so both looks are sampled in the same place.
    EXPECT_EQ(selected.pixelColor(7, 18), Palette::accent());

    // The symbol takes the ink colour: some pixels are exactly it.
    auto hasColour = [](const QImage& image, const QColor& colour) {
        // The match is exact, alpha included, so blended pixels at the edge of a stroke do not
        // count.
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) == colour)
                    return true;
        return false;
    };
    EXPECT_TRUE(hasColour(chip, Palette::ribbonInk()));
    EXPECT_TRUE(hasColour(selected, Palette::check()));

    // Copies of a QImage share a cache key until one is changed, while a fresh drawing gets a new
    // one. Equal keys therefore show that the second call drew nothing.
    EXPECT_EQ(GlyphChip::art(Glyph::plus, {18, 2}, GlyphChip::Look::ribbon, 2).cacheKey(), chip.cacheKey());
    // Margin and ratio must both tell cached chips apart, or a caller would get one of the wrong
    // width or resolution.
    EXPECT_NE(GlyphChip::art(Glyph::plus, {18, 1}, GlyphChip::Look::ribbon, 2).cacheKey(), chip.cacheKey());
    EXPECT_NE(GlyphChip::art(Glyph::plus, {18, 2}, GlyphChip::Look::ribbon, 1).cacheKey(), chip.cacheKey());

    for (Glyph glyph : Glyphs::allCases) {
        // At ratio 1 strokes have the fewest pixels, yet each glyph must still cover at least one
        // of them completely.
        const QImage body = GlyphChip::art(glyph, {17, 1}, GlyphChip::Look::ribbon, 1);
        EXPECT_EQ(body.size(), QSize(19, 17));
        EXPECT_TRUE(hasColour(body, Palette::ribbonInk())) << Glyphs::rawValue(glyph).toStdString();
    }
}

TEST(Symbols, EveryDrawingIsSharpAndInOneColour)
{
    const QColor colour(70, 54, 31);
    // Without this, an empty list of names would let the loop below pass unchecked.
    EXPECT_GE(Symbols::names().size(), 20);
    for (const QString& name : Symbols::names()) {
        for (qreal ratio : {1.0, 2.0}) {
            const QImage image = Symbols::image(name, 16, colour, ratio);
            ASSERT_FALSE(image.isNull()) << name.toStdString();
            EXPECT_EQ(image.size(), QSize(16, 16) * ratio);
            EXPECT_EQ(image.devicePixelRatio(), ratio);
            // The bound grows with the ratio, not its square: 8 pixels at 1 and 16 at 2, as the
            // length of a thin stroke does.
            EXPECT_GT(inkedPixels(image), 8 * ratio) << name.toStdString();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor c = image.pixelColor(x, y);
                    // Only opaque pixels are compared, since a partly covered one can come back a
                    // step off after premultiplied rounding.
                    if (c.alpha() == 255) {
                        ASSERT_EQ(c.rgb(), colour.rgb()) << name.toStdString();
                    }
                }
            }
        }
    }
    // Straight strokes lie on whole device pixels: a full-coverage run along them.
    for (const char16_t* name : {u"plus", u"trash", u"rectangle.stack"}) {
        // A one-pixel stroke lying half a pixel off would spread over two rows at about half alpha
        // and leave no run at all. The bounds 6 and 12 are the same logical length at the two
        // ratios.
        EXPECT_GE(longestSolidRun(Symbols::image(name, 13, colour, 1)), 6)
            << QString::fromUtf16(name).toStdString();
        EXPECT_GE(longestSolidRun(Symbols::image(name, 13, colour, 2)), 12)
            << QString::fromUtf16(name).toStdString();
    }
    // An unknown name gives a null image, so callers can test for it, and has() must agree.
    EXPECT_TRUE(Symbols::image(u"hide", 13, colour).isNull());
    EXPECT_FALSE(Symbols::has(u"hide"));
    EXPECT_TRUE(Symbols::has(u"square.grid.2x2.fill"));
}

TEST(Symbols, DrawsIntoAPainterAtItsRatio)
{
    QImage target(40, 40, QImage::Format_ARGB32_Premultiplied);
    // Set before the painter starts, so that it works in logical units: 40 pixels at ratio 2 make
    // a canvas 20 wide, and the 16-unit square at 2 leaves an even border.
    target.setDevicePixelRatio(2);
    // A new QImage holds undefined pixels, which would otherwise be counted as ink.
    target.fill(Qt::transparent);
    QPainter painter(&target);
    EXPECT_TRUE(Symbols::draw(painter, u"checkmark", QRectF(2, 2, 16, 16), Qt::black));
    EXPECT_FALSE(Symbols::draw(painter, u"no.such.symbol", QRectF(2, 2, 16, 16), Qt::black));
    painter.end();
    EXPECT_GT(inkedPixels(target), 40);
}

TEST(GlyphArt, RibbonSquaresAndSwatchFan)
{
    const QImage square = RibbonSquares::image(RibbonSquare::chevronDown, 13, u"Show all"_s, 2);
    EXPECT_EQ(square.size(), QSize(26, 26));
    EXPECT_TRUE(isTemplate(square));
    EXPECT_EQ(square.text(u"Description"_s), u"Show all");
    // The outline reaches the edge, the inside between outline and mark is empty.
    EXPECT_GT(qAlpha(square.pixel(13, 1)), 100);
    EXPECT_EQ(qAlpha(square.pixel(6, 13)), 0);

    const QImage shown = SwatchFan::image(true, 2);
    const QImage hidden = SwatchFan::image(false, 2);
    // The shown fan carries its own colours, which tinting as a template would lose; the hidden
    // one is a plain template.
    EXPECT_FALSE(isTemplate(shown));
    EXPECT_TRUE(isTemplate(hidden));
    EXPECT_EQ(shown.text(u"Description"_s), u"Colors");
    // Equal sizes let one state replace the other without moving anything around it.
    EXPECT_EQ(shown.size(), hidden.size());
    EXPECT_GT(inkedPixels(shown), inkedPixels(hidden));
    // The top swatch is plum, drawn last and upright.
    const QColor plum = Palette::CardColors {}[CardColor::plum];
    bool found = false;
    for (int y = 0; y < shown.height() && !found; ++y)
        for (int x = 0; x < shown.width() && !found; ++x)
            found = shown.pixelColor(x, y) == plum;
    EXPECT_TRUE(found);

    const QImage tint = tinted(square, Palette::ribbonInk());
    EXPECT_EQ(tint.size(), square.size());
    // Tinting changes the colour and keeps the coverage, so alpha at the outline stays as it was.
    // The result has its colour fixed and is no longer a template.
    EXPECT_EQ(qAlpha(tint.pixel(13, 1)), qAlpha(square.pixel(13, 1)));
    EXPECT_FALSE(isTemplate(tint));
}
