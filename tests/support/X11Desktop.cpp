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
        QTimer::singleShot(0, [&reached] { reached = true; });
        settle([&] { return reached; }, 60'000);
    }
}

namespace {

xcb_connection_t* connection()
{
    const auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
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
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, false, window, atom->atom, type, 0, count), nullptr);
    QList<quint32> list;
    if (reply && reply->format == 32) {
        const auto* data = static_cast<const quint32*>(xcb_get_property_value(reply));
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
    const quint32 focus = reply ? reply->focus : 0;
    std::free(reply);
    return focus == quint32(window->winId());
}

bool stackedAbove(const QWidget* upper, const QWidget* lower)
{
    const QList<quint32> order = propertyValues(rootWindow(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW);
    const qsizetype up = order.indexOf(quint32(upper->winId()));
    const qsizetype down = order.indexOf(quint32(lower->winId()));
    return up >= 0 && down >= 0 && up > down;
}

WindowEvents::WindowEvents(QEvent::Type type)
    : m_type(type)
{
    QCoreApplication::instance()->installEventFilter(this);
}

bool WindowEvents::waitForMore(int seen, int milliseconds)
{
    return settle([&] { return m_count > seen; }, milliseconds);
}

bool WindowEvents::eventFilter(QObject* watched, QEvent* event)
{
    // From the window system; the window gets it first, its widgets may see it again.
    if (event->type() == m_type && event->spontaneous() && qobject_cast<QWindow*>(watched))
        ++m_count;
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
    settle([&] { return QFileInfo::exists(flag) || !m_program->running(); }, 280'000);
    return QFileInfo::exists(flag);
}

} // namespace pinwick::test
