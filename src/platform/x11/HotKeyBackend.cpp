#include "platform/x11/HotKeyBackend.h"

#include "platform/x11/Activation.h"
#include "platform/x11/KeyHold.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>
#include <QTimer>
#include <QWindow>

#include <X11/Xlib.h>
#include <xcb/xcb.h>

// Xlib's name for the event would hide Qt's.
#undef KeyPress

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>

namespace pinwick::x11 {

namespace {

constexpr quint8 badAccess = 10;

// How often the main thread shows it is alive, and how long unseen before the watchdog thaws the keyboard.
constexpr std::chrono::milliseconds beat {500};
constexpr std::chrono::milliseconds unseen {1500};

qint64 nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now().time_since_epoch())
        .count();
}
constexpr quint32 numLockKeysym = 0xff7f;

// Control is Ctrl, Option is Alt (Mod1), Command is Super (Mod4).
quint16 xModifiers(quint32 bits)
{
    quint16 mask = 0;
    if (bits & Shortcut::control)
        mask |= XCB_MOD_MASK_CONTROL;
    if (bits & Shortcut::option)
        mask |= XCB_MOD_MASK_1;
    if (bits & Shortcut::shift)
        mask |= XCB_MOD_MASK_SHIFT;
    if (bits & Shortcut::command)
        mask |= XCB_MOD_MASK_4;
    return mask;
}

constexpr quint16 shortcutModifiers
    = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1 | XCB_MOD_MASK_SHIFT | XCB_MOD_MASK_4;

// The display Qt talks to (it may have been given -display), when Qt runs on X11.
std::optional<QByteArray> qtDisplayName()
{
    // The offscreen platform may also talk to an X server; only Qt's own xcb platform counts.
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11)
        return std::nullopt;
    if (Display* display = x11->display())
        return QByteArray(DisplayString(display));
    return qgetenv("DISPLAY");
}

bool popupShows()
{
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
        [](const QWindow* window) { return window->isVisible() && window->type() == Qt::Popup; });
}

// Key presses and releases that reach Qt's own connection, handed over before Qt sees them. A menu or
// popover of ours grabs the keyboard while it is open, and a press made then comes to Qt instead of our
// root grab, even when Qt reads it only after the popup has closed (a menu closes at the Alt of
// Ctrl+Alt+P): Qt would then drop it. `press` tells whether it took the press.
class PopupKeys final : public QAbstractNativeEventFilter {
public:
    PopupKeys(
        std::function<bool(quint8, quint16, quint32)> press, std::function<void(quint8, quint32)> release)
        : m_press(std::move(press))
        , m_release(std::move(release))
    { }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto* key = static_cast<const xcb_key_press_event_t*>(message);
            return m_press(key->detail, key->state, key->time);
        }
        if (type == XCB_KEY_RELEASE) {
            const auto* key = static_cast<const xcb_key_release_event_t*>(message);
            m_release(key->detail, key->time);
        }
        return false;
    }

private:
    std::function<bool(quint8, quint16, quint32)> m_press;
    std::function<void(quint8, quint32)> m_release;
};

} // namespace

HotKeyBackend::HotKeyBackend()
{
    const std::optional<QByteArray> display = qtDisplayName();
    if (!display)
        return;
    xcb_connection_t* connection = xcb_connect(display->isEmpty() ? nullptr : display->constData(), nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    notifier_
        = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_), QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { readEvents(); });
    lastBeat_ = nowMs();
    heartbeat_ = std::make_unique<QTimer>();
    heartbeat_->setInterval(beat);
    QObject::connect(heartbeat_.get(), &QTimer::timeout, heartbeat_.get(), [this] { lastBeat_ = nowMs(); });
    heartbeat_->start();
    watchdog_ = std::thread([this] { watch(); });
    popupKeys_ = std::make_unique<PopupKeys>(
        [this](quint8 keyCode, quint16 state, quint32 time) { return pressedInPopup(keyCode, state, time); },
        [this](quint8 keyCode, quint32 time) { handleRelease(keyCode, time); });
    qGuiApp->installNativeEventFilter(popupKeys_.get());
}

