#include "handoff/InstanceLock.h"

#include "fs/Folders.h"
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
#include <QScopeGuard>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <functional>
#include <pwd.h>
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
            InstanceLock::release(*m_lock, m_endpoint.lockPath());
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
using Adjust = std::function<void(QProcessEnvironment&)>;

AppRun runApp(const QString& program, const QStringList& arguments, const QString& workingDirectory = {},
    const QString& until = {}, uid_t user = 0, const Adjust& adjust = {})
{
    QProcess app;
    if (user != 0)
        app.setChildProcessModifier([user] {
            if (::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(99);
        });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    if (adjust)
        adjust(env);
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

// A desk of the built application on a notes folder, kept running in the background until the end of
// the test.
class BackgroundDesk {
public:
    BackgroundDesk(const QString& notes, const Adjust& adjust, uid_t user = 0)
    {
        if (user != 0)
            m_app.setChildProcessModifier([user] {
                if (::setgid(user) != 0 || ::setuid(user) != 0)
                    ::_exit(99);
            });
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("QT_QPA_PLATFORM", "offscreen");
        adjust(env);
        m_app.setProcessEnvironment(env);
        m_app.start(PINWICK_APP_PATH, {"-TesselFolder", notes});
    }
    ~BackgroundDesk()
    {
        m_app.terminate();
        if (!m_app.waitForFinished(30'000)) {
            m_app.kill();
            m_app.waitForFinished();
        }
    }
    // Waits until its socket stands at the path; false when it ended or took too long.
    bool waitForSocket(const QString& path)
    {
        const auto giveUp = std::chrono::steady_clock::now() + 60s;
        while (std::chrono::steady_clock::now() < giveUp) {
            struct stat st { };
            if (::lstat(QFile::encodeName(path).constData(), &st) == 0 && S_ISSOCK(st.st_mode))
                return true;
            if (m_app.state() == QProcess::NotRunning || m_app.waitForFinished(50))
                return false;
        }
        return false;
    }
    QString errors() { return QString::fromLocal8Bit(m_app.readAllStandardError()); }

private:
    QProcess m_app;
};

// How many processes of the built application run on the notes folder.
int desksOn(const QString& notes)
{
    const QString program = QFileInfo(PINWICK_APP_PATH).canonicalFilePath();
    int count = 0;
    for (const QString& pid : QDir("/proc").entryList(QDir::Dirs)) {
        if (!pid.toInt())
            continue;
        if (QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).symLinkTarget() != program)
            continue;
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (cmdline.open(QIODevice::ReadOnly)
            && cmdline.readAll().split('\0').contains(QFile::encodeName(notes)))
            ++count;
    }
    return count;
}

// One card through pinwick-mcp, as an AI tool sends it; gives the helper's standard output.
QString addThroughHelper(const QString& notes, const QString& title, const Adjust& adjust, uid_t user = 0)
{
    QProcess helper;
    if (user != 0)
        helper.setChildProcessModifier([user] {
            if (::setgid(user) != 0 || ::setuid(user) != 0)
                ::_exit(99);
        });
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    adjust(env);
    helper.setProcessEnvironment(env);
    helper.start(PINWICK_MCP_PATH, {"-TesselFolder", notes});
    if (!helper.waitForStarted(10'000))
        return {};
    helper.write(
        R"({"jsonrpc":"2.0","id":1,"method":"tools/call","params":{"name":"add_card","arguments":{"title":")"
        + title.toUtf8() + "\"}}}\n");
    helper.closeWriteChannel();
    helper.waitForFinished(90'000);
    return QString::fromUtf8(helper.readAllStandardOutput());
}

QString privateFolder(const QString& name)
{
    const QString folder = test::makeFolder(name);
    ::chmod(QFile::encodeName(folder).constData(), 0700);
    return folder;
}

} // namespace

// An AI tool may start pinwick-mcp without the user's XDG_RUNTIME_DIR, or with one of its own, and a
// desk may be started either way too, even with one where no socket can be made (missing: Qt makes it
// while the desk starts; or too deep for a socket's name): every program still finds the one desk on
// the notes folder, which listens where its lock says.
TEST(InstanceLockTest, OneDeskWhateverRuntimeFolderEachProgramSees)
{
    const QString ownSocketFolder = Endpoint::ownFolder().path.value_or(QString());
    ASSERT_FALSE(ownSocketFolder.isEmpty());
    QString deep = privateFolder("deep-run");
    while (deep.size() < int(Socket::longestPath))
        deep += "/" + QString(20, u'd');
    QDir().mkpath(deep);
    ::chmod(QFile::encodeName(deep).constData(), 0700);
    const QString otherRuntime = privateFolder("other-run");
    const struct {
        const char* name;
        QString runtime;
        QString socketFolder;
    } desks[] = {
        {"a private runtime folder", privateFolder("desk-run"), {}},
        {"a missing runtime folder", test::makeFolder("missing-run") + "/run", ownSocketFolder},
        {"a runtime folder too deep for a socket", deep, ownSocketFolder},
    };
    for (const auto& d : desks) {
        SCOPED_TRACE(d.name);
        const QString notes = test::makeFolder("one-desk") + "/notes";
        BackgroundDesk desk(
            notes, [&](QProcessEnvironment& env) { env.insert("XDG_RUNTIME_DIR", d.runtime); });
        const QString socket = Endpoint(notes, d.socketFolder.isEmpty() ? d.runtime : d.socketFolder).path;
        ASSERT_TRUE(desk.waitForSocket(socket)) << desk.errors().toStdString();
        EXPECT_EQ(InstanceLock::recordedSocket(Endpoint::forFolder(notes).lockPath()), socket);
        const Adjust same = [&](QProcessEnvironment& env) { env.insert("XDG_RUNTIME_DIR", d.runtime); };
        const Adjust another = [&](QProcessEnvironment& env) { env.insert("XDG_RUNTIME_DIR", otherRuntime); };
        const Adjust none = [](QProcessEnvironment& env) { env.remove("XDG_RUNTIME_DIR"); };
        const struct {
            const char* name;
            bool helper;
            Adjust adjust;
        } cases[] = {
            {"a second start with the same runtime folder", false, same},
            {"a second start with another runtime folder", false, another},
            {"a second start without one", false, none},
            {"a helper with the same runtime folder", true, same},
            {"a helper with another runtime folder", true, another},
            {"a helper without one", true, none},
        };
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            if (c.helper) {
                const QString output = addThroughHelper(notes, c.name, c.adjust);
                EXPECT_TRUE(output.contains(QString("Added \\\"%1\\\" to the").arg(c.name)))
                    << output.toStdString();
            } else {
                const AppRun run = runApp(PINWICK_APP_PATH, {"-TesselFolder", notes}, {}, {}, 0, c.adjust);
                EXPECT_EQ(run.status, 0) << run.errors.toStdString();
                EXPECT_FALSE(run.errors.contains("did not answer")) << run.errors.toStdString();
            }
            EXPECT_EQ(desksOn(notes), 1);
        }
    }
}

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
    QDir().rmdir(lockPath);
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
    ASSERT_EQ(defaultNotesFolder(), documents + "/Pinwick");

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
        Adjust adjust = {};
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
        const AppRun run
            = runApp(c.program, c.arguments, {}, c.status == -1 ? c.said : QString(), 0, c.adjust);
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

// Another local user's folder where the runtime folder in /tmp would be, and no XDG_RUNTIME_DIR: nothing
// of ours goes there, and the desk keeps its lock and socket in a private folder in its home instead,
// so a second start still finds the first and a helper still hands it cards. Played by a user id of its
// own, which needs root (as CI runs).
TEST(InstanceLockTest, ARuntimeFolderOfAnotherUserGivesWayToOneInTheHome)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user";
    const uid_t user = 61234;
    ASSERT_EQ(::getpwuid(user), nullptr) << "the user must have no home of record: $HOME names it";
    // The program's own folder in /tmp, where it is looked for.
    const QString runtime = QStringLiteral("/tmp/pinwick-%1").arg(user);
    QDir(runtime).removeRecursively();
    ASSERT_EQ(::mkdir(QFile::encodeName(runtime).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(runtime).constData(), 0777), 0);
    // The other user's folders sit in a short folder of their own in /tmp, which anyone may pass
    // through: no folder of the test's is opened to them, and the home's socket path fits whatever
    // TMPDIR the tests run with.
    QByteArray pattern = "/tmp/pinwick-other-XXXXXX";
    ASSERT_TRUE(::mkdtemp(pattern.data()));
    const QString base = QFile::decodeName(pattern);
    const auto cleanUp = qScopeGuard([&] {
        QDir(base).removeRecursively();
        QDir(runtime).removeRecursively();
    });
    ASSERT_EQ(::chmod(pattern.constData(), 0711), 0);
    const QString open = base + "/anyone";
    const QString home = base + "/home";
    const QString temporary = base + "/tmp";
    for (const QString& folder : {open, home, temporary}) {
        ASSERT_TRUE(QDir().mkdir(folder));
        ASSERT_EQ(::chown(QFile::encodeName(folder).constData(), user, user), 0);
        ::chmod(QFile::encodeName(folder).constData(), 0700);
    }
    const Adjust theirs = [&](QProcessEnvironment& env) {
        env.remove("XDG_RUNTIME_DIR");
        // Qt makes a runtime folder of its own in TMPDIR without XDG_RUNTIME_DIR.
        env.insert("TMPDIR", temporary);
        env.insert("HOME", home);
        env.insert("XDG_CONFIG_HOME", home + "/.config");
        env.insert("XDG_DATA_HOME", home + "/.local/share");
    };
    const QString notes = open + "/notes";
    const QString cache = home + "/.cache/pinwick";

    BackgroundDesk desk(notes, theirs, user);
    ASSERT_TRUE(desk.waitForSocket(Endpoint(notes, cache).path)) << desk.errors().toStdString();
    struct stat st { };
    ASSERT_EQ(::lstat(QFile::encodeName(cache).constData(), &st), 0);
    EXPECT_EQ(st.st_uid, user);
    EXPECT_EQ(st.st_mode & 07777, 0700u);
    EXPECT_TRUE(InstanceLock::isHeld(Endpoint(notes, cache).lockPath()));

    const AppRun second = runApp(PINWICK_APP_PATH, {"-TesselFolder", notes}, {}, {}, user, theirs);
    EXPECT_EQ(second.status, 0) << second.errors.toStdString();
    EXPECT_FALSE(second.errors.contains("did not answer")) << second.errors.toStdString();
    EXPECT_EQ(desksOn(notes), 1);

    const QString output = addThroughHelper(notes, "Through the home", theirs, user);
    EXPECT_TRUE(output.contains("Added \\\"Through the home\\\" to the")) << output.toStdString();
    EXPECT_EQ(desksOn(notes), 1);

    EXPECT_EQ(QDir(runtime).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System), QStringList());
}
