// The shipped program brings itself forward while another program has the keyboard: bin/pinwick under
// openbox, with a window of this test process as the other program.

#include "platform/x11/WindowHints.h"

#include "TestEnvironment.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTest>
#include <QtGui/qguiapplication_platform.h>
#include <QWidget>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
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

std::optional<quint32> cardinal(xcb_window_t window, const char* name, xcb_atom_t type)
{
    xcb_connection_t* c = connection();
    xcb_intern_atom_reply_t* atom
        = xcb_intern_atom_reply(c, xcb_intern_atom(c, false, quint16(std::strlen(name)), name), nullptr);
    if (!atom)
        return std::nullopt;
    xcb_get_property_reply_t* reply
        = xcb_get_property_reply(c, xcb_get_property(c, false, window, atom->atom, type, 0, 1), nullptr);
    std::optional<quint32> value;
    if (reply && xcb_get_property_value_length(reply) == 4)
        value = *static_cast<const quint32*>(xcb_get_property_value(reply));
    std::free(reply);
    std::free(atom);
    return value;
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

class Activation : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(x11::isX11());
        ASSERT_TRUE(windowManager.start());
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

    bool pinwickIsActive()
    {
        const std::optional<quint32> owner = processOf(activeWindow());
        return owner && qint64(*owner) == app.processId();
    }

    // The other program takes the keyboard, as a pager or a click would give it.
    void focusOther()
    {
        xdotool({QStringLiteral("windowactivate"), QString::number(other.winId())});
        ASSERT_TRUE(settle([&] { return activeWindow() == other.winId(); }, 10'000)) << activeWindow();
    }

    test::Openbox windowManager;
    QWidget other;
    QProcess app;
};

TEST_F(Activation, ASecondStartBringsPinwickForward)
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
}

} // namespace
