// The keyboard stays with the card being typed in while windows of Pinwick's come and go: the shipped
// program under openbox (with and without a compositor), typed at with xdotool as a user who does not
// look up would type. Each row checks, while the keys come, which window the X server sends them to,
// and at the end the letters in the card files.

#include "TestEnvironment.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRect>
#include <QStandardPaths>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <list>
#include <memory>
#include <optional>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace Qt::StringLiterals;
using pinwick::test::settle;

namespace {

// The test's X server as a program sees it through a display of its own that hides the XTEST extension
// (as some remote and nested servers lack it), while xdotool still types on the real one. Every
// connection is passed through unchanged but for the answer to the question whether XTEST is there,
// and MIT-SHM's, whose segments come as file descriptors that a stream of bytes cannot carry.
class WithoutXtest {
public:
    WithoutXtest()
    {
        const QByteArray real = qgetenv("DISPLAY");
        m_real = real.mid(real.indexOf(':') + 1).split('.').first().toInt();
        for (int number = 200; number < 400 && m_listener < 0; ++number) {
            const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
            const sockaddr_un address = abstractAddress(number);
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), lengthOf(address)) == 0
                && ::listen(fd, 8) == 0) {
                m_listener = fd;
                m_display = number;
            } else {
                ::close(fd);
            }
        }
        if (::pipe2(m_stop, O_CLOEXEC) != 0)
            m_stop[0] = m_stop[1] = -1;
        m_thread = std::thread([this] { serve(); });
    }
    ~WithoutXtest()
    {
        [[maybe_unused]] const ssize_t n = ::write(m_stop[1], "x", 1);
        m_thread.join();
        ::close(m_listener);
        ::close(m_stop[0]);
        ::close(m_stop[1]);
    }

    QString display() const { return u":"_s + QString::number(m_display); }

private:
    static sockaddr_un abstractAddress(int number)
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(number);
        std::memcpy(address.sun_path + 1, path.data(), path.size());
        return address;
    }
    // An abstract name is as long as the address says, not up to a nul.
    static socklen_t lengthOf(const sockaddr_un& address)
    {
        return socklen_t(offsetof(sockaddr_un, sun_path) + 1 + std::strlen(address.sun_path + 1));
    }

    // One client's connection and the server's, with what each side sent that is not whole yet.
    struct Link {
        int client = -1;
        int server = -1;
        QByteArray fromClient;
        QByteArray fromServer;
        bool clientSetUp = false;
        bool serverSetUp = false;
        quint16 sequence = 0;
        QList<quint16> hiddenQueries; // the sequence numbers of questions for a hidden extension
    };

    void serve()
    {
        std::list<Link> links;
        while (true) {
            std::vector<pollfd> fds {{m_stop[0], POLLIN, 0}, {m_listener, POLLIN, 0}};
            for (const Link& link : links) {
                fds.push_back({link.client, POLLIN, 0});
                fds.push_back({link.server, POLLIN, 0});
            }
            ::poll(fds.data(), fds.size(), -1);
            if (fds[0].revents)
                break;
            std::size_t i = 2;
            for (auto it = links.begin(); i < fds.size(); i += 2) {
                const bool open
                    = (!fds[i].revents || pass(*it, true)) && (!fds[i + 1].revents || pass(*it, false));
                if (open) {
                    ++it;
                    continue;
                }
                ::close(it->client);
                ::close(it->server);
                it = links.erase(it);
            }
            if (fds[1].revents & POLLIN) {
                const int client = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                const int server = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                const sockaddr_un address = abstractAddress(m_real);
                if (client >= 0
                    && ::connect(server, reinterpret_cast<const sockaddr*>(&address), lengthOf(address))
                        == 0) {
                    Link link;
                    link.client = client;
                    link.server = server;
                    links.push_back(std::move(link));
                } else {
                    ::close(client);
                    ::close(server);
                }
            }
        }
        for (const Link& link : links) {
            ::close(link.client);
            ::close(link.server);
        }
    }

    static quint32 word(const QByteArray& bytes, int at)
    {
        quint32 value = 0;
        std::memcpy(&value, bytes.constData() + at, 4);
        return value;
    }
    static quint16 half(const QByteArray& bytes, int at)
    {
        quint16 value = 0;
        std::memcpy(&value, bytes.constData() + at, 2);
        return value;
    }

    // Reads what one side sent and passes on every whole message; false when the side has closed.
    bool pass(Link& link, bool fromClient)
    {
        char buffer[65536];
        const ssize_t n = ::read(fromClient ? link.client : link.server, buffer, sizeof buffer);
        if (n <= 0)
            return false;
        QByteArray& pending = fromClient ? link.fromClient : link.fromServer;
        pending.append(buffer, n);
        qsizetype whole = 0;
        while (true) {
            const qsizetype left = pending.size() - whole;
            qsizetype size = 0;
            if (fromClient && !link.clientSetUp) {
                if (left < 12)
                    break;
                size = 12 + ((half(pending, whole + 6) + 3) & ~3) + ((half(pending, whole + 8) + 3) & ~3);
            } else if (!fromClient && !link.serverSetUp) {
                if (left < 8)
                    break;
                size = 8 + 4 * qsizetype(half(pending, whole + 6));
            } else if (fromClient) {
                if (left < 4 || (left < 8 && half(pending, whole + 2) == 0))
                    break;
                const quint16 length = half(pending, whole + 2);
                size = 4 * (length ? qsizetype(length) : qsizetype(word(pending, whole + 4)));
            } else {
                if (left < 32)
                    break;
                const quint8 type = quint8(pending[whole]) & 0x7f;
                size = 32 + (type == 1 || type == 35 ? 4 * qsizetype(word(pending, whole + 4)) : 0);
            }
            if (left < size)
                break;
            if (fromClient && !link.clientSetUp) {
                link.clientSetUp = true;
            } else if (!fromClient && !link.serverSetUp) {
                link.serverSetUp = true;
            } else if (fromClient) {
                ++link.sequence;
                const bool big = half(pending, whole + 2) == 0;
                const qsizetype body = whole + (big ? 8 : 4);
                const QByteArray name = pending.mid(body + 4, half(pending, body));
                if (quint8(pending[whole]) == 98 && (name == "XTEST" || name == "MIT-SHM"))
                    link.hiddenQueries.append(link.sequence);
            } else if (pending[whole] == 1 && link.hiddenQueries.removeOne(half(pending, whole + 2))) {
                // Not present: no opcode, no events, no errors.
                for (int at = 8; at < 12; ++at)
                    pending[whole + at] = 0;
            }
            whole += size;
        }
        if (whole) {
            const int to = fromClient ? link.server : link.client;
            for (qsizetype sent = 0; sent < whole;) {
                const ssize_t m = ::write(to, pending.constData() + sent, size_t(whole - sent));
                if (m <= 0)
                    return false;
                sent += m;
            }
            pending.remove(0, whole);
        }
        return true;
    }

    int m_real = 0;
    int m_display = 0;
    int m_listener = -1;
    int m_stop[2] = {-1, -1};
    std::thread m_thread;
};

// A connection of the test's own to the X server.
class Server {
public:
    Server()
        : m_c(xcb_connect(nullptr, nullptr))
    { }
    ~Server() { xcb_disconnect(m_c); }
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;

    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(m_c)).data->root; }

    QList<quint32> values(xcb_window_t window, const char* name, xcb_atom_t type, quint32 count) const
    {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, false, quint16(std::strlen(name)), name), nullptr);
        if (!atom)
            return {};
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, false, window, atom->atom, type, 0, count), nullptr);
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

    // A window's title, as the window manager reads it.
    QString name(xcb_window_t window) const
    {
        xcb_get_property_reply_t* reply = xcb_get_property_reply(
            m_c, xcb_get_property(m_c, false, window, XCB_ATOM_WM_NAME, XCB_ATOM_ANY, 0, 256), nullptr);
        QString text;
        if (reply && reply->format == 8)
            text = QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply)),
                xcb_get_property_value_length(reply));
        std::free(reply);
        return text;
    }

    // Where the server sends the keys now.
    quint32 focus() const
    {
        xcb_get_input_focus_reply_t* reply
            = xcb_get_input_focus_reply(m_c, xcb_get_input_focus(m_c), nullptr);
        const quint32 window = reply ? reply->focus : 0;
        std::free(reply);
        return window;
    }

    bool viewable(quint32 window) const
    {
        xcb_get_window_attributes_reply_t* reply
            = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, window), nullptr);
        const bool shown = reply && reply->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(reply);
        return shown;
    }

    // The window's rectangle on the screen.
    QRect geometry(quint32 window) const
    {
        xcb_get_geometry_reply_t* size = xcb_get_geometry_reply(m_c, xcb_get_geometry(m_c, window), nullptr);
        xcb_translate_coordinates_reply_t* at = xcb_translate_coordinates_reply(
            m_c, xcb_translate_coordinates(m_c, window, root(), 0, 0), nullptr);
        QRect rect;
        if (size && at)
            rect = QRect(at->dst_x, at->dst_y, size->width, size->height);
        std::free(size);
        std::free(at);
        return rect;
    }

    // The windows on the root that show now: those the window manager leaves alone (menus, popovers),
    // and its own frames.
    QList<quint32> unmanagedShown() const
    {
        QList<quint32> shown;
        xcb_query_tree_reply_t* tree = xcb_query_tree_reply(m_c, xcb_query_tree(m_c, root()), nullptr);
        if (!tree)
            return shown;
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* reply
                = xcb_get_window_attributes_reply(m_c, xcb_get_window_attributes(m_c, children[i]), nullptr);
            if (reply && reply->map_state == XCB_MAP_STATE_VIEWABLE)
                shown.append(children[i]);
            std::free(reply);
        }
        std::free(tree);
        return shown;
    }

    // The colour on the screen at a point, as the server draws it.
    QColor pixel(QPoint at) const
    {
        xcb_get_image_reply_t* reply = xcb_get_image_reply(m_c,
            xcb_get_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, root(), qint16(at.x()), qint16(at.y()), 1, 1, ~0u),
            nullptr);
        QColor color;
        if (reply && xcb_get_image_data_length(reply) >= 4) {
            const quint8* data = xcb_get_image_data(reply);
            color = QColor(data[2], data[1], data[0]);
        }
        std::free(reply);
        return color;
    }

    // No client holds the keyboard: the test's own grab is let in (and let go of at once).
    bool keyboardFree() const
    {
        xcb_grab_keyboard_reply_t* reply = xcb_grab_keyboard_reply(m_c,
            xcb_grab_keyboard(m_c, 0, root(), XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
            nullptr);
        const bool free = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
        std::free(reply);
        if (free)
            std::free(xcb_request_check(m_c, xcb_ungrab_keyboard_checked(m_c, XCB_CURRENT_TIME)));
        return free;
    }

    // Keys held down repeat no more.
    void stopRepeating() const
    {
        const quint32 off = XCB_AUTO_REPEAT_MODE_OFF;
        std::free(
            xcb_request_check(m_c, xcb_change_keyboard_control_checked(m_c, XCB_KB_AUTO_REPEAT_MODE, &off)));
    }

    // The keys the server has down now, on any keyboard.
    int keysDown() const
    {
        xcb_query_keymap_reply_t* reply = xcb_query_keymap_reply(m_c, xcb_query_keymap(m_c), nullptr);
        int down = 0;
        for (int i = 0; reply && i < 32; ++i)
            down += __builtin_popcount(reply->keys[i]);
        std::free(reply);
        return down;
    }

    bool hasSelectionOwner(const char* name) const
    {
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, false, quint16(std::strlen(name)), name), nullptr);
        xcb_get_selection_owner_reply_t* owner = atom
            ? xcb_get_selection_owner_reply(m_c, xcb_get_selection_owner(m_c, atom->atom), nullptr)
            : nullptr;
        const bool owned = owner && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        std::free(atom);
        return owned;
    }

