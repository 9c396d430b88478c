#include "onboarding/TourLayout.h"

#include "onboarding/TourWorld.h"

#include "QtPrinters.h"
#include "TourFixtures.h"

#include <gtest/gtest.h>

#include <map>
#include <ostream>

using namespace Qt::StringLiterals;

namespace pinwick {
inline void PrintTo(const UpRect& r, std::ostream* os)
{
    *os << "(" << r.x << ", " << r.y << ", " << r.width << " x " << r.height << ")";
}
} // namespace pinwick

using namespace pinwick;
using namespace pinwick::test;

namespace {

// The screen of the fixtures: 1000 x 780 reachable, so the room is (8, 8, 984, 764).
const UpRect centredStack {400, 300, 200, 250};

// A measuring function over a fixed table; everything else is off screen.
struct FakeScreen {
    std::optional<UpRect> stack = centredStack;
    std::map<RibbonControl, UpRect> controls;
    std::map<QString, UpRect> cards;
    std::map<QString, UpRect> corners;
    std::optional<UpRect> badge;
    mutable QList<Measure> asked;

    Measuring measuring() const
    {
        return [this](const Measure& m) -> std::optional<UpRect> {
            asked.append(m);
            switch (m.which()) {
            case Measure::Case::stack:
                return stack;
            case Measure::Case::control:
                if (auto f = controls.find(m.ribbonControl()); f != controls.end())
                    return f->second;
                return std::nullopt;
            case Measure::Case::card:
                if (auto f = cards.find(m.cardID().rawValue); f != cards.end())
                    return f->second;
                return std::nullopt;
            case Measure::Case::hoverCorner:
                if (auto f = corners.find(m.cardID().rawValue); f != corners.end())
                    return f->second;
                return std::nullopt;
            case Measure::Case::countBadge:
                return badge;
            }
            return std::nullopt;
        };
    }
};

TourWorld plainWorld(bool hidden = false)
{
    return worldOf(deskWith({{u"A"_s, std::nullopt}, {u"B"_s, std::nullopt}}), hidden);
}

Pointing place(const TourWorld& world, const FakeScreen& screen, const Aim& aim, QSizeF panel,
    std::optional<Side> keeping = std::nullopt)
{
    return TourLayout::point(aim, Surfaces::make(world, aim, screen.measuring()), panel, keeping);
}

} // namespace

TEST(TourLayout, TallPanelBesideAControlIsPinnedToTheTopOfTheRoom)
{
    FakeScreen screen;
    screen.controls[RibbonControl::new_] = UpRect {410, 520, 20, 20};
    const Aim aim {Anchor::control(RibbonControl::new_), RingTarget::control(RibbonControl::new_)};
    // 894 high: taller than the 764-point room, and it can stand neither above nor below.
    const Pointing p = place(plainWorld(), screen, aim, QSizeF(300, 900));

    EXPECT_EQ(p.notch.side, Side::right);
    // The face's top at the room's top (772); what hangs out below is counted, not avoided.
    EXPECT_EQ(p.panel, (UpRect {613 - 3, 772 - 894 - 3, 300, 900}));
    EXPECT_EQ(p.notch.at, 772 - 530);
    ASSERT_EQ(p.rings.size(), 1);
    EXPECT_EQ(p.rings[0], (RingShape {UpRect {406, 516, 28, 28}, 9}));
}

TEST(TourLayout, TargetNearTheLeftEdgeLeavesOnePositionAndTheNotchStaysOffTheCorner)
{
    FakeScreen screen;
    screen.stack = UpRect {0, 300, 200, 250};
    screen.controls[RibbonControl::new_] = UpRect {4, 520, 20, 20};
    const Aim aim {Anchor::control(RibbonControl::new_), std::nullopt};
    const Pointing p = place(plainWorld(), screen, aim, QSizeF(300, 150));

    EXPECT_EQ(p.notch.side, Side::above);
    // The target window [-262, -4] clamps into the room range at 8 only.
    EXPECT_EQ(p.panel, (UpRect {5, 560, 300, 150}));
    // 14 - 8 = 6 from the corner, pushed to 18.
    EXPECT_EQ(p.notch.at, 18);
    EXPECT_TRUE(p.rings.isEmpty());
}

