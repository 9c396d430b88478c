/*
 * Holds the tour's script and decides which phase comes next. make describes one phase, table
 * builds all of them once on first use, and the other lookups read that table. Titles and texts
 * are stored as functions of a TourContext, so their wording follows the world at the time they
 * are called. entry, following and after scan the phases in TourPhases order and take the first
 * one whose gate admits the world, which makes that order part of the logic.
 */
#include "onboarding/TourScript.h"

#include "onboarding/TourWorld.h"

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

using Key = TourLine::Key;

// Wraps a fixed line as a function, so it fits the same field as a title that depends on the
// context. The line is captured by copy and outlives the argument.
PhaseScript::Title title(TourLine line)
{
    return [line](const TourContext&) { return line; };
}

PhaseScript::Text text(TourLine line)
{
    return [line](const TourContext&) { return std::optional<TourLine>(line); };
}

// Gives an empty optional and not an empty line, so a missing text can be told from a blank one.
PhaseScript::Text nothing()
{
    return [](const TourContext&) { return std::optional<TourLine>(); };
}

// Tests whether a card is recorded, not whether it is on screen, so a hidden card still counts.
bool poppedPresent(const TourContext& c)
{
    return c.world.readerCards.popped.has_value();
}

bool madePresent(const TourContext& c)
{
    return c.world.readerCards.made.has_value();
}

bool bothReaders(const TourContext& c)
{
    return c.world.readerCards.all().size() == 2;
}

// A selection outside the stack's list means that the page shows no card, so there is nothing to
// pop.
bool cardOnPage(const TourContext& c)
{
    const Desk& desk = c.world.desk();
    return desk.selection() >= 0 && desk.selection() < desk.stack().size();
}

bool shortcutWorks(const TourContext& c)
{
    return c.world.shortcut().works;
}

// Does not depend on whether the shortcut works: clickHide also names the key when it could not be
// claimed.
Key shortcutKey(const TourContext& c)
{
    return Key {c.world.shortcut().display};
}

