#pragma once

#include "settings/TourStart.h"

#include <array>

namespace pinwick {

// The tour's stops, in their significant order: every scan over the phases follows it.
enum class TourPhase {
    stack,
    typeOnBlank,
    clickPop,
    afterPop,
    clickNew,
    typeIn,
    clickHide,
    clickShow,
    allBack,
    stackCards,
    flipCards,
    afterStack,
    arrange,
    arrangeOpen,
    arrangeEmpty,
    follow,
    done,
};

namespace TourPhases {
inline constexpr std::array<TourPhase, 17> allCases = {TourPhase::stack, TourPhase::typeOnBlank,
    TourPhase::clickPop, TourPhase::afterPop, TourPhase::clickNew, TourPhase::typeIn, TourPhase::clickHide,
    TourPhase::clickShow, TourPhase::allBack, TourPhase::stackCards, TourPhase::flipCards,
    TourPhase::afterStack, TourPhase::arrange, TourPhase::arrangeOpen, TourPhase::arrangeEmpty,
    TourPhase::follow, TourPhase::done};
} // namespace TourPhases

// What happened on the desk (the first nine, from comparing settled states)
// or around it (the last three, seen by the tour session).
enum class TourEvent {
    typed,
    popped,
    new_,
    hidden,
    shown,
    returned,
    deleted,
    flipped,
    arrangerOpened,
    space,
    appFront,
    cardsFront,
};

// How the current phase was reached; the script's texts and gates read it.
class Reading {
public:
    enum class Case { after, reacted, fresh };

    static constexpr Reading after(TourEvent e) { return Reading(Case::after, e); }
    static constexpr Reading reacted(TourEvent e) { return Reading(Case::reacted, e); }
    static constexpr Reading fresh() { return Reading(Case::fresh, TourEvent::typed); }

    constexpr Case which() const { return m_case; }
    // Meaningful for after and reacted only.
    constexpr TourEvent event() const { return m_event; }
    constexpr bool isAfter(TourEvent e) const { return m_case == Case::after && m_event == e; }

    friend constexpr bool operator==(Reading, Reading) = default;

private:
    constexpr Reading(Case c, TourEvent e)
        : m_case(c)
        , m_event(e)
    { }
    Case m_case;
    TourEvent m_event;
};

} // namespace pinwick
