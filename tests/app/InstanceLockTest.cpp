#include "handoff/InstanceLock.h"

#include "handoff/Endpoint.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace pinwick;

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
