#include "card/EnlargeLimits.h"
#include "card/ResizeEdges.h"
#include "desk/Enlarged.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace pinwick;

namespace pinwick {
void PrintTo(const UpRect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << ", " << r.height << ")";
}
void PrintTo(ResizeEdges e, std::ostream* os)
{
    *os << "edges " << e.rawValue();
}
} // namespace pinwick

namespace {

constexpr auto L = ResizeEdges::left;
constexpr auto R = ResizeEdges::right;
constexpr auto B = ResizeEdges::bottom;
constexpr auto T = ResizeEdges::top;

TEST(ResizeEdges, PointsOfAWindowGrabTheirEdgesAndCorners)
{
    const QSizeF size(200, 300);
    struct Case {
        UpPoint p;
        ResizeEdges edges;
    };
    const Case cases[] = {
        {{5.9, 20}, L | B}, // the corner reaches 24 points up the side
        {{5.9, 30}, L},
        {{6, 150}, {}}, // exactly 6 points in is no longer the band
        {{-0.1, 150}, {}}, // outside
        {{100, 300.1}, {}},
        {{0, 0}, L | B}, // the border counts as inside
        {{200, 300}, R | T},
        {{100, 299}, T},
        {{20, 299}, T | L}, // along the top the corner reaches 24 points in
        {{180, 2}, B | R},
        {{194.1, 150}, R},
        {{100, 150}, {}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ResizeEdges::at(c.p, size), c.edges) << c.p.x << ", " << c.p.y;
}

TEST(ResizeEdges, RawValuesAndQtSides)
{
    EXPECT_EQ((L | R | B | T).rawValue(), 15);
    EXPECT_EQ(ResizeEdges(T).toQt(), Qt::TopEdge);
    for (int raw = 0; raw < 16; ++raw)
        EXPECT_EQ(ResizeEdges::fromQt(ResizeEdges(raw).toQt()), ResizeEdges(raw));
}

const EnlargeLimits limits {QSizeF(200, 150), UpRect {0, 0, 1000, 800}};

TEST(EnlargeLimits, FittedKeepsFortyPointsReachableAndAtLeastOneCell)
{
    struct Case {
        UpRect frame;
        UpRect fitted;
    };
    const Case cases[] = {
        // Entirely right of the room: moved left until 40 points are inside.
        {{1200, 300, 400, 300}, {960, 300, 400, 300}},
        // Entirely left of it: 40 points stay inside at the left.
        {{-900, 300, 400, 300}, {-360, 300, 400, 300}},
        // Smaller than one cell: grown to it, the top edge kept.
        {{10, 10, 100, 100}, {10, -40, 200, 150}},
        // Larger than the room: the room's size, the top edge inside the room.
        {{0, 0, 2000, 2000}, {0, 0, 1000, 800}},
        // The top edge at least 40 points above the room's bottom.
        {{100, -500, 300, 200}, {100, -160, 300, 200}},
        // Whole points, halves away from zero.
        {{10.5, 20.4, 300.5, 200.5}, {11, 20, 301, 201}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(limits.fitted(c.frame), c.fitted);
}

TEST(EnlargeLimits, ResizedMovesTheGrabbedEdgesWithinTheRoom)
{
    const UpRect start {100, 100, 400, 300};
    struct Case {
        UpVector by;
        ResizeEdges edges;
        UpRect resized;
    };
    const Case cases[] = {
        {{1000, 0}, R, {100, 100, 900, 300}}, // stops at the room's right edge
        {{-1000, 0}, R, {100, 100, 200, 300}}, // never narrower than one cell
        {{-500, 0}, L, {0, 100, 500, 300}}, // stops at the room's left edge
        {{0, -1000}, B, {100, 0, 400, 400}},
        {{0, 1000}, T, {100, 100, 400, 700}},
        {{0, 0}, L | R | B | T, {100, 100, 400, 300}},
        // 1.1 cells in both directions snaps to one cell, the ungrabbed edges staying.
        {{-180, -135}, R | T, {100, 100, 200, 150}},
        {{180, 135}, L | B, {300, 250, 200, 150}},
        // 1.2 cells in one direction does not snap.
        {{-160, -135}, R | T, {100, 100, 240, 165}},
        // Halves away from zero.
        {{0.5, 0.5}, R | T, {100, 100, 401, 301}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(limits.resized(start, c.by, c.edges), c.resized) << c.by.dx << ", " << c.by.dy;
}

TEST(Enlarged, EndsOnTheCommandsThatMoveCardsOrReLayTheGrid)
{
    using namespace commands;
    const CardID id(QStringLiteral("2024-01-01 120000"));
    const QDateTime at = QDateTime::fromSecsSinceEpoch(0);
    struct Case {
        Command command;
        bool ends;
    };
    const Case cases[] = {
        {New {at}, true},
        {ReturnToStack {id}, true},
        {Move {Movable::card(id), Place::slot(Slot {3})}, true},
        {Delete {id}, true},
        {SpreadOnto {SpreadCells {}, at}, true},
        {Resize {GridShape::bigger}, true},
        {Restore {{}}, true},
        {Pop {}, true},
        {commands::Spread {}, true},
        {FlipStack {Direction::next}, false},
        {Arrange {id, 0}, false},
        {ShowStacked {id}, false},
        {WriteBlank {Note {}, at}, false},
        {Edit {id, Note {}}, false},
        {SyncFiles {{}}, false},
        {AddFromTool {Note {}, std::nullopt, at, Landing::top, false}, false},
        {ShowColors {true}, false},
        {SetColor {id, CardColor::teal}, false},
        {SetSpreadMember {id, true}, false},
        {ClearSpread {}, false},
    };
    ASSERT_EQ(std::size(cases), std::variant_size_v<Command>);
    for (const Case& c : cases)
        EXPECT_EQ(Enlarged::ends(c.command), c.ends) << c.command.index();
}

} // namespace
