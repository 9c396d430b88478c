#pragma once

#include "settings/Shortcut.h"

#include <QString>

#include <optional>

namespace pinwick::x11 {

// What the keyboard in use types, read through XKB from the display Qt uses.
namespace KeyboardLayout {

// The layout as the server has it now, for Shortcut::setLayoutSource; none off X11. Its answer for a
// combination is the text it types: empty when Alt selects no level of the key (then Alt makes it a
// command, as on most Linux layouts), a dead key's accent on its own.
std::optional<Shortcut::KeyLayout> current();

// The character of a keysym: Latin-1 and Unicode keysyms, and the spacing accent of a dead key;
// empty for keysyms that type nothing.
QString keysymText(quint32 keysym);

} // namespace KeyboardLayout

} // namespace pinwick::x11
