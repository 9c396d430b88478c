#pragma once

#include "card/EnlargeLimits.h"
#include "model/Grid.h"
#include "model/UpGeometry.h"

#include <optional>

namespace pinwick {

// The four flip bands around the stack's page: left and top flip back, right
// and bottom forward. Coordinates are the stack view's, y growing upwards.
struct StackBands {
    UpRect bounds;
    // The stack view's limits while the stack is enlarged.
    std::optional<EnlargeLimits> enlarge;

    std::optional<Edge> edge(UpPoint at) const;
    UpRect rect(Edge of) const;
};

} // namespace pinwick