// Sets what differs between phases; a field not set here keeps its PhaseScript default. Page
// numbers must not fall along the order of the phases, because following takes the first phase
// with a higher page. With no default label, a compiler can warn about a phase that has no case.
PhaseScript make(TourPhase phase)
{
    PhaseScript s;
    switch (phase) {
    case TourPhase::stack:
        s.page = 1;
        s.aim = {Anchor::stack(), RingTarget::stack()};
        s.title = title(u"The stack holds your cards");
        s.body = text(u"You can stack any card here to stay organized");
        s.more = nothing();
        break;
    case TourPhase::typeOnBlank:
        s.page = 2;
        // Popping needs a free slot, so a full desk closes this phase and clickPop. The scans then
        // go on to afterPop, whose texts also work without a popped card.
        s.gate = Gate::deskHasRoom;
        s.followsWorld = true;
        s.aim = {Anchor::stack(), RingTarget::stack()};
        s.waitsFor = {TourEvent::typed};
        s.title = title(u"Type on the blank page");
        s.body = text(u"Your first letter makes it a card, right in the stack.");
        s.more = text(u"The stack's last page is always blank.");
        break;
    case TourPhase::clickPop:
        s.page = 2;
        s.gate = Gate::deskHasRoom;
        s.aim = {Anchor::pop(), RingTarget::stackCardButtons()};
        s.waitsFor = {TourEvent::popped};
        s.title = title(u"Click the Pop button");
        // The user may flip to a page without a card while this phase waits, so the body is chosen
        // each time it is asked for.
        s.body = [](const TourContext& c) {
            return std::optional<TourLine>(cardOnPage(c)
                    ? TourLine(u"It moves a free card onto the desktop.")
                    : TourLine(u"Flip back to your card, or type on this page again."));
        };
        s.more = nothing();
        break;
    case TourPhase::afterPop:
        s.page = 2;
        s.aim = {Anchor::readerCard({ReaderCard::popped}), std::nullopt};
        // This phase follows a pop but is also reached when the desk had no room. Title, body and
        // more test the same condition, so they agree with each other.
        s.title = [](const TourContext& c) {
            return poppedPresent(c) ? TourLine(u"Your card is on the desktop")
                                    : TourLine(u"A blank page ends the stack");
        };
        s.body = [](const TourContext& c) {
            return std::optional<TourLine>(poppedPresent(c)
                    ? TourLine(u"Keep typing in it, or drag it anywhere.")
                    : TourLine {
                        u"Type on it to add a card; ", Glyph::pop, u" on a stacked card pops it out."});
        };
        // The return type is spelled out because std::nullopt and a TourLine have no common type
        // that a lambda could deduce.
        s.more = [](const TourContext& c) -> std::optional<TourLine> {
            if (poppedPresent(c))
                return std::nullopt;
            return TourLine {u"Flip past the last stacked card to reach it. ", Glyph::pop,
                u" needs a free spot on the desktop."};
        };
        break;
    case TourPhase::clickNew:
        s.page = 3;
        s.gate = Gate::deskHasRoom;
        s.followsWorld = true;
        s.aim = {Anchor::control(RibbonControl::new_), RingTarget::control(RibbonControl::new_)};
        s.waitsFor = {TourEvent::new_};
        s.title = title({u"Click ", Glyph::plus, u" on the stack"});
        s.body = nothing();
        s.more = nothing();
        break;
    // Without room for a new card clickNew is passed over and this phase comes up with no made
    // card. Its texts then explain the button and do not ask for typing.
    case TourPhase::typeIn:
        s.page = 3;
        s.aim = {Anchor::readerCard({ReaderCard::made}), std::nullopt};
        s.title = [](const TourContext& c) {
            return madePresent(c) ? TourLine(u"Try typing something")
                                  : TourLine {u"Each ", Glyph::plus, u" makes one card"};
        };
        s.body = [](const TourContext& c) -> std::optional<TourLine> {
            if (madePresent(c))
                return std::nullopt;
            return TourLine(u"It appears on the desktop, ready to type.");
        };
        s.more = nothing();
        break;
    case TourPhase::clickHide:
        s.page = 4;
        s.aim = {Anchor::control(RibbonControl::hideShow), RingTarget::control(RibbonControl::hideShow)};
        s.waitsFor = {TourEvent::hidden};
        s.title = title({u"Click ", Glyph::hide, u" to hide every card"});
        s.body = [](const TourContext& c) {
            return std::optional<TourLine>(shortcutWorks(c)
                    ? TourLine {u"Or press ", shortcutKey(c), u" from any app."}
                    : TourLine {u"Couldn't claim ", shortcutKey(c), u"; choose a shortcut in Settings."});
        };
        s.more = nothing();
        break;
    case TourPhase::clickShow:
        s.page = 4;
        // While everything is hidden, the layout draws no control ring but this one.
        s.aim = {Anchor::control(RibbonControl::hideShow), RingTarget::control(RibbonControl::hideShow)};
        s.waitsFor = {TourEvent::shown};
        s.title = title({u"Click ", Glyph::show, u" to bring them back"});
        s.body = text(u"Nothing was deleted; the cards are only hidden.");
        s.more = [](const TourContext& c) -> std::optional<TourLine> {
            if (!shortcutWorks(c))
                return std::nullopt;
            return TourLine {shortcutKey(c), u" brings them back too."};
        };
        break;
    case TourPhase::allBack:
        s.page = 4;
        s.aim = {Anchor::control(RibbonControl::hideShow), std::nullopt};
        s.title = title(u"Back!");
        s.body = text(u"Hide them whenever the cards are in your way.");
        s.more = nothing();
        break;
    case TourPhase::stackCards:
        s.page = 5;
        s.gate = Gate::readerCardOut;
        // The order matters: the layout stands beside the first of these cards that is on screen,
        // so the made card comes before the popped one.
        s.aim = {Anchor::readerCard({ReaderCard::made, ReaderCard::popped}), RingTarget::readerCardButtons()};
        // The two events lead to different phases. After a return flipCards is admitted; after a
        // deletion its gate refuses, and the tour goes on to afterStack.
        s.waitsFor = {TourEvent::returned, TourEvent::deleted};
        s.title = [](const TourContext& c) {
            return bothReaders(c) ? TourLine(u"Stack both cards") : TourLine(u"Stack your card");
        };
        s.body = [](const TourContext& c) {
            return std::optional<TourLine>(bothReaders(c)
                    ? TourLine {u"Click ", Glyph::returnToStack, u" on each to return it to the stack."}
                    : TourLine {
                        u"Click ", Glyph::returnToStack, u" on your card to return it to the stack."});
        };
        s.more = [](const TourContext& c) {
            return std::optional<TourLine>(bothReaders(c)
                    ? TourLine {u"Their buttons appear on hover. ", Glyph::trash,
                        u" deletes a card instead, after asking."}
                    : TourLine {u"Its buttons appear on hover. ", Glyph::trash,
                        u" deletes the card instead, after asking."});
        };
        break;
    case TourPhase::flipCards:
        s.page = 5;
        // Admitted just after a return. entry and following ask without an event, so they pass
        // over this phase.
        s.gate = Gate::afterReturn;
        s.followsWorld = true;
        s.aim = {Anchor::stackEdges(), RingTarget::stack()};
        s.waitsFor = {TourEvent::flipped};
        // A flip leads to the next page. Without this flag the tour would go on to afterStack,
        // which tells the user to do what has just been done.
        s.endsPage = true;
        s.title = title(u"Flip cards at the stack's edges");
        s.body = text({u"Or press ", Key {u"\u2190"_s}, u" or ", Key {u"\u2192"_s},
            u" to flip, when the cursor isn't in the card's text."});
        s.more = nothing();
        break;
    case TourPhase::afterStack:
        s.page = 5;
        s.aim = {Anchor::stack(), RingTarget::stack()};
        s.title = [](const TourContext& c) {
            // The same phase serves a visitor who deleted the card and one who came without a card
            // out, so the wording depends on the event that led here.
            return c.reading.isAfter(TourEvent::deleted) ? TourLine(u"Your card is deleted")
                                                         : TourLine(u"Done with a card? Stack it");
        };
        s.body = [](const TourContext& c) {
            return std::optional<TourLine>(c.reading.isAfter(TourEvent::deleted)
                    ? TourLine(u"Cards you return instead stay in the stack.")
                    : TourLine {u"Click ", Glyph::returnToStack, u" on a card to put it back in the stack."});
        };
        s.more = [](const TourContext& c) {
            return std::optional<TourLine>(c.reading.isAfter(TourEvent::deleted)
                    ? TourLine(u"Flip through them at the stack's edges.")
                    : TourLine {u"Its buttons appear on hover. ", Glyph::trash,
                        u" deletes the card instead, after asking."});
        };
        break;
    case TourPhase::arrange:
        s.page = 6;
        // This gate and the one of arrangeEmpty are opposites, so page 6 can be entered whether or
        // not the stack has cards.
        s.gate = Gate::stackHasCards;
        s.followsWorld = true;
        s.aim = {Anchor::countBadge(), RingTarget::countBadge()};
        s.waitsFor = {TourEvent::arrangerOpened};
        s.title = title(u"See your whole stack");
        s.body = text(u"Click the number to list your stacked cards.");
        s.more = nothing();
        break;
    case TourPhase::arrangeOpen:
        s.page = 6;
        // arrange has the same gate and comes first, so entry and following choose it; this phase
        // is reached through after, once the arranger has opened.
        s.gate = Gate::stackHasCards;
        s.aim = {Anchor::countBadge(), RingTarget::countBadge()};
        s.title = title(u"Your whole stack");
        s.body = text(u"Click a name to show that card, or drag \u2261 to change the order.");
        s.more = nothing();
        break;
    case TourPhase::arrangeEmpty:
        s.page = 6;
        s.gate = Gate::stackEmpty;
        s.followsWorld = true;
        s.aim = {Anchor::countBadge(), RingTarget::countBadge()};
        s.title = title(u"See your whole stack");
        s.body = text(u"The number counts your stacked cards, and there are none yet.");
        s.more = nothing();
        break;
    case TourPhase::follow:
        s.page = 7;
        s.aim = {Anchor::stack(), std::nullopt};
        // Other wording for the same stop, by event: title, body and an optional further text.
        // These three events are the ones that no waitsFor list in this script names.
        s.reactions = {
            {TourEvent::space,
                Reaction {u"Still here on this workspace",
                    u"The stack came along. Switch back whenever you like.", std::nullopt}},
            {TourEvent::appFront,
                Reaction {u"Click any card to come forward",
                    u"Another app is in front now, so the cards are behind it.",
                    TourLine(u"Click any card or the stack and they all come forward.")}},
            {TourEvent::cardsFront,
                Reaction {u"Back in front", u"Clicking any card brings all of them forward.", std::nullopt}},
        };
        s.title = title(u"Your cards follow you");
        s.body = text(u"Switch to another workspace, and the stack comes along.");
        s.more = text(
            u"Click another app and the cards go behind it. Click any card and they all come forward.");
        break;
    case TourPhase::done:
        s.page = 8;
        s.aim = {Anchor::control(RibbonControl::more), RingTarget::control(RibbonControl::more)};
        s.title = title({u"Done: more under ", Glyph::more});
        s.body = text(u"Replay the tour, or open Lessons for Spread, Manage Cards and Make Document.");
        // The folder is read when the text is asked for, so the line names the one the world shows
        // at that moment.
        s.more = [](const TourContext& c) {
            return std::optional<TourLine>(u"Pinwick has no taskbar button. Your notes are files in "_s
                + c.world.shownNotesFolder() + u", and this button opens the folder."_s);
        };
        break;
    }
    return s;
}

} // namespace

