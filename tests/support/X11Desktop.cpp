/*
 * Lets GUI tests wait for and check what the X server and window manager really did. The free
 * functions ask over Qt's own xcb connection and answer empty, 0 or false without one, while
 * KeyReceiver opens a second connection and acts as a foreign client. Waits that need Qt events go
 * through settle(), which polls a condition while running the event loop; KeyReceiver polls with
 * plain sleeps instead. Openbox builds on Program, whose destructor ends the process.
 */
#include "X11Desktop.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>

namespace pinwick::test {

bool settle(const std::function<bool()>& done, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // processEvents returns once nothing is pending, so the sleep keeps this from spinning, and
    // the second call handles what arrived meanwhile. The condition is asked many times, and once
    // more after the deadline, so it must bear repeated calls.
    while (!done() && timer.elapsed() < milliseconds) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    return done();
}

void drainEvents(int rounds)
{
    for (int round = 0; round < rounds; ++round) {
        bool reached = false;
        // A round ends when its own zero timer has fired. The next round starts a new timer, which
        // gives events queued by this round's handlers their turn.
        QTimer::singleShot(0, [&reached] { reached = true; });
        settle([&] { return reached; }, 60'000);
    }
}

namespace {

xcb_connection_t* connection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    // The interface is null when Qt runs on another platform plugin, such as offscreen.
    return x11 ? x11->connection() : nullptr;
}

} // namespace

QList<quint32> propertyValues(quint32 window, const char* name, quint32 type, quint32 count)
{
    xcb_connection_t* c = connection();
    if (!c)
        return {};
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, quint16(std::strlen(name)), name), nullptr);
    if (!atom)
        return {};
    // The length is counted in 32-bit units, so a count of 1024 reads at most 4096 bytes.
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, false, window, atom->atom, type, 0, count), nullptr);
    QList<quint32> list;
    // An unset property has format 0, and one of another type comes with no data, so both give an
    // empty list.
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
        // The value length is in bytes: 12 bytes make three values.
        for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
            list.append(data[i]);
    }
    std::free(reply);
    std::free(atom);
    return list;
}

quint32 rootWindow()
{
    xcb_connection_t* c = connection();
    return c ? xcb_setup_roots_iterator(xcb_get_setup(c)).data->root : 0;
}

bool managed(const QWidget* window)
{
    // winId() would create a native window, so a widget without a window handle is answered before
    // that call.
    return window && window->windowHandle()
        && propertyValues(rootWindow(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW)
               .contains(quint32(window->winId()));
}

bool keysGoTo(const QWidget* window)
{
    xcb_connection_t* c = connection();
    if (!c || !window)
        return false;
    xcb_get_input_focus_reply_t* reply = xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr);
    // Besides a window, the focus can be 0 (none) or 1 (pointer root); neither equals a real
    // window's id.
    const quint32 focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus == quint32(window->winId());
}

