#pragma once

#include <array>

namespace pinwick {

// The controls of the stack's ribbon that the tour points at.
enum class RibbonControl { new_, hideShow, more };

namespace RibbonControls {
inline constexpr std::array<RibbonControl, 3> allCases
    = {RibbonControl::new_, RibbonControl::hideShow, RibbonControl::more};
}

} // namespace pinwick
