/*
 * Checks how the tour learns what the user did: two snapshots of the desk are compared, and their
 * differences become events that move the tour on. Some tests compare two snapshots directly with
 * eventsBetween; others change the desk of a Tour and call settle, which passes the new state to
 * the flow. Between settles the flow remembers the facts it last saw and the reader cards it
 * follows. Changes made before one settle are therefore seen as a single step, and a test that
 * wants separate events settles after each change.
 */
#include "onboarding/TourFacts.h"
#include "onboarding/TourFlow.h"
#include "onboarding/TourWorld.h"

#include "QtPrinters.h"
#include "TourFixtures.h"

#include <QDateTime>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

using P = TourPhase;
using E = TourEvent;

// A fixed time in UTC for the commands that need one, so results do not depend on the clock or the
// time zone.
const QDateTime noon(QDate(2026, 12, 16), QTime(12, 0), Qt::UTC);

// A tour standing at a phase, having seen the desk as it is now.
struct Tour {
    TourFlow flow;
    Desk desk;
    bool hidden = false;
    bool arrangerOpen = false;

    // The stop and the reader cards are set directly, because beginning a tour would go to the
    // first or last page and forget the readers.
    Tour(P phase, Desk start, ReaderCards readers = {})
        : desk(std::move(start))
    {
        flow.stop = Stop {phase, Reading::fresh(), false};
        // Gives the first settle something to compare with; without stored facts it would report
        // no events. The desk is already in place, since world() reads it.
        flow.seen = world().facts();
        flow.readers = readers;
    }

    TourWorld world() const { return worldOf(desk, hidden, arrangerOpen); }

    // The desk settles after the user changed it.
    std::optional<TourEffect> settle()
    {
        // A named variable, because apply can write the reader cards into the world it is given.
        TourWorld w = world();
        return flow.apply(TourInput::deskSettled(), w);
    }
};

// The readers are the cards the tour follows when the step begins. They decide whether a card that
// goes back or is deleted counts as an event.
QList<E> eventsBetween(const Desk& a, const Desk& b, const QList<CardID>& readers = {}, bool hiddenA = false,
    bool hiddenB = false)
{
    return TourFacts::events(worldOf(a, hiddenA).facts(), worldOf(b, hiddenB).facts(), readers);
}

} // namespace

TEST(TourEvents, FactsOfADesk)
{
    Desk desk
        = deskWith({{u"S1"_s, std::nullopt}, {u"S2"_s, std::nullopt}, {u"late"_s, at(3)}, {u"early"_s, at(1)},
            {u"b"_s, freeAt(0.5, 0.1)}, {u"a"_s, freeAt(0.5, 0.1)}, {u"high"_s, freeAt(0.45, 0.05)}});
    // The desk starts on S1, so one flip shows S2.
    desk.apply(commands::FlipStack {Direction::next});
    const TourFacts facts = worldOf(desk, true, true).facts();
    EXPECT_TRUE(facts.isHidden);
    // Slot 1 first; then slot 2, where the point higher up comes first and equal points go by identity.
    EXPECT_EQ(facts.loose, (QList<CardID> {id(u"early"), id(u"high"), id(u"a"), id(u"b"), id(u"late")}));
    // Hiding the cards does not take them off the desk: five are still out, and with the two
    // stacked ones the total is 7.
    EXPECT_EQ(facts.out.size(), 5u);
    EXPECT_EQ(facts.stacked, (QList<CardID> {id(u"S1"), id(u"S2")}));
    EXPECT_EQ(facts.page, id(u"S2"));
    EXPECT_EQ(facts.total, 7);
    EXPECT_TRUE(facts.arrangerOpen);

    // S2 is the last stacked card, so the next flip goes past it.
    desk.apply(commands::FlipStack {Direction::next});
    EXPECT_EQ(worldOf(desk).facts().page, std::nullopt); // the blank page
}

