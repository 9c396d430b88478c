#pragma once

#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace pinwick::test {

// Runs the event loop until done() holds or the time is up; gives done()'s last answer.
bool settle(const std::function<bool()>& done, int milliseconds = 3000);

// A program started for a test (a window manager, a compositor), stopped with the object.
class Program {
public:
    explicit Program(const QString& program, const QStringList& arguments = {});
    ~Program();
    Program(const Program&) = delete;
    Program& operator=(const Program&) = delete;

    bool started() { return m_process.waitForStarted(5000); }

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
