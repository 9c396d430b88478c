#include "platform/x11/HotKeyBackend.h"

#include "platform/x11/Activation.h"
#include "platform/x11/Reply.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QWindow>

#include <X11/Xlib.h>
#include <xcb/xcb.h>
#include <xcb/xtest.h>

// Xlib's name for the event would hide Qt's.
#undef KeyPress

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <functional>
#include <poll.h>
#include <unistd.h>
#include <vector>

namespace pinwick::x11 {

namespace {

constexpr quint8 badAccess = 10;

// A press read this long after it was made was made while Pinwick could not answer (stopped): the
// user has typed on elsewhere since, and it is dropped.
constexpr qint32 latePress = 1000;

// The write end of the reader thread's wake pipe, for the SIGTSTP handler; -1 without one.
std::atomic<int> suspendPipe {-1};
constexpr char suspendByte = 'z';

// Only async-signal-safe calls here: the reader thread lets every grab go, then stops the process.
void onSuspend(int)
{
    const int saved = errno;
    // Before the thread gets to it: the main thread may be about to ask for the keyboard.
    Activation::noteStop();
    const int fd = suspendPipe.load();
    if (fd < 0 || ::write(fd, &suspendByte, 1) != 1) {
        ::signal(SIGTSTP, SIG_DFL);
        ::raise(SIGTSTP);
    }
    errno = saved;
}

constexpr quint32 numLockKeysym = 0xff7f;

// The shortcut's combination with each state of CapsLock and NumLock.
QList<quint16> lockVariants(quint16 numLock)
{
    return {0, XCB_MOD_MASK_LOCK, numLock, quint16(XCB_MOD_MASK_LOCK | numLock)};
}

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

void closePopups()
{
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (window->isVisible() && window->type() == Qt::Popup)
            window->close();
    }
}

bool popupShows()
{
    const QList<QWindow*> windows = QGuiApplication::topLevelWindows();
    return std::any_of(windows.cbegin(), windows.cend(),
        [](const QWindow* window) { return window->isVisible() && window->type() == Qt::Popup; });
}

// Events that reach Qt's own connection, handed over before Qt sees them. A menu or popover of ours
// grabs the keyboard while it is open, and a press made then comes to Qt instead of our root grab, even
// when Qt reads it only after the popup has closed (a menu closes at the Alt of Ctrl+Alt+P): Qt would
// then drop it. `take` tells whether it took the event.
class PopupKeys final : public QAbstractNativeEventFilter {
public:
    explicit PopupKeys(std::function<bool(const void*)> take)
        : m_take(std::move(take))
    { }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        return eventType == "xcb_generic_event_t" && m_take(message);
    }

private:
    std::function<bool(const void*)> m_take;
};

// A window of Qt's connection, to send it an event of ours.
quint32 qtWindow()
{
    const QList<QWindow*> windows = QGuiApplication::allWindows();
    for (QWindow* window : windows) {
        if (window->handle())
            return quint32(window->winId());
    }
    return 0;
}

} // namespace

HotKeyBackend::HotKeyBackend(std::chrono::milliseconds longest)
    : longest_(longest)
{
    const std::optional<QByteArray> display = qtDisplayName();
    if (!display)
        return;
    xcb_connection_t* connection = xcb_connect(display->isEmpty() ? nullptr : display->constData(), nullptr);
    int wake[2];
    if (xcb_connection_has_error(connection) || ::pipe2(wake, O_CLOEXEC | O_NONBLOCK) != 0) {
        xcb_disconnect(connection);
        return;
    }
    connection_ = connection;
    wakeRead_ = wake[0];
    wakeWrite_ = wake[1];
    root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    if (auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>())
        qtConnection_ = x11->connection();
    // Without XTEST the keys after a press could not be handed on: none are held.
    const xcb_query_extension_reply_t* xtest = xcb_get_extension_data(connection_, &xcb_test_id);
    canType_ = xtest && xtest->present;
    clock_ = xcb_generate_id(connection_);
    const quint32 clockMask = XCB_EVENT_MASK_PROPERTY_CHANGE;
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, clock_, root_, -1, -1, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &clockMask);
    static const char markerName[] = "_PINWICK_KEYS_HELD";
    const Reply<xcb_intern_atom_reply_t> marker(xcb_intern_atom_reply(
        connection_, xcb_intern_atom(connection_, false, sizeof markerName - 1, markerName), nullptr));
    markerAtom_ = marker ? marker->atom : 0;
    mainThread_ = std::make_unique<QObject>();
    stopsRead_ = Activation::stops();
    KeyHold::setKeeper([this] { tell(Message::release); });
    int none = -1;
    if (suspendPipe.compare_exchange_strong(none, wakeWrite_)) {
        struct sigaction action { };
        action.sa_handler = onSuspend;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESTART;
        ::sigaction(SIGTSTP, &action, nullptr);
    }
    reader_ = std::thread([this] { read(); });
    popupKeys_ = std::make_unique<PopupKeys>([this](const void* event) { return onQtConnection(event); });
    qGuiApp->installNativeEventFilter(popupKeys_.get());
}

