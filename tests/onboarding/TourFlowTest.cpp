/*
 * Pins down the tour's state machine: which phase, reading and effect follow from a phase, an
 * input and the state of the desk. The table test places a new flow at the start of each row,
 * applies one input and compares the outcome, so no row depends on another. The tests after it
 * cover what one step from a running tour cannot show: inputs with no tour running, a begin that
 * clears earlier state, and extra text that unfolds and folds over a series of inputs. Events are
 * passed in directly here and not derived from changes to a desk.
 */
#include "onboarding/TourFlow.h"

#include "onboarding/TourScript.h"
#include "onboarding/TourWorld.h"

#include "QtPrinters.h"
#include "TourFixtures.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

using P = TourPhase;
using E = TourEvent;
using In = TourInput;
using Fx = TourEffect;

// Turns a phase into a word for failure messages, which would otherwise show a number.
const char* phaseName(P p)
{
    // The order must match that of the phases, since the value of a phase is used as the index. A
    // phase added to the enumeration needs its name at the same position here; otherwise later
    // names shift, and the last phase reads past the end.
    static const char* names[] = {"stack", "typeOnBlank", "clickPop", "afterPop", "clickNew", "typeIn",
        "clickHide", "clickShow", "allBack", "stackCards", "flipCards", "afterStack", "arrange",
        "arrangeOpen", "arrangeEmpty", "follow", "done"};
    return names[int(p)];
}

// The desks the table runs on. Card C is out on every one of them.
enum class W {
    room, // A and B stacked, showing A; C and D out
    full, // 19 cards out, A stacked
    emptyStack, // nothing stacked; C out
};

// Builds a new desk for each call, so a row cannot see what an earlier one left behind.
Desk deskFor(W w)
{
    switch (w) {
    case W::room:
        return deskWith({{u"A"_s, std::nullopt}, {u"B"_s, std::nullopt}, {u"C"_s, at(0)}, {u"D"_s, at(1)}});
    case W::full: {
        // C takes the first slot, and the loop fills slots 1 to 19 except the stack's slot 7. That
        // makes 1 + 18 = 19 cards out and no free slot.
        QList<Laid> cards = {{u"C"_s, at(0)}};
        for (int slot = 1; slot < 20; ++slot) {
            if (slot != 7)
                cards.append({u"out %1"_s.arg(slot), at(slot)});
        }
        cards.append({u"A"_s, std::nullopt});
        return deskWith(cards);
    }
    case W::emptyStack:
        // C stays out although nothing is stacked, so a row can still name it as a reader card.
        return deskWith({{u"C"_s, at(0)}});
    }
    // Reached only by a value outside the enumeration, since each case above returns.
    return Desk();
}

// One step of the tour. The first five fields set up the flow and its world, the last three are
// what must come out. Folding has no field: a row starts folded and must end folded.
struct Row {
    P phase;
    Reading reading;
    In input;
    // Decides between outcomes for the same phase and input, by whether a slot is free and whether
    // a card is stacked.
    W world;
    bool readerOut; // C is the popped reader card
    std::optional<P> to; // none: the tour ended
    // Not compared when the tour ended, because no stop is left to hold a reading; such rows just
    // put fresh here.
    Reading toReading;
    // What the flow asks its caller to do after the step. Most steps ask for nothing.
    std::optional<Fx> effect;
};

const Reading fresh = Reading::fresh();
// For a phase that an event has led to: typing on the blank page gives clickPop with after(typed).
Reading after(E e)
{
    return Reading::after(e);
}
// For an event that changes the text but not the phase. In the table this happens on follow, where
// space, appFront and cardsFront each replace the reading and the tour stays on the page.
Reading reacted(E e)
{
    return Reading::reacted(e);
}

} // namespace

