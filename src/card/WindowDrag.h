#pragma once

#include "model/UpGeometry.h"

#include <functional>

namespace pinwick {

// How a dragged window reports to the desk controller, in up-space screen
// frames: `moved` after every step of a drag, `dropped` once when the drag ends
// with a release (never for a press that stayed a click).
struct WindowDrag {
    std::function<void(const UpRect&)> moved;
    std::function<void(const UpRect&)> dropped;
};

} // namespace pinwick