HotKeyBackend::~HotKeyBackend()
{
    if (popupKeys_ && qGuiApp)
        qGuiApp->removeNativeEventFilter(popupKeys_.get());
    popupKeys_.reset();
    if (reader_.joinable()) {
        // The thread lets the keys it holds go on before it ends.
        tell(Message::stop);
        reader_.join();
    }
    // A SIGTSTP that came after the thread last read its pipe stops the process once nothing of ours
    // is grabbed any more.
    bool suspended = false;
    int mine = wakeWrite_;
    if (mine >= 0 && suspendPipe.compare_exchange_strong(mine, -1)) {
        ::signal(SIGTSTP, SIG_DFL);
        char bytes[64];
        for (ssize_t n; (n = ::read(wakeRead_, bytes, sizeof bytes)) > 0;)
            suspended = suspended || std::find(bytes, bytes + n, suspendByte) != bytes + n;
    }
    if (connection_)
        KeyHold::setKeeper(nullptr);
    mainThread_.reset();
    for (xcb_generic_event_t* event : pending_)
        std::free(event);
    if (wakeRead_ >= 0) {
        ::close(wakeRead_);
        ::close(wakeWrite_);
    }
    // Closing the connection gives up every grab it holds.
    if (connection_)
        xcb_disconnect(connection_);
    if (suspended)
        ::raise(SIGTSTP);
}

void HotKeyBackend::tell(Message::Kind kind, quint32 window, QList<HeldKeys::Key> keys) const
{
    if (wakeWrite_ < 0)
        return;
    {
        const std::lock_guard lock(messagesMutex_);
        messages_.push_back({kind, window, std::move(keys)});
    }
    const char byte = 'w';
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
}

quint16 HotKeyBackend::numLockMask() const
{
    quint16 mask = XCB_MOD_MASK_2;
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    const int count = setup->max_keycode - setup->min_keycode + 1;
    const Reply<xcb_get_keyboard_mapping_reply_t> keyboard(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, setup->min_keycode, quint8(count)), nullptr));
    const Reply<xcb_get_modifier_mapping_reply_t> modifiers(
        xcb_get_modifier_mapping_reply(connection_, xcb_get_modifier_mapping(connection_), nullptr));
    // Waiting for the answers may have queued events the reader thread has not seen.
    tell(Message::wake);
    if (!keyboard || !modifiers)
        return mask;
    const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(keyboard.get());
    const int perKey = keyboard->keysyms_per_keycode;
    const xcb_keycode_t* keycodes = xcb_get_modifier_mapping_keycodes(modifiers.get());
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
    return mask;
}

void HotKeyBackend::ungrab(quint8 keyCode, quint16 modifiers, const QList<quint16>& variants)
{
    for (quint16 variant : variants)
        xcb_ungrab_key(connection_, keyCode, root_, quint16(modifiers | variant));
    // A round trip, so that the combination is free for every client once we return.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    tell(Message::wake);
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
    {
        // Our own grab of the same combination would be silently replaced, and its release
        // would then take both away.
        const std::lock_guard lock(grabsMutex_);
        for (const Grab& grab : std::as_const(grabs_)) {
            if (grab.keyCode == keyCode && grab.modifiers == modifiers)
                return HotKeyProblem::taken();
        }
    }

    Grab grab {0, id, keyCode, modifiers, numLockMask(), false, std::nullopt};
    const std::optional<HotKeyProblem> problem = grabAll(grab);
    tell(Message::wake);
    if (problem)
        return *problem;
    const std::lock_guard lock(grabsMutex_);
    grab.registration = next_++;
    grabs_.append(grab);
    return grab.registration;
}

