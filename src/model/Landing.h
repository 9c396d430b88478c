#pragma once

namespace pinwick {

// Where a card from an AI tool goes in the stack.
enum class Landing { top, bottom };

} // namespace pinwick
