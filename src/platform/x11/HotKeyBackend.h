#pragma once

#include "platform/x11/KeyHold.h"
#include "settings/HotKeyBackend.h"

#include <QList>
#include <QObject>
#include <QString>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <xcb/xcb.h>

class QAbstractNativeEventFilter;

namespace pinwick::x11 {

// Global shortcuts on X11: passive key grabs on the root window over a connection of our own to the
// display Qt uses. Every claim grabs the combination with each of the CapsLock and NumLock states, all
// or nothing, and never freezes the keyboard: a stopped or hung Pinwick must not keep other programs'
// keys. A thread of ours reads that connection, so a press is seen even while the main thread is busy;
// presses run on the main thread, once per physical press (the server's automatic repeats are dropped).
//
// At a press the thread takes the keyboard and collects the keys typed next (see KeyHold), until the
// main thread has handled the press and, when it asked, until Qt has taken in the focus of the window
// it brought forward; never longer than `longest` after the last press or ask. The keys then go on:
// sent to that window of ours, or typed again through the XTEST extension to whichever window has
// the keyboard. A press read more than a second after it was made (Pinwick was stopped) is dropped:
// the user has typed on elsewhere since. SIGTSTP hands every held key on and lets every grab go
// before the process stops, the shortcut's own until SIGCONT; a press it cut short acts but takes no
// keyboard. Without XTEST nothing is held and nothing typed through it.
class HotKeyBackend final : public pinwick::HotKeyBackend {
public:
    // Without an X11 display (another Qt platform, or no server) every claim reports noDisplay.
    explicit HotKeyBackend(std::chrono::milliseconds longest = std::chrono::milliseconds(2000));
    ~HotKeyBackend() override;

    Claim claim(const Shortcut& shortcut, quint32 id) override;
    void release(Registration registration) override;

    // The text a key types without modifiers on the current keyboard, for Shortcut::setKeyText.
    QString keyText(quint32 keyCode) const;

    // Handles every event the server sent before this call, so that a caller who made a key press
    // happen knows it has been seen: its press is posted to the main thread once this returns.
    void sync();

private:
    struct Grab {
        Registration registration;
        quint32 id;
        quint8 keyCode;
        quint16 modifiers; // X modifier mask
        quint16 numLock; // NumLock's modifier when it was grabbed
        bool held = false;
        std::optional<quint32> lastRelease; // server time of the last release of the key
    };
    // What the main thread tells the reader thread.
    struct Message {
        enum Kind { wake, handled, asked, release, sync, stop, popupPress, captured } kind;
        // asked: the window the keys wait for; popupPress: a window of Qt's connection, for the marker
        quint32 window = 0;
        QList<HeldKeys::Key> keys = {}; // captured: the keys Qt's connection got before our grab
        quint64 ticket = 0; // sync: which one
    };

    // Main thread.
    // A press that reached Qt's connection: a menu or popover of ours holds the keyboard grab while it is
    // open, so the server gives it the shortcut instead of our root grab. True when it was a shortcut.
    bool pressedInPopup(quint8 keyCode, quint16 state, quint32 time);
    // Every event that reaches Qt's connection, before Qt sees it; true when it was ours.
    bool onQtConnection(const void* event);
    // After a press through a popup: the keys Qt's connection gets until our grab is in place.
    void endCapture();
    // stops: Activation::stops() when the press was read.
    void handlePress(quint32 id, quint32 time, unsigned stops);
    // The window that has the keyboard, as the server has it now.
    quint32 serverFocus() const;
    quint16 numLockMask() const;
    void ungrab(quint8 keyCode, quint16 modifiers, const QList<quint16>& variants);
    void tell(Message::Kind kind, quint32 window = 0, QList<HeldKeys::Key> keys = {}) const;
    // Either thread: grabs the combination in every lock state, all or nothing.
    std::optional<HotKeyProblem> grabAll(const Grab& grab);

    // Either thread: whether a press is the shortcut's, and the id of a new one (not a repeat).
    struct Press {
        bool shortcut = false;
        std::optional<quint32> id;
    };
    Press pressOf(quint8 keyCode, quint16 state, quint32 time);
    void releaseOf(quint8 keyCode, quint32 time);
    bool shortcutDown() const;

    // Reader thread.
    void read();
    void readEvents();
    // The next event: one put aside while a round trip waited, else one the server queued.
    xcb_generic_event_t* nextEvent();
    // The server's time now, from a change of nothing on a window of ours; events that come before
    // it are put aside for readEvents.
    std::optional<quint32> serverTime();
    void holdKeys();
    // Ends the hold once nothing waits on it: no press unhandled, no window awaited, no keys on their
    // way from Qt's connection, no key of the hold down.
    void letGoWhenDone();
    void letGo();
    void typeAgain(const QList<HeldKeys::Key>& keys);
    void sendTo(quint32 window, const QList<HeldKeys::Key>& keys);
    void suspend();

    xcb_connection_t* connection_ = nullptr;
    xcb_connection_t* qtConnection_ = nullptr;
    quint32 root_ = 0;
    quint32 clock_ = 0; // a window of ours on connection_, for the server's time
    quint32 markerAtom_ = 0;
    bool canType_ = false; // the server has XTEST
    std::chrono::milliseconds longest_;
    std::unique_ptr<QObject> mainThread_;
    std::unique_ptr<QAbstractNativeEventFilter> popupKeys_;

    mutable std::mutex grabsMutex_;
    QList<Grab> grabs_;
    Registration next_ = 1;

    mutable std::mutex messagesMutex_;
    mutable std::deque<Message> messages_;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    std::thread reader_;
    quint64 syncs_ = 0; // under messagesMutex_: the last sync asked for
    quint64 synced_ = 0; // under messagesMutex_: the last sync done
    std::condition_variable syncDone_;

    // Main thread: keys that reach Qt's connection after a press through a popup, until the marker the
    // reader thread sends once our grab is in place.
    bool capturing_ = false;
    std::chrono::steady_clock::time_point captureEnd_;
    QList<HeldKeys::Key> captured_;

    // The reader thread's own.
    bool holding_ = false;
    bool suspending_ = false; // between SIGTSTP and the stop: nothing is held
    unsigned stopsRead_ = 0; // Activation::stops() as of the presses it reads
    int unhandled_ = 0;
    int uncaptured_ = 0; // presses through a popup whose keys from Qt's connection have not come
    bool waiting_ = false;
    quint32 awaited_ = 0; // the window the keys wait for
    // The window of ours that the last hold's keys went to, and late ones with them; none when they
    // went to whichever window had the keyboard.
    quint32 typedFor_ = 0;
    std::chrono::steady_clock::time_point deadline_;
    HeldKeys keys_;
    std::deque<xcb_generic_event_t*> pending_;
};

} // namespace pinwick::x11