TEST(TourLayout, ReaderCardsWithoutWindowsUseTheirPlaceOrFallBackToTheStack)
{
    const Desk desk = deskWith({{u"A"_s, std::nullopt}, {u"C"_s, at(0)}});
    TourWorld world = worldOf(desk);
    const Aim aim {Anchor::readerCard({ReaderCard::popped, ReaderCard::made}), std::nullopt};
    FakeScreen screen;

    // Back in the stack: no window, no place on the desk.
    world.readerCards = ReaderCards {CardID(u"A"_s), std::nullopt};
    Surfaces s = Surfaces::make(world, aim, screen.measuring());
    EXPECT_TRUE(s.readers.empty());
    Pointing p = TourLayout::point(aim, s, QSizeF(300, 150), std::nullopt);
    EXPECT_EQ(p.notch.side, Side::above);
    EXPECT_EQ(p.panel.minY(), 547 + 16 - 3);

    // Out on the desk without a window: its place in the grid stands in.
    world.readerCards = ReaderCards {std::nullopt, CardID(u"C"_s)};
    s = Surfaces::make(world, aim, screen.measuring());
    const UpRect slot0 = world.grid().frame(at(0));
    ASSERT_TRUE(s.readers.contains(ReaderCard::made));
    EXPECT_EQ(s.readers.at(ReaderCard::made),
        (UpRect {slot0.x + 3, slot0.y + 3, slot0.width - 6, slot0.height - 6}));
    p = TourLayout::point(aim, s, QSizeF(300, 150), std::nullopt);
    EXPECT_EQ(p.notch.side, Side::right);
    EXPECT_EQ(p.panel.minX(), slot0.maxX() - 3 + 16 - 3);
}

TEST(TourLayout, HiddenStackWithoutItsPageIsOnlyTheRibbon)
{
    FakeScreen screen;
    screen.stack.reset();
    const TourWorld hidden = plainWorld(true);
    const UpRect f = hidden.grid().frame(hidden.desk().stackPlace());
    const Aim aim {Anchor::stack(), RingTarget::stack()};

    const Surfaces s = Surfaces::make(hidden, aim, screen.measuring());
    EXPECT_EQ(s.stack, (UpRect {f.x + 3, f.maxY() - 46 + 3, f.width - 6, 40}));
    EXPECT_TRUE(s.allHidden);

    // Showing everything, the whole unmeasured frame counts.
    const Surfaces shown = Surfaces::make(plainWorld(), aim, screen.measuring());
    EXPECT_EQ(shown.stack, (UpRect {f.x + 3, f.y + 3, f.width - 6, f.height - 6}));
    EXPECT_EQ(TourLayout::point(aim, shown, QSizeF(300, 150), std::nullopt).rings,
        (QList<RingShape> {RingShape {UpRect {f.x - 2, f.y - 2, f.width + 4, f.height + 4}, 15}}));
}

TEST(TourLayout, WhenEverySideIsCoveredOffRoomThenCoverThenOrderDecide)
{
    // The stack near the top: above hangs off the room.
    FakeScreen screen;
    screen.stack = UpRect {400, 500, 200, 250};
    // A popped card over the whole screen covers every side alike; the made
    // card right of the stack covers the right side more.
    screen.cards[u"C"_s] = UpRect {0, 0, 1000, 780};
    screen.cards[u"D"_s] = UpRect {600, 540, 300, 220};
    TourWorld world = worldOf(deskWith({{u"A"_s, std::nullopt}, {u"C"_s, at(0)}, {u"D"_s, at(1)}}));
    world.readerCards = ReaderCards {CardID(u"C"_s), CardID(u"D"_s)};
    const Aim aim {Anchor::stack(), std::nullopt};

    const Pointing p = place(world, screen, aim, QSizeF(300, 200));
    // Left and below cover the same area; left comes first in the order.
    EXPECT_EQ(p.notch.side, Side::left);
    EXPECT_EQ(p.panel, (UpRect {93 - 3, 553 - 3, 300, 200}));

    // Without the made card, right (earlier than left) is as good.
    screen.cards.erase(u"D"_s);
    world.readerCards = ReaderCards {CardID(u"C"_s), std::nullopt};
    EXPECT_EQ(place(world, screen, aim, QSizeF(300, 200)).notch.side, Side::right);
}

TEST(TourLayout, KeptSideWinsWhenClean)
{
    FakeScreen screen;
    const Aim aim {Anchor::stack(), std::nullopt};
    struct Case {
        std::optional<Side> keep;
        UpRect stack;
        Side expected;
    } cases[] = {
        {std::nullopt, centredStack, Side::above},
        {Side::right, centredStack, Side::right},
        {Side::below, centredStack, Side::below},
        // Kept but not clean: the panel would hang off the bottom of the room.
        {Side::below, UpRect {400, 20, 200, 250}, Side::above},
    };
    for (const Case& c : cases) {
        screen.stack = c.stack;
        EXPECT_EQ(place(plainWorld(), screen, aim, QSizeF(300, 150), c.keep).notch.side, c.expected)
            << "keeping " << (c.keep ? int(*c.keep) : -1);
    }
}

