#include "handoff/InstanceLock.h"

#include "handoff/Endpoint.h"
#include "handoff/LineReader.h"
#include "handoff/Socket.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pinwick;
using namespace std::chrono_literals;

namespace {

// The default desk, as far as a second start can tell: its lock held and its socket answering the
// request to show itself.
class RunningDesk {
public:
    RunningDesk()
        : m_endpoint(Endpoint::forFolder(std::nullopt))
        , m_lock(InstanceLock::acquire(m_endpoint.lockPath()))
    {
        EXPECT_TRUE(m_lock);
        const std::optional<int> listener = Socket::listen(m_endpoint.path);
        EXPECT_TRUE(listener);
        m_listener = listener.value_or(-1);
        m_thread = std::thread([this] {
            while (Socket::waitForInput(m_listener, Socket::Clock::now() + 120s)) {
                const int peer = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (peer < 0)
                    return; // the listener was shut down
                LineReader reader(peer, 4096, Socket::Clock::now() + 10s);
                if (reader.next() == LineReader::Next::ofLine("{\"request\":\"reopen\"}"))
                    ++reopened;
                Socket::write("{\"text\":\"Pinwick is running.\",\"isError\":false}", peer);
                ::close(peer);
            }
        });
    }
    ~RunningDesk()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        m_thread.join();
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_endpoint.path).constData());
        if (m_lock)
            ::close(*m_lock);
    }
    std::atomic<int> reopened = 0;

private:
    Endpoint m_endpoint;
    InstanceLock::Attempt m_lock;
    int m_listener = -1;
    std::thread m_thread;
};

struct AppRun {
    int status = -1; // -1 while it still runs, or after a crash
    QString errors;
};

// Runs the application off screen until it ends, or until its standard error shows `until`; then it
// is asked to quit.
AppRun runApp(const QString& program, const QStringList& arguments, const QString& workingDirectory = {},
    const QString& until = {}, uid_t user = 0)
{
    QProcess app;
    if (user != 0)
        app.setChildProcessModifier([user] {
            if (::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(99);
        });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    if (!workingDirectory.isEmpty())
        app.setWorkingDirectory(workingDirectory);
    app.start(program, arguments);
    QString errors;
    const auto giveUp = std::chrono::steady_clock::now() + 60s;
    while (app.state() != QProcess::NotRunning && std::chrono::steady_clock::now() < giveUp) {
        app.waitForReadyRead(200);
        errors += QString::fromLocal8Bit(app.readAllStandardError());
        if (!until.isEmpty() && errors.contains(until)) {
            app.terminate();
            app.waitForFinished(30'000);
            errors += QString::fromLocal8Bit(app.readAllStandardError());
            return {-1, errors};
        }
    }
    if (app.state() != QProcess::NotRunning) {
        app.kill();
        app.waitForFinished();
        return {-1, errors};
    }
    errors += QString::fromLocal8Bit(app.readAllStandardError());
    return {app.exitStatus() == QProcess::NormalExit ? app.exitCode() : -1, errors};
}

} // namespace

// pinwick-mcp asks whether the application runs with a short shared lock of its own. An application
// starting at that moment must still get its lock, or it quits while the helper starts another one.
TEST(InstanceLockTest, StartingNeverLosesToTheHelpersCheck)
{
    const QString path = test::makeFolder("race") + "/pinwick-mcp.lock";
    const pid_t prober = ::fork();
    if (prober == 0) {
        for (;;)
            InstanceLock::isHeld(path);
    }
    int lost = 0;
    for (int i = 0; i < 300; ++i) {
        const InstanceLock::Attempt fd = InstanceLock::acquire(path);
        if (!fd)
            ++lost;
        else
            ::close(*fd);
    }
    ::kill(prober, SIGKILL);
    ::waitpid(prober, nullptr, 0);
    EXPECT_EQ(lost, 0);
}

TEST(InstanceLockTest, ARunningInstanceStillKeepsTheSecondOut)
{
    const QString path = test::makeFolder("held") + "/pinwick-mcp.lock";
    const InstanceLock::Attempt first = InstanceLock::acquire(path);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::acquire(path));
    ::close(*first);
    const InstanceLock::Attempt again = InstanceLock::acquire(path);
    EXPECT_TRUE(again);
    ::close(*again);
}

