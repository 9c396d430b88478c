#include "handoff/InstanceLock.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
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
        const std::optional<int> fd = InstanceLock::acquire(path);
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
    const std::optional<int> first = InstanceLock::acquire(path);
    ASSERT_TRUE(first);
    EXPECT_FALSE(InstanceLock::acquire(path));
    ::close(*first);
    const std::optional<int> again = InstanceLock::acquire(path);
    EXPECT_TRUE(again);
    ::close(*again);
}