TEST(TourEvents, DerivedFromTwoSettledStates)
{
    // A and B are stacked with A showing, and C is out in the first slot. Each case below changes
    // its own copy, so the cases do not affect one another.
    const Desk base = deskWith({{u"A"_s, std::nullopt}, {u"B"_s, std::nullopt}, {u"C"_s, at(0)}});

    Desk popped = base;
    popped.apply(commands::Pop {});
    EXPECT_EQ(eventsBetween(base, popped), (QList<E> {E::popped}));

    Desk made = base;
    made.apply(commands::New {noon});
    EXPECT_EQ(eventsBetween(base, made), (QList<E> {E::new_}));

    // One flip back from the top card reaches the blank page, the state that the typing case and
    // the AI tool case start from.
    Desk blank = base;
    blank.apply(commands::FlipStack {Direction::previous});
    EXPECT_EQ(eventsBetween(base, blank), (QList<E> {E::flipped}));
    Desk typed = blank;
    typed.apply(commands::WriteBlank {Note {u"Hello"_s, {}}, noon});
    EXPECT_EQ(eventsBetween(blank, typed), (QList<E> {E::typed}));
    // A card added on top by an AI tool grows the stack but is not typing.
    Desk fromTool = blank;
    fromTool.apply(commands::AddFromTool {Note {u"Tool"_s, {}}, std::nullopt, noon, Landing::top, false});
    EXPECT_EQ(eventsBetween(blank, fromTool), QList<E> {});

    Desk returned = base;
    returned.apply(commands::ReturnToStack {id(u"C")});
    EXPECT_EQ(eventsBetween(base, returned, {id(u"C")}), (QList<E> {E::returned}));
    // Without reader cards, a card going back is nothing the tour follows.
    EXPECT_EQ(eventsBetween(base, returned), QList<E> {});

    Desk deleted = base;
    deleted.apply(commands::Delete {id(u"C")});
    EXPECT_EQ(eventsBetween(base, deleted, {id(u"C")}), (QList<E> {E::deleted}));

    // Hidden comes before the reader card's return in one settled step.
    EXPECT_EQ(eventsBetween(base, returned, {id(u"C")}, false, true), (QList<E> {E::hidden, E::returned}));
    EXPECT_EQ(eventsBetween(base, deleted, {id(u"C")}, true, false), (QList<E> {E::shown, E::deleted}));

    // Opening the arranger is an event; closing it, or leaving it closed, is not.
    const TourFacts closed = worldOf(base).facts();
    const TourFacts open = worldOf(base, false, true).facts();
    EXPECT_EQ(TourFacts::events(closed, open, {}), (QList<E> {E::arrangerOpened}));
    EXPECT_EQ(TourFacts::events(open, closed, {}), QList<E> {});
    EXPECT_EQ(TourFacts::events(closed, closed, {}), QList<E> {});
}

TEST(TourEvents, SpreadCardsAreNeverReaders)
{
    const Desk base = deskWith({{u"A"_s, std::nullopt}});
    Desk spread = base;
    // A stays stacked and two spread cards come out, one for each cell: 3 cards in total. They
    // count as out but are left out of loose, the list that new reader cards come from.
    spread.apply(commands::SpreadOnto {SpreadCells {Slot {0}, Slot {1}}, noon});
    ASSERT_EQ(spread.popped().size(), 2);
    const TourFacts after = worldOf(spread).facts();
    EXPECT_TRUE(after.loose.isEmpty());
    EXPECT_EQ(after.out.size(), 2u);
    EXPECT_EQ(after.total, 3);
    EXPECT_EQ(eventsBetween(base, spread), QList<E> {});

    // A spread card gathered back does not count as a popped card later either.
    Tour tour(P::clickNew, base);
    tour.desk = spread;
    // Two more cards are out than before, yet the tour keeps waiting for a new card.
    tour.settle();
    EXPECT_EQ(tour.flow.readers, ReaderCards {});
    EXPECT_EQ(tour.flow.stop->phase, P::clickNew);
}