// Every transition of a running tour: phase x input x world -> phase, reading, effect.
TEST(TourFlow, TransitionTable)
{
    // The second row, for example, says that next on page 1 with a full desk skips typeOnBlank,
    // which needs a free slot, and goes to afterPop without an effect. With room, the first row
    // also asks for the blank page. Rows about a world rule send more to a phase the desk may no
    // longer fit: flipCards with nothing stacked goes to stackCards while a reader card is out,
    // and to afterStack otherwise. Where the rule moves the tour, more does not unfold any text.
    const Row rows[] = {
        // page 1
        {P::stack, fresh, In::next(), W::room, false, P::typeOnBlank, fresh, Fx::showBlankPage},
        {P::stack, fresh, In::next(), W::full, false, P::afterPop, fresh, std::nullopt},
        {P::stack, fresh, In::back(), W::room, false, std::nullopt, fresh, Fx::backToWelcome},
        {P::stack, fresh, In::happened(E::typed), W::room, false, P::stack, fresh, std::nullopt},
        // page 2
        {P::typeOnBlank, fresh, In::next(), W::room, false, P::typeOnBlank, fresh, std::nullopt},
        {P::typeOnBlank, fresh, In::back(), W::room, false, P::stack, fresh, std::nullopt},
        {P::typeOnBlank, fresh, In::happened(E::typed), W::room, false, P::clickPop, after(E::typed),
            std::nullopt},
        {P::typeOnBlank, fresh, In::happened(E::typed), W::full, false, P::afterPop, after(E::typed),
            std::nullopt},
        {P::typeOnBlank, fresh, In::happened(E::popped), W::room, false, P::typeOnBlank, fresh, std::nullopt},
        {P::typeOnBlank, fresh, In::more(), W::full, false, P::afterPop, fresh, std::nullopt}, // world rule
        {P::clickPop, after(E::typed), In::next(), W::room, false, P::clickPop, after(E::typed),
            std::nullopt},
        {P::clickPop, fresh, In::back(), W::room, false, P::stack, fresh, std::nullopt},
        {P::clickPop, fresh, In::happened(E::popped), W::room, true, P::afterPop, after(E::popped),
            std::nullopt},
        {P::clickPop, fresh, In::more(), W::full, false, P::clickPop, fresh, std::nullopt}, // no world rule
        {P::afterPop, after(E::popped), In::next(), W::room, true, P::clickNew, fresh, std::nullopt},
        {P::afterPop, fresh, In::next(), W::full, false, P::typeIn, fresh, std::nullopt},
        {P::afterPop, fresh, In::back(), W::room, false, P::stack, fresh, std::nullopt},
        // page 3
        {P::clickNew, fresh, In::next(), W::room, false, P::clickNew, fresh, std::nullopt},
        {P::clickNew, fresh, In::back(), W::room, false, P::afterPop, fresh, std::nullopt},
        {P::clickNew, fresh, In::happened(E::new_), W::room, false, P::typeIn, after(E::new_), std::nullopt},
        {P::clickNew, fresh, In::more(), W::full, false, P::typeIn, fresh, std::nullopt}, // world rule
        {P::typeIn, after(E::new_), In::next(), W::room, false, P::clickHide, fresh, std::nullopt},
        {P::typeIn, fresh, In::back(), W::room, false, P::afterPop, fresh, std::nullopt},
        // page 4
        {P::clickHide, fresh, In::next(), W::room, false, P::clickHide, fresh, std::nullopt},
        {P::clickHide, fresh, In::back(), W::room, false, P::typeIn, fresh, std::nullopt},
        {P::clickHide, fresh, In::happened(E::hidden), W::room, false, P::clickShow, after(E::hidden),
            std::nullopt},
        {P::clickShow, after(E::hidden), In::happened(E::shown), W::room, false, P::allBack, after(E::shown),
            std::nullopt},
        {P::clickShow, fresh, In::back(), W::room, false, P::typeIn, fresh, std::nullopt},
        {P::allBack, fresh, In::next(), W::room, true, P::stackCards, fresh, std::nullopt},
        {P::allBack, fresh, In::next(), W::room, false, P::afterStack, fresh, std::nullopt},
        {P::allBack, fresh, In::back(), W::full, false, P::typeIn, fresh, std::nullopt},
        // page 5
        {P::stackCards, fresh, In::next(), W::room, true, P::stackCards, fresh, std::nullopt},
        {P::stackCards, fresh, In::back(), W::room, true, P::allBack, fresh, std::nullopt},
        {P::stackCards, fresh, In::happened(E::returned), W::room, false, P::flipCards, after(E::returned),
            std::nullopt},
        {P::stackCards, fresh, In::happened(E::returned), W::emptyStack, false, P::afterStack,
            after(E::returned), std::nullopt},
        {P::stackCards, fresh, In::happened(E::deleted), W::room, false, P::afterStack, after(E::deleted),
            std::nullopt},
        {P::flipCards, after(E::returned), In::happened(E::flipped), W::room, false, P::arrange, fresh,
            std::nullopt},
        {P::flipCards, after(E::returned), In::happened(E::flipped), W::emptyStack, false, P::arrangeEmpty,
            fresh, std::nullopt},
        {P::flipCards, after(E::returned), In::next(), W::room, false, P::flipCards, after(E::returned),
            std::nullopt},
        {P::flipCards, after(E::returned), In::back(), W::room, false, P::allBack, fresh, std::nullopt},
        // World rule: flipCards holds only after a return while the stack has cards.
        {P::flipCards, after(E::returned), In::more(), W::emptyStack, true, P::stackCards, fresh,
            std::nullopt},
        {P::flipCards, after(E::returned), In::more(), W::emptyStack, false, P::afterStack, fresh,
            std::nullopt},
        {P::flipCards, fresh, In::more(), W::room, false, P::afterStack, fresh, std::nullopt},
        {P::afterStack, after(E::deleted), In::next(), W::room, false, P::arrange, fresh, std::nullopt},
        {P::afterStack, fresh, In::next(), W::emptyStack, false, P::arrangeEmpty, fresh, std::nullopt},
        {P::afterStack, fresh, In::back(), W::room, false, P::allBack, fresh, std::nullopt},
        // page 6
        {P::arrange, fresh, In::next(), W::room, false, P::arrange, fresh, std::nullopt},
        {P::arrange, fresh, In::back(), W::room, false, P::afterStack, fresh, std::nullopt},
        {P::arrange, fresh, In::happened(E::arrangerOpened), W::room, false, P::arrangeOpen,
            after(E::arrangerOpened), std::nullopt},
        {P::arrange, fresh, In::happened(E::arrangerOpened), W::emptyStack, false, P::arrangeEmpty,
            after(E::arrangerOpened), std::nullopt},
        {P::arrange, fresh, In::more(), W::emptyStack, false, P::arrangeEmpty, fresh, std::nullopt},
        {P::arrangeOpen, after(E::arrangerOpened), In::next(), W::room, false, P::follow, fresh,
            std::nullopt},
        {P::arrangeOpen, fresh, In::back(), W::room, false, P::afterStack, fresh, std::nullopt},
        {P::arrangeOpen, fresh, In::more(), W::emptyStack, false, P::arrangeOpen, fresh, std::nullopt},
        {P::arrangeEmpty, fresh, In::next(), W::emptyStack, false, P::follow, fresh, std::nullopt},
        {P::arrangeEmpty, fresh, In::back(), W::emptyStack, false, P::afterStack, fresh, std::nullopt},
        {P::arrangeEmpty, fresh, In::more(), W::room, false, P::arrange, fresh, std::nullopt},
        // page 7
        {P::follow, fresh, In::next(), W::room, false, P::done, fresh, std::nullopt},
        {P::follow, fresh, In::back(), W::room, false, P::arrangeOpen, fresh, std::nullopt},
        {P::follow, fresh, In::back(), W::emptyStack, false, P::arrangeEmpty, fresh, std::nullopt},
        {P::follow, fresh, In::happened(E::space), W::room, false, P::follow, reacted(E::space),
            std::nullopt},
        {P::follow, reacted(E::space), In::happened(E::appFront), W::room, false, P::follow,
            reacted(E::appFront), std::nullopt},
        {P::follow, fresh, In::happened(E::cardsFront), W::room, false, P::follow, reacted(E::cardsFront),
            std::nullopt},
        {P::follow, reacted(E::space), In::happened(E::typed), W::room, false, P::follow, reacted(E::space),
            std::nullopt},
        {P::follow, fresh, In::finish(), W::room, false, P::follow, fresh, std::nullopt},
        {P::follow, fresh, In::openLessons(), W::room, false, P::follow, fresh, std::nullopt},
        // page 8
        {P::done, fresh, In::next(), W::room, false, P::done, fresh, std::nullopt},
        {P::done, fresh, In::back(), W::room, false, P::follow, fresh, std::nullopt},
        {P::done, fresh, In::finish(), W::room, false, std::nullopt, fresh, Fx::openNotesFolder},
        {P::done, fresh, In::openLessons(), W::room, false, std::nullopt, fresh, Fx::openLessons},
        {P::done, fresh, In::skip(), W::room, false, P::done, fresh, std::nullopt},
        // skip goes to the last page from anywhere; begin starts over from anywhere.
        {P::clickPop, after(E::typed), In::skip(), W::room, false, P::done, fresh, std::nullopt},
        {P::typeOnBlank, fresh, In::skip(), W::full, false, P::done, fresh, std::nullopt},
        {P::done, fresh, In::begin(TourStart::firstPage), W::room, false, P::stack, fresh, std::nullopt},
        {P::arrange, fresh, In::begin(TourStart::lastPage), W::room, true, P::done, fresh, std::nullopt},
    };

    for (const Row& row : rows) {
        // Built anew for each row, because apply can change the world it is given.
        TourWorld world = worldOf(deskFor(row.world));
        TourFlow flow;
        // The flow is placed in the middle of a tour without walking there, so a row can start
        // from any phase and reading.
        flow.stop = Stop {row.phase, row.reading, false};
        // A running tour has facts stored, and these match the world the input is applied to, so
        // the desk itself adds no event to the row's input.
        flow.seen = world.facts();
        // C is out on each of the three desks, so it still counts as a reader card when the input
        // is applied. It decides, for instance, whether next on allBack goes to stackCards or
        // skips to afterStack.
        if (row.readerOut)
            flow.readers.popped = id(u"C");

        const std::optional<Fx> effect = flow.apply(row.input, world);

        // Inputs, events and worlds appear as their numbers, the phase by name. The trace covers
        // the checks below it, so a failure tells which row it belongs to.
        SCOPED_TRACE(testing::Message() << phaseName(row.phase) << " input " << int(row.input.which()) << "/"
                                        << int(row.input.event()) << " world " << int(row.world));
        EXPECT_EQ(effect, row.effect);
        // Three rows end the tour: back on the first page, and finish or openLessons on the last.
        // Comparing the whole flow shows that facts and reader cards are cleared along with the
        // stop.
        if (!row.to) {
            EXPECT_EQ(flow, TourFlow {}); // ending returns the flow to a new flow's value
            EXPECT_FALSE(flow.isOnLastPage());
            continue;
        }
        // The checks below read the stop, so the test must not go on without one. A failure here
        // also leaves the remaining rows unchecked.
        ASSERT_TRUE(flow.stop.has_value());
        // Compared by name, so a failure prints two phase names.
        EXPECT_STREQ(phaseName(flow.stop->phase), phaseName(*row.to));
        EXPECT_EQ(flow.stop->reading, row.toReading);
        // Holds for the rows with more as well: none of them may end unfolded.
        EXPECT_FALSE(flow.stop->moreShown);
    }
}