void HotKeyBackend::release(Registration registration)
{
    std::optional<Grab> released;
    {
        const std::lock_guard lock(grabsMutex_);
        for (qsizetype i = 0; i < grabs_.size() && !released; ++i) {
            if (grabs_[i].registration == registration)
                released = grabs_.takeAt(i);
        }
    }
    if (!released || !connection_ || xcb_connection_has_error(connection_))
        return;
    ungrab(released->keyCode, released->modifiers, lockVariants(numLockMask()));
}

HotKeyBackend::Press HotKeyBackend::pressOf(quint8 keyCode, quint16 state, quint32 time)
{
    const std::lock_guard lock(grabsMutex_);
    for (Grab& grab : grabs_) {
        if (grab.keyCode != keyCode || (state & shortcutModifiers) != grab.modifiers)
            continue;
        // A held key: either presses without releases, or (as Xvfb and most servers
        // repeat) a release and a press at the same server time.
        const bool repeat = grab.held || (grab.lastRelease && *grab.lastRelease == time);
        grab.held = true;
        return {true, repeat ? std::nullopt : std::optional(grab.id)};
    }
    return {};
}

void HotKeyBackend::releaseOf(quint8 keyCode, quint32 time)
{
    // Releases may come without the modifiers: match them by key alone.
    const std::lock_guard lock(grabsMutex_);
    for (Grab& grab : grabs_) {
        if (grab.keyCode != keyCode)
            continue;
        grab.held = false;
        grab.lastRelease = time;
    }
}

bool HotKeyBackend::shortcutDown() const
{
    const std::lock_guard lock(grabsMutex_);
    return std::any_of(grabs_.cbegin(), grabs_.cend(), [](const Grab& grab) { return grab.held; });
}

void HotKeyBackend::handlePress(quint32 id, quint32 time, unsigned stops)
{
    if (Activation::stops() != stops) {
        // Pinwick was stopped since the press was read, and its hold let go: the user has typed on
        // elsewhere. The press acts, but nothing of it takes the keyboard and no key waits for it.
        Activation::holdBack();
        pressed(id);
        tell(Message::handled);
        return;
    }
    // The press is the user's action behind any activation its handler asks for.
    Activation::noteUserInput(time);
    const std::optional<quint32> asked = KeyHold::handle([&] { pressed(id); });
    tell(asked ? Message::asked : Message::handled, asked.value_or(0));
    // Qt may have taken that window's focus in already: nothing more will say so. Qt's focus may also
    // be stale, from before the user went on to another program, which the server already knows.
    const QWindow* focus = QGuiApplication::focusWindow();
    if (asked && *asked && focus && focus->handle() && quint32(focus->winId()) == *asked
        && serverFocus() == *asked)
        tell(Message::release);
}

quint32 HotKeyBackend::serverFocus() const
{
    if (!qtConnection_)
        return 0;
    const Reply<xcb_get_input_focus_reply_t> focus(
        xcb_get_input_focus_reply(qtConnection_, xcb_get_input_focus(qtConnection_), nullptr));
    return focus ? focus->focus : 0;
}