private:
    xcb_connection_t* m_c;
};

// Whether the process is stopped, as the kernel says.
bool stopped(qint64 pid)
{
    QFile stat(u"/proc/"_s + QString::number(pid) + u"/stat"_s);
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray line = stat.readAll();
    // The state follows the command's closing parenthesis.
    const qsizetype at = line.lastIndexOf(')');
    return at >= 0 && line.mid(at + 2, 1) == "T";
}

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(u"xdotool"_s, arguments);
    ASSERT_TRUE(process.waitForFinished(20'000)) << arguments.join(' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

QString pointArg(int value)
{
    return QString::number(value);
}

void clickAt(QPoint at)
{
    xdotool({u"mousemove"_s, pointArg(at.x()), pointArg(at.y()), u"click"_s, u"1"_s});
}

// The desk of one run: Pinwick on the user's own notes folder (so that the global shortcut is claimed),
// with two cards out on the desk and one in the stack.
class Desk {
public:
    // fuller: card colours on, and a second card in the stack (there is nothing to spread with one).
    explicit Desk(bool newerArrangement, bool fuller = false)
    {
        const QString settings = pinwick::test::environment().configHome + u"/pinwick"_s;
        QDir().mkpath(settings);
        write(settings + u"/settings.json"_s,
            QStringLiteral(R"({"WelcomeSeen": 7, "TourSeen": true, "WalkthroughSeen": 2, "CardColors": %1})")
                .arg(fuller ? u"true"_s : u"false"_s)
                .toUtf8());
        folder = pinwick::test::environment().home + u"/Documents/Pinwick"_s;
        // Each row starts from these cards alone.
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        write(folder + u"/alpha.md"_s, "# Alpha\n\nfirst\n");
        write(folder + u"/beta.md"_s, "# Beta\n\nsecond\n");
        write(folder + u"/gamma.md"_s, "# Gamma\n\nstacked\n");
        if (fuller)
            write(folder + u"/delta.md"_s, "# Delta\n\nalso stacked\n");
        const int version = newerArrangement ? 99 : 3;
        write(folder + u"/.cards.json"_s,
            QStringLiteral(R"({"version": %1, "stackSlot": 7, "placements": [{"card": "alpha", "slot": 0},)"
                           R"( {"card": "beta", "slot": 1}], "stack": ["gamma"%2]})")
                .arg(version)
                .arg(fuller ? uR"(, "delta")"_s : QString())
                .toUtf8());
    }

    ~Desk()
    {
        if (app.state() == QProcess::NotRunning)
            return;
        app.terminate();
        if (!app.waitForFinished(20'000))
            app.kill();
        app.waitForFinished(5000);
    }

    static void write(const QString& path, const QByteArray& bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
        file.write(bytes);
    }

    void start()
    {
        app.setProgram(QStringLiteral(PINWICK_APP_PATH));
        app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        app.start();
        ASSERT_TRUE(app.waitForStarted(20'000));
    }

    QString file(const QString& stem) const
    {
        QFile f(folder + u'/' + stem + u".md"_s);
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

    // Every card file's text, by name.
    QMap<QString, QString> files() const
    {
        QMap<QString, QString> all;
        for (const QFileInfo& info : QDir(folder).entryInfoList({u"*.md"_s}, QDir::Files))
            all[info.completeBaseName()] = file(info.completeBaseName());
        return all;
    }

    // Pinwick's windows that show, in the window manager's stacking order (bottom first).
    QList<quint32> windows() const
    {
        QList<quint32> mine;
        for (quint32 window : x.values(x.root(), "_NET_CLIENT_LIST_STACKING", XCB_ATOM_WINDOW, 1024)) {
            const QList<quint32> pid = x.values(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 1);
            if (!pid.isEmpty() && qint64(pid.first()) == app.processId() && x.viewable(window))
                mine.append(window);
        }
        return mine;
    }

    // The card windows out on the desk and the stack window, told apart by where the grid puts them:
    // alpha in the first slot at the top left, beta in the next one to its right, the stack in slot 7
    // (the third column of the second row).
    struct Layout {
        quint32 alpha = 0;
        quint32 beta = 0;
        quint32 stack = 0;
    };
    Layout layout() const
    {
        Layout found;
        const QList<quint32> shown = windows();
        for (quint32 window : shown) {
            const QRect r = x.geometry(window);
            if (r.topLeft() == QPoint(0, 0) && r.width() >= 100)
                found.alpha = window;
        }
        // With a compositor a window's size is nudged by a pixel once it shows.
        const QSize cell = found.alpha ? x.geometry(found.alpha).size() : QSize();
        const auto near = [](QPoint a, QPoint b) { return (a - b).manhattanLength() <= 4; };
        for (quint32 window : shown) {
            const QPoint at = x.geometry(window).topLeft();
            if (cell.isValid() && near(at, QPoint(cell.width(), 0)))
                found.beta = window;
            else if (cell.isValid() && near(at, QPoint(2 * cell.width(), cell.height())))
                found.stack = window;
        }
        return found;
    }

    bool desktopShown() const
    {
        const Layout l = layout();
        return l.alpha && l.beta && l.stack;
    }

    QRect rect(quint32 window) const { return x.geometry(window); }
    // A menu or popover of Pinwick's shows.
    bool popupShows() const
    {
        for (quint32 window : x.unmanagedShown()) {
            const QList<quint32> pid = x.values(window, "_NET_WM_PID", XCB_ATOM_CARDINAL, 1);
            const QRect r = x.geometry(window);
            if (!pid.isEmpty() && qint64(pid.first()) == app.processId() && r.width() > 20 && r.height() > 20)
                return true;
        }
        return false;
    }
    quint32 focus() const { return x.focus(); }
    QString name(quint32 window) const { return x.name(window); }

    // A click into the card's text below its title, then the caret to its end.
    void typeInto(quint32 card)
    {
        const QRect r = rect(card);
        clickAt(QPoint(r.center().x(), r.top() + r.height() * 2 / 3));
        ASSERT_TRUE(settle([&] { return focus() == card; }, 20'000)) << "the card never took the keyboard";
        xdotool({u"key"_s, u"--clearmodifiers"_s, u"ctrl+End"_s});
    }

    Server x;
    QString folder;
    QProcess app;
    qint64 windowManager = 0; // openbox's process
};

// What happened while the keys came.
struct Watch {
    QList<quint32> focusSeen;
    bool keyboardLeft = false;
};

// Types as the shell script says (xdotool commands, and the user's pauses); at every turn meanwhile,
// checks that the keyboard is on the window `on` gives.
Watch typeWhile(Desk& desk, const QString& script, const std::function<quint32()>& on,
    const std::function<void()>& meanwhile = {})
{
    Watch seen;
    QProcess typing;
    typing.start(u"sh"_s, {u"-c"_s, script});
    EXPECT_TRUE(typing.waitForStarted(10'000));
    bool didMeanwhile = false;
    settle(
        [&] {
            const quint32 focus = desk.focus();
            if (seen.focusSeen.isEmpty() || seen.focusSeen.last() != focus)
                seen.focusSeen.append(focus);
            const quint32 wanted = on();
            if (wanted && focus != wanted)
                seen.keyboardLeft = true;
            if (meanwhile && !didMeanwhile) {
                didMeanwhile = true;
                meanwhile();
            }
            return typing.state() == QProcess::NotRunning;
        },
        120'000);
    EXPECT_EQ(typing.exitCode(), 0) << typing.readAllStandardError().toStdString();
    return seen;
}

std::string windowsText(const QList<quint32>& windows)
{
    QString text;
    for (quint32 window : windows)
        text += QString::number(window, 16) + u' ';
    return text.toStdString();
}

// Where the stack's ribbon shows its + and its menu button, and a card its trash button (shown while
// the pointer is over the card).
QPoint plusButton(const QRect& stack)
{
    return QPoint(stack.left() + 19, stack.top() + 24);
}
QPoint menuButton(const QRect& stack)
{
    return QPoint(stack.right() - 21, stack.top() + 24);
}
QPoint trashButton(const QRect& card)
{
    return QPoint(card.right() - 24, card.top() + 21);
}
// The stack's spread button on its ribbon (with card colours on, left of the arranger's button), and
// the Pop button of its page (shown while the pointer is over the page), which lies below the ribbon.
QPoint spreadButton(const QRect& stack)
{
    return QPoint(stack.right() - 109, stack.top() + 24);
}
QPoint popButton(const QRect& stack)
{
    return QPoint(stack.right() - 45, stack.top() + 61);
}
// A part of the stack's ribbon with no control on it, between the hide button and the spread button.
QPoint ribbonSpace(const QRect& stack)
{
    return QPoint(stack.left() + 100, stack.top() + 24);
}
// The colour dot before the title on the stack's page (with card colours on).
QPoint pageDot(const QRect& stack)
{
    return QPoint(stack.left() + 29, stack.top() + 67);
}
// In Manage Cards: the tick of the first card in the list, the Delete button below the list, and the
// Delete button of the question that comes down over the list (dark where the list is light).
QPoint firstTick(const QRect& manage)
{
    return QPoint(manage.left() + 192, manage.top() + 116);
}
QPoint deleteButton(const QRect& manage)
{
    return QPoint(manage.left() + 420, manage.bottom() - 24);
}
QPoint questionDelete(const QRect& manage)
{
    return QPoint(manage.left() + 504, manage.top() + 93);
}
// A card's colour stripe along its left edge (with card colours on).
QPoint colorStripe(const QRect& card)
{
    return QPoint(card.left() + 8, card.center().y());
}
// A notice's one button, at its bottom right.
QPoint noticeButton(const QRect& notice)
{
    return QPoint(notice.right() - 50, notice.bottom() - 22);
}

// The card files that are not those the desk starts with.
QMap<QString, QString> addedFiles(const Desk& desk)
{
    QMap<QString, QString> added = desk.files();
    for (const QString& stem : {u"alpha"_s, u"beta"_s, u"gamma"_s, u"delta"_s})
        added.remove(stem);
    return added;
}

std::string filesText(const QMap<QString, QString>& files)
{
    QString text;
    for (auto it = files.begin(); it != files.end(); ++it)
        text += it.key() + u": "_s + it.value() + u'\n';
    return text.toStdString();
}

const QString settingsTitle = u"Pinwick Settings"_s;
const QString manageTitle = u"Manage Cards"_s;

// A window of ours other than the desk's comes up and takes the keyboard; with a title, that window
// (a part of it made before its window may flash up as a window of its own for a moment).
quint32 waitForOtherWindow(Desk& desk, const QString& title = {})
{
    const Desk::Layout l = desk.layout();
    quint32 other = 0;
    settle(
        [&] {
            const quint32 focus = desk.focus();
            if (focus && focus != l.alpha && focus != l.beta && focus != l.stack
                && desk.windows().contains(focus) && (title.isEmpty() || desk.name(focus) == title))
                other = focus;
            return other != 0;
        },
        30'000);
    return other;
}

// Keys close a window of ours; the keyboard comes back to alpha, never passing by another card.
void closeByKey(Desk& desk, const QString& key)
{
    const Desk::Layout l = desk.layout();
    xdotool({u"key"_s, key});
    bool elsewhere = false;
    EXPECT_TRUE(settle(
        [&] {
            const quint32 focus = desk.focus();
            elsewhere = elsewhere || focus == l.beta;
            return focus == desk.layout().alpha;
        },
        30'000))
        << key.toStdString() << " left the keyboard on " << std::hex << desk.focus();
    EXPECT_FALSE(elsewhere) << key.toStdString() << " gave the keyboard to beta";
}

// Whether the process stays stopped, or runs on, for a second.
bool staysRunning(qint64 pid)
{
    return !settle([&] { return stopped(pid); }, 1000);
}

// Another program has the keyboard and Pinwick is stopped (by SIGSTOP, or by SIGTSTP as Ctrl+Z in its
// terminal sends), its cards shown or hidden: a press of the shortcut leaves the keys typed after it to
// that program, at once. Answered late, the press is dropped: the cards stay as they are and the
// keyboard with the program the user typed on in.
void stoppedKeepsNoKeys(Desk& desk, int signal, bool hidden = false)
{
    pinwick::test::KeyReceiver other;
    if (hidden) {
        const quint32 alpha = desk.layout().alpha;
        xdotool({u"key"_s, u"ctrl+alt+p"_s});
        ASSERT_TRUE(settle([&] { return !desk.windows().contains(alpha); }, 20'000));
        // Stopped outside the hold that follows it (a SIGSTOP in it keeps it: no program can help that).
        ASSERT_TRUE(settle([&] { return desk.x.keyboardFree(); }, 5000)) << "the hold never ended";
    }
    ASSERT_TRUE(other.takeKeyboard());
    const qint64 pid = desk.app.processId();
    ASSERT_EQ(::kill(pid_t(pid), signal), 0);
    ASSERT_TRUE(settle([&] { return stopped(pid); }, 10'000)) << "Pinwick never stopped";
    xdotool({u"key"_s, u"ctrl+alt+p"_s, u"type"_s, u"--delay"_s, u"35"_s, u"hello"_s});
    EXPECT_TRUE(other.waitFor(u"hello"_s, 3000)) << "the keyboard was held: " << other.typed().toStdString();
    // The user types on there; Pinwick goes on well after the press.
    QProcess::execute(u"sleep"_s, {u"1.5"_s});
    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(staysRunning(pid)) << "Pinwick stopped again";
    xdotool({u"type"_s, u"--delay"_s, u"35"_s, u"world"_s});
    EXPECT_TRUE(other.waitFor(u"helloworld"_s, 10'000)) << other.typed().toStdString();
    EXPECT_TRUE(other.hasKeyboard()) << "the keyboard is on " << std::hex << desk.focus();
    EXPECT_EQ(desk.desktopShown(), !hidden);
    EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirst\n"_s);
    EXPECT_EQ(desk.file(u"gamma"_s), u"# Gamma\n\nstacked\n"_s);
}

// The cards hidden, another program has the keyboard: a click opens a menu or popover on the stack's
// ribbon, and the shortcut, pressed over it, shows the cards; the word typed straight on goes whole
// into the card typed in.
void showOver(Desk& desk, QPoint (*control)(const QRect&), const QString& word, const QString& typedBefore)
{
    const quint32 alpha = desk.layout().alpha;
    const quint32 stack = desk.layout().stack;
    xdotool({u"key"_s, u"ctrl+alt+p"_s});
    ASSERT_TRUE(settle([&] { return !desk.windows().contains(alpha); }, 20'000));
    clickAt(control(desk.rect(stack)));
    ASSERT_TRUE(settle([&] { return desk.popupShows(); }, 20'000)) << "nothing opened";
    xdotool({u"key"_s, u"ctrl+alt+p"_s, u"type"_s, u"--delay"_s, u"35"_s, word});
    EXPECT_TRUE(settle(
        [&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirst"_s + typedBefore + word + u'\n'; }, 20'000))
        << desk.file(u"alpha"_s).toStdString();
    EXPECT_TRUE(settle([&] { return desk.layout().alpha && desk.focus() == desk.layout().alpha; }, 20'000))
        << "the keyboard is on " << std::hex << desk.focus();
}

// A key of the hold is still down when it ends (the two seconds are up, or Pinwick is suspended): the
// other program gets it once, and no key stays down.
void heldKeyDownAtTheEnd(Desk& desk, bool suspend)
{
    pinwick::test::KeyReceiver other;
    ASSERT_TRUE(other.takeKeyboard());
    const qint64 pid = desk.app.processId();
    desk.x.stopRepeating();
    // The shortcut hides the cards; h goes down while its key is (so surely in the hold that follows)
    // and stays down.
    xdotool({u"keydown"_s, u"ctrl+alt+p"_s, u"keydown"_s, u"h"_s, u"keyup"_s, u"ctrl+alt+p"_s});
    if (suspend) {
        ASSERT_EQ(::kill(pid_t(pid), SIGTSTP), 0);
        ASSERT_TRUE(settle([&] { return stopped(pid); }, 10'000)) << "Pinwick never stopped";
    } else {
        QProcess::execute(u"sleep"_s, {u"2.5"_s});
    }
    xdotool({u"keyup"_s, u"h"_s, u"type"_s, u"--delay"_s, u"35"_s, u"ello"_s});
    EXPECT_TRUE(other.waitFor(u"hello"_s, 3000)) << "typed: " << other.typed().toStdString();
    if (suspend) {
        ::kill(pid_t(pid), SIGCONT);
        ASSERT_TRUE(staysRunning(pid)) << "Pinwick stopped again";
    }
    // Pinwick answers the shortcut again, and the other program's keys are its own.
    EXPECT_TRUE(settle([&] { return !desk.desktopShown(); }, 20'000));
    xdotool({u"key"_s, u"ctrl+alt+p"_s});
    EXPECT_TRUE(settle([&] { return desk.desktopShown(); }, 20'000)) << "the shortcut does nothing";
    EXPECT_EQ(other.typed(), u"hello"_s);
    EXPECT_EQ(desk.x.keysDown(), 0);
    EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirst\n"_s);
}

// Pinwick is stopped by Ctrl+Z in its terminal: a press of the shortcut, and keys typed while its key is
// still down, reach the program that has the keyboard, in order with the keys typed after. Once Pinwick
// goes on, the shortcut is its own again.
void typedWithTheShortcutDownWhileSuspended(Desk& desk)
{
    pinwick::test::KeyReceiver other;
    ASSERT_TRUE(other.takeKeyboard());
    const qint64 pid = desk.app.processId();
    ASSERT_EQ(::kill(pid_t(pid), SIGTSTP), 0);
    ASSERT_TRUE(settle([&] { return stopped(pid); }, 10'000)) << "Pinwick never stopped";
    xdotool({u"keydown"_s, u"ctrl+alt+p"_s, u"key"_s, u"--delay"_s, u"35"_s, u"a"_s, u"b"_s, u"keyup"_s,
        u"ctrl+alt+p"_s, u"type"_s, u"--delay"_s, u"35"_s, u"cd"_s});
    EXPECT_TRUE(other.waitFor(u"abcd"_s, 3000)) << "typed: " << other.typed().toStdString();
    ::kill(pid_t(pid), SIGCONT);
    ASSERT_TRUE(staysRunning(pid)) << "Pinwick stopped again";
    QProcess::execute(u"sleep"_s, {u"1"_s});
    EXPECT_TRUE(other.typed().endsWith(u"abcd"_s)) << "typed: " << other.typed().toStdString();
    EXPECT_TRUE(other.hasKeyboard());
    EXPECT_TRUE(desk.desktopShown());
    const quint32 alpha = desk.layout().alpha;
    xdotool({u"key"_s, u"ctrl+alt+p"_s});
    EXPECT_TRUE(settle([&] { return !desk.windows().contains(alpha); }, 20'000)) << "the shortcut is dead";
    EXPECT_EQ(desk.x.keysDown(), 0);
    EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirst\n"_s);
}

struct Row {
    const char* name;
    bool newerArrangement = false;
    std::function<void(Desk&)> run;
    bool fuller = false;
    bool withCompositorToo = true; // run once more with a compositor
    bool withoutXtest = false; // Pinwick sees a server without the XTEST extension
};

// Not the row's own: whatever the desk looks like, after it the keyboard is in alpha and the next
// letters land there.
void typesOnInAlpha(Desk& desk, const QString& expectedEnd)
{
    const Desk::Layout l = desk.layout();
    EXPECT_TRUE(settle([&] { return desk.focus() == l.alpha; }, 20'000))
        << "the keyboard is on " << std::hex << desk.focus() << ", alpha is " << l.alpha;
    xdotool({u"type"_s, u"--delay"_s, u"30"_s, u"!"_s});
    EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s).contains(expectedEnd + u'!'); }, 20'000))
        << desk.file(u"alpha"_s).toStdString();
}

// Another program rewrites the file of the card being typed in with something no card can read: the
// card's text moves to a file of its own and the typing goes on there, where it was.
void outgrown(Desk& desk, const QByteArray& foreign)
{
    const Desk::Layout l = desk.layout();
    desk.typeInto(l.alpha);
    const QString text = u"abcdefghijklmnopqrstuvwx"_s;
    const Watch seen = typeWhile(
        desk, u"xdotool type --delay 60 "_s + text, [] { return 0u; },
        [&] {
            QProcess::execute(u"sleep"_s, {u"0.4"_s});
            Desk::write(desk.folder + u"/alpha.md.new"_s, foreign);
            ASSERT_TRUE(QFile::remove(desk.folder + u"/alpha.md"_s));
            ASSERT_TRUE(QFile::rename(desk.folder + u"/alpha.md.new"_s, desk.folder + u"/alpha.md"_s));
        });
    const quint32 last = seen.focusSeen.isEmpty() ? 0 : seen.focusSeen.last();
    EXPECT_TRUE(last && last != l.beta && last != l.stack && desk.windows().contains(last))
        << "the keyboard went to " << windowsText(seen.focusSeen);
    // Every letter once, in order, after the card's own text: none before its title.
    const QString start = u"# Alpha\n\nfirst"_s;
    const auto inPlace = [&](const QString& card) { return card == start + text + u'\n'; };
    EXPECT_TRUE(settle(
        [&] {
            const QMap<QString, QString> added = addedFiles(desk);
            return added.size() == 1 && inPlace(added.first());
        },
        30'000))
        << filesText(addedFiles(desk));
    EXPECT_EQ(QFile(desk.folder + u"/alpha.md"_s).size(), foreign.size());
    EXPECT_EQ(desk.file(u"beta"_s), u"# Beta\n\nsecond\n"_s);
}

// A menu or popover of the stack's opened by a click, and closed by Escape.
void popupAndEscape(Desk& desk, QPoint (*control)(const QRect&))
{
    clickAt(control(desk.rect(desk.layout().stack)));
    ASSERT_TRUE(settle([&] { return desk.popupShows(); }, 20'000)) << "nothing opened";
    xdotool({u"key"_s, u"Escape"_s});
    ASSERT_TRUE(settle([&] { return !desk.popupShows(); }, 20'000)) << "Escape left it open";
}

// A window opened from the stack's menu (the item so many steps down), and closed by Escape.
void fromMenuAndEscape(Desk& desk, int down, const QString& title)
{
    clickAt(menuButton(desk.rect(desk.layout().stack)));
    ASSERT_TRUE(settle([&] { return desk.popupShows(); }, 20'000)) << "no menu";
    QStringList keys {u"key"_s, u"--delay"_s, u"150"_s};
    keys += QStringList(down, u"Down"_s);
    keys += u"Return"_s;
    xdotool(keys);
    const quint32 window = waitForOtherWindow(desk, title);
    ASSERT_TRUE(window) << title.toStdString() << " never took the keyboard";
    xdotool({u"key"_s, u"Escape"_s});
    ASSERT_TRUE(settle([&] { return !desk.windows().contains(window); }, 20'000)) << "Escape left it open";
}

// A menu or popover of the stack's opened by a click: the shortcut hides the desk and shows it again.
void shortcutTwiceOver(Desk& desk, QPoint (*control)(const QRect&))
{
    const Desk::Layout l = desk.layout();
    clickAt(control(desk.rect(l.stack)));
    ASSERT_TRUE(settle([&] { return desk.popupShows(); }, 20'000)) << "nothing opened";
    xdotool({u"key"_s, u"ctrl+alt+p"_s});
    ASSERT_TRUE(settle([&] { return !desk.windows().contains(l.alpha); }, 20'000)) << "the desk stayed";
    xdotool({u"key"_s, u"ctrl+alt+p"_s});
    ASSERT_TRUE(settle([&] { return desk.desktopShown(); }, 20'000)) << "the desk stayed hidden";
}

// Typing in the stack's page, a press on its ribbon or a menu or popover of its own, then typing on:
// every key lands in the page's text, at its caret.
void pageKeepsTheKeys(Desk& desk, const std::function<void(Desk&)>& openAndClose)
{
    desk.typeInto(desk.layout().stack);
    xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"ab"_s});
    ASSERT_TRUE(settle([&] { return desk.file(u"gamma"_s).contains(u"stackedab"_s); }, 20'000))
        << desk.file(u"gamma"_s).toStdString();
    openAndClose(desk);
    if (testing::Test::HasFatalFailure())
        return;
    ASSERT_TRUE(settle([&] { return desk.focus() == desk.layout().stack; }, 20'000))
        << "the keyboard is on " << std::hex << desk.focus();
    xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"cd"_s});
    EXPECT_TRUE(settle([&] { return desk.file(u"gamma"_s) == u"# Gamma\n\nstackedabcd\n"_s; }, 20'000))
        << desk.file(u"gamma"_s).toStdString();
    EXPECT_TRUE(addedFiles(desk).isEmpty()) << filesText(addedFiles(desk));
}

const Row rows[] = {
    {"NoticeWhileTyping", false,
        [](Desk& desk) {
            const Desk::Layout l = desk.layout();
            desk.typeInto(l.alpha);
            const int before = int(desk.windows().size());
            const QString away = desk.folder + u".away"_s;
            // As the typing starts, saves start failing: a file takes the notes folder's place. The
            // user pauses, long enough for a save and its notice, then types on after an arrow.
            const Watch seen = typeWhile(
                desk,
                u"xdotool type --delay 80 'typed on '; sleep 2; xdotool key Left; "
                u"xdotool type --delay 80 'while it shows'"_s,
                [&] { return l.alpha; },
                [&] {
                    ASSERT_TRUE(QDir().rename(desk.folder, away));
                    Desk::write(desk.folder, "in the way");
                });
            EXPECT_FALSE(seen.keyboardLeft) << "the keyboard went to " << windowsText(seen.focusSeen);
            const QList<quint32> order = desk.windows();
            EXPECT_GT(order.size(), before) << "no notice came up";
            // The notice lies above every window of ours.
            EXPECT_TRUE(!order.isEmpty() && order.last() != l.alpha && order.last() != l.beta
                && order.last() != l.stack)
                << windowsText(order);
            // Saves work again: every letter is in the file, the arrow's move too.
            QFile::remove(desk.folder);
            ASSERT_TRUE(QDir().rename(away, desk.folder));
            const QString typed = u"firsttyped onwhile it shows "_s;
            EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s).contains(typed); }, 60'000))
                << desk.file(u"alpha"_s).toStdString();
            typesOnInAlpha(desk, u"firsttyped onwhile it shows"_s);
        }},
    {"SettingsClosedByCtrlW", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"ab"_s});
            xdotool({u"key"_s, u"ctrl+comma"_s});
            ASSERT_TRUE(waitForOtherWindow(desk, settingsTitle))
                << "the settings window never took the keyboard";
            // Closed by keys, the next keys go to the card typed in.
            closeByKey(desk, u"ctrl+w"_s);
            xdotool({u"type"_s, u"cd"_s});
            EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s).contains(u"firstabcd"_s); }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
            typesOnInAlpha(desk, u"firstabcd"_s);
        }},
    {"SettingsClosedByEscape", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            xdotool({u"key"_s, u"ctrl+comma"_s});
            ASSERT_TRUE(waitForOtherWindow(desk, settingsTitle))
                << "the settings window never took the keyboard";
            closeByKey(desk, u"Escape"_s);
            xdotool({u"type"_s, u"cd"_s});
            EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s).contains(u"firstcd"_s); }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
            typesOnInAlpha(desk, u"firstcd"_s);
        }},
    {"ManageCardsClosedByKeys", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            for (const QString& closeKey : {u"ctrl+w"_s, u"Escape"_s}) {
                SCOPED_TRACE(closeKey.toStdString());
                // Manage Cards… is the first item of the stack's menu.
                clickAt(menuButton(desk.rect(desk.layout().stack)));
                // The keys go to the menu once it shows.
                ASSERT_TRUE(settle([&] { return desk.popupShows(); }, 20'000)) << "no menu";
                xdotool({u"key"_s, u"--delay"_s, u"150"_s, u"Down"_s, u"Return"_s});
                ASSERT_TRUE(waitForOtherWindow(desk, manageTitle)) << "Manage Cards never took the keyboard";
                closeByKey(desk, closeKey);
                xdotool({u"type"_s, u"x"_s});
                EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s).endsWith(u"x\n"_s); }, 20'000))
                    << desk.file(u"alpha"_s).toStdString();
            }
            typesOnInAlpha(desk, u"firstxx"_s);
        }},
    {"DeleteQuestionByKeys", false,
        [](Desk& desk) {
            const Desk::Layout l = desk.layout();
            desk.typeInto(l.alpha);
            const QRect card = desk.rect(l.alpha);
            xdotool({u"mousemove"_s, pointArg(card.center().x()), pointArg(card.top() + 30)});
            clickAt(trashButton(card));
            const quint32 question = waitForOtherWindow(desk);
            ASSERT_TRUE(question) << "the delete question never took the keyboard";
            // Space does nothing; Escape cancels and the next keys go back to the card.
            xdotool({u"key"_s, u"space"_s});
            closeByKey(desk, u"Escape"_s);
            xdotool({u"type"_s, u"k"_s});
            EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s).contains(u"firstk"_s); }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
            typesOnInAlpha(desk, u"firstk"_s);
            // Return deletes.
            xdotool({u"mousemove"_s, pointArg(card.center().x()), pointArg(card.top() + 30)});
            clickAt(trashButton(card));
            ASSERT_TRUE(waitForOtherWindow(desk));
            xdotool({u"key"_s, u"Return"_s});
            EXPECT_TRUE(settle([&] { return !QFileInfo::exists(desk.folder + u"/alpha.md"_s); }, 20'000));
        }},
    {"HideAndShowFiveTimes", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            QString typed;
            for (int round = 0; round < 5; ++round) {
                const QString letter(QChar(u'p' + round));
                xdotool({u"type"_s, letter});
                typed += letter;
                const quint32 before = desk.layout().alpha;
                xdotool({u"key"_s, u"ctrl+alt+p"_s});
                ASSERT_TRUE(settle([&] { return !desk.windows().contains(before); }, 20'000))
                    << "round " << round;
                xdotool({u"key"_s, u"ctrl+alt+p"_s});
                // The cards show in renewed windows; the keyboard goes to alpha's, never to beta's.
                bool betaHadIt = false;
                ASSERT_TRUE(settle(
                    [&] {
                        const Desk::Layout l = desk.layout();
                        betaHadIt = betaHadIt || (l.beta && desk.focus() == l.beta);
                        return l.alpha && desk.focus() == l.alpha;
                    },
                    20'000))
                    << "round " << round << ": the keyboard is on " << std::hex << desk.focus();
                EXPECT_FALSE(betaHadIt) << "round " << round;
            }
            typesOnInAlpha(desk, u"first"_s + typed);
            EXPECT_EQ(desk.file(u"beta"_s), u"# Beta\n\nsecond\n"_s);
        }},
    {"PlusWhileTyping", false,
        [](Desk& desk) {
            const Desk::Layout l = desk.layout();
            desk.typeInto(l.alpha);
            const QString text = u"abcdefghijklmnopqrstuvwx"_s;
            // The first letters reach the server before the press whatever the machine's load: they
            // are alpha's.
            xdotool({u"type"_s, u"--delay"_s, u"50"_s, text.left(3)});
            QProcess click;
            const QPoint plus = plusButton(desk.rect(l.stack));
            typeWhile(
                desk, u"xdotool type --delay 50 "_s + text.mid(3), [] { return 0u; },
                [&] {
                    click.start(u"xdotool"_s,
                        {u"sleep"_s, u"0.4"_s, u"mousemove"_s, pointArg(plus.x()), pointArg(plus.y()),
                            u"click"_s, u"1"_s});
                });
            ASSERT_TRUE(settle([&] { return click.state() == QProcess::NotRunning; }, 20'000));
            // Every letter once, in order: those before the press in alpha, the rest in the new card.
            const auto split = [&] {
                const QMap<QString, QString> files = desk.files();
                QString added;
                for (auto it = files.begin(); it != files.end(); ++it) {
                    if (it.key() != u"alpha"_s && it.key() != u"beta"_s && it.key() != u"gamma"_s)
                        added = it.value();
                }
                QString old = desk.file(u"alpha"_s);
                old = old.mid(old.indexOf(u"first"_s) + 5).trimmed();
                added = added.remove(u"# "_s).trimmed();
                return old + u'|' + added;
            };
            EXPECT_TRUE(settle([&] { return QString(split()).remove(u'|') == text; }, 20'000))
                << split().toStdString();
            EXPECT_FALSE(split().startsWith(u'|')) << "no letter before the press stayed in alpha";
        }},
    {"StackCardHideAndShow", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().stack);
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"ab"_s});
            const quint32 alpha = desk.layout().alpha;
            xdotool({u"key"_s, u"ctrl+alt+p"_s});
            ASSERT_TRUE(settle([&] { return !desk.windows().contains(alpha); }, 20'000));
            xdotool({u"key"_s, u"ctrl+alt+p"_s});
            ASSERT_TRUE(settle(
                [&] {
                    const Desk::Layout l = desk.layout();
                    return l.alpha && l.stack && desk.focus() == l.stack;
                },
                20'000))
                << "the keyboard is on " << std::hex << desk.focus();
            // The letters land in the stack's card and the arrow moves its caret: no page turns.
            const Watch seen = typeWhile(desk,
                u"xdotool type --delay 60 cd; xdotool key Left; xdotool type --delay 60 e"_s,
                [&] { return desk.layout().stack; });
            EXPECT_FALSE(seen.keyboardLeft) << "the keyboard went to " << windowsText(seen.focusSeen);
            EXPECT_TRUE(
                settle([&] { return desk.file(u"gamma"_s) == u"# Gamma\n\nstackedabced\n"_s; }, 20'000))
                << desk.file(u"gamma"_s).toStdString();
            EXPECT_TRUE(addedFiles(desk).isEmpty()) << filesText(addedFiles(desk));
            EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirst\n"_s);
        }},
    {"PopWhileTypingInTheStack", false,
        [](Desk& desk) {
            const Desk::Layout l = desk.layout();
            desk.typeInto(l.stack);
            const QString text = u"abcdefghijklmnopqrstuvwx"_s;
            const QPoint pop = popButton(desk.rect(l.stack));
            QProcess click;
            typeWhile(
                desk, u"xdotool type --delay 50 "_s + text, [] { return 0u; },
                [&] {
                    click.start(u"xdotool"_s,
                        {u"sleep"_s, u"0.4"_s, u"mousemove"_s, pointArg(pop.x()), pointArg(pop.y()),
                            u"click"_s, u"1"_s});
                });
            ASSERT_TRUE(settle([&] { return click.state() == QProcess::NotRunning; }, 20'000));
            // Every letter once, in order, in the card that went out on the desk with them.
            EXPECT_TRUE(settle(
                [&] { return desk.file(u"gamma"_s) == u"# Gamma\n\nstacked"_s + text + u'\n'; }, 20'000))
                << desk.file(u"gamma"_s).toStdString();
            EXPECT_TRUE(addedFiles(desk).isEmpty()) << filesText(addedFiles(desk));
            // It left the stack: its own window has the keyboard.
            const quint32 focus = desk.focus();
            EXPECT_TRUE(desk.windows().contains(focus) && focus != l.alpha && focus != l.beta
                && focus != desk.layout().stack)
                << "the keyboard is on " << std::hex << focus;
        }},
    {"SecondStartWhileTypingInSettings", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"ab"_s});
            xdotool({u"key"_s, u"ctrl+comma"_s});
            const quint32 settings = waitForOtherWindow(desk, settingsTitle);
            ASSERT_TRUE(settings) << "the settings window never took the keyboard";
            // The user types on in Settings while another start hands over and leaves.
            QProcess second;
            second.setProcessChannelMode(QProcess::ForwardedErrorChannel);
            const Watch seen = typeWhile(
                desk, u"xdotool type --delay 60 1234567890"_s, [&] { return settings; },
                [&] { second.start(QStringLiteral(PINWICK_APP_PATH), QStringList()); });
            ASSERT_TRUE(settle([&] { return second.state() == QProcess::NotRunning; }, 60'000));
            EXPECT_EQ(second.exitCode(), 0);
            // The handing over is done once the running one shows all: keys after it stay too.
            const Watch after
                = typeWhile(desk, u"xdotool type --delay 60 0987654321"_s, [&] { return settings; });
            EXPECT_FALSE(seen.keyboardLeft || after.keyboardLeft)
                << "the keyboard went to " << windowsText(seen.focusSeen + after.focusSeen);
            EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirstab\n"_s; }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
            closeByKey(desk, u"Escape"_s);
            typesOnInAlpha(desk, u"firstab"_s);
        }},
    {"NoticeAnsweredByClick", false,
        [](Desk& desk) {
            const Desk::Layout l = desk.layout();
            desk.typeInto(l.alpha);
            const int before = int(desk.windows().size());
            // A file takes the notes folder's place: the next save fails and a notice comes up.
            const QString away = desk.folder + u".away"_s;
            ASSERT_TRUE(QDir().rename(desk.folder, away));
            Desk::write(desk.folder, "in the way");
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"ab"_s});
            ASSERT_TRUE(settle([&] { return int(desk.windows().size()) > before; }, 30'000)) << "no notice";
            const quint32 notice = desk.windows().last();
            QFile::remove(desk.folder);
            ASSERT_TRUE(QDir().rename(away, desk.folder));
            // Answered by a click, then straight on with the typing.
            const QPoint button = noticeButton(desk.rect(notice));
            xdotool({u"mousemove"_s, pointArg(button.x()), pointArg(button.y()), u"click"_s, u"1"_s});
            ASSERT_TRUE(settle([&] { return !desk.windows().contains(notice); }, 20'000))
                << "the notice stayed";
            typesOnInAlpha(desk, u"firstab"_s);
        }},
    {"ShortcutOverMenuAndPickers", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            QString typed;
            const std::function<void()> opens[] = {
                [&] { clickAt(menuButton(desk.rect(desk.layout().stack))); },
                [&] { clickAt(spreadButton(desk.rect(desk.layout().stack))); },
                [&] { clickAt(colorStripe(desk.rect(desk.layout().alpha))); },
            };
            for (int i = 0; i < int(std::size(opens)); ++i) {
                SCOPED_TRACE(i);
                const QString letter(QChar(u'k' + i));
                xdotool({u"type"_s, letter});
                typed += letter;
                const Desk::Layout l = desk.layout();
                const int before = int(desk.windows().size());
                opens[i]();
                ASSERT_TRUE(settle([&] { return desk.popupShows(); }, 20'000))
                    << "nothing opened over " << windowsText(desk.windows())
                    << "; shown on the root: " << windowsText(desk.x.unmanagedShown());
                // The shortcut hides the desk at once, and shows it again.
                xdotool({u"key"_s, u"ctrl+alt+p"_s});
                ASSERT_TRUE(settle([&] { return !desk.windows().contains(l.alpha); }, 20'000))
                    << "the shortcut was swallowed";
                xdotool({u"key"_s, u"ctrl+alt+p"_s});
                ASSERT_TRUE(settle(
                    [&] { return desk.layout().alpha && desk.focus() == desk.layout().alpha; }, 20'000))
                    << "the keyboard is on " << std::hex << desk.focus();
                EXPECT_LE(int(desk.windows().size()), before);
                EXPECT_FALSE(desk.popupShows());
                xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"xy"_s});
                typed += u"xy"_s;
                EXPECT_TRUE(settle(
                    [&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirst"_s + typed + u'\n'; }, 20'000))
                    << desk.file(u"alpha"_s).toStdString();
            }
        },
        true},
    {"OutsideChangeOutgrowsTheTypedCard", false,
        [](Desk& desk) { outgrown(desk, QByteArray(3 * 1024 * 1024, 'z')); }},
    {"OutsideChangeIsNoLongerUtf8", false,
        [](Desk& desk) { outgrown(desk, QByteArray("# Alpha\n\n\xff\xfe not text \xc3\x28\n")); }},
    {"DeletingTheTypedCard", false,
        [](Desk& desk) {
            const Desk::Layout l = desk.layout();
            // Beta was typed in before: its window keeps its text's focus for when it is active again.
            desk.typeInto(l.beta);
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"b"_s});
            desk.typeInto(l.alpha);
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"a"_s});
            const QRect card = desk.rect(l.alpha);
            xdotool({u"mousemove"_s, pointArg(card.center().x()), pointArg(card.top() + 30)});
            clickAt(trashButton(card));
            ASSERT_TRUE(waitForOtherWindow(desk)) << "the delete question never took the keyboard";
            // Once the card typed in is gone, the keyboard is the stack's, whatever the window manager
            // chose to activate: the card typed in before is no longer the one being typed in.
            xdotool({u"key"_s, u"Return"_s});
            ASSERT_TRUE(settle([&] { return !desk.windows().contains(l.alpha); }, 20'000));
            EXPECT_TRUE(settle([&] { return desk.focus() == l.stack; }, 20'000))
                << "the keyboard is on " << std::hex << desk.focus();
            const Watch seen = typeWhile(desk, u"xdotool type --delay 60 zz"_s, [&] { return l.stack; });
            EXPECT_FALSE(seen.keyboardLeft) << "the keyboard went to " << windowsText(seen.focusSeen);
            EXPECT_TRUE(settle([&] { return !QFileInfo::exists(desk.folder + u"/alpha.md"_s); }, 20'000));
            // Nor does a window of ours that comes and goes give it to beta.
            xdotool({u"key"_s, u"ctrl+comma"_s});
            ASSERT_TRUE(waitForOtherWindow(desk, settingsTitle))
                << "the settings window never took the keyboard";
            xdotool({u"key"_s, u"Escape"_s});
            bool betaHadIt = false;
            EXPECT_TRUE(settle(
                [&] {
                    betaHadIt = betaHadIt || desk.focus() == l.beta;
                    return desk.focus() == l.stack;
                },
                20'000))
                << "the keyboard is on " << std::hex << desk.focus();
            EXPECT_FALSE(betaHadIt);
            EXPECT_TRUE(settle([&] { return desk.file(u"beta"_s) == u"# Beta\n\nsecondb\n"_s; }, 20'000))
                << desk.file(u"beta"_s).toStdString();
        }},
    {"PlusPressedAndLeft", false,
        [](Desk& desk) {
            const Desk::Layout l = desk.layout();
            desk.typeInto(l.alpha);
            const QString text = u"abcdefghijklmnop"_s;
            const QPoint plus = plusButton(desk.rect(l.stack));
            // A press on + that leaves the button before its release makes no card: the letters
            // typed meanwhile go on into the card typed in, in order.
            QProcess press;
            typeWhile(
                desk, u"xdotool type --delay 60 "_s + text, [&] { return l.alpha; },
                [&] {
                    press.start(u"xdotool"_s,
                        {u"sleep"_s, u"0.3"_s, u"mousemove"_s, pointArg(plus.x()), pointArg(plus.y()),
                            u"mousedown"_s, u"1"_s, u"sleep"_s, u"0.3"_s, u"mousemove"_s,
                            pointArg(plus.x() + 60), pointArg(plus.y() + 120), u"sleep"_s, u"0.2"_s,
                            u"mouseup"_s, u"1"_s});
                });
            ASSERT_TRUE(settle([&] { return press.state() == QProcess::NotRunning; }, 20'000));
            EXPECT_TRUE(
                settle([&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirst"_s + text + u'\n'; }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
            EXPECT_TRUE(addedFiles(desk).isEmpty()) << filesText(addedFiles(desk));
        }},
    {"CardActivatedByTheWindowManager", false,
        [](Desk& desk) {
            const Desk::Layout l = desk.layout();
            desk.typeInto(l.beta);
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"b"_s});
            desk.typeInto(l.alpha);
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"a"_s});
            // Another program (a pager) has the window manager activate beta: nobody typed or clicked
            // there, so alpha stays the card being typed in.
            xdotool({u"windowactivate"_s, u"--sync"_s, QString::number(l.beta)});
            ASSERT_TRUE(settle([&] { return desk.focus() == l.beta; }, 20'000))
                << "the keyboard is on " << std::hex << desk.focus();
            // Manage Cards… is the first item of the stack's menu: opened and closed without a key
            // in a card, the keyboard comes back to alpha.
            clickAt(menuButton(desk.rect(l.stack)));
            // The keys go to the menu once it shows.
            ASSERT_TRUE(settle([&] { return desk.popupShows(); }, 20'000)) << "no menu";
            xdotool({u"key"_s, u"--delay"_s, u"150"_s, u"Down"_s, u"Return"_s});
            ASSERT_TRUE(waitForOtherWindow(desk, manageTitle)) << "Manage Cards never took the keyboard";
            closeByKey(desk, u"Escape"_s);
            typesOnInAlpha(desk, u"firsta"_s);
            EXPECT_TRUE(settle([&] { return desk.file(u"beta"_s) == u"# Beta\n\nsecondb\n"_s; }, 20'000))
                << desk.file(u"beta"_s).toStdString();
        }},
    {"SheetOverManageCardsClosedByKeys", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            clickAt(menuButton(desk.rect(desk.layout().stack)));
            // The keys go to the menu once it shows.
            ASSERT_TRUE(settle([&] { return desk.popupShows(); }, 20'000)) << "no menu";
            xdotool({u"key"_s, u"--delay"_s, u"150"_s, u"Down"_s, u"Return"_s});
            const quint32 manage = waitForOtherWindow(desk, manageTitle);
            ASSERT_TRUE(manage) << "Manage Cards never took the keyboard";
            // Every card ticked, then Make Document's sheet over the window.
            xdotool({u"key"_s, u"ctrl+a"_s});
            const QRect window = desk.rect(manage);
            clickAt(QPoint(window.right() - 70, window.bottom() - 24));
            quint32 sheet = 0;
            ASSERT_TRUE(settle(
                [&] {
                    const quint32 focus = desk.focus();
                    if (focus != manage && desk.windows().contains(focus) && focus != desk.layout().alpha
                        && focus != desk.layout().beta && focus != desk.layout().stack)
                        sheet = focus;
                    return sheet != 0;
                },
                30'000))
                << "no sheet took the keyboard";
            // Escape closes the sheet: the keyboard goes back to the window it lay over, not to a card.
            xdotool({u"key"_s, u"Escape"_s});
            EXPECT_TRUE(
                settle([&] { return !desk.windows().contains(sheet) && desk.focus() == manage; }, 20'000))
                << "the keyboard is on " << std::hex << desk.focus();
            closeByKey(desk, u"Escape"_s);
            typesOnInAlpha(desk, u"first"_s);
        }},
    {"StackPageAfterItsMenu", false,
        [](Desk& desk) { pageKeepsTheKeys(desk, [](Desk& d) { popupAndEscape(d, menuButton); }); }, true},
    {"StackPageAfterManageCardsFromItsMenu", false,
        [](Desk& desk) { pageKeepsTheKeys(desk, [](Desk& d) { fromMenuAndEscape(d, 1, manageTitle); }); },
        true},
    // Settings is the fourth item: Manage Cards…, Tour, Lessons, Settings.
    {"StackPageAfterSettingsFromItsMenu", false,
        [](Desk& desk) { pageKeepsTheKeys(desk, [](Desk& d) { fromMenuAndEscape(d, 4, settingsTitle); }); },
        true},
    {"StackPageAfterItsSpreadPicker", false,
        [](Desk& desk) { pageKeepsTheKeys(desk, [](Desk& d) { popupAndEscape(d, spreadButton); }); }, true},
    {"StackPageAfterItsColorPopover", false,
        [](Desk& desk) { pageKeepsTheKeys(desk, [](Desk& d) { popupAndEscape(d, pageDot); }); }, true},
    {"StackPageAfterTheShortcutTwiceOverItsMenu", false,
        [](Desk& desk) { pageKeepsTheKeys(desk, [](Desk& d) { shortcutTwiceOver(d, menuButton); }); }, true},
    {"StackPageAfterTheShortcutTwiceOverItsPopover", false,
        [](Desk& desk) { pageKeepsTheKeys(desk, [](Desk& d) { shortcutTwiceOver(d, spreadButton); }); },
        true},
    {"StackPageAfterAClickOnItsRibbon", false,
        [](Desk& desk) {
            pageKeepsTheKeys(desk, [](Desk& d) {
                clickAt(ribbonSpace(d.rect(d.layout().stack)));
                // The click is seen once the pointer's next move is.
                xdotool({u"mousemove"_s, u"--sync"_s, u"700"_s, u"700"_s});
            });
        },
        true},
    {"TypedCardDeletedInManageCardsAndBroughtBack", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"ab"_s});
            clickAt(menuButton(desk.rect(desk.layout().stack)));
            // The keys go to the menu once it shows.
            ASSERT_TRUE(settle([&] { return desk.popupShows(); }, 20'000)) << "no menu";
            xdotool({u"key"_s, u"--delay"_s, u"150"_s, u"Down"_s, u"Return"_s});
            const quint32 manage = waitForOtherWindow(desk, manageTitle);
            ASSERT_TRUE(manage) << "Manage Cards never took the keyboard";
            // Alpha, the first in the list, deleted; Return answers the question.
            clickAt(firstTick(desk.rect(manage)));
            clickAt(deleteButton(desk.rect(manage)));
            ASSERT_TRUE(settle(
                [&] { return desk.x.pixel(questionDelete(desk.rect(manage))).lightness() < 100; }, 20'000))
                << "no question came";
            xdotool({u"key"_s, u"Return"_s});
            ASSERT_TRUE(settle([&] { return !QFileInfo::exists(desk.folder + u"/alpha.md"_s); }, 20'000))
                << "alpha was not deleted";
            ASSERT_TRUE(settle([&] { return desk.focus() == manage; }, 20'000));
            // Undo brings it back in a window of its own; Escape closes Manage Cards.
            xdotool({u"key"_s, u"ctrl+z"_s});
            ASSERT_TRUE(settle([&] { return desk.layout().alpha != 0; }, 20'000)) << "alpha never came back";
            xdotool({u"key"_s, u"Escape"_s});
            ASSERT_TRUE(settle([&] { return !desk.windows().contains(manage); }, 20'000));
            // The keyboard goes back to alpha, caret and all, never by the stack.
            bool stackHadIt = false;
            EXPECT_TRUE(settle(
                [&] {
                    stackHadIt = stackHadIt || desk.focus() == desk.layout().stack;
                    return desk.focus() == desk.layout().alpha;
                },
                20'000))
                << "the keyboard is on " << std::hex << desk.focus();
            EXPECT_FALSE(stackHadIt);
            xdotool({u"type"_s, u"--delay"_s, u"60"_s, u"cd"_s});
            EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirstabcd\n"_s; }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
        }},
    {"TypingStraightOnAfterTheShowShortcut", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            QString typed;
            for (int round = 0; round < 6; ++round) {
                SCOPED_TRACE(round);
                const quint32 before = desk.layout().alpha;
                xdotool({u"key"_s, u"ctrl+alt+p"_s});
                ASSERT_TRUE(settle([&] { return !desk.windows().contains(before); }, 20'000));
                // Shown, and typed on at once: no pause for the card to come back.
                const QString letters = u"abcdefghijkl"_s.mid(round) + QString::number(round);
                xdotool({u"key"_s, u"ctrl+alt+p"_s, u"type"_s, u"--delay"_s, u"35"_s, letters});
                typed += letters;
                ASSERT_TRUE(settle(
                    [&] { return desk.layout().alpha && desk.focus() == desk.layout().alpha; }, 20'000))
                    << "the keyboard is on " << std::hex << desk.focus();
            }
            EXPECT_TRUE(settle(
                [&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirst"_s + typed + u'\n'; }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
            EXPECT_EQ(desk.file(u"beta"_s), u"# Beta\n\nsecond\n"_s);
        }},
    {"StoppedPinwickKeepsNoKeys", false, [](Desk& desk) { stoppedKeepsNoKeys(desk, SIGSTOP); }},
    {"SuspendedPinwickKeepsNoKeys", false, [](Desk& desk) { stoppedKeepsNoKeys(desk, SIGTSTP); }},
    {"StoppedPinwickWithItsCardsHidden", false, [](Desk& desk) { stoppedKeepsNoKeys(desk, SIGSTOP, true); },
        false, false},
    {"SuspendedInAHold", false, [](Desk& desk) { heldKeyDownAtTheEnd(desk, true); }, false, false},
    {"AKeyStillDownAtTheEndOfAHold", false, [](Desk& desk) { heldKeyDownAtTheEnd(desk, false); }, false,
        false},
    {"ShowBeforeAnyCardWasTypedIn", false,
        [](Desk& desk) {
            pinwick::test::KeyReceiver other;
            const quint32 alpha = desk.layout().alpha;
            xdotool({u"key"_s, u"ctrl+alt+p"_s});
            ASSERT_TRUE(settle([&] { return !desk.windows().contains(alpha); }, 20'000));
            ASSERT_TRUE(other.takeKeyboard());
            // Nothing was typed in yet: the stack's page takes the word, after its text.
            xdotool({u"key"_s, u"ctrl+alt+p"_s, u"type"_s, u"--delay"_s, u"35"_s, u"hello"_s});
            EXPECT_TRUE(
                settle([&] { return desk.file(u"gamma"_s) == u"# Gamma\n\nstackedhello\n"_s; }, 20'000))
                << desk.file(u"gamma"_s).toStdString();
            // And so do the keys after it.
            QProcess::execute(u"sleep"_s, {u"2"_s});
            xdotool({u"type"_s, u"--delay"_s, u"35"_s, u" on"_s});
            EXPECT_TRUE(
                settle([&] { return desk.file(u"gamma"_s) == u"# Gamma\n\nstackedhello on\n"_s; }, 20'000))
                << desk.file(u"gamma"_s).toStdString();
            EXPECT_EQ(other.typed(), QString());
            EXPECT_EQ(desk.focus(), desk.layout().stack);
            EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirst\n"_s);
        },
        false, false},
    {"ShowOverTheStacksMenuAndSpreadPicker", false,
        [](Desk& desk) {
            desk.typeInto(desk.layout().alpha);
            showOver(desk, menuButton, u"menu"_s, QString());
            showOver(desk, spreadButton, u"picker"_s, u"menu"_s);
        },
        true, false},
    {"ComposedKeysAndCapitalsAfterTheShow", false,
        [](Desk& desk) {
            // A German keyboard: its dead accent and the next letter make one letter.
            ASSERT_EQ(QProcess::execute(u"setxkbmap"_s, {u"-layout"_s, u"de"_s}), 0);
            desk.typeInto(desk.layout().alpha);
            QString typed;
            for (int round = 0; round < 5; ++round) {
                SCOPED_TRACE(round);
                const quint32 before = desk.layout().alpha;
                xdotool({u"key"_s, u"ctrl+alt+p"_s});
                ASSERT_TRUE(settle([&] { return !desk.windows().contains(before); }, 20'000));
                xdotool({u"key"_s, u"--delay"_s, u"35"_s, u"ctrl+alt+p"_s, u"dead_acute"_s, u"e"_s, u"H"_s,
                    u"i"_s});
                typed += u"\u00e9Hi"_s;
                ASSERT_TRUE(settle(
                    [&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirst"_s + typed + u'\n'; }, 20'000))
                    << desk.file(u"alpha"_s).toStdString();
            }
        },
        false, false},
    {"HideAfterAShowLeavesTheKeysToTheOtherProgram", false,
        [](Desk& desk) {
            pinwick::test::KeyReceiver other;
            desk.typeInto(desk.layout().alpha);
            const quint32 before = desk.layout().alpha;
            xdotool({u"key"_s, u"ctrl+alt+p"_s});
            ASSERT_TRUE(settle([&] { return !desk.windows().contains(before); }, 20'000));
            xdotool({u"key"_s, u"ctrl+alt+p"_s, u"type"_s, u"--delay"_s, u"35"_s, u"ab"_s});
            ASSERT_TRUE(settle([&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirstab\n"_s; }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
            // The keys after the hide (typed while the shortcut's key is still down, so surely held) are
            // the other program's, none the card's it went to before.
            ASSERT_TRUE(other.takeKeyboard());
            xdotool({u"keydown"_s, u"ctrl+alt+p"_s, u"key"_s, u"--delay"_s, u"35"_s, u"c"_s, u"d"_s,
                u"keyup"_s, u"ctrl+alt+p"_s});
            EXPECT_TRUE(other.waitFor(u"cd"_s, 5000)) << other.typed().toStdString();
            EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirstab\n"_s);
        },
        false, false},
    {"AServerWithoutXtest", false,
        [](Desk& desk) {
            pinwick::test::KeyReceiver other;
            ASSERT_TRUE(other.takeKeyboard());
            // A key typed while the shortcut's key is still down comes through the shortcut's own grab:
            // nothing can type it again, it is sent on to the program.
            const quint32 alpha = desk.layout().alpha;
            xdotool({u"keydown"_s, u"ctrl+alt+p"_s, u"key"_s, u"a"_s, u"keyup"_s, u"ctrl+alt+p"_s});
            ASSERT_TRUE(settle([&] { return !desk.windows().contains(alpha); }, 20'000));
            EXPECT_TRUE(other.waitFor(u"a"_s, 5000)) << other.typed().toStdString();
            // The shortcut works on, and nothing is held: the keys after it go where the keyboard is.
            xdotool({u"key"_s, u"ctrl+alt+p"_s});
            EXPECT_TRUE(settle([&] { return desk.desktopShown(); }, 20'000)) << "the shortcut is dead";
            xdotool({u"key"_s, u"ctrl+alt+p"_s});
            EXPECT_TRUE(settle([&] { return !desk.desktopShown(); }, 20'000)) << "the shortcut is dead";
        },
        false, false, true},
    {"TypedWithTheShortcutDownWhileSuspended", false, typedWithTheShortcutDownWhileSuspended, false, false},
    {"WithoutXtestTheKeyboardStaysFree", false,
        [](Desk& desk) {
            pinwick::test::KeyReceiver other;
            desk.typeInto(desk.layout().alpha);
            const quint32 before = desk.layout().alpha;
            xdotool({u"key"_s, u"ctrl+alt+p"_s});
            ASSERT_TRUE(settle([&] { return !desk.windows().contains(before); }, 20'000));
            ASSERT_TRUE(other.takeKeyboard());
            // The window manager is held up: the card's window would take the keyboard only late. Nothing
            // holds the keys meanwhile; they go on where the keyboard is.
            ASSERT_EQ(::kill(pid_t(desk.windowManager), SIGSTOP), 0);
            xdotool({u"key"_s, u"ctrl+alt+p"_s, u"type"_s, u"--delay"_s, u"35"_s, u"free"_s});
            EXPECT_TRUE(other.waitFor(u"free"_s, 1000)) << "typed: " << other.typed().toStdString();
            EXPECT_TRUE(desk.x.keyboardFree());
            ::kill(pid_t(desk.windowManager), SIGCONT);
            EXPECT_TRUE(settle([&] { return desk.desktopShown(); }, 20'000)) << "the shortcut is dead";
            QProcess::execute(u"sleep"_s, {u"2.5"_s});
            EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirst\n"_s);
            EXPECT_EQ(other.typed(), u"free"_s);
        },
        false, false, true},
    {"AWindowThatTakesTheKeyboardLate", false,
        [](Desk& desk) {
            pinwick::test::KeyReceiver other;
            desk.typeInto(desk.layout().alpha);
            const quint32 before = desk.layout().alpha;
            xdotool({u"key"_s, u"ctrl+alt+p"_s});
            ASSERT_TRUE(settle([&] { return !desk.windows().contains(before); }, 20'000));
            ASSERT_TRUE(other.takeKeyboard());
            // The window manager is held up past the hold's two seconds: the card's window takes the
            // keyboard late, and the keys typed for it still go to it.
            ASSERT_EQ(::kill(pid_t(desk.windowManager), SIGSTOP), 0);
            // Sent on long after the Shift was let go of, its capital stays one.
            xdotool({u"key"_s, u"ctrl+alt+p"_s, u"type"_s, u"--delay"_s, u"35"_s, u"Late"_s});
            QProcess::execute(u"sleep"_s, {u"3"_s});
            ::kill(pid_t(desk.windowManager), SIGCONT);
            EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirstLate\n"_s; }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
            EXPECT_EQ(other.typed(), QString());
        },
        false, false},
    {"TenFastPressesOfTheShortcut", false,
        [](Desk& desk) {
            pinwick::test::KeyReceiver other;
            desk.typeInto(desk.layout().alpha);
            xdotool({u"type"_s, u"--delay"_s, u"35"_s, u"ab"_s});
            // Ten presses end as they began: shown, and typed on at once.
            xdotool({u"key"_s, u"--delay"_s, u"80"_s, u"ctrl+alt+p"_s, u"ctrl+alt+p"_s, u"ctrl+alt+p"_s,
                u"ctrl+alt+p"_s, u"ctrl+alt+p"_s, u"ctrl+alt+p"_s, u"ctrl+alt+p"_s, u"ctrl+alt+p"_s,
                u"ctrl+alt+p"_s, u"ctrl+alt+p"_s, u"type"_s, u"--delay"_s, u"35"_s, u"cd"_s});
            ASSERT_TRUE(settle([&] { return desk.desktopShown(); }, 20'000)) << windowsText(desk.windows());
            EXPECT_TRUE(settle([&] { return desk.file(u"alpha"_s) == u"# Alpha\n\nfirstabcd\n"_s; }, 20'000))
                << desk.file(u"alpha"_s).toStdString();
            // A click in a card gives it the keyboard.
            desk.typeInto(desk.layout().beta);
            xdotool({u"type"_s, u"--delay"_s, u"35"_s, u"ef"_s});
            EXPECT_TRUE(settle([&] { return desk.file(u"beta"_s) == u"# Beta\n\nsecondef\n"_s; }, 20'000))
                << desk.file(u"beta"_s).toStdString();
            EXPECT_EQ(other.typed(), QString()) << "keys went to another program";
        }},
    {"StartUp", true,
        [](Desk& desk) {
            // Started with keys coming at once (below), the keyboard went to no card.
            const Desk::Layout l = desk.layout();
            EXPECT_NE(desk.focus(), l.alpha);
            EXPECT_NE(desk.focus(), l.beta);
            // The notice about the newer arrangement lies above every window of ours, without the keyboard.
            ASSERT_TRUE(settle([&] { return desk.windows().size() >= 4; }, 30'000))
                << windowsText(desk.windows());
            const QList<quint32> order = desk.windows();
            EXPECT_TRUE(order.last() != l.alpha && order.last() != l.beta && order.last() != l.stack)
                << windowsText(order);
            EXPECT_NE(desk.focus(), order.last());
            EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirst\n"_s);
            EXPECT_EQ(desk.file(u"beta"_s), u"# Beta\n\nsecond\n"_s);
            // A click puts the caret where the user clicked, and typing goes there.
            desk.typeInto(l.alpha);
            typesOnInAlpha(desk, u"first"_s);
            // Saved together with it: no key typed at the start is in any card, its title least of all.
            EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirst!\n"_s);
            EXPECT_EQ(desk.file(u"beta"_s), u"# Beta\n\nsecond\n"_s);
            EXPECT_EQ(desk.file(u"gamma"_s), u"# Gamma\n\nstacked\n"_s);
        }},
};

class KeyboardX11 : public testing::TestWithParam<std::tuple<int, bool>> {
protected:
    void SetUp() override
    {
        if (std::get<1>(GetParam()) && !rows[std::get<0>(GetParam())].withCompositorToo)
            GTEST_SKIP() << "a compositor changes nothing this row looks at";
        ASSERT_TRUE(windowManager.start());
        if (std::get<1>(GetParam())) {
            compositor = std::make_unique<pinwick::test::Program>(u"xcompmgr"_s);
            ASSERT_TRUE(compositor->started());
            ASSERT_TRUE(settle([&] { return x.hasSelectionOwner("_NET_WM_CM_S0"); }, 30'000));
        }
    }

    Server x;
    pinwick::test::Openbox windowManager;
    std::unique_ptr<pinwick::test::Program> compositor;
};

TEST_P(KeyboardX11, AWindowComesOrGoesWhileTheUserTypes)
{
    const Row& row = rows[std::get<0>(GetParam())];
    // Made before the desk, gone after Pinwick.
    std::unique_ptr<WithoutXtest> withoutXtest;
    if (row.withoutXtest)
        withoutXtest = std::make_unique<WithoutXtest>();
    Desk desk(row.newerArrangement, row.fuller);
    desk.windowManager = windowManager.processId();
    if (withoutXtest) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(u"DISPLAY"_s, withoutXtest->display());
        desk.app.setProcessEnvironment(environment);
    }
    // The user types on as Pinwick starts, without looking up: none of it may land in a card.
    QProcess typing;
    typing.start(u"xdotool"_s, {u"type"_s, u"--delay"_s, u"40"_s, u"keys before the cards show up "_s});
    ASSERT_TRUE(typing.waitForStarted(10'000));
    desk.start();
    ASSERT_TRUE(settle([&] { return desk.desktopShown(); }, 60'000)) << windowsText(desk.windows());
    ASSERT_TRUE(settle([&] { return typing.state() == QProcess::NotRunning; }, 60'000));
    // Pinwick comes forward with the keyboard in no card: the stack window holds it.
    EXPECT_TRUE(settle([&] { return desk.focus() == desk.layout().stack; }, 30'000))
        << "the keyboard is on " << std::hex << desk.focus();
    EXPECT_EQ(desk.file(u"alpha"_s), u"# Alpha\n\nfirst\n"_s);
    EXPECT_EQ(desk.file(u"beta"_s), u"# Beta\n\nsecond\n"_s);
    EXPECT_EQ(desk.file(u"gamma"_s), u"# Gamma\n\nstacked\n"_s);
    row.run(desk);
}

INSTANTIATE_TEST_SUITE_P(Rows, KeyboardX11,
    testing::Combine(testing::Range(0, int(std::size(rows))), testing::Bool()),
    [](const testing::TestParamInfo<std::tuple<int, bool>>& info) {
        return std::string(rows[std::get<0>(info.param)].name)
            + (std::get<1>(info.param) ? "WithCompositor" : "WithoutCompositor");
    });

} // namespace
