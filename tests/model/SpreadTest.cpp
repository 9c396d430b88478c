/*
 * Checks how a desk spreads blank cards over grid cells, gathers them and puts them back. The
 * tests build a desk, apply commands to it and compare the cards out, the cards stacked and the
 * homes in spreadSet(). One command, Spread, either gathers or puts back, according to what
 * spreadButton() reports just before. The numbers rest on a standard grid five slots wide,
 * numbered 0 to 19, where the stack takes one slot, 7 here, and leaves room for 19 cards.
 */
#include "DeskFixture.h"

#include "model/Spread.h"

using namespace pinwick;
using namespace pinwick::fixture;

namespace {

// Keeps the order of the slots, so comparing with a vector checks their order too.
std::vector<int> indices(const QList<Slot>& slots)
{
    std::vector<int> result;
    for (Slot s : slots)
        result.push_back(s.index);
    return result;
}

std::vector<int> indices(SpreadCells cells)
{
    std::vector<int> result;
    for (Slot s : cells.slots())
        result.push_back(s.index);
    return result;
}

using Homes = QList<std::pair<QString, std::optional<Place>>>;

} // namespace

TEST(Occupancy, FillingStopsAtTheLimitAndSkipsWhatIsTaken)
{
    // 13 cards at slots outside the rectangle 12-14 / 17-19, and 4 free cards in cell 0: 17 out.
    QList<Out> out;
    for (int s : {0, 1, 2, 3, 4, 5, 6, 8, 9, 10, 11, 15, 16})
        out.append(Out {QStringLiteral("s%1").arg(s), slot(s)});
    // These points share cell 0 with s0, so they raise the count but add nothing to taken.
    for (int i = 0; i < 4; ++i)
        out.append(Out {QStringLiteral("f%1").arg(i), point(0.05 + i * 0.01, 0.1)});
    const Desk desk = makeDesk(out, {});
    const Occupancy room(desk);
    EXPECT_EQ(room.count, 17);
    EXPECT_EQ(room.taken.size(), 14); // the 13 slots and the stack's
    // All six slots asked for are free, but with 17 cards out only 19 - 17 = 2 more fit, and the
    // first two in reading order win.
    EXPECT_EQ(
        indices(room.filling(SpreadCells::rectangle(Slot {12}, Slot {19}))), (std::vector<int> {12, 13}));
    // The limit isn't what stops this one: 7 belongs to the stack and 25 lies beyond the last
    // slot.
    EXPECT_EQ(indices(room.filling(SpreadCells {Slot {7}, Slot {14}, Slot {25}})), (std::vector<int> {14}));

    // The bigger grid has four columns but keeps the numbering of five, so 4 and 9 name no slot in
    // it. The rectangle covers 3, 4, 8 and 9, which leaves 3 and 8.
    const Occupancy bigger(makeDesk({}, {}, GridShape::bigger));
    EXPECT_EQ(indices(bigger.filling(SpreadCells::rectangle(Slot {3}, Slot {9}))), (std::vector<int> {3, 8}));

    const Occupancy more = bigger.taking(SpreadCells {Slot {0}, Slot {1}});
    EXPECT_EQ(more.count, 2);
    EXPECT_TRUE(more.taken.contains(Slot {1}));
    EXPECT_EQ(indices(more.filling(SpreadCells::rectangle(Slot {0}, Slot {2}))), (std::vector<int> {2}));
}