bool HotKeyBackend::pressedInPopup(quint8 keyCode, quint16 state, quint32 time)
{
    const unsigned stops = Activation::stops();
    const bool popupOpen = popupShows();
    std::optional<quint32> id;
    {
        const std::lock_guard lock(grabsMutex_);
        for (const Grab& grab : std::as_const(grabs_)) {
            if (grab.keyCode != keyCode || (state & shortcutModifiers) != grab.modifiers)
                continue;
            // The server repeats a held key as a release and a press at the same time.
            if (!(grab.lastRelease && *grab.lastRelease == time))
                id = grab.id;
            break;
        }
    }
    if (!id)
        return false;
    // With no popup open, only a press our root grab would have taken came through a grab of ours
    // that ended since: other modifiers make it another combination, which the window may use.
    if (!popupOpen && (state & 0xff & ~(XCB_MOD_MASK_LOCK | numLockMask())) != (state & shortcutModifiers))
        return false;
    if (const quint32 now = Activation::serverTime(); now && qint32(now - time) > latePress)
        return true;
    // The shortcut closes what is open and acts as it does anywhere.
    closePopups();
    const quint32 marker = qtWindow();
    if (connection_ && !xcb_connection_has_error(connection_) && qtConnection_ && marker) {
        // The keys typed after it are held as after any press: Qt's grab goes (the popup's, if Qt
        // has not let it go yet), ours comes, and what reached Qt in between is ours to hand on.
        xcb_ungrab_keyboard(qtConnection_, XCB_CURRENT_TIME);
        std::free(xcb_get_input_focus_reply(qtConnection_, xcb_get_input_focus(qtConnection_), nullptr));
        capturing_ = true;
        captureEnd_ = std::chrono::steady_clock::now() + longest_;
        captured_.clear();
        // Not waited for (this runs inside Qt's event handling): the thread takes the keys from
        // here on in the order it is told, before it hears that the press was handled.
        tell(Message::popupPress, marker);
    }
    handlePress(*id, time, stops);
    return true;
}

bool HotKeyBackend::onQtConnection(const void* message)
{
    const auto* event = static_cast<const xcb_generic_event_t*>(message);
    const quint8 type = event->response_type & 0x7f;
    if (type == XCB_CLIENT_MESSAGE && markerAtom_
        && static_cast<const xcb_client_message_event_t*>(message)->type == markerAtom_) {
        // Every key the server sent Qt before our grab has come.
        if (capturing_)
            endCapture();
        return true;
    }
    if (type != XCB_KEY_PRESS && type != XCB_KEY_RELEASE)
        return false;
    const auto* key = static_cast<const xcb_key_press_event_t*>(message);
    if (type == XCB_KEY_RELEASE)
        releaseOf(key->detail, key->time);
    if (capturing_ && std::chrono::steady_clock::now() > captureEnd_)
        endCapture();
    if (capturing_) {
        captured_.append({type == XCB_KEY_PRESS, key->detail, key->state});
        return true;
    }
    return type == XCB_KEY_PRESS && pressedInPopup(key->detail, key->state, key->time);
}

void HotKeyBackend::endCapture()
{
    capturing_ = false;
    tell(Message::captured, 0, std::exchange(captured_, {}));
}

