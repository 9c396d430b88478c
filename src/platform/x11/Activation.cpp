#include "platform/x11/Activation.h"

#include "platform/x11/KeyHold.h"
#include "platform/x11/Reply.h"

#include <QAbstractNativeEventFilter>
#include <QEvent>
#include <QGuiApplication>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>
#include <QWindow>

#include <xcb/xcb.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>

namespace pinwick::x11::Activation {

namespace {

using Clock = std::chrono::steady_clock;
// Input older than this is not what asked for the request at hand (requests follow their input
// on the same turn of the event loop, or a few turns later).
constexpr auto causeWindow = std::chrono::seconds(1);
// _NET_ACTIVE_WINDOW's source indication: a normal application.
constexpr quint32 fromApplication = 1;
// How long requests are held back after a stop, unless the user acts on Pinwick sooner.
constexpr auto heldBackAfterStop = std::chrono::seconds(2);
// XInput 2 device events (Qt reads the pointer through them) carry their time here.
constexpr int xiButtonPress = 4;
constexpr int xiButtonRelease = 5;
constexpr int xiTimeOffset = 12;

std::atomic<unsigned> stopCount {0};

// Defined at the end, away from Xlib's macros.
QByteArray qtDisplayName(QNativeInterface::QX11Application* x11);

QNativeInterface::QX11Application* qtX11()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return nullptr;
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
}

xcb_atom_t atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> reply(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, false, quint16(std::strlen(name)), name), nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QList<quint32> windowList(xcb_connection_t* c, xcb_window_t root, const char* property)
{
    QList<quint32> list;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, false, root, atom(c, property), XCB_ATOM_WINDOW, 0, 4096), nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_WINDOW) {
        const auto* values = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            list.append(values[i]);
    }
    return list;
}

xcb_window_t rootOf(xcb_connection_t* c)
{
    return xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
}

