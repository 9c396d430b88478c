#pragma once

#include <functional>

namespace pinwick::x11 {

// Keys typed straight after the global shortcut. Its grab freezes the keyboard at each press: the X
// server keeps every later key, in order, until the press has been handled. Whoever handles it may ask
// for those keys to wait on until the window it brings forward has the keyboard; else they would go to
// the window that had it before (another program's, or the window manager's), and be lost to the card.
namespace KeyHold {

// While a press of the shortcut is being handled: the keys after it wait until release(), or at most
// a couple of seconds.
void ask();

// The waiting keys go on, to the window that has the keyboard now. Nothing when none wait.
void release();

// For the shortcut's backend: runs `handle` for a press, then `thaw`, at once or once asked to.
void pressed(const std::function<void()>& handle, std::function<void()> thaw);

} // namespace KeyHold

} // namespace pinwick::x11
