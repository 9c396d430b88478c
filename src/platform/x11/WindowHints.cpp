#include "platform/x11/WindowHints.h"

#include "platform/x11/Compositor.h"
#include "platform/x11/Reply.h"

#include <QCoreApplication>
#include <QEvent>
#include <QExposeEvent>
#include <QGuiApplication>
#include <QResizeEvent>
#include <QtGui/qguiapplication_platform.h>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <memory>

namespace pinwick::x11 {

namespace {

constexpr quint32 allDesktops = 0xFFFFFFFF;
constexpr quint32 stateAdd = 1;
constexpr quint32 normalSource = 1;

xcb_connection_t* qtConnection()
{
    if (!isX11())
        return nullptr;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    return x11 ? x11->connection() : nullptr;
}

// Atoms are asked for once per run.
struct Atoms {
    xcb_atom_t desktop = 0, state = 0, sticky = 0, skipTaskbar = 0, skipPager = 0;
};

const Atoms& atoms(xcb_connection_t* c)
{
    static Atoms cached;
    static bool done = false;
    if (!done) {
        const char* names[] = {"_NET_WM_DESKTOP", "_NET_WM_STATE", "_NET_WM_STATE_STICKY",
            "_NET_WM_STATE_SKIP_TASKBAR", "_NET_WM_STATE_SKIP_PAGER"};
        xcb_intern_atom_cookie_t cookies[5];
        for (int i = 0; i < 5; ++i)
            cookies[i] = xcb_intern_atom(c, false, quint16(std::strlen(names[i])), names[i]);
        xcb_atom_t* slots[]
            = {&cached.desktop, &cached.state, &cached.sticky, &cached.skipTaskbar, &cached.skipPager};
        for (int i = 0; i < 5; ++i) {
            Reply<xcb_intern_atom_reply_t> reply(xcb_intern_atom_reply(c, cookies[i], nullptr));
            *slots[i] = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        }
        done = true;
    }
    return cached;
}

xcb_get_property_cookie_t askState(xcb_connection_t* c, xcb_window_t window)
{
    return xcb_get_property(c, false, window, atoms(c).state, XCB_ATOM_ATOM, 0, 64);
}

QList<xcb_atom_t> stateAtoms(xcb_connection_t* c, xcb_get_property_cookie_t asked)
{
    QList<xcb_atom_t> list;
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(c, asked, nullptr));
    if (reply && reply->format == 32 && reply->type == XCB_ATOM_ATOM) {
        const auto* values = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
        const int count = xcb_get_property_value_length(reply.get()) / 4;
        for (int i = 0; i < count; ++i)
            list.append(values[i]);
    }
    return list;
}

xcb_window_t rootOf(xcb_connection_t* c, xcb_window_t window)
{
    Reply<xcb_get_geometry_reply_t> reply(xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr));
    return reply ? reply->root : xcb_window_t(XCB_WINDOW_NONE);
}

void sendToRoot(xcb_connection_t* c, xcb_window_t root, xcb_window_t window, xcb_atom_t type,
    std::initializer_list<quint32> data)
{
    xcb_client_message_event_t event {};
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = type;
    int i = 0;
    for (quint32 value : data)
        event.data.data32[i++] = value;
    xcb_send_event(c, false, root, XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
        reinterpret_cast<const char*>(&event));
}

// Asks whoever paints the desktop (a compositor) to paint these parts of it again: a synthetic
// Expose of the root window, which compositors take as damage there.
void exposeDesktop(xcb_connection_t* c, xcb_window_t root, const QList<QRect>& parts)
{
    const QRect reach(0, 0, 0x7FFF, 0x7FFF);
    for (const QRect& part : parts) {
        const QRect r = part.intersected(reach);
        if (r.isEmpty())
            continue;
        xcb_expose_event_t event {};
        event.response_type = XCB_EXPOSE;
        event.window = root;
        event.x = quint16(r.x());
        event.y = quint16(r.y());
        event.width = quint16(r.width());
        event.height = quint16(r.height());
        event.count = 0;
        xcb_send_event(c, false, root, XCB_EVENT_MASK_EXPOSURE, reinterpret_cast<const char*>(&event));
    }
    xcb_flush(c);
}

// The window's place on the screen in device pixels.
QRect nativeGeometry(const QWidget* window)
{
    const qreal ratio = window->windowHandle() ? window->windowHandle()->devicePixelRatio() : 1.0;
    const QRect g = window->geometry();
    return QRect(QPoint(qRound(g.x() * ratio), qRound(g.y() * ratio)),
        QSize(qRound(g.width() * ratio), qRound(g.height() * ratio)));
}

