#include "platform/x11/HotKeyBackend.h"
#include "platform/x11/Activation.h"
#include "platform/x11/KeyHold.h"
#include "settings/HotKey.h"
#include "settings/MemoryDefaultsStore.h"
#include "X11Desktop.h"

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QProcess>
#include <QtGui/qguiapplication_platform.h>
#include <QThread>
#include <QWindow>

#include <xcb/xcb.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>

using namespace pinwick;

namespace {

constexpr quint8 keyP = 33; // where xdotool finds "p" on the server's keyboard
constexpr quint16 ctrlAlt = XCB_MOD_MASK_CONTROL | XCB_MOD_MASK_1;
constexpr quint16 numLock = XCB_MOD_MASK_2;

// Another X client, to hold grabs of its own.
class OtherClient {
public:
    OtherClient()
        : connection_(xcb_connect(nullptr, nullptr))
    {
        root_ = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data->root;
    }
    ~OtherClient() { xcb_disconnect(connection_); }

    // Whether the server let it grab the combination.
    bool grab(quint8 keyCode, quint16 modifiers)
    {
        xcb_generic_error_t* error = xcb_request_check(connection_,
            xcb_grab_key_checked(
                connection_, 0, root_, modifiers, keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(error);
        return error == nullptr;
    }
    void ungrab(quint8 keyCode, quint16 modifiers)
    {
        xcb_request_check(connection_, xcb_ungrab_key_checked(connection_, keyCode, root_, modifiers));
    }

private:
    xcb_connection_t* connection_;
    xcb_window_t root_ = 0;
};

void xdotool(const QStringList& arguments)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), arguments);
    ASSERT_TRUE(process.waitForFinished(10'000)) << arguments.join(' ').toStdString();
    ASSERT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();
}

struct X11HotKey : testing::Test {
    // longest: how long keys after a press may wait.
    explicit X11HotKey(std::chrono::milliseconds longest = std::chrono::milliseconds(2000))
        : backend(std::make_shared<x11::HotKeyBackend>(longest))
    {
        Shortcut::setKeyText([backend = backend](quint32 code) { return backend->keyText(code); });
    }
    ~X11HotKey() override { Shortcut::setKeyText(nullptr); }

    std::shared_ptr<x11::HotKeyBackend> backend;
    int actions = 0;
    // What a press does besides counting.
    std::function<void()> onPress;
    HotKey hotKey {Preferences(std::make_shared<MemoryDefaultsStore>()),
        [this] {
            ++actions;
            if (onPress)
                onPress();
        },
        backend};

    // Runs the event loop until the presses xdotool made have been handled.
    void settle()
    {
        backend->sync();
        QCoreApplication::processEvents();
    }
};

// Keys that are asked to wait, for long enough that only a let-go ends their wait.
struct X11HotKeyLongWait : X11HotKey {
    X11HotKeyLongWait()
        : X11HotKey(std::chrono::milliseconds(30'000))
    { }
};

// An ask ends after three seconds.
struct X11HotKeyShortWait : X11HotKey {
    X11HotKeyShortWait()
        : X11HotKey(std::chrono::milliseconds(3000))
    {
        onPress = [] { x11::KeyHold::ask(0); };
    }
};

} // namespace

TEST_F(X11HotKey, AnotherClientsGrabMeansTaken)
{
    OtherClient other;
    ASSERT_TRUE(other.grab(keyP, ctrlAlt));
    hotKey.claimCurrent();
    EXPECT_EQ(hotKey.problem(), HotKeyProblem::taken());
    EXPECT_FALSE(hotKey.isRegistered());
    EXPECT_EQ(hotKey.problem()->text(hotKey.shortcut()), "Ctrl+Alt+P is already taken.");

    other.ungrab(keyP, ctrlAlt);
    hotKey.claimCurrent();
    EXPECT_EQ(hotKey.problem(), std::nullopt);
    EXPECT_TRUE(hotKey.isRegistered());
    EXPECT_FALSE(other.grab(keyP, ctrlAlt)) << "now we hold it";
    EXPECT_FALSE(other.grab(keyP, ctrlAlt | numLock | XCB_MOD_MASK_LOCK));
}

TEST_F(X11HotKey, APartialGrabIsRolledBack)
{
    OtherClient other;
    // The other client holds only the NumLock state of the combination.
    ASSERT_TRUE(other.grab(keyP, ctrlAlt | numLock));
    hotKey.claimCurrent();
    EXPECT_EQ(hotKey.problem(), HotKeyProblem::taken());
    // The states we could grab were given back.
    EXPECT_TRUE(other.grab(keyP, ctrlAlt));
    EXPECT_TRUE(other.grab(keyP, ctrlAlt | XCB_MOD_MASK_LOCK));
    EXPECT_TRUE(other.grab(keyP, ctrlAlt | XCB_MOD_MASK_LOCK | numLock));
}

TEST_F(X11HotKey, OnePressRunsTheActionOnce)
{
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    xdotool({"key", "ctrl+alt+p"});
    settle();
    EXPECT_EQ(actions, 1);
    xdotool({"key", "ctrl+alt+p"});
    settle();
    EXPECT_EQ(actions, 2);
    // Another combination of the same key is not ours.
    xdotool({"key", "ctrl+alt+shift+p"});
    settle();
    EXPECT_EQ(actions, 2);
}

TEST_F(X11HotKey, WorksWithNumLockOn)
{
    hotKey.claimCurrent();
    xdotool({"key", "Num_Lock"});
    xdotool({"key", "ctrl+alt+p"});
    settle();
    xdotool({"key", "Num_Lock"});
    EXPECT_EQ(actions, 1);
}

TEST_F(X11HotKey, AHeldKeyFiresOnce)
{
    hotKey.claimCurrent();
    // Held well past the server's repeat delay, so it repeats many times.
    xdotool({"keydown", "ctrl+alt+p", "sleep", "1.2", "keyup", "ctrl+alt+p"});
    settle();
    EXPECT_EQ(actions, 1);
    xdotool({"key", "ctrl+alt+p"});
    settle();
    EXPECT_EQ(actions, 2) << "the next press counts again";
}

TEST_F(X11HotKey, APressWhileAPopupHeldTheKeyboardCountsAfterItClosed)
{
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    // A popup of ours holds the keyboard: the press comes to Qt's connection, not to the root grab.
    QWindow popup;
    popup.setFlags(Qt::Popup);
    popup.resize(120, 80);
    popup.show();
    QElapsedTimer timer;
    timer.start();
    bool grabbed = false;
    while (!(grabbed = popup.isExposed() && popup.setKeyboardGrabEnabled(true)) && timer.elapsed() < 20'000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    ASSERT_TRUE(grabbed) << "the popup never held the keyboard";
    xdotool({"key", "ctrl+alt+p"});
    // It closes before Qt reads the press, as a menu does at the Alt of the shortcut.
    popup.setKeyboardGrabEnabled(false);
    popup.hide();
    timer.restart();
    while (actions == 0 && timer.elapsed() < 5000) {
        settle();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    EXPECT_EQ(actions, 1) << "the shortcut was swallowed";
    xdotool({"key", "ctrl+alt+p"});
    settle();
    EXPECT_EQ(actions, 2) << "the next press counts again";
}

namespace {

// A popup of ours that holds the keyboard, as an open menu does.
class GrabbingPopup {
public:
    GrabbingPopup()
    {
        m_popup.setFlags(Qt::Popup);
        m_popup.resize(120, 80);
        m_popup.show();
    }
    bool grab()
    {
        return pinwick::test::settle(
            [&] { return m_popup.isExposed() && m_popup.setKeyboardGrabEnabled(true); }, 20'000);
    }
    // As a menu closes at the Alt of the shortcut, before Qt reads the press.
    void close()
    {
        m_popup.setKeyboardGrabEnabled(false);
        m_popup.hide();
    }

private:
    QWindow m_popup;
};

} // namespace

// Keys typed through a popup's grab before ours took over reach Qt's connection: they go on before the
// keys our grab took, even those that reached our grab before Qt's were handed over, in the order typed,
// overlapping presses too.
TEST_F(X11HotKeyLongWait, KeysThatReachedQtBeforeOurGrabKeepTheirOrder)
{
    pinwick::test::KeyReceiver other;
    ASSERT_TRUE(other.takeKeyboard());
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    onPress = [this] {
        x11::KeyHold::ask(0);
        // Our grab is in place; Qt's keys wait behind this handling on its connection.
        backend->sync();
        xdotool({"keydown", "e", "keydown", "f", "keyup", "e", "keyup", "f"});
        backend->sync();
    };
    GrabbingPopup popup;
    ASSERT_TRUE(popup.grab()) << "the popup never held the keyboard";
    // Qt reads none of it before the popup has closed.
    xdotool({"key", "ctrl+alt+p", "keydown", "a", "keydown", "b", "keyup", "a", "keyup", "b", "type",
        "--delay", "35", "cd"});
    popup.close();
    ASSERT_TRUE(pinwick::test::settle([&] { return actions == 1; }, 10'000)) << "the shortcut was swallowed";
    pinwick::test::drainEvents();
    settle();
    EXPECT_FALSE(other.waitFor("a", 500)) << "the keys did not wait";
    EXPECT_EQ(other.typed(), QString());
    x11::KeyHold::release();
    EXPECT_TRUE(other.waitFor("abcdef", 10'000)) << other.typed().toStdString();
    EXPECT_EQ(other.typed(), QStringLiteral("abcdef"));
}

// A press through a popup's grab that Qt reads more than a second after it was made (Pinwick could not
// answer) is dropped, as one through our root grab is.
TEST_F(X11HotKey, ALatePressThroughAPopupIsDropped)
{
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    GrabbingPopup popup;
    ASSERT_TRUE(popup.grab()) << "the popup never held the keyboard";
    xdotool({"key", "ctrl+alt+p"});
    // No event loop runs meanwhile.
    QThread::msleep(1500);
    popup.close();
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(actions, 0) << "a late press acted";
    xdotool({"key", "ctrl+alt+p"});
    ASSERT_TRUE(pinwick::test::settle([&] { return actions == 1; }, 10'000))
        << "the next press did not count";
}

// A window of ours (not a popup) holds the keyboard, so presses come to Qt's connection instead of the
// root grab: only the shortcut itself counts there, in any lock state, once per physical press.
TEST_F(X11HotKey, APressThroughAGrabOfOursCountsAsOurRootGrabWould)
{
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    QWindow window;
    window.resize(120, 80);
    window.show();
    bool grabbed = false;
    ASSERT_TRUE(pinwick::test::settle(
        [&] { return grabbed = window.isExposed() && window.setKeyboardGrabEnabled(true); }, 20'000))
        << "the window never held the keyboard";
    const struct {
        const char* name;
        QStringList keys;
        int counted;
    } rows[] = {
        {"plain", {"key", "ctrl+alt+p"}, 1},
        {"NumLock on", {"key", "Num_Lock", "key", "ctrl+alt+p", "key", "Num_Lock"}, 1},
        {"another modifier", {"key", "ctrl+alt+ISO_Level3_Shift+p"}, 0},
        // Held well past the server's repeat delay: its repeats are no presses.
        {"held", {"keydown", "ctrl+alt+p", "sleep", "1.2", "keyup", "ctrl+alt+p"}, 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        actions = 0;
        xdotool(row.keys);
        // Qt reads the presses; one more press of ours tells when all before it have been.
        xdotool({"key", "ctrl+alt+p"});
        ASSERT_TRUE(pinwick::test::settle([&] { return actions >= row.counted + 1; }, 10'000));
        pinwick::test::drainEvents();
        EXPECT_EQ(actions, row.counted + 1);
    }
}

// The keys typed after a press wait in our grab only while someone asked them to: then they go on to
// whichever window has the keyboard, in order, as soon as it is let go of.
TEST_F(X11HotKeyLongWait, KeysAfterAPressGoOnInOrderOnceLetGo)
{
    pinwick::test::KeyReceiver other;
    ASSERT_TRUE(other.takeKeyboard());
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());

    // Nobody asks: they go on at once.
    xdotool({"key", "ctrl+alt+p", "type", "--delay", "35", "abc"});
    settle();
    EXPECT_TRUE(other.waitFor("abc", 10'000)) << other.typed().toStdString();
    EXPECT_EQ(actions, 1);

    // Asked: they wait, however long, until let go of.
    onPress = [] { x11::KeyHold::ask(0); };
    xdotool({"key", "ctrl+alt+p", "type", "--delay", "35", "defgh"});
    settle();
    EXPECT_FALSE(other.waitFor("d", 1000)) << "the keys did not wait";
    x11::KeyHold::release();
    EXPECT_TRUE(other.waitFor("abcdefgh", 15'000)) << other.typed().toStdString();
    EXPECT_EQ(actions, 2);
    EXPECT_TRUE(other.hasKeyboard());
}

// A window of ours that tells the text of the keys that reach it.
class TypedWindow final : public QWindow {
public:
    QString typed;

protected:
    void keyPressEvent(QKeyEvent* event) override { typed += event->text(); }
};

// Keys asked to wait for a window of ours go on to it once Qt has taken its focus in (the server's
// word alone is too early for an input method), and never to the window that had the keyboard.
TEST_F(X11HotKeyLongWait, KeysWaitingForAWindowGoOnOnceQtHasItsFocus)
{
    pinwick::test::KeyReceiver before;
    TypedWindow awaited;
    awaited.resize(200, 100);
    awaited.show();
    ASSERT_TRUE(pinwick::test::settle([&] { return awaited.isExposed(); }, 10'000));
    ASSERT_TRUE(before.takeKeyboard());
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    onPress = [&] { x11::KeyHold::ask(quint32(awaited.winId())); };
    xdotool({"key", "ctrl+alt+p", "type", "--delay", "35", "abc"});
    settle();
    EXPECT_FALSE(before.waitFor("a", 1000)) << "the keys did not wait";
    // The server gives it the keyboard, as a window manager would.
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(awaited.winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
    EXPECT_TRUE(pinwick::test::settle([&] { return awaited.typed == QStringLiteral("abc"); }, 15'000))
        << awaited.typed.toStdString();
    EXPECT_EQ(before.typed(), QString());
}

// Qt still counts a window of ours focused for a moment after the server gave the keyboard to another
// program: keys asked to wait for that window wait on until the server gives it the keyboard.
TEST_F(X11HotKeyLongWait, KeysWaitWhileOnlyQtsStaleFocusSaysTheWindowHasTheKeyboard)
{
    pinwick::test::KeyReceiver other;
    TypedWindow awaited;
    awaited.resize(200, 100);
    awaited.show();
    ASSERT_TRUE(pinwick::test::settle([&] { return awaited.isExposed(); }, 10'000));
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(awaited.winId()), XCB_CURRENT_TIME);
    xcb_flush(c);
    ASSERT_TRUE(pinwick::test::settle([&] { return QGuiApplication::focusWindow() == &awaited; }, 10'000));
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    onPress = [&] { x11::KeyHold::ask(quint32(awaited.winId())); };
    // The user goes on to another program and presses the shortcut before Qt has read of it.
    ASSERT_TRUE(other.takeKeyboard());
    xdotool({"key", "ctrl+alt+p", "type", "--delay", "35", "abc"});
    backend->sync();
    // The press alone, none of the server's events on Qt's connection.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    ASSERT_EQ(actions, 1);
    ASSERT_EQ(QGuiApplication::focusWindow(), &awaited) << "Qt's focus was not stale";
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1500)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(awaited.typed, QString())
        << "the keys went on while the server gave another program the keyboard";
    EXPECT_EQ(other.typed(), QString());
    // Given the keyboard, the window gets them.
    x11::KeyHold::release();
    EXPECT_TRUE(pinwick::test::settle([&] { return awaited.typed == QStringLiteral("abc"); }, 15'000))
        << awaited.typed.toStdString();
}

// However long the window takes, the keys wait at most the longest time after the last press that
// asked: an earlier press's end never cuts a later one short.
TEST_F(X11HotKeyShortWait, KeysWaitAtMostTheLongestAfterTheLastAsk)
{
    pinwick::test::KeyReceiver other;
    ASSERT_TRUE(other.takeKeyboard());
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    QElapsedTimer sinceFirst;
    xdotool({"key", "ctrl+alt+p"});
    backend->sync();
    QCoreApplication::processEvents();
    sinceFirst.start();
    QThread::msleep(2000);
    xdotool({"key", "ctrl+alt+p", "type", "--delay", "35", "xyz"});
    backend->sync();
    QCoreApplication::processEvents();
    // Past the first press's end, within the second's.
    QThread::msleep(std::max<qint64>(0, 3600 - sinceFirst.elapsed()));
    EXPECT_EQ(other.typed(), QString()) << "an earlier press ended a later one's wait";
    EXPECT_TRUE(other.waitFor("xyz", 20'000)) << "the keys never went on";
    EXPECT_EQ(actions, 2);
}

// The main thread hangs while it handles a press: the keys typed meanwhile still reach the window
// that has the keyboard, without waiting for it to come back.
TEST_F(X11HotKey, AHungMainThreadHoldsNoKeys)
{
    pinwick::test::KeyReceiver other;
    ASSERT_TRUE(other.takeKeyboard());
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    bool arrived = false;
    onPress = [&] {
        x11::KeyHold::ask(0);
        xdotool({"type", "--delay", "35", "hung"});
        // No event loop runs here.
        arrived = other.waitFor("hung", 20'000);
    };
    xdotool({"key", "ctrl+alt+p"});
    ASSERT_TRUE(pinwick::test::settle([&] { return actions == 1; }, 10'000));
    EXPECT_TRUE(arrived) << other.typed().toStdString();
}

// Pinwick quits while keys for a window of ours are still held (one is down): that window goes with it,
// and the keys go where the keyboard is.
TEST(X11HotKeyQuit, KeysHeldForAWindowOfOursGoWhereTheKeyboardIsWhenPinwickQuits)
{
    pinwick::test::KeyReceiver other;
    auto awaited = std::make_unique<TypedWindow>();
    awaited->resize(200, 100);
    awaited->show();
    ASSERT_TRUE(pinwick::test::settle([&] { return awaited->isExposed(); }, 10'000));
    ASSERT_TRUE(other.takeKeyboard());
    // A key held down stays down, without the server's repeats.
    xcb_connection_t* c = qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
    const quint32 repeat[] = {XCB_AUTO_REPEAT_MODE_OFF};
    xcb_change_keyboard_control(c, XCB_KB_AUTO_REPEAT_MODE, repeat);
    xcb_flush(c);
    {
        auto backend = std::make_shared<x11::HotKeyBackend>(std::chrono::milliseconds(30'000));
        int actions = 0;
        HotKey hotKey(
            Preferences(std::make_shared<MemoryDefaultsStore>()),
            [&] {
                ++actions;
                x11::KeyHold::ask(quint32(awaited->winId()));
            },
            backend);
        hotKey.claimCurrent();
        ASSERT_TRUE(hotKey.isRegistered());
        // c stays down: the hold goes on after the window has the keyboard.
        xdotool({"key", "--delay", "35", "ctrl+alt+p", "a", "b", "keydown", "c"});
        backend->sync();
        ASSERT_TRUE(pinwick::test::settle([&] { return actions == 1; }, 10'000));
        xcb_set_input_focus(c, XCB_INPUT_FOCUS_PARENT, xcb_window_t(awaited->winId()), XCB_CURRENT_TIME);
        xcb_flush(c);
        ASSERT_TRUE(
            pinwick::test::settle([&] { return QGuiApplication::focusWindow() == awaited.get(); }, 10'000));
        pinwick::test::drainEvents();
        // Pinwick quits: its window goes, another program gets the keyboard, and the hold ends.
        ASSERT_TRUE(other.takeKeyboard());
        awaited.reset();
    }
    EXPECT_TRUE(other.waitFor("abc", 10'000)) << other.typed().toStdString();
    xdotool({"keyup", "c"});
    const quint32 repeatOn[] = {XCB_AUTO_REPEAT_MODE_ON};
    xcb_change_keyboard_control(c, XCB_KB_AUTO_REPEAT_MODE, repeatOn);
    xcb_flush(c);
}

// Ctrl+Z comes after the press was read and before it was handled: once Pinwick goes on, the press acts,
// but it takes the keyboard from nowhere and holds no key.
TEST_F(X11HotKey, APressThatCtrlZCutShortTakesNoKeyboardAfterIt)
{
    pinwick::test::KeyReceiver other;
    TypedWindow window;
    window.resize(200, 100);
    window.show();
    ASSERT_TRUE(pinwick::test::settle([&] { return window.isExposed(); }, 10'000));
    ASSERT_TRUE(other.takeKeyboard());
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    // As the show does: the window asked for (no window manager runs here: the keyboard is set).
    onPress = [&] {
        x11::Activation::request(&window, 0);
        x11::KeyHold::ask(quint32(window.winId()));
    };
    xdotool({"key", "ctrl+alt+p"});
    backend->sync();
    // Someone goes on with the process half a second after it stopped.
    QProcess cont;
    cont.start(QStringLiteral("sh"),
        {QStringLiteral("-c"),
            QStringLiteral("sleep 0.5; kill -CONT %1").arg(QCoreApplication::applicationPid())});
    ASSERT_TRUE(cont.waitForStarted(10'000));
    const unsigned stops = x11::Activation::stops();
    ::raise(SIGTSTP);
    ASSERT_TRUE(cont.waitForFinished(10'000));
    ASSERT_NE(x11::Activation::stops(), stops);
    xdotool({"type", "--delay", "35", "on"});
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 1000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(actions, 1) << "the press did not act";
    EXPECT_TRUE(other.hasKeyboard());
    EXPECT_TRUE(other.waitFor("on", 5000)) << other.typed().toStdString();
    EXPECT_EQ(window.typed, QString());
}

namespace {

// Whether the process is stopped.
bool isStopped(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/stat";
    const int fd = ::open(path.c_str(), O_RDONLY);
    if (fd < 0)
        return false;
    char stat[512];
    const ssize_t n = ::read(fd, stat, sizeof stat - 1);
    ::close(fd);
    if (n <= 0)
        return false;
    stat[n] = 0;
    const char* end = std::strrchr(stat, ')');
    return end && end[1] == ' ' && end[2] == 'T';
}

} // namespace

// Another program takes the shortcut while Ctrl+Z has Pinwick let go of it: after fg the shortcut is
// lost as one taken at start-up is, and nothing of ours keeps a part of it.
TEST_F(X11HotKey, AShortcutTakenWhileStoppedIsReportedAfterFg)
{
    hotKey.claimCurrent();
    ASSERT_TRUE(hotKey.isRegistered());
    int done[2];
    int resumed[2];
    ASSERT_EQ(::pipe(done), 0);
    ASSERT_EQ(::pipe(resumed), 0);
    const pid_t pinwick = ::getpid();
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The other program: the combination is free once Pinwick has let go of it; fg once it stopped.
        ::close(done[1]);
        ::close(resumed[0]);
        OtherClient other;
        bool grabbed = false;
        for (int i = 0; i < 2000 && !(grabbed = other.grab(keyP, ctrlAlt)); ++i)
            ::usleep(10'000);
        for (int i = 0; i < 2000 && !isStopped(pinwick); ++i)
            ::usleep(10'000);
        ::kill(pinwick, SIGCONT);
        [[maybe_unused]] ssize_t n = ::write(resumed[1], "x", 1);
        char byte;
        n = ::read(done[0], &byte, 1);
        ::_exit(grabbed ? 0 : 1);
    }
    ::close(done[0]);
    ::close(resumed[1]);
    ::raise(SIGTSTP);
    pollfd fd {resumed[0], POLLIN, 0};
    const bool wentOn = ::poll(&fd, 1, 60'000) == 1;
    ::close(resumed[0]);
    if (wentOn) {
        EXPECT_TRUE(pinwick::test::settle([&] { return hotKey.problem() == HotKeyProblem::taken(); }, 10'000))
            << "the lost shortcut went unreported";
        EXPECT_FALSE(hotKey.isRegistered());
        EXPECT_EQ(hotKey.problem()->text(hotKey.shortcut()), "Ctrl+Alt+P is already taken.");
        xdotool({"key", "ctrl+alt+p"});
        settle();
        EXPECT_EQ(actions, 0) << "the other program's press acted";
    }
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    ASSERT_TRUE(wentOn) << "Pinwick never stopped and went on";
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
        << "the other program never had the combination";
    // Free again, it is ours for the asking.
    hotKey.claimCurrent();
    EXPECT_TRUE(hotKey.isRegistered());
    EXPECT_EQ(hotKey.problem(), std::nullopt);
}

TEST_F(X11HotKey, ChoosingAnotherShortcutGivesTheOldOneBack)
{
    hotKey.claimCurrent();
    const Shortcut other {45, Shortcut::control | Shortcut::option}; // Ctrl+Alt+K
    EXPECT_EQ(hotKey.choose(other), std::nullopt);
    OtherClient client;
    EXPECT_TRUE(client.grab(keyP, ctrlAlt));
    xdotool({"key", "ctrl+alt+k"});
    settle();
    EXPECT_EQ(actions, 1);
    EXPECT_TRUE(hotKey.unregister());
    EXPECT_TRUE(client.grab(45, ctrlAlt | numLock));
}

TEST_F(X11HotKey, KeyNamesComeFromTheKeyboard)
{
    EXPECT_EQ(backend->keyText(keyP), "p");
    EXPECT_EQ(backend->keyText(9), QString()) << "Escape types no text";
    Shortcut::setKeyText([this](quint32 code) { return backend->keyText(code); });
    EXPECT_EQ(Shortcut::defaultShortcut().display(), "Ctrl+Alt+P");
    EXPECT_EQ((Shortcut {110, Shortcut::option}).display(), "Alt+Home"); // types nothing
    // The keypad's 7 types what the main 7 types, but is named as the key it is.
    EXPECT_EQ((Shortcut {79, Shortcut::option}).display(), "Alt+Keypad 7");
    Shortcut::setKeyText(nullptr);
}

TEST(X11HotKeyElsewhere, WithoutX11TheClaimReportsAProblem)
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        // Run this very test again on a platform that is not X11.
        QProcess process;
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        process.setProcessEnvironment(environment);
        process.start(QCoreApplication::applicationFilePath(),
            {QStringLiteral("--gtest_filter=X11HotKeyElsewhere.WithoutX11TheClaimReportsAProblem")});
        ASSERT_TRUE(process.waitForFinished(60'000));
        const QByteArray output = process.readAllStandardOutput();
        EXPECT_EQ(process.exitCode(), 0) << output.toStdString();
        EXPECT_TRUE(output.contains("[  PASSED  ] 1 test")) << output.toStdString();
        return;
    }
    auto backend = std::make_shared<x11::HotKeyBackend>();
    HotKey hotKey(
        Preferences(), [] {}, backend);
    hotKey.claimCurrent();
    EXPECT_EQ(hotKey.problem(), HotKeyProblem::noDisplay());
    EXPECT_FALSE(hotKey.isRegistered());
}
