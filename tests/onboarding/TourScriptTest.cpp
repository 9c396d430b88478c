/*
 * Checks the order of the tour's phases: which ones a page has, where a page is entered, and where
 * an event or a move to the next page leads. The worlds are built from small desks that differ in
 * what the gates read, namely room on the desk, cards in the stack and reader cards out. The gates
 * decide the entry of a page as well as the step after an event, so a changed gate can fail
 * several of these tests at once.
 */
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

// A desk with room: A and B stacked, C out.
Desk roomyDesk()
{
    return deskWith({{u"A"_s, std::nullopt}, {u"B"_s, std::nullopt}, {u"C"_s, at(0)}});
}

// C is out on the desk, so the stack is empty although the desk is not.
Desk emptyStackDesk()
{
    return deskWith({{u"C"_s, at(0)}});
}

} // namespace

TEST(TourScript, EveryPhaseHasAScriptOnEightPages)
{
    EXPECT_EQ(TourScript::pageCount(), 8);
    // The order within a page counts, since the comparison is of whole lists. Pages are numbered
    // from 1 and this list from 0, hence the page - 1 below.
    const QList<QList<P>> pages = {
        {P::stack},
        {P::typeOnBlank, P::clickPop, P::afterPop},
        {P::clickNew, P::typeIn},
        {P::clickHide, P::clickShow, P::allBack},
        {P::stackCards, P::flipCards, P::afterStack},
        {P::arrange, P::arrangeOpen, P::arrangeEmpty},
        {P::follow},
        {P::done},
    };
    for (int page = 1; page <= 8; ++page)
        EXPECT_EQ(TourScript::phases(page), pages[page - 1]) << "page " << page;
    // The pages above add up to 1 + 3 + 2 + 3 + 3 + 3 + 1 + 1 = 17, so a phase in the table that
    // belongs to no page would show here.
    EXPECT_EQ(TourScript::table().size(), 17u);
    // Only typeOnBlank waits for typing, so only entering it turns the stack to its blank page.
    for (P phase : TourPhases::allCases)
        EXPECT_EQ(TourScript::script(phase).waitsFor.contains(TourEvent::typed), phase == P::typeOnBlank);
}

// A page opens on its first phase whose gate lets the world in with no event at hand. On the full
// desk page 2 passes over typeOnBlank and clickPop and opens on afterPop.
TEST(TourScript, EntryOfEachPageFollowsTheGates)
{
    TourWorld roomy = worldOf(roomyDesk());
    TourWorld full = worldOf(fullDesk());
    TourWorld empty = worldOf(emptyStackDesk());
    TourWorld withReader = worldOf(roomyDesk());
    // One reader card is enough for page 5 to open on stackCards; the made one stays unset.
    withReader.readerCards.popped = id(u"C");

    // The rows point at the worlds above, so those must outlive the table.
    struct Case {
        int page;
        const TourWorld* world;
        P entry;
    };
    const Case cases[] = {
        {1, &roomy, P::stack},
        {1, &full, P::stack},
        {2, &roomy, P::typeOnBlank},
        {2, &full, P::afterPop},
        {3, &roomy, P::clickNew},
        {3, &full, P::typeIn},
        {4, &full, P::clickHide},
        {5, &withReader, P::stackCards},
        {5, &roomy, P::afterStack}, // flipCards is never an entry: its gate needs the event
        {6, &roomy, P::arrange},
        {6, &empty, P::arrangeEmpty},
        {7, &roomy, P::follow},
        {8, &empty, P::done},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TourScript::entry(c.page, *c.world), c.entry) << "page " << c.page;
}

// The rest of the current page is skipped: from typeOnBlank, the first phase of page 2, the way
// leads to page 3, which on the full desk opens on typeIn. After the last page there is nothing to
// follow.
TEST(TourScript, FollowingIsTheEntryOfTheNextPage)
{
    const TourWorld roomy = worldOf(roomyDesk());
    const TourWorld full = worldOf(fullDesk());
    EXPECT_EQ(TourScript::following(P::stack, roomy), P::typeOnBlank);
    EXPECT_EQ(TourScript::following(P::stack, full), P::afterPop);
    EXPECT_EQ(TourScript::following(P::typeOnBlank, full), P::typeIn);
    EXPECT_EQ(TourScript::following(P::allBack, roomy), P::afterStack);
    EXPECT_EQ(TourScript::following(P::follow, roomy), P::done);
    EXPECT_EQ(TourScript::following(P::done, roomy), std::nullopt);
}

