/*
 * Runs the tour as a state machine: apply takes one input, may move stop to another phase or
 * reading, and may return an effect for the caller to carry out. TourScript supplies the texts,
 * gates and awaited events. When the desk settles, the facts in seen are compared with the current
 * ones and each resulting event goes to handle; follow then leaves a phase whose gate no longer
 * holds. card turns a stop into the hint's content. Without a stop no tour is running.
 */
#include "onboarding/TourFlow.h"

#include "onboarding/TourScript.h"
#include "onboarding/TourWorld.h"

using namespace Qt::StringLiterals;

namespace pinwick {

HintCard Stop::card(const TourWorld& world) const
{
    const PhaseScript& script = TourScript::script(phase);
    const TourContext context {world, reading};
    HintCard card;
    card.title = script.title(context);
    card.body = script.body(context);
    card.more = script.more(context);
    // A reaction replaces title, body and more together, even when its more is empty. If the phase
    // has no entry for the event, its own texts stay.
    if (reading.which() == Reading::Case::reacted) {
        const auto reaction = script.reactions.find(reading.event());
        if (reaction != script.reactions.end()) {
            card.title = reaction->second.title;
            card.body = reaction->second.body;
            card.more = reaction->second.more;
        }
    }
    // Comes after the reaction so that this message replaces either body; the title stays.
    if (folderUnopened) {
        card.body = TourLine(u"No file manager could open "_s + world.shownNotesFolder()
            + u". Each card is a Markdown file there."_s);
    }
    card.moreShown = card.more.has_value() && moreShown;
    card.page = script.page;
    card.pageCount = TourScript::pageCount();
    // Tested before the page number: a phase that waits for an event offers only Back, even on the
    // last page, because the event itself moves the tour on.
    if (!script.waitsFor.empty())
        card.footer = PhaseScript::Footer::backOnly;
    else if (script.page == TourScript::pageCount())
        card.footer = PhaseScript::Footer::backAndStartUsing;
    else
        card.footer = PhaseScript::Footer::backAndNext;
    return card;
}

bool TourFlow::isOnLastPage() const
{
    return stop && TourScript::page(stop->phase) == TourScript::pageCount();
}

// Gives the world only those followed cards that are still out. readers itself keeps a card that
// has gone, because the next settled comparison needs it to report the return or deletion.
void TourFlow::inform(TourWorld& world) const
{
    const TourFacts& facts = world.facts();
    auto stillOut
        = [&](const std::optional<CardID>& id) { return id && facts.out.contains(*id) ? id : std::nullopt; };
    world.readerCards = ReaderCards {stillOut(readers.popped), stillOut(readers.made)};
}

std::optional<TourEffect> TourFlow::apply(TourInput input, TourWorld& world)
{
    if (input.which() == TourInput::Case::begin) {
        readers = {};
        // Cleared before TourScript::entry sees the world, so cards from an earlier tour cannot
        // affect the first phase.
        world.readerCards = {};
        const int page = input.start() == TourStart::firstPage ? 1 : TourScript::pageCount();
        stop = Stop {TourScript::entry(page, world), Reading::fresh(), false};
        // The desk as it is now becomes the baseline, so changes from before the tour cause no
        // events.
        seen = world.facts();
        return std::nullopt;
    }
    if (!stop)
        return std::nullopt;

    const TourPhase before = stop->phase;
    const PhaseScript& script = TourScript::script(before);
    inform(world);
    switch (input.which()) {
    case TourInput::Case::begin:
        break;
    case TourInput::Case::happened:
        handle(input.event(), world);
        break;
    case TourInput::Case::next:
        // A phase that waits for an event ignores next, in line with its footer, which has no such
        // button.
        if (script.waitsFor.empty()) {
            if (const std::optional<TourPhase> f = TourScript::following(before, world))
                stop = Stop {*f, Reading::fresh(), false};
        }
        break;
    case TourInput::Case::back: {
        if (script.page == 1) {
            end();
            return TourEffect::backToWelcome;
        }
        const QList<TourPhase> previous = TourScript::phases(script.page - 1);
        std::optional<TourPhase> landing;
        // Goes through the previous page's phases from the last to the first and lands on the
        // latest one whose gate admits the world. From page 3, that is the furthest phase of page
        // 2 that still fits. If none does, the page's first phase is used.
        for (auto it = previous.rbegin(); it != previous.rend() && !landing; ++it) {
            if (Gates::admits(TourScript::script(*it).gate, world, std::nullopt))
                landing = *it;
        }
        stop = Stop {landing.value_or(previous.first()), Reading::fresh(), false};
        break;
    }
    case TourInput::Case::skip:
        stop = Stop {TourScript::entry(TourScript::pageCount(), world), Reading::fresh(), false};
        break;
    case TourInput::Case::finish:
        if (script.waitsFor.empty() && script.page == TourScript::pageCount()) {
            // Read before end(), so the answer does not depend on what end() leaves in stop. When
            // it is set, the tour finishes without asking for the folder.
            const bool tried = stop->folderUnopened;
            end();
            if (tried)
                return std::nullopt;
            return TourEffect::openNotesFolder;
        }
        break;
    case TourInput::Case::more:
        // Asks the finished card and not the script, since a reaction can add or remove the longer
        // text.
        if (stop->card(world).more)
            stop->moreShown = !stop->moreShown;
        break;
    case TourInput::Case::openLessons:
        if (isOnLastPage()) {
            end();
            return TourEffect::openLessons;
        }
        break;
    case TourInput::Case::deskSettled: {
        const TourFacts now = world.facts();
        if (seen) {
            // The events need the readers from before the update, which drops a card that is no
            // longer out. inform then passes the new readers to the world before handle picks the
            // next phase.
            const QList<TourEvent> events = TourFacts::events(*seen, now, readers.all());
            readers = readers.updated(*seen, now);
            inform(world);
            // Each event meets the phase that the one before it left behind, so the fixed order of
            // the events matters.
            for (TourEvent e : events)
                handle(e, world);
        }
        seen = now;
        break;
    }
    }

    // Runs after the input has been handled, so the gate is tested for the phase the tour has just
    // reached.
    follow(world);

    // Compared with the phase at the start of the call, so the blank page is asked for on arrival
    // and not again at each input while waiting.
    if (stop && stop->phase != before && TourScript::script(stop->phase).waitsFor.contains(TourEvent::typed))
        return TourEffect::showBlankPage;
    return std::nullopt;
}

void TourFlow::handle(TourEvent e, const TourWorld& world)
{
    if (!stop)
        return;
    const PhaseScript& script = TourScript::script(stop->phase);
    if (script.waitsFor.contains(e)) {
        const TourPhase next = TourScript::after(stop->phase, e, world);
        // Moving on within a page keeps the event in the reading, so the text can refer to it. A
        // new page starts fresh.
        const Reading reading = TourScript::page(next) == script.page ? Reading::after(e) : Reading::fresh();
        stop = Stop {next, reading, false};
    } else if (script.reactions.contains(e)) {
        stop = Stop {stop->phase, Reading::reacted(e), false};
    }
}

void TourFlow::follow(const TourWorld& world)
{
    if (!stop)
        return;
    const PhaseScript& script = TourScript::script(stop->phase);
    if (!script.followsWorld)
        return;
    // The event that led to this phase goes to the gate as well, so a gate can take it into
    // account.
    const std::optional<TourEvent> event = stop->reading.which() == Reading::Case::after
        ? std::optional<TourEvent>(stop->reading.event())
        : std::nullopt;
    // Enters the same page again at a phase chosen for the present world; the page number does not
    // change.
    if (!Gates::admits(script.gate, world, event))
        stop = Stop {TourScript::entry(script.page, world), Reading::fresh(), false};
}

} // namespace pinwick