TEST(TourLayout, OnlyTheHideShowRingStaysWhileEverythingIsHidden)
{
    FakeScreen screen;
    screen.controls = {{RibbonControl::new_, UpRect {410, 520, 20, 20}},
        {RibbonControl::hideShow, UpRect {440, 520, 20, 20}},
        {RibbonControl::more, UpRect {560, 520, 20, 20}}};
    for (bool hidden : {false, true}) {
        for (RibbonControl c : RibbonControls::allCases) {
            const Aim aim {Anchor::control(c), RingTarget::control(c)};
            const Pointing p = place(plainWorld(hidden), screen, aim, QSizeF(300, 150));
            const bool ringed = !hidden || c == RibbonControl::hideShow;
            EXPECT_EQ(p.rings.size(), ringed ? 1 : 0) << "control " << int(c) << " hidden " << hidden;
        }
    }
    // An unmeasured control has no ring either.
    screen.controls.erase(RibbonControl::more);
    const Aim more {Anchor::control(RibbonControl::more), RingTarget::control(RibbonControl::more)};
    EXPECT_TRUE(place(plainWorld(), screen, more, QSizeF(300, 150)).rings.isEmpty());
}

TEST(TourLayout, ArrangerOpensLeftOfTheStackUnlessTooCloseToTheEdge)
{
    FakeScreen screen;
    screen.badge = UpRect {570, 525, 16, 16};
    const Aim aim {Anchor::countBadge(), RingTarget::countBadge()};

    // Room on the left: 403 - 286.
    Surfaces s = Surfaces::make(plainWorld(), aim, screen.measuring());
    EXPECT_EQ(s.arranger, (UpRect {117, 547 - 159, 286, 278}));
    EXPECT_EQ(TourLayout::point(aim, s, QSizeF(300, 150), std::nullopt).rings,
        (QList<RingShape> {RingShape {UpRect {565, 520, 26, 26}, 9}}));

    // 103 from the edge: to the right of the stack; near the top, kept on screen.
    screen.stack = UpRect {100, 500, 200, 250};
    s = Surfaces::make(plainWorld(), aim, screen.measuring());
    EXPECT_EQ(s.arranger, (UpRect {297, 780 - 278, 286, 278}));
}

TEST(TourLayout, AsksForCornersAndTheBadgeOnlyWhenTheAimNeedsThem)
{
    FakeScreen screen;
    screen.corners[u"A"_s] = UpRect {570, 520, 24, 24};
    const TourWorld world = plainWorld();

    Surfaces s = Surfaces::make(world, Aim {Anchor::stack(), RingTarget::stack()}, screen.measuring());
    for (const Measure& m : screen.asked) {
        EXPECT_NE(m.which(), Measure::Case::hoverCorner);
        EXPECT_NE(m.which(), Measure::Case::countBadge);
    }
    EXPECT_FALSE(s.popCorner);

    s = Surfaces::make(world, Aim {Anchor::pop(), RingTarget::stackCardButtons()}, screen.measuring());
    EXPECT_EQ(s.popCorner, screen.corners[u"A"_s]);
    EXPECT_EQ(s.hoverCorners, QList<UpRect> {screen.corners[u"A"_s]});
    const Pointing p = TourLayout::point(
        Aim {Anchor::pop(), RingTarget::stackCardButtons()}, s, QSizeF(300, 150), std::nullopt);
    EXPECT_EQ(p.notch.side, Side::right);
    EXPECT_EQ(p.rings, (QList<RingShape> {RingShape {UpRect {565, 515, 34, 34}, 9}}));
}

// An open panel grows from where the closed one stands: upwards, so that its link and buttons stay
// under the pointer; never past the top of the room, and only downwards below its host.
TEST(TourLayout, AGrownPanelKeepsItsFootAndItsNotch)
{
    const UpRect visible {0, 0, 1440, 900};
    struct Case {
        Side side;
        UpRect panel;
        double at;
        UpRect grown;
        double grownAt;
    } cases[] = {
        {Side::right, UpRect {700, 500, 370, 200}, 30, UpRect {700, 500, 370, 260}, 90},
        {Side::left, UpRect {100, 500, 370, 200}, 30, UpRect {100, 500, 370, 260}, 90},
        {Side::above, UpRect {500, 500, 370, 200}, 120, UpRect {500, 500, 370, 260}, 120},
        // The room ends 8 below the top of the screen, the panel's margin 3 beyond it.
        {Side::right, UpRect {700, 600, 370, 280}, 30, UpRect {700, 575, 370, 320}, 45},
        {Side::below, UpRect {500, 300, 370, 200}, 120, UpRect {500, 240, 370, 260}, 120},
    };
    for (const Case& c : cases) {
        const Pointing placed {c.panel, Notch {c.side, c.at}, {}};
        const Pointing grown = TourLayout::grownTo(placed, c.grown.height, visible);
        EXPECT_EQ(grown.panel, c.grown) << int(c.side);
        EXPECT_EQ(grown.notch, (Notch {c.side, c.grownAt})) << int(c.side);
    }
}