// The event takes part in choosing the next phase: from stackCards a returned card leads to
// flipCards, a deleted one past it to afterStack. A flip leaves the page altogether, so the entry
// of page 6 is chosen by the state of the stack.
TEST(TourScript, AfterAnEvent)
{
    const TourWorld roomy = worldOf(roomyDesk());
    const TourWorld full = worldOf(fullDesk());
    const TourWorld empty = worldOf(emptyStackDesk());
    struct Case {
        P phase;
        TourEvent event;
        const TourWorld* world;
        P next;
    };
    const Case cases[] = {
        {P::typeOnBlank, TourEvent::typed, &roomy, P::clickPop},
        {P::typeOnBlank, TourEvent::typed, &full, P::afterPop},
        {P::clickPop, TourEvent::popped, &roomy, P::afterPop},
        {P::clickNew, TourEvent::new_, &roomy, P::typeIn},
        {P::clickHide, TourEvent::hidden, &roomy, P::clickShow},
        {P::clickShow, TourEvent::shown, &roomy, P::allBack},
        {P::stackCards, TourEvent::returned, &roomy, P::flipCards},
        {P::stackCards, TourEvent::returned, &empty, P::afterStack},
        {P::stackCards, TourEvent::deleted, &roomy, P::afterStack},
        {P::flipCards, TourEvent::flipped, &roomy, P::arrange}, // ends the page
        {P::flipCards, TourEvent::flipped, &empty, P::arrangeEmpty},
        {P::arrange, TourEvent::arrangerOpened, &roomy, P::arrangeOpen},
        {P::arrange, TourEvent::arrangerOpened, &empty, P::arrangeEmpty},
        // The last phase of a page stays where it is.
        {P::afterPop, TourEvent::popped, &roomy, P::afterPop},
        {P::done, TourEvent::space, &roomy, P::done},
    };
    for (const Case& c : cases)
        EXPECT_EQ(TourScript::after(c.phase, c.event, *c.world), c.next) << int(c.phase);
}

TEST(TourScript, Gates)
{
    const TourWorld roomy = worldOf(roomyDesk());
    const TourWorld full = worldOf(fullDesk());
    TourWorld empty = worldOf(emptyStackDesk());
    EXPECT_TRUE(Gates::admits(Gate::open, full, std::nullopt));
    EXPECT_TRUE(Gates::admits(Gate::deskHasRoom, roomy, std::nullopt));
    EXPECT_FALSE(Gates::admits(Gate::deskHasRoom, full, std::nullopt));
    EXPECT_FALSE(Gates::admits(Gate::readerCardOut, empty, std::nullopt));
    // The same world goes on with a made card out. Its stack is still empty, which the checks
    // further down rely on.
    empty.readerCards.made = id(u"C");
    EXPECT_TRUE(Gates::admits(Gate::readerCardOut, empty, std::nullopt));
    EXPECT_TRUE(Gates::admits(Gate::afterReturn, roomy, TourEvent::returned));
    EXPECT_FALSE(Gates::admits(Gate::afterReturn, roomy, std::nullopt));
    EXPECT_FALSE(Gates::admits(Gate::afterReturn, roomy, TourEvent::deleted));
    // The event alone is not enough: with an empty stack there is nothing to flip, so the gate
    // stays shut even after a return.
    EXPECT_FALSE(Gates::admits(Gate::afterReturn, empty, TourEvent::returned));
    EXPECT_TRUE(Gates::admits(Gate::stackHasCards, roomy, std::nullopt));
    EXPECT_FALSE(Gates::admits(Gate::stackHasCards, empty, std::nullopt));
    // This gate and stackHasCards give opposite answers for both worlds, which is how page 6 opens
    // on either arrange or arrangeEmpty.
    EXPECT_TRUE(Gates::admits(Gate::stackEmpty, empty, std::nullopt));
    EXPECT_FALSE(Gates::admits(Gate::stackEmpty, roomy, std::nullopt));
}