HotKeyBackend::~HotKeyBackend()
{
    if (popupKeys_ && qGuiApp)
        qGuiApp->removeNativeEventFilter(popupKeys_.get());
    popupKeys_.reset();
    notifier_.reset();
    if (watchdog_.joinable()) {
        {
            const std::lock_guard lock(watchMutex_);
            stopping_ = true;
        }
        watchWake_.notify_all();
        watchdog_.join();
    }
    heartbeat_.reset();
    // Keys still waiting for a window go on; closing the connection gives up every grab it holds.
    KeyHold::release();
    if (connection_)
        xcb_disconnect(connection_);
}

quint16 HotKeyBackend::numLockMask() const
{
    quint16 mask = XCB_MOD_MASK_2;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    auto* keyboard = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, quint8(count)), nullptr);
    auto* modifiers
        = xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr);
    if (keyboard && modifiers) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keyboard);
        const int perKey = keyboard->keysyms_per_keycode;
        const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers);
        const int perModifier = modifiers->keycodes_per_modifier;
        for (int modifier = 0; modifier < 8; ++modifier) {
            for (int k = 0; k < perModifier; ++k) {
                const xcb_keycode_t code = keycodes[modifier * perModifier + k];
                if (code < setup->min_keycode || code > setup->max_keycode)
                    continue;
                const xcb_keysym_t* row = keysyms + (code - setup->min_keycode) * perKey;
                for (int level = 0; level < perKey; ++level) {
                    if (row[level] == numLockKeysym)
                        mask = quint16(1u << modifier);
                }
            }
        }
    }
    std::free(keyboard);
    std::free(modifiers);
    return mask;
}

void HotKeyBackend::ungrab(quint8 keyCode, quint16 modifiers, const QList<quint16>& variants)
{
    for (quint16 variant : variants)
        xcb_ungrab_key(connection_, keyCode, root_, quint16(modifiers | variant));
    // A round trip, so that the combination is free for every client once we return.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

HotKeyBackend::Claim HotKeyBackend::claim(const Shortcut& shortcut, quint32 id)
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return HotKeyProblem::noDisplay();
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (shortcut.keyCode < setup->min_keycode || shortcut.keyCode > setup->max_keycode)
        return HotKeyProblem::refused(XCB_VALUE);
    const auto keyCode = quint8(shortcut.keyCode);
    const quint16 modifiers = xModifiers(shortcut.modifiers);
    // Our own grab of the same combination would be silently replaced, and its release
    // would then take both away.
    for (const Grab& grab : grabs_) {
        if (grab.keyCode == keyCode && grab.modifiers == modifiers)
            return HotKeyProblem::taken();
    }

    const quint16 numLock = numLockMask();
    const QList<quint16> variants = {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)};
    QList<xcb_void_cookie_t> cookies;
    for (quint16 variant : variants) {
        // The keyboard freezes at a press until it has been handled: what the shortcut brings forward
        // may want the keys typed next (see KeyHold).
        cookies << xcb_grab_key_checked(connection_, 0, root_, quint16(modifiers | variant), keyCode,
            XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC);
    }
    QList<quint16> grabbed;
    std::optional<HotKeyProblem> problem;
    for (qsizetype i = 0; i < cookies.size(); ++i) {
        xcb_generic_error_t* error = xcb_request_check(connection_, cookies[i]);
        if (!error) {
            grabbed << variants[i];
            continue;
        }
        if (!problem)
            problem = error->error_code == badAccess ? HotKeyProblem::taken()
                                                     : HotKeyProblem::refused(error->error_code);
        std::free(error);
    }
    if (!problem && xcb_connection_has_error(connection_))
        problem = HotKeyProblem::noDisplay();
    // Waiting for the answers may have queued events the notifier will not see.
    QTimer::singleShot(0, notifier_.get(), [this] { readEvents(); });
    if (problem) {
        ungrab(keyCode, modifiers, grabbed);
        return *problem;
    }
    const Registration registration = next_++;
    grabs_.append({registration, id, keyCode, modifiers, false, std::nullopt});
    return registration;
}

void HotKeyBackend::release(Registration registration)
{
    for (qsizetype i = 0; i < grabs_.size(); ++i) {
        if (grabs_[i].registration != registration)
            continue;
        const Grab grab = grabs_.takeAt(i);
        if (connection_ && !xcb_connection_has_error(connection_)) {
            const quint16 numLock = numLockMask();
            ungrab(grab.keyCode, grab.modifiers,
                {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)});
        }
        return;
    }
}

