#pragma once

#include "onboarding/TourAim.h"
#include "onboarding/TourLine.h"
#include "onboarding/TourPhase.h"

#include <QList>

#include <functional>
#include <map>
#include <optional>
#include <set>

namespace pinwick {

class TourWorld;

// When a phase may be entered or stay.
enum class Gate { open, deskHasRoom, readerCardOut, afterReturn, stackHasCards, stackEmpty };

namespace Gates {
// Whether the gate lets the world in; afterReturn also needs the event that got here.
bool admits(Gate gate, const TourWorld& world, std::optional<TourEvent> after);
} // namespace Gates

// What a text of the script may look at.
struct TourContext {
    const TourWorld& world;
    Reading reading;
};

// Texts shown without leaving the phase, when an event it reacts to happens.
struct Reaction {
    TourLine title;
    TourLine body;
    std::optional<TourLine> more;
};

// The script of one phase: its page, when it may be entered, what it waits
// for, where it points and what the hint panel says.
struct PhaseScript {
    // The buttons at the foot of the hint panel.
    enum class Footer { backAndNext, backOnly, backAndStartUsing };

    using Title = std::function<TourLine(const TourContext&)>;
    using Text = std::function<std::optional<TourLine>(const TourContext&)>;

    int page = 1;
    Gate gate = Gate::open;
    // After every input the flow re-tests the gate and leaves for the page's entry when it no longer admits.
    bool followsWorld = false;
    Aim aim;
    std::set<TourEvent> waitsFor;
    // An awaited event goes on to the next page rather than within this one.
    bool endsPage = false;
    std::map<TourEvent, Reaction> reactions;
    Title title;
    Text body;
    Text more;
};

// The tour's content and the rules that move it from page to page. Every
// scan follows the order of the phases.
namespace TourScript {

// Built once, on first use.
const std::map<TourPhase, PhaseScript>& table();
const PhaseScript& script(TourPhase phase);
// The number of pages: 8.
int pageCount();
int page(TourPhase phase);

// The phases on a page, in order.
QList<TourPhase> phases(int page);
// The first phase of the page that admits the world; the page's first phase when none does.
TourPhase entry(int page, const TourWorld& world);
// The first admitted phase on a later page; none on the last page.
std::optional<TourPhase> following(TourPhase phase, const TourWorld& world);
// Where an awaited event leads.
TourPhase after(TourPhase phase, TourEvent event, const TourWorld& world);

} // namespace TourScript

} // namespace pinwick
