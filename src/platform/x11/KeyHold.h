#pragma once

#include <QList>
#include <QSet>

#include <functional>
#include <optional>

namespace pinwick::x11 {

// Keys typed straight after the global shortcut. At each press the shortcut's backend takes the
// keyboard for a moment and collects what comes; whoever handles the press may ask for those keys to
// wait until the window it brings forward has the keyboard, else they would go to the window that had
// it before (another program's, or the window manager's) and be lost to the card. The keys then go
// on, in order, to that window, or else to whichever window has the keyboard. The grab is never held
// past a couple of seconds, whatever the main thread does.
namespace KeyHold {

// While a press of the shortcut is being handled: the keys after it wait until this window of ours
// (an X window id) is Qt's focus window, or release(), or at most a couple of seconds; then they go
// to it. They wait for Qt to take the focus in, not only the server: a key that reached the window
// before would meet an input method not yet set up for it (a dead key's accent would be lost).
void ask(quint32 window);

// The waiting keys go on: to the window asked for, or (none asked) to the one that has the keyboard
// now. Nothing when none wait.
void release();

// For the shortcut's backend: runs `handle` for a press; the window it asked the keys to wait for.
std::optional<quint32> handle(const std::function<void()>& handle);
// For the shortcut's backend: what release() does.
void setKeeper(std::function<void()> release);

} // namespace KeyHold

// The keys a hold collected, and what to type again when it ends: every press in order with its
// release, no release of a key pressed before the hold (the shortcut's own keys), and a release for
// each key still down, modifiers too: a key typed again must never stay down on the device that typed
// it (a real keyboard's release would not lift it there).
class HeldKeys {
public:
    struct Key {
        bool press;
        quint8 code;
        quint16 state = 0; // the modifiers down as it came
        bool operator==(const Key&) const = default;
    };

    void add(bool press, quint8 code, quint16 state = 0) { m_keys.append({press, code, state}); }
    // Keys that came before every key added so far.
    void addBefore(const QList<Key>& keys) { m_keys = keys + m_keys; }
    bool isEmpty() const { return m_keys.isEmpty(); }
    // Whether a key pressed in the hold is still down: typed again before its release, the key and
    // the real one (xdotool's among them, on the same XTEST keyboard) would overlap and one be lost.
    bool anyDown() const;
    // The keys pressed in the hold that are still down.
    QList<quint8> down() const;
    QList<Key> take();

private:
    QList<Key> m_keys;
};

} // namespace pinwick::x11