void HotKeyBackend::readEvents()
{
    if (!connection_)
        return;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            KeyHold::pressed([&] { handlePress(key->detail, key->state, key->time); }, [this] { thaw(); });
        } else if (type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
            handleRelease(key->detail, key->time);
        }
        std::free(event);
    }
    if (xcb_connection_has_error(connection_))
        notifier_->setEnabled(false);
}

void HotKeyBackend::handlePress(quint8 keyCode, quint16 state, quint32 time)
{
    for (Grab& grab : grabs_) {
        if (grab.keyCode != keyCode || (state & shortcutModifiers) != grab.modifiers)
            continue;
        // A held key: either presses without releases, or (as Xvfb and most servers
        // repeat) a release and a press at the same server time.
        const bool repeat = grab.held || (grab.lastRelease && *grab.lastRelease == time);
        grab.held = true;
        if (repeat)
            return;
        // The press is the user's action behind any activation its handler asks for.
        Activation::noteUserInput(time);
        pressed(grab.id);
        return;
    }
}

bool HotKeyBackend::pressedInPopup(quint8 keyCode, quint16 state, quint32 time)
{
    const bool popupOpen = popupShows();
    std::optional<quint16> numLock;
    for (const Grab& grab : std::as_const(grabs_)) {
        if (grab.keyCode != keyCode || (state & shortcutModifiers) != grab.modifiers)
            continue;
        // With no popup open, only a press our root grab would have taken came through a grab of ours
        // that ended since: other modifiers make it another combination, which the window may use.
        if (!popupOpen) {
            if (!numLock)
                numLock = numLockMask();
            if ((state & 0xff & ~(XCB_MOD_MASK_LOCK | *numLock)) != grab.modifiers)
                return false;
        }
        // The server repeats a held key as a release and a press at the same time.
        if (grab.lastRelease && *grab.lastRelease == time)
            return false;
        // The shortcut closes what is open and acts as it does anywhere. Its release and repeats go
        // to the window that has the keyboard next, not to our grab: the key is not marked held.
        for (QWindow* window : QGuiApplication::topLevelWindows()) {
            if (window->isVisible() && window->type() == Qt::Popup)
                window->close();
        }
        Activation::noteUserInput(time);
        pressed(grab.id);
        return true;
    }
    return false;
}

void HotKeyBackend::handleRelease(quint8 keyCode, quint32 time)
{
    // Releases may come without the modifiers: match them by key alone.
    for (Grab& grab : grabs_) {
        if (grab.keyCode != keyCode)
            continue;
        grab.held = false;
        grab.lastRelease = time;
    }
}

void HotKeyBackend::thaw()
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return;
    xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

void HotKeyBackend::watch()
{
    std::unique_lock lock(watchMutex_);
    while (!watchWake_.wait_for(lock, beat, [this] { return stopping_; })) {
        // Letting a keyboard go on that is not frozen changes nothing.
        if (nowMs() - lastBeat_ > unseen.count()) {
            xcb_allow_events(connection_, XCB_ALLOW_ASYNC_KEYBOARD, XCB_CURRENT_TIME);
            xcb_flush(connection_);
        }
    }
}

void HotKeyBackend::sync()
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return;
    // The reply comes after every event the server queued for us before it.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    readEvents();
}

QString HotKeyBackend::keyText(quint32 keyCode) const
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return {};
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (keyCode < setup->min_keycode || keyCode > setup->max_keycode)
        return {};
    auto* mapping = xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, xcb_keycode_t(keyCode), 1), nullptr);
    if (!mapping)
        return {};
    const xcb_keysym_t keysym
        = mapping->keysyms_per_keycode > 0 ? xcb_get_keyboard_mapping_keysyms(mapping)[0] : 0;
    std::free(mapping);
    // Latin-1 keysyms are their code points; Unicode keysyms carry theirs above 0x01000000.
    char32_t codePoint = 0;
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        codePoint = keysym;
    else if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        codePoint = keysym - 0x01000000;
    if (!codePoint)
        return {};
    return QString::fromUcs4(&codePoint, 1);
}

} // namespace pinwick::x11