// Only a lock that another process holds means "already running"; a lock file that cannot be used says why.
TEST(InstanceLockTest, AHeldLockIsToldApartFromOneThatCannotBeUsed)
{
    using Result = InstanceLock::Attempt::Result;
    const QString folder = test::makeFolder("shapes");
    const QString heldPath = folder + "/held.lock";
    const InstanceLock::Attempt holder = InstanceLock::acquire(heldPath);
    ASSERT_TRUE(holder);
    ASSERT_TRUE(QDir(folder).mkdir("folder.lock"));
    ASSERT_EQ(::symlink("elsewhere", QFile::encodeName(folder + "/link.lock").constData()), 0);
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder + "/fifo.lock").constData(), 0600), 0);
    QFile plain(folder + "/plain");
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();

    const struct {
        const char* name;
        QString path;
        Result result;
        int error;
    } cases[] = {
        {"new file", folder + "/new.lock", Result::taken, 0},
        {"held by another", heldPath, Result::held, 0},
        {"a folder in its place", folder + "/folder.lock", Result::unusable, EISDIR},
        {"a link in its place", folder + "/link.lock", Result::unusable, ELOOP},
        {"a FIFO in its place", folder + "/fifo.lock", Result::unusable, 0},
        {"a file where its folder should be", folder + "/plain/x.lock", Result::unusable, ENOTDIR},
        {"its folder missing", folder + "/missing/x.lock", Result::unusable, ENOENT},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const InstanceLock::Attempt attempt = InstanceLock::acquire(c.path);
        EXPECT_EQ(attempt.result, c.result);
        EXPECT_EQ(attempt.error, c.error);
        EXPECT_EQ(attempt.fd >= 0, c.result == Result::taken);
        if (attempt)
            ::close(*attempt);
    }
    // Asked by pinwick-mcp, a FIFO is no running instance, and is not waited on.
    EXPECT_FALSE(InstanceLock::isHeld(folder + "/fifo.lock"));
    EXPECT_TRUE(InstanceLock::isHeld(heldPath));
    ::close(*holder);
}

