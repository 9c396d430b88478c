#pragma once

#include <QEvent>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QWidget>

#include <functional>
#include <memory>

namespace pinwick::test {

// Runs the event loop until done() holds or the time is up; gives done()'s last answer. It returns as
// soon as done() holds: the time only bounds a failing wait, long enough for a busy machine.
bool settle(const std::function<bool()>& done, int milliseconds = 30'000);

// Runs the event loop until what was queued before the call, and what that queued in turn, has been
// handled: after the event that could set something going has arrived, a check that it did not happen.
void drainEvents(int rounds = 3);

// The 32-bit values of a window's property (windows, cardinals), at most `count`; none when unset.
QList<quint32> propertyValues(quint32 window, const char* name, quint32 type, quint32 count = 1024);
// The screen's root window.
quint32 rootWindow();

// The window manager manages the window: it is in the root's client list.
bool managed(const QWidget* window);
// The X server sends the keys to the window now (Qt's own focus changes before the server's does).
bool keysGoTo(const QWidget* window);
// The window manager stacks `upper` above `lower`.
bool stackedAbove(const QWidget* upper, const QWidget* lower);

// Counts the events of one type that reach the application's windows from the window system, so that
// a check that something did not happen can first wait for a sign that the event was handled.
class WindowEvents final : public QObject {
public:
    explicit WindowEvents(QEvent::Type type);
    int count() const { return m_count; }
    // Runs the event loop until more than `seen` arrived; gives whether they did.
    bool waitForMore(int seen, int milliseconds = 10'000);

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    QEvent::Type m_type;
    int m_count = 0;
};

// Another program's window on the test's X server, on a connection of its own: it takes the keyboard
// and tells which keys that type a character reach it, read as the keyboard's unshifted text ("abc"
// for xdotool's "abc"; modifiers are left out).
class KeyReceiver {
public:
    KeyReceiver();
    ~KeyReceiver();
    KeyReceiver(const KeyReceiver&) = delete;
    KeyReceiver& operator=(const KeyReceiver&) = delete;

    // Gives the window the keyboard; false when the server never sends it the keys.
    bool takeKeyboard();
    bool hasKeyboard() const;
    quint32 window() const;
    // The keys pressed in the window so far, its events read without the event loop (which may be
    // held up on purpose).
    QString typed();
    // Waits, without the event loop, until `text` has reached the window.
    bool waitFor(const QString& text, int milliseconds);

private:
    struct Connection;
    std::unique_ptr<Connection> m_x;
    QString m_typed;
};

// A program started for a test (a window manager, a compositor), stopped with the object.
class Program {
public:
    explicit Program(const QString& program, const QStringList& arguments = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() { return m_process.waitForStarted(30'000); }
    bool running() const { return m_process.state() != QProcess::NotRunning; }
    qint64 processId() const { return m_process.processId(); }

private:
    QProcess m_process;
};

// Openbox on the test's own X server. Windows mapped before it runs its start-up command
// can be lost, so start() returns once that command has run.
class Openbox {
public:
    bool start();
    qint64 processId() const { return m_program ? m_program->processId() : 0; }

private:
    QTemporaryDir m_ready;
    std::unique_ptr<Program> m_program;
};

} // namespace pinwick::test