// Whether the server gives the window the keyboard now. Qt's focus window says so too late: Qt reads
// the server's FocusOut when its event loop gets to it and then keeps the window for another 100 ms in
// case a FocusIn follows, while the global shortcut's press is read on a connection of its own.
bool hasKeyboard(xcb_connection_t* c, const QWindow* window)
{
    Reply<xcb_get_input_focus_reply_t> reply(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
    return reply && reply->focus == xcb_window_t(window->winId());
}

bool takesKeyboard(const QWindow* window)
{
    if (!window || !window->isVisible())
        return false;
    const Qt::WindowType type = window->type();
    if (type == Qt::Popup || type == Qt::ToolTip || type == Qt::SplashScreen || type == Qt::Desktop)
        return false;
    return !(window->flags()
        & (Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput | Qt::X11BypassWindowManagerHint));
}

// What the requests need to know, watched from the first use on: the user's latest input on our
// windows or shortcut, and the window of ours that last had the keyboard.
class Watch final : public QObject, public QAbstractNativeEventFilter {
public:
    static Watch* instance()
    {
        static QPointer<Watch> shared;
        if (!shared && qGuiApp) {
            shared = new Watch;
            shared->setParent(qGuiApp);
        }
        return shared;
    }

    ~Watch() override
    {
        if (m_clock)
            xcb_disconnect(m_clock);
    }

    void noteInput(quint32 time)
    {
        m_input = Input {time, Clock::now()};
        m_heldBackUntil.reset();
    }

    void holdBack()
    {
        m_stopsSeen = stopCount.load();
        m_heldBackUntil = Clock::now() + heldBackAfterStop;
    }

    // Whether requests wait: a stop the main thread has not gone on from yet, or just went on from.
    bool heldBack()
    {
        if (m_stopsSeen != stopCount.load())
            return true;
        if (m_heldBackUntil && Clock::now() >= *m_heldBackUntil)
            m_heldBackUntil.reset();
        return m_heldBackUntil.has_value();
    }

    std::optional<quint32> recentInput() const
    {
        if (m_input && Clock::now() - m_input->at < causeWindow)
            return m_input->time;
        return std::nullopt;
    }

    QWindow* lastFocused() const { return m_focused; }

    // The server's time now: a property change of nothing on a window of our own connection comes
    // back stamped with it.
    quint32 serverTime()
    {
        if (!m_clock && !openClock())
            return XCB_CURRENT_TIME;
        xcb_change_property(
            m_clock, XCB_PROP_MODE_APPEND, m_clockWindow, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 0, nullptr);
        xcb_flush(m_clock);
        while (xcb_generic_event_t* event = xcb_wait_for_event(m_clock)) {
            const bool stamped = (event->response_type & 0x7f) == XCB_PROPERTY_NOTIFY;
            const quint32 time = stamped ? reinterpret_cast<xcb_property_notify_event_t*>(event)->time : 0;
            std::free(event);
            if (stamped)
                return time;
        }
        return XCB_CURRENT_TIME;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        switch (event->response_type & 0x7f) {
        case XCB_KEY_PRESS:
        case XCB_KEY_RELEASE:
            noteInput(reinterpret_cast<const xcb_key_press_event_t*>(event)->time);
            break;
        case XCB_BUTTON_PRESS:
        case XCB_BUTTON_RELEASE:
            noteInput(reinterpret_cast<const xcb_button_press_event_t*>(event)->time);
            break;
        case XCB_GE_GENERIC: {
            const auto* generic = reinterpret_cast<const xcb_ge_generic_event_t*>(event);
            if (m_xinput && generic->extension == m_xinput
                && (generic->event_type == xiButtonPress || generic->event_type == xiButtonRelease)) {
                quint32 time = 0;
                std::memcpy(&time, reinterpret_cast<const char*>(event) + xiTimeOffset, sizeof time);
                noteInput(time);
            }
            break;
        }
        default:
            break;
        }
        return false;
    }

private:
    Watch()
    {
        qGuiApp->installNativeEventFilter(this);
        connect(qGuiApp, &QGuiApplication::focusWindowChanged, this, [this](QWindow* window) {
            // A menu or a tooltip taking the keyboard for a moment is no window to come back to.
            if (takesKeyboard(window))
                m_focused = window;
        });
        if (takesKeyboard(QGuiApplication::focusWindow()))
            m_focused = QGuiApplication::focusWindow();
        if (auto* x11 = qtX11()) {
            xcb_connection_t* c = x11->connection();
            Reply<xcb_query_extension_reply_t> reply(xcb_query_extension_reply(c,
                xcb_query_extension(c, quint16(std::strlen("XInputExtension")), "XInputExtension"), nullptr));
            if (reply && reply->present)
                m_xinput = reply->major_opcode;
        }
    }

    bool openClock()
    {
        auto* x11 = qtX11();
        if (!x11 || !x11->display())
            return false;
        xcb_connection_t* c = xcb_connect(qtDisplayName(x11).constData(), nullptr);
        if (xcb_connection_has_error(c)) {
            xcb_disconnect(c);
            return false;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_clockWindow = xcb_generate_id(c);
        const quint32 mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_clockWindow, screen->root, -1, -1, 1, 1, 0,
            XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK, &mask);
        m_clock = c;
        return true;
    }

    struct Input {
        quint32 time;
        Clock::time_point at;
    };
    std::optional<Input> m_input;
    unsigned m_stopsSeen = stopCount.load();
    std::optional<Clock::time_point> m_heldBackUntil;
    QPointer<QWindow> m_focused;
    quint8 m_xinput = 0;
    xcb_connection_t* m_clock = nullptr;
    xcb_window_t m_clockWindow = 0;
};

// Sends the request once the window is mapped: the window manager ignores windows it does not manage.
class WhenExposed final : public QObject {
public:
    WhenExposed(QWindow* window, quint32 time)
        : QObject(window)
        , m_time(time)
        , m_stops(stopCount.load())
    {
        window->installEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* window = static_cast<QWindow*>(watched);
        if (event->type() == QEvent::Expose && window->isExposed()) {
            window->removeEventFilter(this);
            deleteLater();
            // Asked for before a stop: the user has typed on elsewhere since.
            if (stopCount.load() == m_stops)
                request(window, m_time);
        }
        return false;
    }

private:
    quint32 m_time;
    unsigned m_stops;
};

} // namespace

void noteUserInput(quint32 serverTime)
{
    if (Watch* watch = Watch::instance())
        watch->noteInput(serverTime);
}