void HotKeyBackend::read()
{
    const int fd = xcb_get_file_descriptor(connection_);
    bool stopping = false;
    while (!stopping) {
        readEvents();
        char bytes[64];
        bool suspended = false;
        for (ssize_t n; (n = ::read(wakeRead_, bytes, sizeof bytes)) > 0;)
            suspended = suspended || std::find(bytes, bytes + n, suspendByte) != bytes + n;
        if (suspended)
            suspend();
        std::deque<Message> messages;
        {
            const std::lock_guard lock(messagesMutex_);
            messages.swap(messages_);
        }
        for (Message& message : messages) {
            switch (message.kind) {
            case Message::wake:
                break;
            case Message::handled:
            case Message::asked:
                unhandled_ = std::max(0, unhandled_ - 1);
                // The last press handled says whether keys wait: a hide after a show lets them go.
                waiting_ = holding_ && message.kind == Message::asked;
                awaited_ = waiting_ ? message.window : 0;
                if (waiting_)
                    deadline_ = std::chrono::steady_clock::now() + longest_;
                letGoWhenDone();
                break;
            case Message::release:
                // Qt has taken in the focus of the window the keys waited for: they are for it.
                if (waiting_) {
                    waiting_ = false;
                    typedFor_ = awaited_;
                }
                letGoWhenDone();
                break;
            case Message::popupPress: {
                // A press that came through a popup's grab, handled on the main thread next.
                holdKeys();
                if (holding_) {
                    ++unhandled_;
                    deadline_ = std::chrono::steady_clock::now() + longest_;
                }
                ++uncaptured_;
                // After our grab: it reaches Qt after every key the server sent Qt before.
                xcb_client_message_event_t marker {};
                marker.response_type = XCB_CLIENT_MESSAGE;
                marker.format = 32;
                marker.window = message.window;
                marker.type = markerAtom_;
                xcb_send_event(connection_, false, message.window, XCB_EVENT_MASK_NO_EVENT,
                    reinterpret_cast<const char*>(&marker));
                xcb_flush(connection_);
                break;
            }
            case Message::captured:
                // Typed before any key our grab took.
                uncaptured_ = std::max(0, uncaptured_ - 1);
                keys_.addBefore(message.keys);
                if (!holding_)
                    typeAgain(keys_.take());
                letGoWhenDone();
                break;
            case Message::sync: {
                readEvents();
                const std::lock_guard lock(messagesMutex_);
                synced_ = std::max(synced_, message.ticket);
                syncDone_.notify_all();
                break;
            }
            case Message::stop:
                // Pinwick quits: its windows go with it, and so do keys sent to one of them.
                typedFor_ = 0;
                stopping = true;
                break;
            }
        }
        if (stopping)
            break;
        if (holding_ && std::chrono::steady_clock::now() >= deadline_) {
            // Whatever the main thread does, the keyboard goes on. Keys that waited for a window of
            // ours still go to it: they were typed for it.
            if (waiting_ && awaited_)
                typedFor_ = awaited_;
            letGo();
            continue;
        }
        // A round trip made above may have queued events that poll would not wake for.
        if (xcb_generic_event_t* queued = xcb_poll_for_queued_event(connection_)) {
            pending_.push_back(queued);
            continue;
        }
        if (!pending_.empty())
            continue;
        int timeout = -1;
        if (holding_) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                deadline_ - std::chrono::steady_clock::now());
            timeout = int(std::max<qint64>(0, left.count())) + 1;
        }
        const bool broken = xcb_connection_has_error(connection_);
        pollfd fds[2] = {{wakeRead_, POLLIN, 0}, {fd, POLLIN, 0}};
        ::poll(fds, broken ? 1 : 2, timeout);
    }
    letGo();
}

xcb_generic_event_t* HotKeyBackend::nextEvent()
{
    if (!pending_.empty()) {
        xcb_generic_event_t* event = pending_.front();
        pending_.pop_front();
        return event;
    }
    return xcb_poll_for_event(connection_);
}

