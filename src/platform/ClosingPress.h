#pragma once

class QMenu;
class QMouseEvent;
class QWidget;

namespace pinwick {

// The press that closes a pop-up (a popover, a menu) acts as the same press would
// with no pop-up open. Qt on X11 swallows it: the pop-up holds the pointer, so
// the press, and often its release, reach the pop-up's own window.
namespace ClosingPress {

// Hands the press that just closed a pop-up on to the window of ours under the
// pointer: that window becomes active and gets the press now, and the release
// that follows it, wherever the X server sends that release. Nothing when no
// window of ours, or another pop-up, lies under the pointer.
void handOn(const QMouseEvent& press);

// Makes the menu hand on the press that closes it, except a press on `control`
// (the button that opens the menu, whose press would open it again): that one
// only closes it. Installing again on the same menu replaces the control.
void install(QMenu* menu, QWidget* control = nullptr);

} // namespace ClosingPress

} // namespace pinwick