std::function<QWindow*(QWindow*)>& chooser()
{
    static std::function<QWindow*(QWindow*)> choose;
    return choose;
}

void setChooser(std::function<QWindow*(QWindow* lastFocused)> choose)
{
    chooser() = std::move(choose);
}

QWindow* target()
{
    Watch* watch = Watch::instance();
    if (!watch)
        return nullptr;
    QWindow* focused = watch->lastFocused();
    if (!takesKeyboard(focused))
        focused = nullptr;
    if (chooser()) {
        if (QWindow* chosen = chooser()(focused); takesKeyboard(chosen))
            return chosen;
    }
    if (focused)
        return focused;
    QList<QWindow*> candidates;
    for (QWindow* window : QGuiApplication::topLevelWindows()) {
        if (takesKeyboard(window))
            candidates.append(window);
    }
    if (candidates.isEmpty())
        return nullptr;
    // The window manager's stacking order, top last; the newest window without one.
    if (auto* x11 = qtX11()) {
        const QList<quint32> stacking
            = windowList(x11->connection(), rootOf(x11->connection()), "_NET_CLIENT_LIST_STACKING");
        for (auto it = stacking.crbegin(); it != stacking.crend(); ++it) {
            for (QWindow* window : candidates) {
                if (window->winId() == *it)
                    return window;
            }
        }
    }
    return candidates.last();
}

bool request(QWindow* window, quint32 serverTime)
{
    auto* x11 = qtX11();
    if (!window || !x11)
        return false;
    if (Watch* watch = Watch::instance(); watch && watch->heldBack())
        return false;
    if (!window->isExposed()) {
        new WhenExposed(window, serverTime);
        return true;
    }
    xcb_connection_t* c = x11->connection();
    const xcb_window_t root = rootOf(c);
    const auto id = xcb_window_t(window->winId());
    if (windowList(c, root, "_NET_SUPPORTING_WM_CHECK").isEmpty()) {
        // No window manager to ask: the keyboard is ours to set.
        window->raise();
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, id, serverTime);
        xcb_flush(c);
        return true;
    }
    QWindow* current = QGuiApplication::focusWindow();
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = id;
    event.type = atom(c, "_NET_ACTIVE_WINDOW");
    event.data.data32[0] = fromApplication;
    event.data.data32[1] = serverTime;
    event.data.data32[2] = current ? xcb_window_t(current->winId()) : xcb_window_t(XCB_WINDOW_NONE);
    xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
    xcb_flush(c);
    return true;
}

void give(QWindow* window)
{
    Watch* watch = Watch::instance();
    auto* x11 = qtX11();
    if (!watch || !window || !x11 || (window->isExposed() && hasKeyboard(x11->connection(), window)))
        return;
    const std::optional<quint32> input = watch->recentInput();
    request(window, input ? *input : watch->serverTime());
}

void insist(QWindow* window)
{
    Watch* watch = Watch::instance();
    if (!watch || !window || !qtX11())
        return;
    const std::optional<quint32> input = watch->recentInput();
    request(window, input ? *input : watch->serverTime());
}

quint32 serverTime()
{
    Watch* watch = Watch::instance();
    return watch && qtX11() ? watch->serverTime() : 0;
}

void bringForward()
{
    Watch* watch = Watch::instance();
    QWindow* window = target();
    auto* x11 = qtX11();
    if (!watch || !window || !x11 || hasKeyboard(x11->connection(), window))
        return;
    KeyHold::ask(quint32(window->winId()));
    const std::optional<quint32> input = watch->recentInput();
    request(window, input ? *input : watch->serverTime());
}

void noteStop()
{
    stopCount.fetch_add(1);
}

unsigned stops()
{
    return stopCount.load();
}

void holdBack()
{
    if (Watch* watch = Watch::instance())
        watch->holdBack();
}

std::function<void()> standard()
{
    Watch::instance();
    return [] { bringForward(); };
}

} // namespace pinwick::x11::Activation

#include <X11/Xlib.h>

namespace pinwick::x11::Activation {
namespace {

QByteArray qtDisplayName(QNativeInterface::QX11Application* x11)
{
    return QByteArray(DisplayString(x11->display()));
}

} // namespace
} // namespace pinwick::x11::Activation
