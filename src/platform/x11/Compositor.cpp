/*
 * Caches whether a selection owner exists, fed by a private X connection. The constructor sets up
 * the watch and takes the first reading; from then on the socket notifier runs readEvents(), which
 * drains the queue and has refresh() ask the server when a selection event was in it. If a setup
 * step fails, m_x stays null, the answer stays false and both methods return at once.
 */
#include "platform/x11/Compositor.h"

#include <QByteArray>
#include <QGuiApplication>
#include <QPointer>
#include <QSocketNotifier>
#include <QtGui/qguiapplication_platform.h>

#include <X11/extensions/Xfixes.h>
#include <X11/Xlib.h>

namespace pinwick::x11 {

struct Compositor::Connection {
    Display* display = nullptr;
    Window root = 0;
    Atom selection = 0;
    int fixesEvents = 0;
    std::unique_ptr<QSocketNotifier> notifier;

    ~Connection()
    {
        // The notifier watches the display's descriptor, so it must go before XCloseDisplay closes
        // that.
        notifier.reset();
        if (display)
            XCloseDisplay(display);
    }
};

Compositor* Compositor::instance()
{
    // Turns null when the application deletes its child, so no dangling pointer is handed out.
    static QPointer<Compositor> shared;
    if (!shared && qGuiApp) {
        shared = new Compositor;
        // Lives as long as the application; it is made on the main thread.
        shared->setParent(qGuiApp);
    }
    return shared;
}

Compositor::Compositor()
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    if (!x11 || !x11->display())
        return;
    // A connection of our own, so our selection events never mix with Qt's.
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(DisplayString(x11->display()));
    if (!connection->display)
        return;
    Display* display = connection->display;
    int errors = 0;
    if (!XFixesQueryExtension(display, &connection->fixesEvents, &errors))
        return;
    int screen = DefaultScreen(display);
    connection->root = RootWindow(display, screen);
    const QByteArray name = "_NET_WM_CM_S" + QByteArray::number(screen);
    connection->selection = XInternAtom(display, name.constData(), False);
    XFixesSelectSelectionInput(display, connection->root, connection->selection,
        XFixesSetSelectionOwnerNotifyMask | XFixesSelectionWindowDestroyNotifyMask
            | XFixesSelectionClientCloseNotifyMask);
    connection->notifier
        = std::make_unique<QSocketNotifier>(ConnectionNumber(display), QSocketNotifier::Read);
    connect(connection->notifier.get(), &QSocketNotifier::activated, this, [this] { readEvents(); });
    m_x = std::move(connection);
    // Asked only after the events are selected: a change between the two steps still arrives as an
    // event.
    m_running = XGetSelectionOwner(display, m_x->selection) != None;
    readEvents();
}

Compositor::~Compositor() = default;

void Compositor::refresh()
{
    if (!m_x)
        return;
    const bool running = XGetSelectionOwner(m_x->display, m_x->selection) != None;
    if (running != m_running) {
        // Stored before the signal, so a slot that calls isRunning() sees the new value.
        m_running = running;
        Q_EMIT changed(running);
    }
    // Waiting for the reply may have moved events into Xlib's queue, where the notifier would not
    // see them. The mutual calls end once a pass finds no selection event.
    readEvents();
}

void Compositor::readEvents()
{
    if (!m_x)
        return;
    bool seen = false;
    while (XPending(m_x->display) > 0) {
        XEvent event;
        XNextEvent(m_x->display, &event);
        // Several events lead to one query; their contents are not used, as refresh() asks for the
        // current owner.
        if (event.type == m_x->fixesEvents + XFixesSelectionNotify)
            seen = true;
    }
    if (seen)
        refresh();
}

} // namespace pinwick::x11
