#pragma once

#include "desk/EnlargeLimits.h"
#include "model/Desk.h"
#include "model/UpGeometry.h"

#include <cmath>
#include <variant>

// Small rules the desk controller's units share.
namespace pinwick::DeskControllerRules {

// Halves away from zero.
inline double rounded(double v)
{
    return std::round(v);
}

// A frame fitted into the limits: at least one cell, at most the room, with
// 40 points of it inside the room and its top edge inside the room.
inline UpRect fitted(const EnlargeLimits& limits, const UpRect& frame)
{
    const UpRect& room = limits.room;
    const double width = rounded(std::min(room.width, std::max(frame.width, limits.least.width())));
    const double height = rounded(std::min(room.height, std::max(frame.height, limits.least.height())));
    const double x = std::min(room.maxX() - 40, std::max(frame.minX(), room.minX() + 40 - width));
    const double top = std::min(room.maxY(), std::max(frame.maxY(), room.minY() + 40));
    return UpRect {rounded(x), rounded(top - height), width, height};
}

// Commands that move cards between the desktop and the stack or re-lay the
// grid end any enlargement.
inline bool endsEnlargement(const Command& command)
{
    using namespace commands;
    return std::holds_alternative<New>(command) || std::holds_alternative<ReturnToStack>(command)
        || std::holds_alternative<Move>(command) || std::holds_alternative<Delete>(command)
        || std::holds_alternative<SpreadOnto>(command) || std::holds_alternative<Resize>(command)
        || std::holds_alternative<Restore>(command) || std::holds_alternative<Pop>(command)
        || std::holds_alternative<commands::Spread>(command);
}

} // namespace pinwick::DeskControllerRules