// Beyond a window's edges, as far as a compositor's shadow usually reaches (xcompmgr's default
// reaches 21 pixels), with room for larger settings.
constexpr int shadowReach = 64;

} // namespace

bool isX11()
{
    return qGuiApp && QGuiApplication::platformName() == QLatin1String("xcb");
}

WindowHints::WindowHints(QWidget* window, Outline outline)
    : QObject(window)
    , m_window(window)
    , m_outline(std::move(outline))
{
    window->setAttribute(Qt::WA_TranslucentBackground);
    window->installEventFilter(this);
    if (Compositor* compositor = isX11() ? Compositor::instance() : nullptr)
        connect(compositor, &Compositor::changed, this, &WindowHints::compositorChanged);
}

WindowHints* WindowHints::attach(QWidget* window, Outline outline)
{
    if (!window)
        return nullptr;
    if (WindowHints* existing = of(window)) {
        existing->setOutline(std::move(outline));
        return existing;
    }
    auto* hints = new WindowHints(window, std::move(outline));
    if (window->isVisible()) {
        apply(window);
        hints->updateMask();
    }
    return hints;
}

WindowHints* WindowHints::of(const QWidget* window)
{
    return window ? window->findChild<WindowHints*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

bool WindowHints::apply(QWidget* window, bool neverMapped)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created) || !window->isWindow())
        return false;
    const auto id = xcb_window_t(window->winId());
    const Atoms& a = atoms(c);

    // Properties: read by the window manager when the window is mapped.
    xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.desktop, XCB_ATOM_CARDINAL, 32, 1, &allDesktops);
    if (neverMapped) {
        // Nothing set yet to keep, and nothing to tell a window manager: no wait for the server
        // (at start this runs for every card).
        const xcb_atom_t state[] = {a.sticky, a.skipTaskbar, a.skipPager};
        xcb_change_property(c, XCB_PROP_MODE_REPLACE, id, a.state, XCB_ATOM_ATOM, 32, 3, state);
        xcb_flush(c);
        return true;
    }
    // Both questions go out together: one wait for the server instead of two.
    const xcb_get_property_cookie_t askedState = askState(c, id);
    const xcb_get_window_attributes_cookie_t askedAttributes = xcb_get_window_attributes(c, id);
    QList<xcb_atom_t> state = stateAtoms(c, askedState);
    for (xcb_atom_t wanted : {a.sticky, a.skipTaskbar, a.skipPager})
        if (!state.contains(wanted))
            state.append(wanted);
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, id, a.state, XCB_ATOM_ATOM, 32, quint32(state.size()), state.constData());

    // A mapped window changes them through the window manager.
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, askedAttributes, nullptr));
    if (attributes && attributes->map_state != XCB_MAP_STATE_UNMAPPED) {
        const xcb_window_t root = rootOf(c, id);
        sendToRoot(c, root, id, a.desktop, {allDesktops, normalSource});
        sendToRoot(c, root, id, a.state, {stateAdd, a.skipTaskbar, a.skipPager, normalSource});
        sendToRoot(c, root, id, a.state, {stateAdd, a.sticky, 0, normalSource});
    }
    xcb_flush(c);
    return true;
}

void WindowHints::setOutline(Outline outline)
{
    m_outline = std::move(outline);
    updateMask();
}

void WindowHints::updateMask()
{
    if (!m_window || !isX11())
        return;
    Compositor* compositor = Compositor::instance();
    const bool mask = !(compositor && compositor->isRunning());
    if (mask) {
        const QSize size = m_window->size();
        m_window->setMask(m_outline ? m_outline(size) : QRegion(QRect(QPoint(0, 0), size)));
    } else if (m_masked) {
        m_window->clearMask();
    }
    m_masked = mask;
}

