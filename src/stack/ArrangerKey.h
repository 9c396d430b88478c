#pragma once

#include <Qt>

#include <optional>

namespace pinwick {

// The keys an ArrangerTable hands to its host; each host says which it accepts.
enum class ArrangerKey { moveUp, moveDown, show, close };

namespace ArrangerKeys {
// Alt+Up and Alt+Down move; Return, Enter and Space show; Escape closes. With
// Ctrl, Meta or Shift held, or any other key, none: the list's own handling.
std::optional<ArrangerKey> from(int qtKey, Qt::KeyboardModifiers modifiers);
} // namespace ArrangerKeys

} // namespace pinwick