std::optional<quint32> HotKeyBackend::serverTime()
{
    if (xcb_connection_has_error(connection_))
        return std::nullopt;
    xcb_change_property(
        connection_, XCB_PROP_MODE_APPEND, clock_, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
    xcb_flush(connection_);
    while (xcb_generic_event_t* event = xcb_wait_for_event(connection_)) {
        if ((event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY
            && reinterpret_cast<const xcb_property_notify_event_t*>(event)->window == clock_) {
            const quint32 time = reinterpret_cast<const xcb_property_notify_event_t*>(event)->time;
            std::free(event);
            return time;
        }
        pending_.push_back(event);
    }
    return std::nullopt;
}

void HotKeyBackend::readEvents()
{
    while (xcb_generic_event_t* event = nextEvent()) {
        const quint8 type = event->response_type & 0x7f;
        if (type == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            const Press press = pressOf(key->detail, key->state, key->time);
            if (press.id) {
                const quint32 time = key->time;
                // The grab first: keys typed after the shortcut's key is up reach it only from then on.
                const bool wasHolding = holding_;
                holdKeys();
                const std::optional<quint32> now = serverTime();
                if (now && qint32(*now - time) > latePress) {
                    if (!wasHolding)
                        letGo();
                } else {
                    ++unhandled_;
                    deadline_ = std::chrono::steady_clock::now() + longest_;
                    QMetaObject::invokeMethod(
                        mainThread_.get(),
                        [this, id = *press.id, time, stops = stopsRead_] { handlePress(id, time, stops); },
                        Qt::QueuedConnection);
                }
            } else if (!press.shortcut) {
                keys_.add(true, key->detail, key->state);
            }
        } else if (type == XCB_KEY_RELEASE) {
            const auto* key = reinterpret_cast<const xcb_key_release_event_t*>(event);
            releaseOf(key->detail, key->time);
            keys_.add(false, key->detail, key->state);
        }
        std::free(event);
        // Keys that reached us outside a hold (after it ended, or while the shortcut's own grab was
        // active without one) go on at once.
        if (!holding_)
            typeAgain(keys_.take());
        else
            letGoWhenDone();
    }
}

void HotKeyBackend::holdKeys()
{
    if (holding_ || !canType_ || suspending_)
        return;
    typedFor_ = 0;
    const xcb_grab_keyboard_cookie_t cookie = xcb_grab_keyboard(
        connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
    xcb_flush(connection_);
    const Reply<xcb_grab_keyboard_reply_t> reply(xcb_grab_keyboard_reply(connection_, cookie, nullptr));
    holding_ = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
}

void HotKeyBackend::letGoWhenDone()
{
    // The shortcut's key is let go of inside the hold: its release and repeats reach us, not the window.
    // So are the keys typed in it, so that each goes on whole.
    if (holding_ && unhandled_ == 0 && uncaptured_ == 0 && !waiting_ && !shortcutDown() && !keys_.anyDown())
        letGo();
}

void HotKeyBackend::letGo()
{
    waiting_ = false;
    awaited_ = 0;
    if (!holding_)
        return;
    holding_ = false;
    const QList<quint8> down = keys_.down();
    const QList<HeldKeys::Key> keys = keys_.take();
    if (typedFor_) {
        // Sent before the grab goes: keys typed after it reach the window behind them.
        sendTo(typedFor_, keys);
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    } else {
        // A key still down is lifted on its device while the grab is ours (its release comes to us):
        // typed again there, it would be down twice and one of the two lost.
        for (quint8 code : down)
            xcb_test_fake_input(connection_, XCB_KEY_RELEASE, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        typeAgain(keys);
    }
    xcb_flush(connection_);
}

void HotKeyBackend::typeAgain(const QList<HeldKeys::Key>& keys)
{
    if (keys.isEmpty())
        return;
    if (typedFor_) {
        sendTo(typedFor_, keys);
    } else if (canType_) {
        for (const HeldKeys::Key& key : keys) {
            xcb_test_fake_input(connection_, key.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE, key.code,
                XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
    } else {
        // Without XTEST (keys that came through the shortcut's own grab): sent to the window that has
        // the keyboard, as near to typing as the server allows.
        const Reply<xcb_get_input_focus_reply_t> focus(
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        if (focus && focus->focus != XCB_NONE && focus->focus != XCB_INPUT_FOCUS_POINTER_ROOT)
            sendTo(focus->focus, keys);
    }
    xcb_flush(connection_);
}

void HotKeyBackend::sendTo(quint32 window, const QList<HeldKeys::Key>& keys)
{
    // As they came, modifiers and all, touching no keyboard's state (typed again through XTEST, a key
    // still down there, as xdotool's are, would be lost).
    for (const HeldKeys::Key& key : keys) {
        xcb_key_press_event_t event {};
        event.response_type = key.press ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
        event.detail = key.code;
        event.time = XCB_CURRENT_TIME;
        event.root = root_;
        event.event = window;
        event.child = XCB_NONE;
        event.state = key.state;
        event.same_screen = 1;
        xcb_send_event(
            connection_, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    }
}

void HotKeyBackend::suspend()
{
    // As a well-behaved X program does before it stops: nothing of the desktop stays held, and every
    // key the server sent us before now goes on first, in order. Presses read from here on were made
    // before the stop: they take no keyboard (see handlePress).
    suspending_ = true;
    const auto readAll = [this] {
        if (xcb_connection_has_error(connection_))
            return;
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
        readEvents();
    };
    readAll();
    letGo();
    // The shortcut's own grabs go too: while Pinwick is stopped, a press of it and the keys typed
    // while its key is down reach the program that has the keyboard, in order with the keys after.
    std::vector<Grab> grabs;
    {
        const std::lock_guard lock(grabsMutex_);
        grabs.assign(grabs_.cbegin(), grabs_.cend());
    }
    for (const Grab& grab : grabs) {
        for (quint16 variant : lockVariants(grab.numLock))
            xcb_ungrab_key(connection_, grab.keyCode, root_, quint16(grab.modifiers | variant));
    }
    // A grab of the shortcut's own that is active (its key is down) ends only so.
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    // Keys that reached our grabs before they went: on after the others, not after SIGCONT.
    readAll();
    if (qtConnection_) {
        xcb_ungrab_keyboard(qtConnection_, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(qtConnection_, XCB_CURRENT_TIME);
        xcb_flush(qtConnection_);
    }
    // To this thread: it stops before the call returns. kill() to the process would leave the stop to
    // another thread, and this one could take the grabs back before the process stops.
    ::raise(SIGSTOP);
    // Under the lock throughout: a release meanwhile would leave a grab taken back behind.
    QList<std::pair<Registration, HotKeyProblem>> lostGrabs;
    {
        const std::lock_guard lock(grabsMutex_);
        for (qsizetype i = 0; i < grabs_.size();) {
            Grab& grab = grabs_[i];
            // Its release, if any, went elsewhere.
            grab.held = false;
            grab.lastRelease.reset();
            if (const std::optional<HotKeyProblem> problem = grabAll(grab)) {
                // Another program took the combination meanwhile: lost, as a claim that fails is.
                lostGrabs.append({grab.registration, *problem});
                grabs_.removeAt(i);
                continue;
            }
            ++i;
        }
    }
    xcb_flush(connection_);
    suspending_ = false;
    stopsRead_ = Activation::stops();
    // A menu or popover that was open has lost its grab: it closes. Nothing takes the keyboard from
    // where the user typed on meanwhile.
    QMetaObject::invokeMethod(
        mainThread_.get(),
        [this, lostGrabs] {
            Activation::holdBack();
            closePopups();
            for (const auto& [registration, problem] : lostGrabs)
                lost(registration, problem);
        },
        Qt::QueuedConnection);
}

std::optional<HotKeyProblem> HotKeyBackend::grabAll(const Grab& grab)
{
    const QList<quint16> variants = lockVariants(grab.numLock);
    QList<xcb_void_cookie_t> cookies;
    for (quint16 variant : variants) {
        // Asynchronous: the keyboard never freezes at a press, whatever becomes of this process.
        cookies << xcb_grab_key_checked(connection_, 0, root_, quint16(grab.modifiers | variant),
            grab.keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC);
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
    if (problem) {
        for (quint16 variant : grabbed)
            xcb_ungrab_key(connection_, grab.keyCode, root_, quint16(grab.modifiers | variant));
        // A round trip, so that the combination is free for every client once we return.
        std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    return problem;
}

void HotKeyBackend::sync()
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return;
    // The reply comes after every event the server queued for us before it.
    std::free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    std::unique_lock lock(messagesMutex_);
    // Its own answer: one to an earlier sync that timed out says nothing of this one.
    const quint64 ticket = ++syncs_;
    messages_.push_back({Message::sync, 0, {}, ticket});
    lock.unlock();
    const char byte = 'w';
    [[maybe_unused]] const ssize_t n = ::write(wakeWrite_, &byte, 1);
    lock.lock();
    syncDone_.wait_for(lock, std::chrono::seconds(10), [&] { return synced_ >= ticket; });
}

QString HotKeyBackend::keyText(quint32 keyCode) const
{
    if (!connection_ || xcb_connection_has_error(connection_))
        return {};
    const xcb_setup_t* setup = xcb_get_setup(connection_);
    if (keyCode < setup->min_keycode || keyCode > setup->max_keycode)
        return {};
    const Reply<xcb_get_keyboard_mapping_reply_t> mapping(xcb_get_keyboard_mapping_reply(
        connection_, xcb_get_keyboard_mapping(connection_, xcb_keycode_t(keyCode), 1), nullptr));
    tell(Message::wake);
    if (!mapping)
        return {};
    const xcb_keysym_t keysym
        = mapping->keysyms_per_keycode > 0 ? xcb_get_keyboard_mapping_keysyms(mapping.get())[0] : 0;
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
