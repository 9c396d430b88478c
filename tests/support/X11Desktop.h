#pragma once

#include <QEvent>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace pinwick::test {

// Runs the event loop until done() holds or the time is up; gives done()'s last answer.
bool settle(const std::function<bool()>& done, int milliseconds = 3000);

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

// A program started for a test (a window manager, a compositor), stopped with the object.
class Program {
public:
    explicit Program(const QString& program, const QStringList& arguments = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() { return m_process.waitForStarted(30'000); }

private:
    QProcess m_process;
};

// Openbox on the test's own X server. Windows mapped before it runs its start-up command
// can be lost, so start() returns once that command has run.
class Openbox {
public:
    bool start();

private:
    QTemporaryDir m_ready;
    std::unique_ptr<Program> m_program;
};

} // namespace pinwick::test