TEST(TourEvents, TwoCardsOutInOneStepTheFirstInReadingOrderIsTheReader)
{
    const Desk base = deskWith({{u"A"_s, std::nullopt}});
    Tour tour(P::clickNew, base);
    // Listed out of reading order on purpose: y and z share a slot and y is higher up, so the
    // order must come out as y, z, x.
    QList<ReturningCard> two = {
        ReturningCard {id(u"z"), Note {}, CardColor::clay, freeAt(0.5, 0.1)}, // slot 2, lower
        ReturningCard {id(u"y"), Note {}, CardColor::clay, freeAt(0.55, 0.05)}, // slot 2, higher
        ReturningCard {id(u"x"), Note {}, CardColor::clay, at(4)},
    };
    // Putting cards back on the desk looks the same as making them, because facts show which cards
    // are out and not which command put them there.
    tour.desk.apply(commands::Restore {two});
    EXPECT_EQ(tour.settle(), std::nullopt);
    // One event takes one reader, the first of the three; z and x are not followed.
    EXPECT_EQ(tour.flow.readers.made, id(u"y"));
    EXPECT_EQ(tour.flow.stop, (Stop {P::typeIn, Reading::after(E::new_), false}));
    EXPECT_EQ(
        tour.world().facts().made(worldOf(base).facts()), (QList<CardID> {id(u"y"), id(u"z"), id(u"x")}));
}

TEST(TourEvents, AReaderCardIsFollowedWhileItStaysOut)
{
    const Desk base = deskWith({{u"A"_s, std::nullopt}, {u"B"_s, std::nullopt}});
    Tour tour(P::clickPop, base);

    // Popping the shown card makes it the popped reader.
    tour.desk.apply(commands::Pop {});
    tour.settle();
    EXPECT_EQ(tour.flow.readers, (ReaderCards {id(u"A"), std::nullopt}));
    EXPECT_EQ(tour.flow.stop, (Stop {P::afterPop, Reading::after(E::popped), false}));

    // Making a card keeps the popped one and adds the made one.
    tour.flow.stop = Stop {P::clickNew, Reading::fresh(), false};
    tour.desk.apply(commands::New {noon});
    tour.settle();
    // The new card gets its identity from the command, so the test reads it from the last card
    // out.
    const CardID made = tour.desk.popped().last().card.id;
    EXPECT_EQ(tour.flow.readers, (ReaderCards {id(u"A"), made}));

    // Returning one of two readers is no event yet; the other stays followed.
    tour.flow.stop = Stop {P::stackCards, Reading::fresh(), false};
    tour.desk.apply(commands::ReturnToStack {id(u"A")});
    tour.settle();
    EXPECT_EQ(tour.flow.readers, (ReaderCards {std::nullopt, made}));
    EXPECT_EQ(tour.flow.stop->phase, P::stackCards);

    // Returning the last one while the stack holds cards goes on to flipping.
    tour.desk.apply(commands::ReturnToStack {made});
    // A, B and the made card are stacked now, so there is something to flip through. With an empty
    // stack the tour would go to afterStack.
    tour.settle();
    EXPECT_EQ(tour.flow.readers, ReaderCards {});
    EXPECT_EQ(tour.flow.stop, (Stop {P::flipCards, Reading::after(E::returned), false}));

    // A flip ends the page.
    tour.desk.apply(commands::FlipStack {Direction::next});
    tour.settle();
    // The next page begins with a fresh reading, while a move within a page keeps the event that
    // caused it.
    EXPECT_EQ(tour.flow.stop, (Stop {P::arrange, Reading::fresh(), false}));

    // Opening the arranger.
    tour.arrangerOpen = true;
    tour.settle();
    EXPECT_EQ(tour.flow.stop, (Stop {P::arrangeOpen, Reading::after(E::arrangerOpened), false}));
}

TEST(TourEvents, DeletingTheLastReaderCard)
{
    const Desk base = deskWith({{u"A"_s, std::nullopt}, {u"C"_s, at(0)}});
    Tour tour(P::stackCards, base, ReaderCards {id(u"C"), std::nullopt});
    tour.desk.apply(commands::Delete {id(u"C")});
    tour.settle();
    // A is still stacked, but a deletion goes to afterStack and not to flipCards, which needs a
    // returned card.
    EXPECT_EQ(tour.flow.stop, (Stop {P::afterStack, Reading::after(E::deleted), false}));
    // The title depends on the reading: it speaks of a deleted card because the stop remembers
    // that event.
    const HintCard card = tour.flow.stop->card(tour.world());
    EXPECT_EQ(card.title, TourLine(u"Your card is deleted"));
}

