#pragma once

#include "onboarding/TourLine.h"
#include "onboarding/TourScript.h"

#include <optional>

namespace pinwick {

// What the hint panel shows for a stop.
struct HintCard {
    int page = 1;
    int pageCount = 1;
    TourLine title;
    std::optional<TourLine> body;
    std::optional<TourLine> more;
    bool moreShown = false;
    PhaseScript::Footer footer = PhaseScript::Footer::backAndNext;

    friend bool operator==(const HintCard&, const HintCard&) = default;
};

} // namespace pinwick
