#pragma once

#include "card/ResizeEdges.h"
#include "model/UpGeometry.h"

#include <QSizeF>

namespace pinwick {

// A pointer's travel in up space.
struct UpVector {
    double dx = 0;
    double dy = 0;
    friend constexpr bool operator==(const UpVector&, const UpVector&) = default;
};

// The limits an enlarged window lives in.
struct EnlargeLimits {
    QSizeF least; // one grid cell: the size of a window that is not enlarged
    UpRect room; // the screen area the window must stay in

    // The frame at least one cell large and at most the room, with 40 points of
    // it inside the room at the sides and above the room's bottom, and its top
    // edge inside the room. Whole points.
    UpRect fitted(const UpRect& frame) const;
    // The frame while the grabbed edges follow the pointer's travel from the
    // start frame: inside the room, never below one cell, and snapped to one
    // cell when within 15 % of it in both directions. Whole points.
    UpRect resized(const UpRect& start, UpVector by, ResizeEdges edges) const;

    friend bool operator==(const EnlargeLimits&, const EnlargeLimits&) = default;
};

} // namespace pinwick
