/*
 * Drives a desk through its commands and checks the order of the stack, the shown page, the places
 * of the cards that are out, and the colours dealt. Most tests build a desk with the fixture,
 * apply a command and compare what can be read back. Pages count from 0 at the top of the stack,
 * and the page after the last card is the blank one, so its number equals the stack's size and
 * shifts as cards come and go. The first tests cover the identities and the colour dealer that the
 * desk relies on.
 */
#include "DeskFixture.h"

#include "model/CardID.h"
#include "model/ColorDealer.h"

#include <set>

using namespace pinwick;
using namespace pinwick::fixture;

TEST(CardID, CodePointOrderAndExactEquality)
{
    // U+FF5E sorts before U+1F600 by code point, after it by UTF-16 unit.
    const CardID wave(QStringLiteral("\uFF5E"));
    // In UTF-16 this is the pair D83D DE00, and D83D is below FF5E, which is why the two orders
    // disagree.
    const CardID grin(QString::fromUcs4(U"\U0001F600"));
    EXPECT_LT(wave, grin);
    EXPECT_LT(QString(grin.rawValue), QString(wave.rawValue)); // what Qt's own order would say
    EXPECT_LT(CardID("Z"), CardID("a"));
    // Precomposed and decomposed é are different identities.
    EXPECT_NE(CardID(QStringLiteral("caf\u00E9")), CardID(QStringLiteral("cafe\u0301")));
    EXPECT_EQ(CardID("x"), CardID(QStringLiteral("x")));
    // The set sorts by CardID's own order, so grin comes last here, where plain QStrings would put
    // wave last.
    std::set<CardID> sorted {grin, wave, CardID("b")};
    EXPECT_EQ(sorted.begin()->rawValue, u"b");
    EXPECT_EQ(std::prev(sorted.end())->rawValue, grin.rawValue);
}

TEST(ColorDealer, GoldenSequenceFromSeedZero)
{
    // SplitMix64 from state 0 gives e220a8397b1dcdaf, 6e789e6aa1b965f4, 06c45d188009454f, ...
    // 0x...af mod 8 = 7 (rose); then mod 7 among the colours without the last one.
    ColorDealer dealer;
    // The second number mod 7 is 1, and without rose the list still starts clay, amber, so amber
    // is dealt. The third mod 7 is 2, and without amber the list starts clay, olive, sage, so sage
    // is dealt. Reordering the colours would change this whole sequence.
    const CardColor expected[] = {CardColor::rose, CardColor::amber, CardColor::sage, CardColor::slate,
        CardColor::olive, CardColor::sage, CardColor::amber, CardColor::sage};
    for (CardColor c : expected)
        EXPECT_EQ(dealer.deal(), c);
    // Each deal moves the state on by one step, with no extra draw to avoid a repeat. The product
    // wraps at 64 bits, as the state does.
    EXPECT_EQ(dealer.state, 8 * 0x9E3779B97F4A7C15ull);
    EXPECT_EQ(dealer.last, CardColor::sage);
}