// after is the event that has just happened, or none when a page is entered or looked up without
// one. Only the afterReturn gate reads it.
bool Gates::admits(Gate gate, const TourWorld& world, std::optional<TourEvent> after)
{
    switch (gate) {
    case Gate::open:
        return true;
    case Gate::deskHasRoom:
        return world.desk().firstFreeSlot().has_value();
    case Gate::readerCardOut:
        return !world.readerCards.isEmpty();
    case Gate::afterReturn:
        // An empty optional equals no event, so this is false without one. The stack is tested as
        // well because flipping needs a card in it.
        return after == TourEvent::returned && !world.desk().stack().isEmpty();
    case Gate::stackHasCards:
        return !world.desk().stack().isEmpty();
    case Gate::stackEmpty:
        return world.desk().stack().isEmpty();
    }
    return false;
}

// The local static is built on the first call and lives until the program ends, so the references
// handed out stay valid. Storing functions and not finished texts keeps the wording current
// although the table is built once.
const std::map<TourPhase, PhaseScript>& TourScript::table()
{
    static const std::map<TourPhase, PhaseScript> built = [] {
        std::map<TourPhase, PhaseScript> t;
        for (TourPhase phase : TourPhases::allCases)
            t.emplace(phase, make(phase));
        return t;
    }();
    return built;
}

