#pragma once

#include "model/Desk.h"
#include "model/UpGeometry.h"

namespace pinwick {

// The window shown enlarged: a card or the stack, and its screen frame.
struct Enlarged {
    Movable item;
    UpRect frame;

    // The commands that move cards between the desktop and the stack or lay the
    // grid out anew end any enlargement; the others keep it.
    static bool ends(const Command& command);

    friend bool operator==(const Enlarged&, const Enlarged&) = default;
};

} // namespace pinwick
