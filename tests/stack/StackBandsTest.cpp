#include "stack/StackBands.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

QString name(std::optional<Edge> e)
{
    if (!e)
        return u"none"_s;
    switch (*e) {
    case Edge::left:
        return u"left"_s;
    case Edge::top:
        return u"top"_s;
    case Edge::right:
        return u"right"_s;
    case Edge::bottom:
        return u"bottom"_s;
    }
    return {};
}

struct PointCase {
    UpPoint at;
    const char16_t* edge;
};

} // namespace

// A 300 x 200 stack: the inner page is inset by 15 and 10 points.
TEST(StackBands, NormalSizeDefersToTheEdgeBandsOutsideTheInnerPage)
{
    const StackBands bands {UpRect {0, 0, 300, 200}, std::nullopt};
    const PointCase cases[] = {
        {{150, 100}, u"none"},
        {{15, 100}, u"none"}, // the inner page's own edge
        {{14.9, 100}, u"left"},
        {{5, 100}, u"left"},
        {{295, 100}, u"right"},
        {{150, 5}, u"bottom"},
        {{150, 195}, u"top"},
        {{3, 2}, u"left"}, // equal ratios 0.2: left wins over bottom
        {{3, 1}, u"bottom"},
        {{297, 198}, u"right"}, // equal ratios 0.2: right wins over top
        {{297, 199}, u"top"},
        {{-1, 100}, u"none"},
        {{300, 100}, u"none"},
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(name(bands.edge(c.at)), QString::fromUtf16(c.edge)) << c.at.x << "," << c.at.y;

    EXPECT_EQ(bands.rect(Edge::left), (UpRect {0, 0, 15, 200}));
    EXPECT_EQ(bands.rect(Edge::right), (UpRect {285, 0, 15, 200}));
    EXPECT_EQ(bands.rect(Edge::bottom), (UpRect {0, 0, 300, 10}));
    EXPECT_EQ(bands.rect(Edge::top), (UpRect {0, 190, 300, 10}));
}

// Enlarged to 600 x 400 with a 280 x 200 cell: bands of 14 and 10 points inside
// a 6-point margin, and corners of 48 points that never flip.
TEST(StackBands, EnlargedKeepsNormalBandWidthsAndLeavesCornersAlone)
{
    const StackBands bands {
        UpRect {0, 0, 600, 400}, EnlargeLimits {QSizeF(280, 200), UpRect {0, 0, 1000, 800}}};
    const PointCase cases[] = {
        {{300, 200}, u"none"}, {{10, 200}, u"left"}, {{19.9, 200}, u"left"},
        {{20, 200}, u"none"}, // past the 14-point band
        {{5.9, 200}, u"none"}, // in the resize margin
        {{590, 200}, u"right"}, {{300, 10}, u"bottom"}, {{300, 390}, u"top"},
        {{10, 53.9}, u"none"}, // the bottom-left corner zone
        {{10, 54}, u"left"}, {{10, 346}, u"left"}, {{10, 346.1}, u"none"}, {{53.9, 10}, u"none"},
        {{54, 10}, u"bottom"}, {{546, 390}, u"top"}, {{546.1, 390}, u"none"},
        {{594, 200}, u"none"}, // the margin's far edge
    };
    for (const PointCase& c : cases)
        EXPECT_EQ(name(bands.edge(c.at)), QString::fromUtf16(c.edge)) << c.at.x << "," << c.at.y;

    EXPECT_EQ(bands.rect(Edge::left), (UpRect {6, 54, 14, 292}));
    EXPECT_EQ(bands.rect(Edge::right), (UpRect {580, 54, 14, 292}));
    EXPECT_EQ(bands.rect(Edge::bottom), (UpRect {54, 6, 492, 10}));
    EXPECT_EQ(bands.rect(Edge::top), (UpRect {54, 384, 492, 10}));
}

TEST(StackBands, EnlargedBandWidthsRoundHalvesAwayFromZero)
{
    const StackBands bands {UpRect {100, 50, 600, 400}, EnlargeLimits {QSizeF(290, 210), UpRect {}}};
    EXPECT_EQ(bands.rect(Edge::left), (UpRect {106, 104, 15, 292}));
    EXPECT_EQ(bands.rect(Edge::top), (UpRect {154, 444 - 11, 492, 11}));
    EXPECT_EQ(name(bands.edge({120.9, 250})), u"left");
    EXPECT_EQ(name(bands.edge({121, 250})), u"none");
}