bool WindowHints::eventFilter(QObject* watched, QEvent* event)
{
    if (m_window && watched == m_window->windowHandle()) {
        // Exposed once the window manager's frame around it is mapped too.
        if (event->type() == QEvent::Expose && m_settle && m_window->windowHandle()->isExposed()) {
            m_settle = false;
            m_paintHeld = m_holdPaint;
            QTimer::singleShot(0, this, [this] { settleCompositor(); });
        }
        // Held: Qt paints a window only once it has been told it is exposed.
        if (event->type() == QEvent::Expose && m_paintHeld)
            return true;
        // The window system reports the size it gave the window.
        if (event->type() == QEvent::Resize && m_nudged
            && static_cast<QResizeEvent*>(event)->size() != *m_nudged) {
            // The window manager has sized the frame: the compositor heard of it before any paint,
            // which ending the nudge lets come, once Qt has taken the new size.
            QTimer::singleShot(0, this, [this] { endNudge(); });
        }
        return false;
    }
    if (watched != m_window)
        return false;
    switch (event->type()) {
    case QEvent::Show:
        // Sent before the window is mapped; the first one before it was ever mapped.
        apply(m_window, !m_shownBefore);
        m_shownAt = nativeGeometry(m_window);
        m_shownBefore = true;
        updateMask();
        if (QWindow* handle = m_window->windowHandle()) {
            handle->removeEventFilter(this);
            handle->installEventFilter(this);
            m_settle = isX11() && !m_masked;
            m_holdPaint = m_settle;
            m_paintHeld = false;
        }
        // Once more after the window manager has taken the window in.
        QTimer::singleShot(0, this, [this] {
            if (m_window && m_window->isVisible())
                apply(m_window);
        });
        break;
    case QEvent::Resize:
        if (m_masked)
            updateMask();
        break;
    default:
        break;
    }
    return false;
}

void WindowHints::compositorChanged(bool running)
{
    updateMask();
    if (running && m_window && m_window->isVisible() && !m_masked) {
        if (m_window->windowHandle() && m_window->windowHandle()->isExposed())
            QTimer::singleShot(0, this, [this] { settleCompositor(); });
        else
            m_settle = true;
    }
}

void WindowHints::settleCompositor()
{
    if (!m_window || !m_window->isVisible() || m_masked || m_nudged) {
        releasePaint();
        return;
    }
    const QSize size = m_window->size();
    m_nudged = size;
    m_window->resize(size + QSize(0, 1));
    // A window manager that never reports the grown size does not keep the window at it either.
    QTimer::singleShot(500, this, [this] { endNudge(); });
}

void WindowHints::releasePaint()
{
    m_holdPaint = false;
    if (!m_paintHeld)
        return;
    m_paintHeld = false;
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    if (!handle || !m_window->isVisible() || !handle->isExposed())
        return;
    QExposeEvent expose(QRegion(QRect(QPoint(0, 0), handle->size())));
    QCoreApplication::sendEvent(handle, &expose);
}

void WindowHints::endNudge()
{
    releasePaint();
    if (!m_nudged)
        return;
    const QSize size = *m_nudged;
    m_nudged.reset();
    if (!m_window)
        return;
    // Unless the window was sized meanwhile.
    if (m_window->size() == size + QSize(0, 1))
        m_window->resize(size);
    // The shadow is gone from the window once its size changed, but the compositor may have painted it
    // beyond the window's edges too, where it repaints only on damage: it stays there until something
    // else changes that part of the desktop. Its places are where the window was mapped and where it is.
    if (xcb_connection_t* c = qtConnection(); c && m_window->testAttribute(Qt::WA_WState_Created)) {
        const QMargins reach(shadowReach, shadowReach, shadowReach, shadowReach);
        QList<QRect> parts {nativeGeometry(m_window) + reach};
        if (m_shownAt && !m_shownAt->isEmpty() && *m_shownAt + reach != parts.first())
            parts.append(*m_shownAt + reach);
        exposeDesktop(c, rootOf(c, xcb_window_t(m_window->winId())), parts);
    }
}

std::optional<HintState> readHints(const QWidget* window)
{
    xcb_connection_t* c = qtConnection();
    if (!c || !window || !window->testAttribute(Qt::WA_WState_Created))
        return std::nullopt;
    const auto id = xcb_window_t(window->winId());
    const Atoms& a = atoms(c);
    HintState hints;
    Reply<xcb_get_property_reply_t> desktop(xcb_get_property_reply(
        c, xcb_get_property(c, false, id, a.desktop, XCB_ATOM_CARDINAL, 0, 1), nullptr));
    if (desktop && desktop->format == 32 && xcb_get_property_value_length(desktop.get()) == 4)
        hints.everyDesktop
            = *static_cast<const quint32*>(xcb_get_property_value(desktop.get())) == allDesktops;
    const QList<xcb_atom_t> state = stateAtoms(c, askState(c, id));
    hints.sticky = state.contains(a.sticky);
    hints.skipTaskbar = state.contains(a.skipTaskbar);
    hints.skipPager = state.contains(a.skipPager);
    return hints;
}

} // namespace pinwick::x11