TEST(TourFlow, InputsWhileNoTourRunsAreDropped)
{
    TourWorld world = worldOf(deskFor(W::room));
    // begin is left out, since it is the input that starts a tour. On the last page finish and
    // openLessons would give an effect; here they must give none.
    for (const In input : {In::next(), In::back(), In::skip(), In::finish(), In::more(), In::openLessons(),
             In::deskSettled(), In::happened(E::space)}) {
        TourFlow flow;
        EXPECT_EQ(flow.apply(input, world), std::nullopt);
        // deskSettled must not store facts either: a flow without a tour stays equal to a new one.
        EXPECT_EQ(flow, TourFlow {});
    }
}

TEST(TourFlow, BeginStartsFreshAndForgetsTheReaderCards)
{
    TourWorld world = worldOf(deskFor(W::room));
    // The world and the flow name different cards, and both cards are out on this desk. So it is
    // begin that forgets them, not the rule that drops cards no longer out.
    world.readerCards.popped = id(u"C");
    TourFlow flow;
    flow.readers.made = id(u"D");
    EXPECT_EQ(flow.apply(In::begin(TourStart::firstPage), world), std::nullopt);
    EXPECT_EQ(flow.stop, (Stop {P::stack, fresh, false}));
    EXPECT_EQ(flow.readers, ReaderCards {});
    // begin clears the readers in the caller's world too, so a card built from it afterwards does
    // not point at cards of an earlier tour.
    EXPECT_EQ(world.readerCards, ReaderCards {});
    // The facts are stored at once, which gives the first settle after begin something to compare
    // with.
    EXPECT_EQ(flow.seen, world.facts());
    EXPECT_FALSE(flow.isOnLastPage());

    // Applied while the first tour still runs: begin needs no end before it and replaces the stop.
    EXPECT_EQ(flow.apply(In::begin(TourStart::lastPage), world), std::nullopt);
    EXPECT_EQ(flow.stop, (Stop {P::done, fresh, false}));
    EXPECT_TRUE(flow.isOnLastPage());
}