TEST(Spread, SpreadOntoMakesBlankMembersOnce)
{
    Desk desk = makeDesk({{"a", slot(1)}}, {});
    EXPECT_EQ(desk.spreadButton(), SpreadButton {SpreadButton::spread});
    // The rectangle covers 0, 1, 2, 5, 6 and 7. Card a holds 1 and the stack 7, so four cards are
    // made, for 0, 2, 5 and 6, and the first one's ID is returned.
    const auto first = desk.apply(commands::SpreadOnto {SpreadCells::rectangle(Slot {0}, Slot {7}), at(1)});
    EXPECT_EQ(first, CardID("2026-03-04 050601"));
    EXPECT_EQ(poppedIDs(desk),
        (Names {
            "a", "2026-03-04 050601", "2026-03-04 050601 2", "2026-03-04 050601 3", "2026-03-04 050601 4"}));
    ASSERT_TRUE(desk.spreadSet());
    EXPECT_EQ(desk.spreadSet()->homes.size(), 4);
    EXPECT_EQ(desk.spreadSet()->homes.value(CardID("2026-03-04 050601 3")), SpreadSet::Home::at(slot(5)));
    // The true means that gathering would delete the members, which holds while all of them are
    // blank.
    EXPECT_EQ(desk.spreadButton(), (SpreadButton {SpreadButton::gather, true}));

    // A second spread while one exists does nothing.
    const Desk before = desk;
    EXPECT_EQ(desk.apply(commands::SpreadOnto {SpreadCells {Slot {10}}, at(2)}), std::nullopt);
    EXPECT_EQ(desk, before);

    // Nothing filled: no spread set.
    Desk full = makeDesk(filled(19), {});
    EXPECT_EQ(full.apply(commands::SpreadOnto {SpreadCells {Slot {10}}, at(2)}), std::nullopt);
    EXPECT_FALSE(full.spreadSet());
}

TEST(Spread, GatherDeletesBlankSetsEvenFromTheStack)
{
    Desk desk = makeDesk({{"m1", slot(0)}, {"x", slot(1)}}, {"m2", "s"}, GridShape::standard, slot(7),
        {"m1", "m2"}, Homes {{"m1", slot(0)}, {"m2", std::nullopt}});
    EXPECT_EQ(desk.spreadButton(), (SpreadButton {SpreadButton::gather, true}));
    desk.apply(commands::Spread {});
    EXPECT_EQ(poppedIDs(desk), Names {"x"});
    EXPECT_EQ(stackIDs(desk), Names {"s"});
    EXPECT_FALSE(desk.spreadSet());
}

TEST(Spread, GatherSendsMembersToTheBottomInReadingOrder)
{
    // m2 sits higher in cell 6 than m1's slot 6 centre; x is not a member.
    Desk desk = makeDesk({{"m1", slot(6)}, {"x", slot(0)}, {"m2", point(0.3, 0.26)}}, {"s"},
        GridShape::standard, slot(7), {"m1"}, Homes {{"m1", slot(2)}, {"m2", slot(3)}});
    // Only m1 is blank, so gathering must stack the members instead of deleting them: one card
    // that isn't blank keeps the whole set.
    EXPECT_EQ(desk.spreadButton(), (SpreadButton {SpreadButton::gather, false}));
    // The stack holds s at index 0, so index 1 is the blank page. It must stay in view although
    // two cards join the stack before it.
    select(desk, 1);
    desk.apply(commands::Spread {});
    EXPECT_EQ(stackIDs(desk), (Names {"s", "m2", "m1"}));
    EXPECT_TRUE(desk.showsBlankPage());
    // Their homes become the places they had.
    EXPECT_EQ(desk.spreadSet()->homes.value(CardID("m1")), SpreadSet::Home::at(slot(6)));
    EXPECT_EQ(desk.spreadSet()->homes.value(CardID("m2")), SpreadSet::Home::at(point(0.3, 0.26)));
    EXPECT_EQ(desk.spreadButton(), SpreadButton {SpreadButton::putBack});

    // Putting them back restores the places and shows the blank page still.
    desk.apply(commands::Spread {});
    EXPECT_EQ(placeOf(desk, "m1"), slot(6));
    EXPECT_EQ(placeOf(desk, "m2"), point(0.3, 0.26));
    EXPECT_EQ(stackIDs(desk), Names {"s"});
    EXPECT_TRUE(desk.showsBlankPage());
}

