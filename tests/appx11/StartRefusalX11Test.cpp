// What keeps the shipped program from starting a desk is shown on the screen, not only written to a
// terminal that a start from the menu does not have: bin/pinwick on the test's own X server.

#include "handoff/Endpoint.h"
#include "handoff/InstanceLock.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <xcb/xcb.h>

#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <sys/stat.h>

using namespace pinwick;

namespace {

// Talks to the X server as a client of its own: the test's application object plays no part.
class Display {
public:
    // A null name makes XCB take the server from the DISPLAY variable. xcb_connect returns an
    // object even when it fails, so a failure shows only in ok(), and the destructor disconnects
    // in either case.
    Display()
        : m_connection(xcb_connect(nullptr, nullptr))
    { }
    ~Display() { xcb_disconnect(m_connection); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return xcb_connection_has_error(m_connection) == 0; }

    // One round trip to the server. The name is created when the server does not know it yet, and
    // a failed request gives XCB_ATOM_NONE instead of a null reply.
    xcb_atom_t atom(const char* name)
    {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, false, quint16(std::strlen(name)), name), nullptr);
        const xcb_atom_t atom = reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
        std::free(reply);
        return atom;
    }

    // A mapped top-level window of the process, when there is one.
    std::optional<xcb_window_t> shownWindowOf(qint64 pid)
    {
        // Only direct children of the first screen's root are searched. That is where a top-level
        // window sits while no window manager has put it inside a frame.
        const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        xcb_query_tree_reply_t* tree
            = xcb_query_tree_reply(m_connection, xcb_query_tree(m_connection, root), nullptr);
        if (!tree)
            return std::nullopt;
        std::optional<xcb_window_t> found;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && !found; ++i) {
            // The pid alone would also match a window of the process that is not on the screen. A
            // window destroyed since the tree was read gives null replies here and counts as no
            // match.
            if (cardinal(children[i], atom("_NET_WM_PID")) == quint32(pid) && viewable(children[i]))
                found = children[i];
        }
        std::free(tree);
        return found;
    }

    // Asks the window to close, as a window manager's close button does.
    void close(xcb_window_t window)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        // The usual close request: a WM_PROTOCOLS message whose first data word is
        // WM_DELETE_WINDOW. The program can then react to it, whereas destroying the window would
        // bypass its own handling.
        event.type = atom("WM_PROTOCOLS");
        event.data.data32[0] = atom("WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the server delivers the event to the client that created the
        // window.
        xcb_send_event(
            m_connection, false, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        // XCB buffers requests, and nothing after this asks for a reply; unflushed, the message
        // could stay here while the test waits for the program to end.
        xcb_flush(m_connection);
    }

private:
    // Reads one 32-bit unit, so a proper value is exactly 4 bytes long. A missing property comes
    // back with format 0 and gives no value.
    std::optional<quint32> cardinal(xcb_window_t window, xcb_atom_t name)
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(m_connection,
            xcb_get_property(m_connection, false, window, name, XCB_ATOM_CARDINAL, 0, 1), nullptr);
        std::optional<quint32> value;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            value = *static_cast<const quint32*>(xcb_get_property_value(reply));
        std::free(reply);
        return value;
    }

    bool viewable(xcb_window_t window)
    {
        xcb_get_window_attributes_reply_t* reply = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }

    // Owned by this object alone; a copy would disconnect it a second time.
    xcb_connection_t* m_connection;
};

} // namespace

TEST(StartRefusalX11Test, WhatStopsTheStartIsShownAndWritten)
{
    const QString notes = test::makeFolder("refused") + "/notes";
    const QString lockPath = Endpoint::forFolder(notes).lockPath();
    ASSERT_FALSE(lockPath.isEmpty());
    // Lives outside the loop, so that the lock taken by the second case's setup stays held while
    // the program runs against it.
    InstanceLock::Attempt holder;
    const struct {
        const char* name;
        std::function<void()> setUp;
        int status;
        QString said;
    } cases[] = {
        {"a FIFO at the lock path",
            [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(lockPath).constData(), 0600), 0); }, 1,
            "Pinwick: Pinwick couldn't use its lock file " + lockPath
                + ": it is a FIFO, not a regular file.\n"},
        {"a running desk that does not answer",
            [&] {
                // This process takes the lock but serves no socket, so the program finds the notes
                // in use and nobody to answer it.
                holder = InstanceLock::acquire(lockPath);
                ASSERT_TRUE(holder);
            },
            0, "Pinwick: Pinwick is already running for these notes, but did not answer.\n"},
    };
    Display display;
    ASSERT_TRUE(display.ok());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears what the previous case left: without this, the second case would meet the first
        // one's FIFO instead of a free path.
        QFile::remove(lockPath);
        c.setUp();
        QProcess app;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Replaces a platform inherited from the test run; with one that draws off screen, no
        // window would reach the X server.
        env.insert("QT_QPA_PLATFORM", "xcb");
        app.setProcessEnvironment(env);
        app.start(PINWICK_APP_PATH, {"-TesselFolder", notes});
        ASSERT_TRUE(app.waitForStarted(30'000));
        // The alert waits for the user: the program is still there while it shows.
        std::optional<xcb_window_t> alert;
        const QDeadlineTimer deadline(60'000);
        // Ends on the alert, on an early exit or after a minute. The short wait for the end paces
        // the polling and also lets QProcess notice an exit, since no event loop runs here.
        while (!alert && app.state() == QProcess::Running && !deadline.hasExpired()) {
            alert = display.shownWindowOf(app.processId());
            if (!alert)
                app.waitForFinished(50);
        }
        ASSERT_TRUE(alert) << app.readAllStandardError().toStdString();
        display.close(*alert);
        ASSERT_TRUE(app.waitForFinished(30'000));
        EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(app.exitCode(), c.status);
        // The whole output is compared, so an extra warning on standard error fails the case too.
        EXPECT_EQ(QString::fromLocal8Bit(app.readAllStandardError()), c.said);
    }
    if (holder)
        InstanceLock::release(*holder, lockPath);
}