TEST(TourFlow, MoreFoldsAndUnfoldsOnlyWhereThereIsMoreText)
{
    TourWorld world = worldOf(deskFor(W::room));
    TourFlow flow;
    // The last page is used because it has more text to unfold.
    flow.apply(In::begin(TourStart::lastPage), world);
    flow.apply(In::more(), world);
    EXPECT_TRUE(flow.stop->moreShown);
    // The card built from the stop carries the same flag, so what is shown follows the flow.
    EXPECT_TRUE(flow.stop->card(world).moreShown);
    flow.apply(In::more(), world);
    EXPECT_FALSE(flow.stop->moreShown);
    // Unfolded a second time, so that the step back has something to fold.
    flow.apply(In::more(), world);
    // A change of reading folds it again.
    flow.apply(In::back(), world);
    EXPECT_EQ(flow.stop, (Stop {P::follow, fresh, false}));
    // Unfolds follow, then lets space change the reading on the same page. The phase stays the
    // same, so the new reading alone must fold the text.
    flow.apply(In::more(), world);
    flow.apply(In::happened(E::space), world);
    EXPECT_EQ(flow.stop, (Stop {P::follow, reacted(E::space), false}));
    // The space reaction has no more text.
    flow.apply(In::more(), world);
    EXPECT_FALSE(flow.stop->moreShown);
    // skip from done stays on done, folded.
    flow.apply(In::next(), world);
    // Unfolded once more before skip. Phase and reading are already what skip leads to, yet the
    // stop must come out folded.
    flow.apply(In::more(), world);
    flow.apply(In::skip(), world);
    EXPECT_EQ(flow.stop, (Stop {P::done, fresh, false}));
}
