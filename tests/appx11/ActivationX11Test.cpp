// The shipped program brings itself forward while another program has the keyboard: bin/pinwick under
// openbox, with a window of this test process as the other program; and the request itself, in process.

#include "platform/x11/Activation.h"
#include "platform/x11/WindowHints.h"

#include "TestEnvironment.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <QThread>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>

using namespace pinwick;
using pinwick::test::settle;

namespace {

xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

QList<quint32> values(xcb_window_t window, const char* name, xcb_atom_t type, quint32 count)
{
    return test::propertyValues(window, name, type, count);
}

std::optional<quint32> cardinal(xcb_window_t window, const char* name, xcb_atom_t type)
{
    const QList<quint32> list = values(window, name, type, 1);
    return list.isEmpty() ? std::nullopt : std::optional<quint32>(list.first());
}

// The window the window manager says is active, and the process it belongs to.
quint32 activeWindow()
{
    return cardinal(root(), "_NET_ACTIVE_WINDOW", XCB_ATOM_WINDOW).value_or(0);
}

std::optional<quint32> processOf(quint32 window)
{
    return window ? cardinal(window, "_NET_WM_PID", XCB_ATOM_CARDINAL) : std::nullopt;
}

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(10'000)) << arguments.join(' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

// Waits without running Qt's event loop, so that Qt takes in nothing the server says meanwhile.
bool waitUnseen(const std::function<bool()>& done, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(5);
    }
    return true;
}

// A window of another X client, managed by the window manager.
class OtherClient {
public:
    OtherClient()
        : m_connection(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        m_window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, m_window, screen->root, 700, 500, 300, 200, 0,
            XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual, 0, nullptr);
        xcb_map_window(m_connection, m_window);
        xcb_flush(m_connection);
    }
    ~OtherClient() { xcb_disconnect(m_connection); }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    xcb_window_t window() const { return m_window; }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_window = 0;
};

bool managed(quint32 window)
{
    return values(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 1024).contains(window);
}

class OnOpenbox : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11::isX11());
        ASSERT_TRUE(windowManager.start());
    }

    test::Openbox windowManager;
};

// Qt takes a window's loss of the keyboard in late: it reads the server's FocusOut when its event loop
// gets to it, and then keeps the window as the focus window for another 100 ms in case a FocusIn follows.
// A request made meanwhile (the global shortcut's press is read on a connection of its own) must still
// reach the window manager.
class ActivationRequest : public OnOpenbox { };

TEST_F(ActivationRequest, IsSentBeforeQtHasSeenTheKeyboardGo)
{
    x11::Activation::standard(); // watches our focus from here on
    OtherClient other;
    ASSERT_TRUE(settle([&] { return managed(other.window()); }, 10'000));

    QWidget ours;
    ours.setWindowTitle(QStringLiteral("Ours"));
    ours.setGeometry(100, 100, 300, 200);
    ours.show();
    ours.activateWindow();
    ASSERT_TRUE(settle(
        [&] {
            return activeWindow() == ours.winId() && QGuiApplication::focusWindow() == ours.windowHandle();
        },
        10'000));

    // The other program takes the keyboard; Qt has not been told yet.
    xdotool({QStringLiteral("windowactivate"), QString::number(other.window())});
    ASSERT_TRUE(waitUnseen([&] { return activeWindow() == other.window(); }, 10'000)) << activeWindow();
    ASSERT_EQ(QGuiApplication::focusWindow(), ours.windowHandle());

    x11::Activation::bringForward();
    EXPECT_TRUE(settle([&] { return activeWindow() == ours.winId(); }, 10'000)) << activeWindow();
}

class Activation : public OnOpenbox {
protected:
    void SetUp() override
    {
        OnOpenbox::SetUp();
        if (HasFatalFailure())
            return;
        // A user who has seen the welcome and the lessons: the desk starts at once, with the global
        // shortcut (Ctrl+Alt+P) that only a run on the user's own notes claims.
        const QString settings = test::environment().configHome + QStringLiteral("/pinwick");
        ASSERT_TRUE(QDir().mkpath(settings));
        QFile file(settings + QStringLiteral("/settings.json"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"WelcomeSeen": 7, "TourSeen": true, "WalkthroughSeen": 2})");
        file.close();

        other.setWindowTitle(QStringLiteral("Another program"));
        other.setGeometry(700, 500, 300, 200);
        other.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&other));
    }

    void TearDown() override
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(10'000))
            app.kill();
        app.waitForFinished(5000);
    }

    bool isPinwicks(quint32 window)
    {
        const std::optional<quint32> owner = processOf(window);
        return owner && qint64(*owner) == app.processId();
    }

    bool pinwickIsActive() { return isPinwicks(activeWindow()); }

    // The heights of Pinwick's shown windows, added up: Hide All folds the stack to its ribbon.
    int pinwickHeight()
    {
        int height = 0;
        for (quint32 window : values(root(), "_NET_CLIENT_LIST", XCB_ATOM_WINDOW, 1024)) {
            if (!isPinwicks(window))
                continue;
            xcb_get_geometry_reply_t* geometry
                = xcb_get_geometry_reply(connection(), xcb_get_geometry(connection(), window), nullptr);
            height += geometry ? geometry->height : 0;
            std::free(geometry);
        }
        return height;
    }

    // The other program takes the keyboard, as a pager or a click would give it.
    void focusOther()
    {
        xdotool({QStringLiteral("windowactivate"), QString::number(other.winId())});
        ASSERT_TRUE(settle([&] { return activeWindow() == other.winId(); }, 10'000)) << activeWindow();
    }

    QWidget other;
    QProcess app;
};

TEST_F(Activation, ASecondStartAndShowAllBringPinwickForward)
{
    app.setProgram(QStringLiteral(PINWICK_APP_PATH));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    app.start();
    ASSERT_TRUE(app.waitForStarted(10'000));
    // Its first window comes forward at the start.
    ASSERT_TRUE(settle([&] { return pinwickIsActive(); }, 30'000)) << "Pinwick never became active";

    // A second start hands over to the running one and leaves; the running one comes forward.
    focusOther();
    EXPECT_EQ(QProcess::execute(QStringLiteral(PINWICK_APP_PATH), {}), 0);
    EXPECT_TRUE(settle([&] { return pinwickIsActive(); }, 10'000)) << "after a second start";

    // Hide All and then Show All from the global shortcut while the other program is active.
    focusOther();
    const int shown = pinwickHeight();
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+p")});
    EXPECT_TRUE(settle([&] { return pinwickHeight() < shown; }, 10'000)) << "after Hide All";
    xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+p")});
    EXPECT_TRUE(settle([&] { return pinwickIsActive(); }, 10'000)) << "after Show All";
}

} // namespace