TEST(ColorDealer, NeverTheSameColourTwiceInARow)
{
    ColorDealer dealer = ColorDealer::fresh();
    std::set<CardColor> seen;
    // The first deal stays outside the loop so that each deal inside it has one before it to
    // differ from.
    CardColor previous = dealer.deal();
    for (int i = 0; i < 2000; ++i) {
        const CardColor c = dealer.deal();
        ASSERT_NE(c, previous);
        seen.insert(c);
        previous = c;
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(Desk, DealerNeverRepeatsAcrossDealingCommands)
{
    Desk desk;
    std::optional<CardColor> previous;
    // A colour must differ from the one checked before it and also be the dealer's latest. The
    // second test shows that the command took its colour from the desk's own dealer and dealt
    // nothing after it. On the first call `previous` is empty, which equals no colour.
    const auto check = [&](const CardColor& c) {
        EXPECT_NE(std::optional(c), previous);
        previous = c;
        EXPECT_EQ(desk.dealer().last, c);
    };
    for (int round = 0; round < 6; ++round) {
        auto made = desk.apply(commands::New {at(round)});
        check(desk.popped().back().card.color);
        // WriteBlank makes a card only while the blank page shows. From the second round on, the
        // card returned at the end of the last round is showing on page 0, and going back from
        // there wraps round to the blank page.
        desk.apply(commands::FlipStack {Direction::previous}); // the blank page
        desk.apply(commands::WriteBlank {titled("w"), at(round)});
        check(desk.stack().back().color);
        desk.apply(commands::AddFromTool {titled("t"), std::nullopt, at(round), Landing::bottom, false});
        check(desk.stack().back().color);
        // SyncFiles drops cards whose notes are missing from the map, so it must list everything
        // on the desk. The one added note is then the only arrival, and the last card of the stack
        // is the one to check.
        NoteMap notes;
        for (const PoppedCard& p : desk.popped())
            notes.insert(p.card.id, p.card.note);
        for (const Card& c : desk.stack())
            notes.insert(c.id, c.note);
        notes.insert(CardID(QStringLiteral("zz sync %1").arg(round)), titled("s"));
        desk.apply(commands::SyncFiles {notes});
        check(desk.stack().back().color);
        desk.apply(commands::Restore {{ReturningCard {
            CardID(QStringLiteral("r%1").arg(round)), titled("r"), std::nullopt, std::nullopt}}});
        check(desk.stack().front().color);
        // Clears the desktop for the next round without dealing, so the next new card is compared
        // with the restored one.
        desk.apply(commands::ReturnToStack {*made});
    }
}

TEST(Desk, FreshIDsTakeSuffixesWithinTheSameSecond)
{
    Desk desk;
    EXPECT_EQ(desk.apply(commands::New {at(7)}), CardID("2026-03-04 050607"));
    EXPECT_EQ(desk.apply(commands::New {at(7)}), CardID("2026-03-04 050607 2"));
    // The stack is empty, so this stays on the blank page, where the next command can write. Its
    // card gets suffix 3 because cards out on the desktop count as taken names too.
    desk.apply(commands::FlipStack {Direction::previous});
    desk.apply(commands::WriteBlank {titled("typed"), at(7)});
    EXPECT_EQ(stackIDs(desk), Names {"2026-03-04 050607 3"});
    // An identity no longer on the desk (say, now on a shelf) is handed out again.
    desk.apply(commands::Delete {CardID("2026-03-04 050607")});
    // The lowest free name is chosen, so the plain one comes back although suffixes 2 and 3 are
    // still in use.
    EXPECT_EQ(desk.freshID(at(7)), CardID("2026-03-04 050607"));
    EXPECT_EQ(desk.freshID(at(8)), CardID("2026-03-04 050608"));
}

// How every command moves the shown page of the stack [a, b, c] (p is out at slot 0).
TEST(Desk, SelectionArithmetic)
{
    // The identity a card made at second 0 gets. Each row starts with a desk of its own, so no
    // suffix is needed.
    const QString made = QStringLiteral("2026-03-04 050600");
    const std::string n = made.toStdString();
    const ReturningCard r1 {CardID("r1"), titled("r1"), std::nullopt, std::nullopt};
    const ReturningCard r2 {CardID("r2"), titled("r2"), CardColor::teal, std::nullopt};
    const ReturningCard rOut {CardID("r3"), titled("r3"), std::nullopt, slot(3)};
    // b is left out and so leaves the stack, x and y are new and join at the bottom, and p stays
    // out on the desktop.
    NoteMap synced {{CardID("p"), titled("p")}, {CardID("a"), titled("a")}, {CardID("c"), titled("c")},
        {CardID("x"), titled("x")}, {CardID("y"), titled("y")}};
    // `shown` is the page before the command, `stack` and `selection` what it leaves. Pages 0 to 2
    // are a, b and c, and 3 is the blank page.
    struct Case {
        const char* name;
        qsizetype shown;
        Command command;
        Names stack;
        qsizetype selection;
    };
    // The selection follows the shown card, not its number: with b shown on page 1, moving c to
    // the top puts b on page 2. A shown card that leaves gives way to the one below it, or to the
    // blank page if it was last. The blank page stays shown as its number changes, from 3 to 2
    // when a card is deleted. A tool card on top takes over the view, unless the user is typing,
    // when the page they were on moves down by one instead.
    const Case cases[] = {
        {"delete the shown card", 1, commands::Delete {CardID("b")}, {"a", "c"}, 1},
        {"delete an upper card", 1, commands::Delete {CardID("a")}, {"b", "c"}, 0},
        {"delete a lower card", 1, commands::Delete {CardID("c")}, {"a", "b"}, 1},
        {"delete the shown last card", 2, commands::Delete {CardID("c")}, {"a", "b"}, 2},
        {"delete on the blank page", 3, commands::Delete {CardID("a")}, {"b", "c"}, 2},
        {"delete a popped card", 1, commands::Delete {CardID("p")}, {"a", "b", "c"}, 1},
        {"delete an absent card", 1, commands::Delete {CardID("nope")}, {"a", "b", "c"}, 1},
        {"arrange before the top", 1, commands::Arrange {CardID("c"), -3}, {"c", "a", "b"}, 2},
        {"arrange past the end", 0, commands::Arrange {CardID("a"), 99}, {"b", "c", "a"}, 2},
        {"arrange on the blank page", 3, commands::Arrange {CardID("a"), 99}, {"b", "c", "a"}, 3},
        {"arrange the shown card", 2, commands::Arrange {CardID("c"), 0}, {"c", "a", "b"}, 0},
        {"arrange a popped card", 1, commands::Arrange {CardID("p"), 0}, {"a", "b", "c"}, 1},
        {"tool card at the bottom, blank page", 3,
            commands::AddFromTool {titled("t"), std::nullopt, at(0), Landing::bottom, false},
            {"a", "b", "c", n}, 4},
        {"tool card at the bottom, a card shown", 1,
            commands::AddFromTool {titled("t"), std::nullopt, at(0), Landing::bottom, false},
            {"a", "b", "c", n}, 1},
        {"tool card on top", 2, commands::AddFromTool {titled("t"), std::nullopt, at(0), Landing::top, false},
            {n, "a", "b", "c"}, 0},
        {"tool card on top while typing", 2,
            commands::AddFromTool {titled("t"), std::nullopt, at(0), Landing::top, true}, {n, "a", "b", "c"},
            3},
        {"tool card on top while typing on the blank page", 3,
            commands::AddFromTool {titled("t"), std::nullopt, at(0), Landing::top, true}, {n, "a", "b", "c"},
            4},
        {"files arrive and leave, blank page", 3, commands::SyncFiles {synced}, {"a", "c", "x", "y"}, 4},
        {"files arrive and leave, a card shown", 2, commands::SyncFiles {synced}, {"a", "c", "x", "y"}, 1},
        {"restore onto the stack", 2, commands::Restore {{r1, r2}}, {"r1", "r2", "a", "b", "c"}, 0},
        {"restore onto the desktop only", 2, commands::Restore {{rOut}}, {"a", "b", "c"}, 2},
        {"restore a card already on the desk", 2,
            commands::Restore {{ReturningCard {CardID("a"), titled("A"), std::nullopt, std::nullopt}}},
            {"a", "b", "c"}, 2},
        {"previous from the top", 0, commands::FlipStack {Direction::previous}, {"a", "b", "c"}, 3},
        {"next from the blank page", 3, commands::FlipStack {Direction::next}, {"a", "b", "c"}, 0},
        {"next", 1, commands::FlipStack {Direction::next}, {"a", "b", "c"}, 2},
        {"write on the blank page", 3, commands::WriteBlank {titled("w"), at(0)}, {"a", "b", "c", n}, 3},
        {"write a blank note", 3, commands::WriteBlank {Note::blank(), at(0)}, {"a", "b", "c"}, 3},
        {"write while a card shows", 1, commands::WriteBlank {titled("w"), at(0)}, {"a", "b", "c"}, 1},
        {"return to the stack", 2, commands::ReturnToStack {CardID("p")}, {"p", "a", "b", "c"}, 0},
        {"return a stacked card", 2, commands::ReturnToStack {CardID("a")}, {"a", "b", "c"}, 2},
        {"pop the shown card", 1, commands::Pop {}, {"a", "c"}, 1},
        {"pop on the blank page", 3, commands::Pop {}, {"a", "b", "c"}, 3},
        {"show a stacked card", 0, commands::ShowStacked {CardID("c")}, {"a", "b", "c"}, 2},
        {"show a popped card", 1, commands::ShowStacked {CardID("p")}, {"a", "b", "c"}, 1},
        {"new card", 1, commands::New {at(0)}, {"a", "b", "c"}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk = makeDesk({{"p", slot(0)}}, {"a", "b", "c"});
        select(desk, c.shown);
        desk.apply(c.command);
        EXPECT_EQ(stackIDs(desk), c.stack);
        EXPECT_EQ(desk.selection(), c.selection);
    }
}

TEST(Desk, FlipsOnAnEmptyStackStayOnTheBlankPage)
{
    // With no cards the blank page is the only page, number 0, so a flip either way comes round to
    // it.
    Desk desk;
    desk.apply(commands::FlipStack {Direction::previous});
    EXPECT_EQ(desk.selection(), 0);
    desk.apply(commands::FlipStack {Direction::next});
    EXPECT_EQ(desk.selection(), 0);
    EXPECT_TRUE(desk.showsBlankPage());
}

TEST(Desk, NewAndPopFillSlotsInOrderUntilTheDesktopIsFull)
{
    Desk desk;
    EXPECT_EQ(desk.firstFreeSlot(), Slot {0});
    for (int i = 0; i < 19; ++i)
        ASSERT_TRUE(desk.apply(commands::New {at(i % 60)}));
    // Every slot but the stack's 7 is taken, in index order.
    for (int i = 0; i < 19; ++i)
        EXPECT_EQ(desk.popped()[i].place, slot(i < 7 ? i : i + 1));
    EXPECT_EQ(desk.firstFreeSlot(), std::nullopt);

    // Puts a card on the stack and shows it, so that the Pop below has something to take and is
    // refused only for want of room.
    desk.apply(commands::AddFromTool {titled("t"), std::nullopt, at(0), Landing::top, false});
    EXPECT_EQ(desk.selection(), 0);
    // A refused Pop must leave the desk exactly as it was, while a refused New does change the
    // shown page.
    const Desk full = desk;
    EXPECT_EQ(desk.apply(commands::Pop {}), std::nullopt);
    EXPECT_EQ(desk, full);
    // A new card on a full desktop: none, and the stack shows its blank page.
    EXPECT_EQ(desk.apply(commands::New {at(0)}), std::nullopt);
    EXPECT_EQ(desk.popped().size(), 19);
    EXPECT_TRUE(desk.showsBlankPage());

    // A card at a free point takes the slot whose cell holds it.
    Desk freeDesk = makeDesk({{"f", point(0.1, 0.1)}}, {"a"});
    // The standard grid has five columns and four rows, so a cell is 0.2 wide and 0.25 high and
    // (0.1, 0.1) lies in cell 0. Slot 0 therefore counts as taken although no card sits on it.
    EXPECT_EQ(freeDesk.firstFreeSlot(), Slot {1});
    EXPECT_EQ(freeDesk.apply(commands::Pop {}), CardID("a"));
    EXPECT_EQ(placeOf(freeDesk, "a"), slot(1));
}

TEST(Desk, MovesAndSwaps)
{
    // `a`, `b` and `stack` are the places after the move. The free card f is in no row expected to
    // move.
    struct Case {
        const char* name;
        Movable item;
        Place to;
        Place a, b, stack;
    };
    // a at slot 0, b at slot 1, f free in cell 2, the stack at slot 7.
    const Place f = point(0.5, 0.1);
    // In a swap the one displaced takes the mover's old place, and the stack swaps like a card.
    // Only an exact slot is contested: slot 2 accepts a card although f lies in its cell, and two
    // cards may share one free point. A refused move leaves all places as they were.
    const Case cases[] = {
        {"onto an empty slot", Movable::card(CardID("a")), slot(3), slot(3), slot(1), slot(7)},
        {"onto another card's slot: swap", Movable::card(CardID("a")), slot(1), slot(1), slot(0), slot(7)},
        {"onto the stack's slot: swap", Movable::card(CardID("a")), slot(7), slot(7), slot(1), slot(0)},
        {"the stack onto a card: swap", Movable::stack(), slot(1), slot(0), slot(7), slot(1)},
        {"onto a free point", Movable::card(CardID("a")), point(0.3, 0.3), point(0.3, 0.3), slot(1), slot(7)},
        {"onto another card's point: alone", Movable::card(CardID("a")), f, f, slot(1), slot(7)},
        {"onto the slot of a free card's cell", Movable::card(CardID("a")), slot(2), slot(2), slot(1),
            slot(7)},
        {"slot 20 is refused", Movable::card(CardID("a")), slot(20), slot(0), slot(1), slot(7)},
        {"a stacked card does not move", Movable::card(CardID("s")), slot(3), slot(0), slot(1), slot(7)},
        {"the same slot", Movable::card(CardID("a")), slot(0), slot(0), slot(1), slot(7)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Desk desk = makeDesk({{"a", slot(0)}, {"b", slot(1)}, {"f", f}}, {"s"});
        desk.apply(commands::Move {c.item, c.to});
        EXPECT_EQ(placeOf(desk, "a"), c.a);
        EXPECT_EQ(placeOf(desk, "b"), c.b);
        EXPECT_EQ(placeOf(desk, "f"), f);
        EXPECT_EQ(desk.stackPlace(), c.stack);
        EXPECT_EQ(stackIDs(desk), Names {"s"});
    }

    // A free card moved onto a slot swaps with a card there, which takes its point.
    Desk desk = makeDesk({{"a", slot(0)}, {"f", f}}, {});
    desk.apply(commands::Move {Movable::card(CardID("f")), slot(0)});
    EXPECT_EQ(placeOf(desk, "f"), slot(0));
    EXPECT_EQ(placeOf(desk, "a"), f);

    // Column 4 is refused on the bigger grid.
    Desk bigger = makeDesk({{"a", slot(0)}}, {}, GridShape::bigger);
    // Slots keep five numbers to a row on the bigger grid too, so 9 is row 1, column 4, and 14
    // below is row 2, column 4.
    bigger.apply(commands::Move {Movable::card(CardID("a")), slot(9)});
    EXPECT_EQ(placeOf(bigger, "a"), slot(0));
    bigger.apply(commands::Move {Movable::stack(), slot(14)});
    EXPECT_EQ(bigger.stackPlace(), slot(7));
}

TEST(Desk, RefitToTheBiggerGrid)
{
    // 19 cards out in every slot but the stack's (7).
    Desk desk = makeDesk(filled(19), {"s"});
    select(desk, 1); // the blank page
    // The bigger grid has four columns of four, and one slot is the stack's, so 15 of the 19 cards
    // can stay out and four must go back.
    desk.apply(commands::Resize {GridShape::bigger});
    EXPECT_EQ(desk.shape(), GridShape(GridShape::bigger));
    // The last four by popped order (slots 16-19) go back, the very last on top;
    // the cards of column 4 (4, 9, 14) take the slots those left, in index order.
    EXPECT_EQ(stackIDs(desk), (Names {"c19", "c18", "c17", "c16", "s"}));
    EXPECT_TRUE(desk.showsBlankPage());
    // The blank page was number 1 under a single card. Four cards came back, so it is now number
    // 5.
    EXPECT_EQ(desk.selection(), 5);
    EXPECT_EQ(desk.popped().size(), 15);
    EXPECT_EQ(placeOf(desk, "c04"), slot(16));
    EXPECT_EQ(placeOf(desk, "c09"), slot(17));
    EXPECT_EQ(placeOf(desk, "c14"), slot(18));
    EXPECT_EQ(placeOf(desk, "c13"), slot(13));

    // With room, a card of column 4 moves to the first free slot; a stack in column 4 moves to column 3.
    Desk roomy = makeDesk({{"x", slot(4)}, {"y", slot(0)}}, {}, GridShape::standard, slot(9));
    roomy.apply(commands::Resize {GridShape::bigger});
    // The stack keeps its row and moves one column left, from 9 to 8. Card x then finds slot 0
    // taken by y and gets slot 1.
    EXPECT_EQ(roomy.stackPlace(), slot(8));
    EXPECT_EQ(placeOf(roomy, "x"), slot(1));
    EXPECT_EQ(placeOf(roomy, "y"), slot(0));
    // A card now on the stack's slot is moved as well.
    Desk clash = makeDesk({{"x", slot(8)}, {"y", slot(0)}}, {}, GridShape::standard, slot(9));
    // The stack again moves to slot 8, where x is, and the stack has precedence: x gives way and
    // goes to slot 1.
    clash.apply(commands::Resize {GridShape::bigger});
    EXPECT_EQ(placeOf(clash, "x"), slot(1));
}

TEST(Desk, RestorePlacesWhatFitsAndStacksTheRest)
{
    Desk desk = makeDesk({{"a", slot(0)}}, {"s"});
    desk.apply(commands::Restore {{
        ReturningCard {CardID("taken"), titled("1"), CardColor::plum, slot(0)},
        ReturningCard {CardID("stackSlot"), titled("2"), std::nullopt, slot(7)},
        ReturningCard {CardID("ok"), titled("3"), CardColor::teal, slot(5)},
        ReturningCard {CardID("point"), titled("4"), std::nullopt, point(0.1, 0.1)},
        ReturningCard {CardID("ok"), titled("dup"), std::nullopt, std::nullopt},
        ReturningCard {CardID("far"), titled("5"), std::nullopt, slot(20)},
    }});
    // Slot 0 belongs to a, slot 7 to the stack, and 20 is off the grid, so those three cards are
    // stacked. The free point is accepted although it lies in a's cell. The second "ok" is
    // dropped, since by then that identity is on the desk.
    EXPECT_EQ(poppedIDs(desk), (Names {"a", "ok", "point"}));
    EXPECT_EQ(placeOf(desk, "ok"), slot(5));
    EXPECT_EQ(placeOf(desk, "point"), point(0.1, 0.1));
    EXPECT_EQ(desk.popped()[1].card.color, CardColor::teal);
    // Cards without a usable place go above the old stack in the order given, and the first of
    // them is shown.
    EXPECT_EQ(stackIDs(desk), (Names {"taken", "stackSlot", "far", "s"}));
    // A card that brings its colour keeps it, even when its place is refused.
    EXPECT_EQ(desk.stack()[0].color, CardColor::plum);
    EXPECT_EQ(desk.selection(), 0);

    // On a full desktop even a free place is refused.
    Desk full = makeDesk(filled(19), {});
    full.apply(
        commands::Restore {{ReturningCard {CardID("late"), titled("6"), std::nullopt, point(0.5, 0.5)}}});
    EXPECT_EQ(stackIDs(full), Names {"late"});
}

TEST(Desk, EditAndColourReachPoppedAndStackedCards)
{
    Desk desk = makeDesk({{"a", slot(0)}}, {"s"});
    desk.apply(commands::Edit {CardID("a"), titled("A!")});
    desk.apply(commands::Edit {CardID("s"), titled("S!")});
    desk.apply(commands::SetColor {CardID("a"), CardColor::olive});
    desk.apply(commands::SetColor {CardID("s"), CardColor::rose});
    desk.apply(commands::ShowColors {false});
    EXPECT_EQ(desk.popped()[0].card.note.header, u"A!");
    EXPECT_EQ(desk.stack()[0].note.header, u"S!");
    EXPECT_EQ(desk.popped()[0].card.color, CardColor::olive);
    EXPECT_EQ(desk.stack()[0].color, CardColor::rose);
    EXPECT_FALSE(desk.colorsShown());
    // Commands that name a card not on the desk must change nothing, so the whole desk is
    // compared.
    const Desk before = desk;
    desk.apply(commands::Edit {CardID("nope"), titled("x")});
    desk.apply(commands::SetColor {CardID("nope"), CardColor::olive});
    EXPECT_EQ(desk, before);
}

TEST(Desk, ReadingOrder)
{
    const GridShape shape;
    const auto before = [&](const Place& a, const char* aID, const Place& b, const char* bID) {
        return Desk::inReadingOrder(shape, a, CardID(aID), b, CardID(bID));
    };
    // The cell decides before the identity does, so z comes first here.
    EXPECT_TRUE(before(slot(1), "z", slot(2), "a"));
    // In one cell: higher first, then further left, then identity; a slot counts as its centre.
    EXPECT_TRUE(before(point(0.5, 0.30), "z", slot(7), "a"));
    // The centre of slot 7 is (0.5, 0.375). This point is level with it and further left, so it
    // comes first whatever the identities.
    EXPECT_TRUE(before(point(0.45, 0.375), "z", slot(7), "a"));
    EXPECT_TRUE(before(slot(7), "a", point(0.5, 0.375), "b"));
    EXPECT_FALSE(before(slot(7), "b", point(0.5, 0.375), "a"));
    // Nothing comes before itself, as a sort needs from its comparison.
    EXPECT_FALSE(before(slot(7), "a", slot(7), "a"));
}
