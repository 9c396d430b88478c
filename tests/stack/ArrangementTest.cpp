/*
 * Checks how an Arrangement turns a Desk into rows, colour dots and spoken text, and how it
 * answers a request to move a card one step. The helpers build a desk through commands and name
 * its cards by position. The first test keeps changing one desk and takes a new Arrangement after
 * the changes, so its steps depend on their order; the second runs a table of moves against fixed
 * arrangements.
 */
#include "stack/Arrangement.h"

#include "QtPrinters.h"
#include "StackFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

using Nudge = Arrangement::Nudge;
using Step = Arrangement::Step;

// Stacked cards with titles and colours, showing the top one.
Desk stackOf(const QList<std::pair<QString, CardColor>>& cards)
{
    Desk desk;
    QList<ReturningCard> returning;
    // Ids come from list positions, so cards with equal titles stay distinct. The nullopt at the
    // end leaves a card in the stack; a card given a place there goes out on the desk instead.
    for (qsizetype i = 0; i < cards.size(); ++i)
        returning.append(ReturningCard {
            CardID(u"id%1"_s.arg(i)), Note {cards[i].first, {}}, cards[i].second, std::nullopt});
    desk.apply(commands::Restore {returning});
    return desk;
}

CardID id(int i)
{
    // Must be built the same way as in stackOf, or the tests would ask for cards the desk doesn't
    // hold.
    return CardID(u"id%1"_s.arg(i));
}

} // namespace

TEST(Arrangement, MadeFromTheDesk)
{
    EXPECT_EQ(Arrangement::of(Desk(), true), Arrangement::empty());
    EXPECT_TRUE(Arrangement::empty().rows.isEmpty());

    Desk desk = stackOf(
        {{u"Groceries"_s, CardColor::teal}, {u"  \t "_s, CardColor::rose}, {u"Ideas"_s, CardColor::clay}});
    // This card has a place on the desk, so it must add neither a row nor a dot to the three
    // stacked cards.
    desk.apply(commands::Restore {{ReturningCard {CardID(u"out"_s), Note {}, CardColor::plum, at(0)}}});
    desk.apply(commands::ShowStacked {id(1)});

    const Arrangement shown = Arrangement::of(desk, true);
    ASSERT_EQ(shown.rows.size(), 3);
    EXPECT_EQ(shown.rows[0].title, u"Groceries");
    EXPECT_EQ(shown.rows[1].title, u"Untitled");
    EXPECT_EQ(shown.current, id(1));
    // Dots for the stacked cards only.
    EXPECT_EQ(shown.dots.size(), 3);
    EXPECT_EQ(shown.dot(0), CardColor::teal);
    EXPECT_EQ(shown.dot(2), CardColor::clay);
    EXPECT_EQ(shown.spokenRow(1), u"Untitled, 2 of 3, current card");
    EXPECT_EQ(shown.spokenRow(0), u"Groceries, 1 of 3");

    // Colours off, or on while the desk hides them: no dots at all.
    const Arrangement off = Arrangement::of(desk, false);
    EXPECT_TRUE(off.dots.isEmpty());
    // The arrangement above got no dots because of its false argument, while the desk still showed
    // colours. Here the argument is true and the desk's own setting removes them.
    desk.apply(commands::ShowColors {false});
    const Arrangement hidden = Arrangement::of(desk, true);
    EXPECT_TRUE(hidden.dots.isEmpty());
    for (qsizetype row = 0; row < 3; ++row) {
        EXPECT_EQ(off.dot(row), std::nullopt);
        EXPECT_EQ(hidden.dot(row), std::nullopt);
    }

    // The blank page: no current card, and no row is spoken as current.
    desk.apply(commands::ShowStacked {id(2)});
    // The flip starts from the last card, so one step forward passes the end of the stack and
    // reaches the blank page.
    desk.apply(commands::FlipStack {Direction::next});
    const Arrangement blank = Arrangement::of(desk, true);
    EXPECT_EQ(blank.current, std::nullopt);
    for (qsizetype row = 0; row < 3; ++row)
        EXPECT_FALSE(blank.spokenRow(row).endsWith(u", current card"));
}

TEST(Arrangement, NudgesNeverWrap)
{
    const Desk fourCards = stackOf({{u"a"_s, CardColor::clay}, {u"b"_s, CardColor::clay},
        {u"c"_s, CardColor::clay}, {u"d"_s, CardColor::clay}});
    const Arrangement four = Arrangement::of(fourCards, true);
    const Arrangement none = Arrangement::empty();
    const Arrangement single = Arrangement::of(stackOf({{u"only"_s, CardColor::clay}}), true);
    struct Case {
        const Arrangement* arrangement;
        CardID card;
        Step step;
        Nudge nudge;
    };
    // A move carries the row to go to, not a distance: from row 2 of four, up gives 1 and down
    // gives 3. A card that isn't in the arrangement is notFound, even when there are no rows at
    // all.
    const Case cases[] = {
        {&four, id(0), Step::up, Nudge::atTop()},
        {&four, id(0), Step::down, Nudge::move(1)},
        {&four, id(2), Step::up, Nudge::move(1)},
        {&four, id(2), Step::down, Nudge::move(3)},
        {&four, id(3), Step::down, Nudge::atBottom()},
        {&single, id(0), Step::up, Nudge::atTop()},
        {&single, id(0), Step::down, Nudge::atBottom()},
        {&four, CardID(u"elsewhere"_s), Step::up, Nudge::notFound()},
        {&none, id(0), Step::down, Nudge::notFound()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.arrangement->nudge(c.card, c.step), c.nudge) << c.card.rawValue.toStdString();

    EXPECT_EQ(four.spokenPlace(id(2)), u"3 of 4");
    EXPECT_EQ(single.spokenPlace(id(0)), u"1 of 1");
    EXPECT_EQ(four.spokenPlace(CardID(u"elsewhere"_s)), std::nullopt);
}
