#pragma once

#include <QString>

namespace pinwick::x11 {

// What a key types with no modifier on the current keyboard layout ("k", "ä", "1"),
// for naming shortcut keys; empty off X11 or for a key that types nothing.
QString keyText(quint32 keyCode);

} // namespace pinwick::x11