TEST(Spread, MembershipAndHomes)
{
    Desk desk = makeDesk(
        {{"m", slot(0)}, {"a", slot(1)}}, {"s"}, GridShape::standard, slot(7), {}, Homes {{"m", slot(0)}});
    // Card a is out, so its slot becomes its home. Card s is stacked and joins without one. No
    // card is called nope, so that command changes nothing.
    desk.apply(commands::SetSpreadMember {CardID("a"), true});
    desk.apply(commands::SetSpreadMember {CardID("s"), true});
    desk.apply(commands::SetSpreadMember {CardID("nope"), true});
    EXPECT_EQ(desk.spreadSet()->homes.keys(), (QList<CardID> {CardID("a"), CardID("m"), CardID("s")}));
    EXPECT_EQ(desk.spreadSet()->homes.value(CardID("a")), SpreadSet::Home::at(slot(1)));
    EXPECT_EQ(desk.spreadSet()->unplaced(), QList<CardID> {CardID("s")});

    // A member keeps its home when it joins again; returning to the stack remembers the place.
    desk.apply(commands::Move {Movable::card(CardID("a")), slot(5)});
    desk.apply(commands::SetSpreadMember {CardID("a"), true});
    EXPECT_EQ(desk.spreadSet()->homes.value(CardID("a")), SpreadSet::Home::at(slot(1)));
    desk.apply(commands::ReturnToStack {CardID("a")});
    EXPECT_EQ(desk.spreadSet()->homes.value(CardID("a")), SpreadSet::Home::at(slot(5)));

    for (const char* name : {"a", "m", "s"})
        desk.apply(commands::SetSpreadMember {CardID(name), false});
    EXPECT_FALSE(desk.spreadSet());
    desk.apply(commands::SetSpreadMember {CardID("m"), true});
    EXPECT_FALSE(desk.spreadSet()); // joining needs a spread set

    // Deleting the only member ends the set, as leaving it does. ClearSpread ends it too, but the
    // card stays out.
    Desk cleared = makeDesk({{"m", slot(0)}}, {}, GridShape::standard, slot(7), {}, Homes {{"m", slot(0)}});
    cleared.apply(commands::Delete {CardID("m")});
    EXPECT_FALSE(cleared.spreadSet());
    Desk clear = makeDesk({{"m", slot(0)}}, {}, GridShape::standard, slot(7), {}, Homes {{"m", slot(0)}});
    clear.apply(commands::ClearSpread {});
    EXPECT_FALSE(clear.spreadSet());
    EXPECT_EQ(poppedIDs(clear), Names {"m"});
}