const PhaseScript& TourScript::script(TourPhase phase)
{
    // at throws std::out_of_range for a phase without an entry, so a new phase has to be listed in
    // TourPhases::allCases as well as handled in make.
    return table().at(phase);
}

int TourScript::page(TourPhase phase)
{
    return script(phase).page;
}

// Counts distinct page numbers, since several phases share a page: the 17 phases make 8 pages.
int TourScript::pageCount()
{
    static const int count = [] {
        std::set<int> pages;
        for (const auto& [phase, s] : table())
            pages.insert(s.page);
        return int(pages.size());
    }();
    return count;
}

// Keeps the order of TourPhases, on which entry and after depend. A page that does not exist gives
// an empty list.
QList<TourPhase> TourScript::phases(int page)
{
    QList<TourPhase> result;
    for (TourPhase phase : TourPhases::allCases) {
        if (script(phase).page == page)
            result.append(phase);
    }
    return result;
}

// Takes the first phase on the page that the world admits. On page 5 that is stackCards while a
// reader card is out; otherwise flipCards is refused too and afterStack is chosen.
TourPhase TourScript::entry(int page, const TourWorld& world)
{
    const QList<TourPhase> onPage = phases(page);
    for (TourPhase phase : onPage) {
        if (Gates::admits(script(phase).gate, world, std::nullopt))
            return phase;
    }
    // Every page has phases; the first page's first phase stands in for a page that does not exist.
    return onPage.isEmpty() ? TourPhases::allCases.front() : onPage.first();
}

// Looks past the current page, not just past the current phase, and skips a page on which no gate
// admits the world. From page 5 with an empty stack it passes arrange and arrangeOpen and gives
// arrangeEmpty. On the last page it gives none.
std::optional<TourPhase> TourScript::following(TourPhase phase, const TourWorld& world)
{
    const int from = page(phase);
    for (TourPhase candidate : TourPhases::allCases) {
        const PhaseScript& s = script(candidate);
        if (s.page > from && Gates::admits(s.gate, world, std::nullopt))
            return candidate;
    }
    return std::nullopt;
}

// Chooses the phase that an event leads to. Typing on the blank page leads to clickPop while the
// desk has room, and to afterPop when it has none.
TourPhase TourScript::after(TourPhase phase, TourEvent event, const TourWorld& world)
{
    if (script(phase).endsPage) {
        // If no later page can be shown, the search goes on within the current page.
        if (const std::optional<TourPhase> next = following(phase, world))
            return *next;
    }
    const QList<TourPhase> onPage = phases(page(phase));
    // A phase is always found on its own page, so this is the rest of the page after it, and an
    // event cannot lead back to an earlier phase.
    const QList<TourPhase> later = onPage.mid(onPage.indexOf(phase) + 1);
    for (TourPhase candidate : later) {
        if (Gates::admits(script(candidate).gate, world, event))
            return candidate;
    }
    // When no gate admits the world, the page's last phase is taken all the same. A phase with
    // nothing after it on its page, such as done, stays where it is.
    return later.isEmpty() ? phase : later.last();
}

} // namespace pinwick