// The application behind a lock file it cannot open: a message naming the file and why, status 1, and
// never the hand-over to an instance that does not exist.
TEST(InstanceLockTest, TheAppStopsWithTheReasonWhenItsLockCannotBeOpened)
{
    const QString notes = test::makeFolder("notes");
    const QString lockPath = Endpoint::forFolder(notes).lockPath();
    ASSERT_FALSE(lockPath.isEmpty());
    ASSERT_TRUE(QDir().mkpath(lockPath));

    QProcess app;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    app.setProcessEnvironment(env);
    app.start(PINWICK_APP_PATH, {"-TesselFolder", notes});
    ASSERT_TRUE(app.waitForFinished(60'000));
    const QString errors = QString::fromLocal8Bit(app.readAllStandardError());
    EXPECT_EQ(app.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(app.exitCode(), 1) << errors.toStdString();
    EXPECT_TRUE(errors.contains(lockPath)) << errors.toStdString();
    EXPECT_TRUE(errors.contains(QString::fromLocal8Bit(std::strerror(EISDIR)))) << errors.toStdString();
    EXPECT_FALSE(errors.contains("already running")) << errors.toStdString();
}

// One desk per notes folder, however the folder is named: every form of the default folder reaches the
// running default desk and leaves.
TEST(InstanceLockTest, EveryNameOfTheDefaultFolderReachesItsDesk)
{
    const QString home = test::environment().home;
    const QString documents = home + "/Documents";
    ASSERT_TRUE(QDir().mkpath(documents));
    const QString links = test::makeFolder("names");
    ASSERT_EQ(
        ::symlink(QFile::encodeName(documents).constData(), QFile::encodeName(links + "/docs").constData()),
        0);
    ASSERT_EQ(Endpoint::defaultNotesFolder(), documents + "/Pinwick");

    const struct {
        const char* name;
        QStringList arguments;
        QString workingDirectory;
    } cases[] = {
        {"no folder", {}, {}},
        {"the folder by name", {"-TesselFolder", documents + "/Pinwick"}, {}},
        {"with a trailing slash", {"-TesselFolder", documents + "/Pinwick/"}, {}},
        {"relative", {"-TesselFolder", "Documents/Pinwick"}, home},
        {"through a link", {"-TesselFolder", links + "/docs/Pinwick"}, {}},
    };
    RunningDesk desk;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const int before = desk.reopened;
        const AppRun run = runApp(PINWICK_APP_PATH, c.arguments, c.workingDirectory);
        EXPECT_EQ(run.status, 0) << run.errors.toStdString();
        EXPECT_EQ(desk.reopened, before + 1);
    }
}

// What stands at the lock or socket path, or a folder name that is not UTF-8: refused at once, or named
// in the log; never waited on, never another folder.
TEST(InstanceLockTest, WhatStandsInTheWayIsRefusedOrNamed)
{
    const QString notes = test::makeFolder("obstacles") + "/notes";
    const Endpoint endpoint = Endpoint::forFolder(notes);
    const QString parent = test::makeFolder("bytes");
    const struct {
        const char* name;
        std::function<void()> setUp;
        QString program;
        QStringList arguments;
        int status; // -1: it runs, and is asked to quit once it said what it had to
        QString said;
    } cases[] = {
        {"a FIFO at the lock path",
            [&] { ASSERT_EQ(::mkfifo(QFile::encodeName(endpoint.lockPath()).constData(), 0600), 0); },
            PINWICK_APP_PATH, {"-TesselFolder", notes}, 1,
            "Pinwick: Pinwick couldn't use its lock file " + endpoint.lockPath()
                + ": it is a FIFO, not a regular file.\n"},
        {"a regular file at the socket path", [&] { QFile(endpoint.path).open(QIODevice::WriteOnly); },
            PINWICK_APP_PATH, {"-TesselFolder", notes}, -1,
            "Pinwick: " + endpoint.path
                + " is a regular file, not a socket; this Pinwick takes no cards from AI tools until it is "
                  "removed"},
        {"a folder name that is not UTF-8", [] {}, "/bin/sh",
            {"-c", R"sh(exec "$0" -TesselFolder "$1/$(printf 'bad\377dir')")sh", PINWICK_APP_PATH, parent},
            64,
            "Pinwick: the notes folder " + parent
                + "/bad\\xFFdir is not named in UTF-8, so Pinwick can't open it.\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(endpoint.lockPath());
        QFile::remove(endpoint.path);
        c.setUp();
        const AppRun run = runApp(c.program, c.arguments, {}, c.status == -1 ? c.said : QString());
        EXPECT_EQ(run.status, c.status) << run.errors.toStdString();
        if (c.status == -1) {
            EXPECT_TRUE(run.errors.contains(c.said)) << run.errors.toStdString();
        } else {
            EXPECT_EQ(run.errors, c.said);
        }
    }
    // Nothing was made under the name the bytes would have become as text.
    EXPECT_EQ(QDir(parent).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    QFile::remove(endpoint.lockPath());
    QFile::remove(endpoint.path);
}

// Another local user's folder where the runtime folder in /tmp would be: Pinwick says so in one line and
// puts nothing of its own there, and pinwick-mcp answers a card with the reason at once, starting nothing.
// Played by a user id of its own, which needs root (as CI runs).
TEST(InstanceLockTest, ARuntimeFolderOfAnotherUserIsNeverUsed)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    const uid_t user = 61234;
    const QString runtime = QStringLiteral("/tmp/pinwick-%1").arg(user);
    QDir(runtime).removeRecursively();
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
    const QString open = test::makeFolder("anyone");
    ::chmod(QFile::encodeName(open).constData(), 0777);
    // The other user passes through the test's folders to reach it.
    for (QString folder = QFileInfo(open).path(); folder != "/"; folder = QFileInfo(folder).path()) {
        struct stat st { };
        ::stat(QFile::encodeName(folder).constData(), &st);
        ::chmod(QFile::encodeName(folder).constData(), (st.st_mode & 07777) | 0001);
    }
    const QString said = runtime + " belongs to another user";

    const AppRun app = runApp(PINWICK_APP_PATH, {"-TesselFolder", open + "/notes"}, {},
        "Pinwick: " + said + ", so Pinwick keeps no lock or socket there", user);
    EXPECT_TRUE(app.errors.contains("Pinwick: " + said
        + ", so Pinwick keeps no lock or socket there: AI tools "
          "can't reach it, and nothing keeps a second Pinwick off these notes.\n"))
        << app.errors.toStdString();

    QProcess helper;
    helper.setChildProcessModifier([user] {
        if (::setgid(user) != 0 || ::setuid(user) != 0)
            ::_exit(99);
    });
    helper.start(PINWICK_MCP_PATH, {"-TesselFolder", open + "/notes"});
    ASSERT_TRUE(helper.waitForStarted(10'000));
    helper.write(
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"add_card","arguments":{"title":"T"}}})"
        "\n");
    helper.closeWriteChannel();
    ASSERT_TRUE(helper.waitForFinished(60'000));
    EXPECT_EQ(helper.exitCode(), 0);
    const QString output = QString::fromUtf8(helper.readAllStandardOutput());
    EXPECT_TRUE(output.contains("Pinwick can't take cards from AI tools: " + said)) << output.toStdString();
    EXPECT_EQ(QString::fromLocal8Bit(helper.readAllStandardError()),
        "pinwick-mcp: " + said + ", so Pinwick keeps no socket there and no card can reach it.\n");

    EXPECT_EQ(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
    QDir(runtime).removeRecursively();
}