bool stackedAbove(const QWidget* upper, const QWidget* lower)
{
    // The list runs from bottom to top, so a later index is higher: in {a, b, c}, c at 2 is above
    // a at 0. A window missing from it has index -1 and makes the answer false.
    const QList<quint32> order = propertyValues(rootWindow(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const qsizetype up = order.indexOf(quint32(upper->winId()));
    const qsizetype down = order.indexOf(quint32(lower->winId()));
    return up >= 0 && down >= 0 && up > down;
}

WindowEvents::WindowEvents(QEvent::Type type)
    : m_type(type)
{
    // A filter on the application object sees the events of all objects in its thread, so
    // eventFilter() has to pick out the windows.
    QCoreApplication::instance()->installEventFilter(this);
}

// Take `seen` from count() before the action that causes the event; one that arrives before this
// call then still counts.
bool WindowEvents::waitForMore(int seen, int milliseconds)
{
    return settle([&] { return m_count > seen; }, milliseconds);
}

bool WindowEvents::eventFilter(QObject* watched, QEvent* event)
{
    // From the window system; the window gets it first, its widgets may see it again.
    if (event->type() == m_type && event->spontaneous() && qobject_cast<QWindow*>(watched))
        ++m_count;
    // Events are counted but passed on, so the application behaves as it would without the filter.
    return false;
}

Program::Program(const QString& program, const QStringList& arguments)
{
    m_process.start(program, arguments);
}

Program::~Program()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    // A polite request comes first, then a forced end after three seconds. The last wait collects
    // the killed process before QProcess is destroyed, and returns at once if it has already
    // ended.
    m_process.terminate();
    if (!m_process.waitForFinished(3000))
        m_process.kill();
    m_process.waitForFinished(3000);
}

bool Openbox::start()
{
    if (!m_ready.isValid())
        return false;
    const QString flag = m_ready.filePath(QStringLiteral("ready"));
    m_program = std::make_unique<Program>(QStringLiteral("openbox"),
        QStringList {
            QStringLiteral("--sm-disable"), QStringLiteral("--startup"), QStringLiteral("touch ") + flag});
    // A busy machine can take long to start it; an idle one returns at once. Only its end, or the
    // test's own time limit, stops the wait.
    if (!m_program->started())
        return false;
    // Watching the process as well lets an early exit end the wait at once; the flag file alone
    // decides the result.
    settle([&] { return QFileInfo::exists(flag) || !m_program->running(); }, 280'000);
    return QFileInfo::exists(flag);
}

// The null arguments make xcb take the display from the DISPLAY variable, so this client meets the
// same server as the programs under test.
struct KeyReceiver::Connection {
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    xcb_window_t window = 0;
    xcb_keycode_t min = 0;
    // The unshifted keysym of each key code.
    QList<quint32> symbols;
};

KeyReceiver::KeyReceiver()
    : m_x(std::make_unique<Connection>())
{
    xcb_connection_t* c = m_x->c;
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    m_x->window = xcb_generate_id(c);
    const quint32 mask = XCB_EVENT_MASK_KEY_PRESS;
    xcb_create_window(c, XCB_COPY_FROM_PARENT, m_x->window, screen->root, 600, 600, 200, 100, 0,
        XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, XCB_CW_EVENT_MASK, &mask);
    const char title[] = "another program";
    xcb_change_property(
        c, XCB_PROP_MODE_REPLACE, m_x->window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, sizeof title - 1, title);
    xcb_map_window(c, m_x->window);
    const xcb_setup_t* setup = xcb_get_setup(c);
    m_x->min = setup->min_keycode;
    // Both ends are included: key codes 8 to 255 make 248.
    const int count = setup->max_keycode - setup->min_keycode + 1;
    // Waiting for this reply also flushes the requests queued above, so the window is created and
    // mapped without a separate flush.
    xcb_get_keyboard_mapping_reply_t* mapping = xcb_get_keyboard_mapping_reply(
        c, xcb_get_keyboard_mapping(c, setup->min_keycode, quint8(count)), nullptr);
    if (mapping) {
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(mapping);
        // Each key code has a row of keysyms whose first entry is the unshifted one: with 7 per
        // code, the row at index 2 starts at 14.
        for (int i = 0; i < count; ++i)
            m_x->symbols.append(mapping->keysyms_per_keycode ? keysyms[i * mapping->keysyms_per_keycode] : 0);
    }
    std::free(mapping);
}

KeyReceiver::~KeyReceiver()
{
    xcb_disconnect(m_x->c);
}

bool KeyReceiver::hasKeyboard() const
{
    xcb_get_input_focus_reply_t* reply
        = xcb_get_input_focus_reply(m_x->c, xcb_get_input_focus(m_x->c), nullptr);
    const bool mine = reply && reply->focus == m_x->window;
    std::free(reply);
    return mine;
}

quint32 KeyReceiver::window() const
{
    return m_x->window;
}

// The server refuses focus to a window that is not viewable, and mapping may have to pass through
// the window manager first. The window manager can also move the focus, so each attempt is
// confirmed by hasKeyboard() and repeated until the deadline.
bool KeyReceiver::takeKeyboard()
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 20'000) {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            m_x->c, xcb_get_window_attributes(m_x->c, m_x->window), nullptr);
        const bool viewable = attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        if (viewable) {
            xcb_set_input_focus(m_x->c, XCB_INPUT_FOCUS_POINTER_ROOT, m_x->window, XCB_CURRENT_TIME);
            if (hasKeyboard())
                return true;
        }
        QThread::msleep(20);
    }
    return false;
}

QString KeyReceiver::typed()
{
    // Polling does not block; it returns null once no event is waiting. Keys add up in m_typed
    // across calls, so text read earlier stays part of the answer.
    while (xcb_generic_event_t* event = xcb_poll_for_event(m_x->c)) {
        // The mask drops the top bit, which marks events sent by another client rather than the
        // server.
        if ((event->response_type & 0x7f) == XCB_KEY_PRESS) {
            const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
            // The table starts at the lowest key code: with a minimum of 8, code 38 is entry 30. A
            // code outside the table becomes 0 and adds nothing.
            const qsizetype i = key->detail - m_x->min;
            const quint32 symbol = i >= 0 && i < m_x->symbols.size() ? m_x->symbols[i] : 0;
            // Latin-1 keysyms are their letters; modifiers and other keys that type nothing are left out.
            if (symbol >= 0x20 && symbol <= 0x7e)
                m_typed += QChar(char16_t(symbol));
        }
        std::free(event);
    }
    return m_typed;
}

bool KeyReceiver::waitFor(const QString& text, int milliseconds)
{
    QElapsedTimer timer;
    timer.start();
    // typed() returns everything since construction, so text that arrived before this call
    // satisfies the wait immediately.
    while (!typed().contains(text) && timer.elapsed() < milliseconds)
        QThread::msleep(10);
    return typed().contains(text);
}

} // namespace pinwick::test
