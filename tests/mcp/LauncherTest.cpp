#include "mcp/Launcher.h"
#include "mcp/HelperArguments.h"

#include "handoff/InstanceLock.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <unistd.h>

using namespace pinwick;

TEST(HelperArgumentsTest, CommandLines)
{
    const struct {
        QStringList arguments;
        std::optional<HelperArguments> expected;
    } cases[] = {
        {{}, HelperArguments {}},
        {{"-TesselFolder", "notes"}, HelperArguments {"/tmp/notes"}},
        {{"-TesselFolder", "../a/./b/"}, HelperArguments {"/a/b"}},
        {{"-TesselFolder", "/srv/My Notes"}, HelperArguments {"/srv/My Notes"}},
        {{"-TesselFolder"}, std::nullopt},
        {{"-TesselFolder", ""}, std::nullopt},
        {{"-TesselFolder", "a", "b"}, std::nullopt},
        {{"--help"}, std::nullopt},
        {{"notes", "-TesselFolder"}, std::nullopt},
        {{"-tesselfolder", "notes"}, std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelperArguments::parse(c.arguments, "/tmp"), c.expected)
            << c.arguments.join(' ').toStdString();
}

TEST(LauncherTest, DisplayFromTheServiceManager)
{
    const QByteArray shown
        = "HOME=/root\nDISPLAY=:1\nXAUTHORITY=/run/user/0/xauth\nPATH=/x\n"
          "WAYLAND_DISPLAY=$'wayland\\n-0'\nDBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus\n";
    EXPECT_EQ(Launcher::displayEnvironment(shown),
        (Launcher::Environment {{"DISPLAY", ":1"}, {"XAUTHORITY", "/run/user/0/xauth"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus"}}));

    const auto environmentWith = [](Launcher::Environment own, std::optional<QByteArray> shown) {
        Launcher launcher;
        launcher.environment = std::move(own);
        launcher.askServiceManager = [shown] { return shown; };
        return launcher.appEnvironment();
    };
    // A display of its own is kept; the service manager is not asked.
    EXPECT_EQ(environmentWith({{"DISPLAY", ":0"}, {"HOME", "/h"}}, std::nullopt),
        (Launcher::Environment {{"DISPLAY", ":0"}, {"HOME", "/h"}, {"PINWICK_BACKGROUND", "1"}}));
    EXPECT_EQ(environmentWith({{"WAYLAND_DISPLAY", "wayland-0"}, {"PINWICK_BACKGROUND", "0"}}, std::nullopt),
        (Launcher::Environment {{"WAYLAND_DISPLAY", "wayland-0"}, {"PINWICK_BACKGROUND", "1"}}));
    // A reduced environment takes the session's display.
    EXPECT_EQ(environmentWith({{"HOME", "/h"}, {"TESSEL_SHOW_WELCOME", "1"}}, shown),
        (Launcher::Environment {{"HOME", "/h"}, {"TESSEL_SHOW_WELCOME", "1"}, {"DISPLAY", ":1"},
            {"XAUTHORITY", "/run/user/0/xauth"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus"},
            {"PINWICK_BACKGROUND", "1"}}));
    EXPECT_EQ(environmentWith({{"DISPLAY", ""}}, QByteArray("WAYLAND_DISPLAY=wayland-1\n")),
        (Launcher::Environment {
            {"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-1"}, {"PINWICK_BACKGROUND", "1"}}));
    // No display anywhere.
    EXPECT_EQ(environmentWith({{"HOME", "/h"}}, std::nullopt), std::nullopt);
    EXPECT_EQ(
        environmentWith({{"HOME", "/h"}}, QByteArray("HOME=/h\nDISPLAY=$'odd\\tvalue'\n")), std::nullopt);
}

TEST(LauncherTest, StartFailuresSayWhy)
{
    const QString folder = test::makeFolder("launch");
    Launcher launcher {std::nullopt, std::nullopt, folder + "/pinwick-mcp.lock", {{"DISPLAY", ":0"}}};
    EXPECT_EQ(launcher.start(), Launcher::notInstalled);
    EXPECT_EQ(Launcher::notInstalled,
        "this helper is not installed as libexec/pinwick/pinwick-mcp beside bin/pinwick, so it can't start "
        "Pinwick.");

    launcher.app = folder + "/bin/pinwick";
    EXPECT_EQ(launcher.start(), folder + "/bin/pinwick could not be started: No such file or directory.");

    launcher.environment = {{"HOME", "/h"}};
    launcher.askServiceManager = [] { return std::optional<QByteArray>(); };
    EXPECT_EQ(launcher.start(), Launcher::noDisplay);

    // While the application holds its lock, nothing is started: the caller waits for the socket.
    const auto lock = InstanceLock::acquire(launcher.lockPath);
    ASSERT_TRUE(lock);
    EXPECT_EQ(launcher.start(), std::nullopt);
    ::close(*lock);
}
