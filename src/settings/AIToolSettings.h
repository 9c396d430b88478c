#pragma once

#include "handoff/Instruction.h"
#include "model/Landing.h"

namespace pinwick {

// Whether AI tools may add cards, where their cards land, and what they are told.
struct AIToolSettings {
    bool enabled = true;
    Landing landing = Landing::top;
    Instruction instruction;

    friend bool operator==(const AIToolSettings&, const AIToolSettings&) = default;
};

} // namespace pinwick
