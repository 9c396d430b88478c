#pragma once

#include <QtGlobal>

#include <functional>

class QWindow;

namespace pinwick::x11 {

// Bringing Pinwick forward on X11. QApplication::activeWindow() is empty exactly while another
// program is active, so the window manager is asked instead: _NET_ACTIVE_WINDOW, sent as an
// application's request, for one of our windows, with the server time of the user's action that
// caused it. Window managers that prevent focus stealing let such a request through, and the
// X server never lets an older request undo a newer click elsewhere. Off X11 nothing happens.
namespace Activation {

// The user pressed a key or a button at this server time. Input on our own windows is seen without
// this; the global shortcut, grabbed on a connection of its own, reports its presses here.
void noteUserInput(quint32 serverTime);

// The window to bring forward: the one of ours that last had the keyboard, while it still shows;
// else the top-most shown window of ours that takes the keyboard; none when nothing of ours shows.
QWindow* target();

// Who picks the window to bring forward, given the one of ours that last had the keyboard (none when
// it went or hides): the desk, which knows the card being typed in. Without one, or when it picks
// none, target() goes on as below.
void setChooser(std::function<QWindow*(QWindow* lastFocused)> choose);

// Asks the window manager to make the window active, as of the given server time (0 means now);
// a window not mapped yet is asked for once it is. False off X11.
bool request(QWindow* window, quint32 serverTime);

// The keyboard to this window of ours, unless it has it already; a window not mapped yet gets it once
// it is. The request carries the time of the user's latest input, as bringForward's does.
void give(QWindow* window);

// As give, even while the window has the keyboard: a request the window manager has yet to handle
// (a window of ours that asked for the keyboard and went) would take it away afterwards.
void insist(QWindow* window);

// The X server's time now; 0 off X11.
quint32 serverTime();

// The target brought forward; keys typed straight after the global shortcut wait for it (KeyHold).
// The request carries the time of the user's input that came just
// before it (the shortcut's press, the menu's click); without such input (a second start handing
// over, the start-up) it carries the server's time of the request.
void bringForward();

// Pinwick was stopped (SIGTSTP): the user typed on elsewhere meanwhile. Safe in a signal handler.
void noteStop();
// How many stops so far.
unsigned stops();
// On the main thread once Pinwick goes on after a stop, and for a press of the shortcut whose hold a
// stop cut: no request takes the keyboard until the user's next input on Pinwick, for at most a
// couple of seconds. A request asked for before a stop and due after it (a window mapped late)
// never goes out.
void holdBack();

// bringForward as a service; also starts watching our input and focus, so call it early.
std::function<void()> standard();

} // namespace Activation

} // namespace pinwick::x11