TEST(TourEvents, HiddenAndShownMoveThroughPageFour)
{
    const Desk base = deskWith({{u"A"_s, std::nullopt}});
    Tour tour(P::clickHide, base);
    // The desk itself stays the same; the change of visibility alone makes the event.
    tour.hidden = true;
    tour.settle();
    EXPECT_EQ(tour.flow.stop, (Stop {P::clickShow, Reading::after(E::hidden), false}));
    tour.hidden = false;
    tour.settle();
    EXPECT_EQ(tour.flow.stop, (Stop {P::allBack, Reading::after(E::shown), false}));
}

TEST(TourEvents, TypingOnTheBlankPageAndFillingTheLastSlot)
{
    Desk base = deskWith({{u"A"_s, std::nullopt}});
    // A is the only stacked card, so one flip reaches the blank page.
    base.apply(commands::FlipStack {Direction::next});
    Tour tour(P::typeOnBlank, base);
    tour.desk.apply(commands::WriteBlank {Note {u"H"_s, {}}, noon});
    tour.settle();
    EXPECT_EQ(tour.flow.stop, (Stop {P::clickPop, Reading::after(E::typed), false}));

    // While typeOnBlank shows, filling the last free slot moves on to afterPop at the next step.
    QList<ReturningCard> fill;
    // Slot 7 belongs to the stack, so 19 cards fill the 20 slots.
    for (int slot = 0; slot < 20; ++slot) {
        if (slot != 7)
            fill.append(ReturningCard {CardID(u"f%1"_s.arg(slot)), Note {}, CardColor::clay, at(slot)});
    }
    Tour full(P::typeOnBlank, base);
    full.desk.apply(commands::Restore {fill});
    ASSERT_FALSE(full.desk.firstFreeSlot());
    EXPECT_EQ(full.settle(), std::nullopt);
    // The full desk causes this move, not typing, so the reading is fresh. Typing on a full desk
    // leads to the same phase with a reading after typed.
    EXPECT_EQ(full.flow.stop, (Stop {P::afterPop, Reading::fresh(), false}));
}

TEST(TourEvents, AFirstSettleOnlyStoresTheFacts)
{
    const Desk base = deskWith({{u"A"_s, std::nullopt}, {u"C"_s, at(0)}});
    Tour tour(P::clickHide, base, ReaderCards {id(u"C"), std::nullopt});
    // Both changes below would be events if there were earlier facts. Without them the settle has
    // nothing to compare and keeps the current facts for next time.
    tour.flow.seen.reset();
    tour.hidden = true;
    tour.desk.apply(commands::Delete {id(u"C")});
    EXPECT_EQ(tour.settle(), std::nullopt);
    EXPECT_EQ(tour.flow.stop, (Stop {P::clickHide, Reading::fresh(), false}));
    EXPECT_EQ(tour.flow.seen, tour.world().facts());
}

TEST(TourEvents, InformKeepsOnlyReaderCardsStillOut)
{
    const Desk base = deskWith({{u"A"_s, std::nullopt}, {u"C"_s, at(0)}});
    TourFlow flow;
    // C is out on the desk and the other card is not on it, so the world receives C alone and the
    // second place stays empty.
    flow.readers = ReaderCards {id(u"C"), id(u"gone")};
    TourWorld world = worldOf(base);
    flow.inform(world);
    EXPECT_EQ(world.readerCards, (ReaderCards {id(u"C"), std::nullopt}));
    // The target picks the cards that need buttons: the readers still out, or the stacked card
    // showing. The stack as a whole, or no target, needs none.
    EXPECT_EQ(world.cardsWithButtons(RingTarget::readerCardButtons()), QList<CardID> {id(u"C")});
    EXPECT_EQ(world.cardsWithButtons(RingTarget::stackCardButtons()), QList<CardID> {id(u"A")});
    EXPECT_EQ(world.cardsWithButtons(RingTarget::stack()), QList<CardID> {});
    EXPECT_EQ(world.cardsWithButtons(std::nullopt), QList<CardID> {});
}
