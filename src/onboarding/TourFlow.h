#pragma once

#include "onboarding/HintCard.h"
#include "onboarding/ReaderCards.h"
#include "onboarding/TourFacts.h"
#include "onboarding/TourPhase.h"

#include <optional>

namespace pinwick {

class TourWorld;

// One input of the tour.
class TourInput {
public:
    enum class Case { begin, happened, next, back, skip, finish, more, openLessons, deskSettled };

    static constexpr TourInput begin(TourStart start) { return TourInput(Case::begin, start, {}); }
    // An event the tour session saw itself.
    static constexpr TourInput happened(TourEvent e) { return TourInput(Case::happened, {}, e); }
    static constexpr TourInput next() { return TourInput(Case::next, {}, {}); }
    static constexpr TourInput back() { return TourInput(Case::back, {}, {}); }
    static constexpr TourInput skip() { return TourInput(Case::skip, {}, {}); }
    static constexpr TourInput finish() { return TourInput(Case::finish, {}, {}); }
    static constexpr TourInput more() { return TourInput(Case::more, {}, {}); }
    static constexpr TourInput openLessons() { return TourInput(Case::openLessons, {}, {}); }
    // The desk finished changing: compare it with the facts last seen.
    static constexpr TourInput deskSettled() { return TourInput(Case::deskSettled, {}, {}); }

    constexpr Case which() const { return m_case; }
    constexpr TourStart start() const { return m_start; }
    constexpr TourEvent event() const { return m_event; }

    friend constexpr bool operator==(TourInput, TourInput) = default;

private:
    constexpr TourInput(Case c, TourStart start, TourEvent event)
        : m_case(c)
        , m_start(start)
        , m_event(event)
    { }
    Case m_case;
    TourStart m_start = TourStart::firstPage;
    TourEvent m_event = TourEvent::typed;
};

// What the tour session must do after a step; no effect means it only redraws.
enum class TourEffect { backToWelcome, openNotesFolder, openLessons, showBlankPage };

// Where a running tour stands.
struct Stop {
    TourPhase phase = TourPhase::stack;
    Reading reading = Reading::fresh();
    bool moreShown = false;
    // The last page's button found nothing to show the notes folder: the page says so, and the
    // button's next press only ends the tour.
    bool folderUnopened = false;

    HintCard card(const TourWorld& world) const;

    friend bool operator==(const Stop&, const Stop&) = default;
};

// The guided tour's state machine; it changes only through apply.
struct TourFlow {
    std::optional<Stop> stop; // none while no tour runs
    std::optional<TourFacts> seen; // the facts when the desk last settled
    ReaderCards readers;

    std::optional<TourEffect> apply(TourInput input, TourWorld& world);
    bool isOnLastPage() const;
    // Tells the world which reader cards are still out.
    void inform(TourWorld& world) const;

    friend bool operator==(const TourFlow&, const TourFlow&) = default;

private:
    void handle(TourEvent e, const TourWorld& world);
    void follow(const TourWorld& world);
    void end() { *this = TourFlow {}; }
};

} // namespace pinwick