// Every member is stacked; the plan and what carrying it out leaves.
TEST(Spread, PutBackScenarios)
{
    // A home of nullopt is a member without a place. In the plan, displaced names the cards that
    // must make room, heldBack the home slots that can't be used now, and stackBlocks is true when
    // the stack's cell is why nothing can return.
    struct Case {
        const char* name;
        QList<Out> out;
        Homes homes;
        GridShape shape;
        std::vector<std::pair<std::string, Place>> returning;
        Names displaced;
        std::vector<int> heldBack;
        bool stackBlocks;
        Names stackAfter;
    };
    // filled(18) covers slots 0 to 18 except 7. The extra card in cell 0 reaches the limit while a
    // slot is still empty, so the last case can tell the two apart.
    QList<Out> full = filled(18);
    full.append(Out {"f", point(0.05, 0.05)}); // 19 out, cell 0 twice, slot 19 empty
    // Slot homes come first: of two members on slot 3, m1 gets it and m2 falls back to 0, the
    // first free slot. Free points follow in reading order and may share a cell, so m2 at height
    // 0.1 precedes m1 at 0.15. A home in cell 7 keeps its member stacked. On the full desk m1
    // trades places with c03, 19 + 1 - 1 = 19, while m2 would make 20, so slot 19 is held back.
    const Case cases[] = {
        {"homes are free", {}, {{"m1", slot(0)}, {"m2", slot(1)}}, GridShape::standard,
            {{"m1", slot(0)}, {"m2", slot(1)}}, {}, {}, false, {"s"}},
        {"two members with one slot home", {}, {{"m2", slot(3)}, {"m1", slot(3)}}, GridShape::standard,
            {{"m1", slot(3)}, {"m2", slot(0)}}, {}, {}, false, {"s"}},
        {"two free homes in one cell, after slot homes", {},
            {{"m1", point(0.1, 0.15)}, {"m2", point(0.05, 0.1)}, {"m3", slot(9)}}, GridShape::standard,
            {{"m3", slot(9)}, {"m2", point(0.05, 0.1)}, {"m1", point(0.1, 0.15)}}, {}, {}, false, {"s"}},
        {"a free home shares a claimed slot", {}, {{"m1", slot(3)}, {"m2", point(0.7, 0.05)}},
            GridShape::standard, {{"m1", slot(3)}, {"m2", point(0.7, 0.05)}}, {}, {}, false, {"s"}},
        {"a home on the stack's slot", {}, {{"m1", slot(7)}, {"m2", slot(2)}}, GridShape::standard,
            {{"m2", slot(2)}}, {}, {}, false, {"s", "m1"}},
        {"every home on the stack's cell", {}, {{"m1", slot(7)}, {"m2", point(0.45, 0.3)}},
            GridShape::standard, {}, {}, {}, true, {"s", "m1", "m2"}},
        {"occupants move aside", {{"o1", slot(6)}, {"o2", point(0.3, 0.26)}, {"o3", slot(0)}},
            {{"m1", slot(6)}}, GridShape::standard, {{"m1", slot(6)}}, {"o1", "o2"}, {}, false,
            {"s", "o2", "o1"}},
        {"unplaced members take the first free slots", {{"o", slot(0)}},
            {{"m2", std::nullopt}, {"m1", std::nullopt}}, GridShape::standard,
            {{"m1", slot(1)}, {"m2", slot(2)}}, {}, {}, false, {"s"}},
        {"column 4 on the bigger grid", {}, {{"m1", slot(4)}}, GridShape::bigger, {{"m1", slot(0)}}, {}, {4},
            false, {"s"}},
        {"a full desktop: an occupied home, an empty home, no home", full,
            {{"m1", slot(3)}, {"m2", slot(19)}, {"m3", std::nullopt}}, GridShape::standard, {{"m1", slot(3)}},
            {"c03"}, {19}, false, {"s", "m2", "m3", "c03"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList stacked {"s"};
        for (const auto& [name, home] : c.homes)
            stacked << name;
        Desk desk = makeDesk(c.out, stacked, c.shape, slot(7), {}, c.homes);
        // Stops the test if a member is out, since Spread would then gather and the checks below
        // would mean nothing.
        ASSERT_EQ(desk.spreadButton(), SpreadButton {SpreadButton::putBack});
        select(desk, stacked.size()); // the blank page
        const PutBackPlan plan = desk.putBackPlan();
        std::vector<std::pair<std::string, Place>> returning;
        for (const auto& a : plan.returning)
            returning.emplace_back(a.id.rawValue.toStdString(), a.place);
        EXPECT_EQ(returning, c.returning);
        Names displaced;
        for (const CardID& d : plan.displaced)
            displaced.push_back(d.rawValue.toStdString());
        EXPECT_EQ(displaced, c.displaced);
        EXPECT_EQ(indices(plan.heldBack), c.heldBack);
        EXPECT_EQ(plan.stackBlocks, c.stackBlocks);

        const qsizetype outBefore = desk.popped().size();
        desk.apply(commands::Spread {});
        // Each return adds a card and each displaced card leaves: where occupants move aside, 3 +
        // 1 - 2 = 2.
        EXPECT_EQ(
            desk.popped().size(), outBefore + qsizetype(c.returning.size()) - qsizetype(c.displaced.size()));
        for (const auto& [name, place] : c.returning)
            EXPECT_EQ(placeOf(desk, QString::fromStdString(name)), place);
        // Moved-aside cards go below the cards already stacked, in reading order; the blank page stays.
        EXPECT_EQ(stackIDs(desk), c.stackAfter);
        EXPECT_TRUE(desk.showsBlankPage());
        // Members that had to stay stacked still belong to the set.
        EXPECT_EQ(desk.spreadSet()->homes.size(), c.homes.size());
    }
}

TEST(Spread, NoPlanWhileAMemberIsOut)
{
    const Desk desk = makeDesk({{"m1", slot(0)}}, {"m2"}, GridShape::standard, slot(7), {},
        Homes {{"m1", slot(0)}, {"m2", slot(1)}});
    // With m1 out the plan is empty, even though m2 is stacked and its slot is free.
    EXPECT_EQ(desk.putBackPlan(), (PutBackPlan {GridShape::standard, {}, {}, {}, false}));
    const PutBackPlan plan {
        GridShape::standard, {{CardID("a"), point(0.1, 0.3)}, {CardID("b"), slot(19)}}, {}, {}, false};
    // cells() gives the cell each place falls in. The point's 0.3 is past the first row, which
    // ends at 0.25, and 0.1 is in column 0, so it gives 5.
    EXPECT_EQ(indices(plan.cells()), (std::vector<int> {5, 19}));
}
