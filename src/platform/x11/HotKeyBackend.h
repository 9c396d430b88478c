#pragma once

#include "settings/HotKeyBackend.h"

#include <QList>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

class QAbstractNativeEventFilter;
class QSocketNotifier;
class QTimer;
struct xcb_connection_t;

namespace pinwick::x11 {

// Global shortcuts on X11: passive key grabs on the root window over a connection of
// our own to the display Qt uses. Every claim grabs the combination with each of the
// CapsLock and NumLock states, all or nothing. Presses run on the main thread, once per
// physical press: the X server's automatic repeats are dropped.
class HotKeyBackend final : public pinwick::HotKeyBackend {
public:
    // Without an X11 display (another Qt platform, or no server) every claim reports noDisplay.
    HotKeyBackend();
    ~HotKeyBackend() override;

    Claim claim(const Shortcut& shortcut, quint32 id) override;
    void release(Registration registration) override;

    // The text a key types without modifiers on the current keyboard, for Shortcut::setKeyText.
    QString keyText(quint32 keyCode) const;

    // Handles every event the server sent before this call, so that a caller who made a
    // key press happen knows it has been seen.
    void sync();

private:
    struct Grab {
        Registration registration;
        quint32 id;
        quint8 keyCode;
        quint16 modifiers; // X modifier mask
        bool held = false;
        std::optional<quint32> lastRelease; // server time of the last release of the key
    };

    void readEvents();
    // A press that reached Qt's connection: a menu or popover of ours holds the keyboard grab while it is
    // open, so the server gives it the shortcut instead of our root grab. True when it was a shortcut.
    bool pressedInPopup(quint8 keyCode, quint16 state, quint32 time);
    void handlePress(quint8 keyCode, quint16 state, quint32 time);
    void handleRelease(quint8 keyCode, quint32 time);
    // The keyboard that a press of ours froze goes on.
    void thaw();
    quint16 numLockMask() const;
    void ungrab(quint8 keyCode, quint16 modifiers, const QList<quint16>& variants);

    // A press freezes the keyboard until the main thread has handled it. Should that thread stop
    // answering, this watchdog lets the keyboard go on once it has not been seen for a while.
    void watch();

    xcb_connection_t* connection_ = nullptr;
    std::unique_ptr<QTimer> heartbeat_;
    std::atomic<qint64> lastBeat_ {0};
    std::mutex watchMutex_;
    std::condition_variable watchWake_;
    bool stopping_ = false;
    std::thread watchdog_;
    quint32 root_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::unique_ptr<QAbstractNativeEventFilter> popupKeys_;
    QList<Grab> grabs_;
    Registration next_ = 1;
};

} // namespace pinwick::x11
