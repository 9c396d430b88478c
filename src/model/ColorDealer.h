#pragma once

#include "model/CardColor.h"

#include <cstdint>
#include <optional>

namespace pinwick {

// Deals card colours from a SplitMix64 stream, never the same colour twice in
// a row. The state is part of the desk value, so dealing is reproducible.
struct ColorDealer {
    std::uint64_t state = 0;
    std::optional<CardColor> last;

    // A dealer with 64 bits from the system's random source and no last colour.
    static ColorDealer fresh();

    // One SplitMix64 step picks among the eight colours minus the last one.
    CardColor deal();

    friend bool operator==(const ColorDealer&, const ColorDealer&) = default;
};

} // namespace pinwick
