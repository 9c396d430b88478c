/*
 * Checks how the helper reads its command line and how it starts the desktop application. Parsing
 * runs through a table of argument lists against a fixed base folder. The Launcher tests set its
 * fields directly, so the environment, the service manager's answer and the runtime folder come
 * from the test and not from the session it runs in. appEnvironment() turns them into the child's
 * environment, or nullopt when no display is found; start() returns nullopt or a sentence that
 * says what went wrong.
 */
#include "mcp/Launcher.h"
#include "mcp/HelperArguments.h"

#include "handoff/InstanceLock.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <sys/stat.h>
#include <thread>
#include <unistd.h>

using namespace pinwick;

// A relative folder is joined to the base and cleaned: ../a/./b/ under /tmp becomes /a/b. The
// option's case matters, and it takes exactly one value, which must not be empty.
TEST(HelperArgumentsTest, CommandLines)
{
    const struct {
        QStringList arguments;
        // nullopt means the line is refused; an empty HelperArguments is an accepted line that
        // names no folder.
        std::optional<HelperArguments> expected;
    } cases[] = {
        {{}, HelperArguments {}},
        {{"-TesselFolder", "notes"}, HelperArguments {"/tmp/notes"}},
        {{"-TesselFolder", "../a/./b/"}, HelperArguments {"/a/b"}},
        {{"-TesselFolder", "/srv/My Notes"}, HelperArguments {"/srv/My Notes"}},
        {{"-TesselFolder"}, std::nullopt},
        {{"-TesselFolder", ""}, std::nullopt},
        {{"-TesselFolder", "a", "b"}, std::nullopt},
        {{"notes", "-TesselFolder"}, std::nullopt},
        {{"-tesselfolder", "notes"}, std::nullopt},
        {{"-TesselFolder", "a", "-TesselFolder", "b"}, std::nullopt},
        // --help and --version answer whatever else the line holds; a folder may be named like them.
        {{"--help"}, HelperArguments {std::nullopt, HelperArguments::Answer::help}},
        {{"--version"}, HelperArguments {std::nullopt, HelperArguments::Answer::version}},
        {{"-TesselFolder", "notes", "--version"},
            HelperArguments {std::nullopt, HelperArguments::Answer::version}},
        {{"-x", "--help", "--version"}, HelperArguments {std::nullopt, HelperArguments::Answer::help}},
        {{"-TesselFolder", "--help"}, HelperArguments {"/tmp/--help"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelperArguments::parse(c.arguments, "/tmp"), c.expected)
            << c.arguments.join(' ').toStdString();
}

// Values the helper already has win over the service manager's: wayland-0 stays although one
// answer below says wayland-9.
TEST(LauncherTest, DisplayFromTheServiceManager)
{
    // HOME and PATH must not come through. The value in $'...' quotes is dropped, not unquoted, so
    // WAYLAND_DISPLAY is absent from the result.
    const QByteArray shown
        = "HOME=/root\nDISPLAY=:1\nXAUTHORITY=/run/user/0/xauth\nPATH=/x\n"
          "WAYLAND_DISPLAY=$'wayland\\n-0'\nDBUS_SESSION_BUS_ADDRESS=unix:path=/run/user/0/bus\n";
    // The bus address holds an equals sign of its own, so a line has to be split at its first one.
    EXPECT_EQ(Launcher::displayEnvironment(shown),
        (Launcher::Environment {{"DISPLAY", ":1"}, {"XAUTHORITY", "/run/user/0/xauth"},
            {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus"}}));

    // The runtime folder does not exist, which keeps XDG_RUNTIME_DIR out of the expected
    // environments whatever machine the test runs on.
    const auto environmentWith = [](Launcher::Environment own, std::optional<QByteArray> shown) {
        Launcher launcher;
        launcher.environment = std::move(own);
        launcher.askServiceManager = [shown] { return shown; };
        launcher.runtimeFolder = "/nonexistent/run";
        return launcher.appEnvironment();
    };
    // A display of its own is kept; the service manager is not asked.
    EXPECT_EQ(environmentWith({{"DISPLAY", ":0"}, {"HOME", "/h"}}, std::nullopt),
        (Launcher::Environment {{"DISPLAY", ":0"}, {"HOME", "/h"}, {"PINWICK_BACKGROUND", "1"}}));
    // A Wayland display is enough even when the service manager gives no answer. An inherited
    // PINWICK_BACKGROUND of 0 is overwritten, not kept.
    EXPECT_EQ(environmentWith({{"WAYLAND_DISPLAY", "wayland-0"}, {"PINWICK_BACKGROUND", "0"}}, std::nullopt),
        (Launcher::Environment {{"WAYLAND_DISPLAY", "wayland-0"}, {"PINWICK_BACKGROUND", "1"}}));
    // A reduced environment takes the session's display.
    EXPECT_EQ(environmentWith({{"HOME", "/h"}, {"TESSEL_SHOW_WELCOME", "1"}}, shown),
        (Launcher::Environment {{"HOME", "/h"}, {"TESSEL_SHOW_WELCOME", "1"}, {"DISPLAY", ":1"},
            {"XAUTHORITY", "/run/user/0/xauth"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/run/user/0/bus"},
            {"PINWICK_BACKGROUND", "1"}}));
    // Wayland alone: the application runs on XWayland, so DISPLAY is looked up too.
    EXPECT_EQ(environmentWith({{"WAYLAND_DISPLAY", "wayland-0"}},
                  QByteArray("DISPLAY=:1\nWAYLAND_DISPLAY=wayland-9\nXAUTHORITY=/x\n")),
        (Launcher::Environment {{"WAYLAND_DISPLAY", "wayland-0"}, {"DISPLAY", ":1"}, {"XAUTHORITY", "/x"},
            {"PINWICK_BACKGROUND", "1"}}));
    // An empty DISPLAY counts as no display, so the manager's answer is used. It stays empty in
    // the result because that answer has no DISPLAY to replace it.
    EXPECT_EQ(environmentWith({{"DISPLAY", ""}}, QByteArray("WAYLAND_DISPLAY=wayland-1\n")),
        (Launcher::Environment {
            {"DISPLAY", ""}, {"WAYLAND_DISPLAY", "wayland-1"}, {"PINWICK_BACKGROUND", "1"}}));
    // No display anywhere.
    EXPECT_EQ(environmentWith({{"HOME", "/h"}}, std::nullopt), std::nullopt);
    // A quoted display value is skipped here too, which leaves the same outcome as no answer at
    // all.
    EXPECT_EQ(
        environmentWith({{"HOME", "/h"}}, QByteArray("HOME=/h\nDISPLAY=$'odd\\tvalue'\n")), std::nullopt);
}

TEST(LauncherTest, RuntimeFolderWhenTheEnvironmentNamesNone)
{
    const QString root = test::makeFolder("runtime");
    // The mode is set by chmod after the folder is made, because the umask would otherwise decide
    // which bits remain.
    const auto folder = [&](const QString& name, mode_t mode) {
        const QString path = root + '/' + name;
        QDir().mkpath(path);
        ::chmod(QFile::encodeName(path).constData(), mode);
        return path;
    };
    const QString own = folder("own", 0700);
    const QString open = folder("open", 0755);
    // Group search permission alone, without read or write, is already enough for a refusal.
    const QString shared = folder("shared", 0710);
    // The target would pass by itself, so a refusal can only come from the path being a link.
    const QString link = root + "/link";
    ASSERT_TRUE(QFile::link(own, link));

    // An empty XDG_RUNTIME_DIR is treated like a missing one and filled in, while /elsewhere is
    // kept although a usable folder is on offer.
    const struct {
        Launcher::Environment environment;
        QString runtimeFolder;
        QByteArray expected; // the child's XDG_RUNTIME_DIR; empty for none
    } cases[] = {
        {{{"DISPLAY", ":0"}}, own, QFile::encodeName(own)},
        {{{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", ""}}, own, QFile::encodeName(own)},
        {{{"DISPLAY", ":0"}, {"XDG_RUNTIME_DIR", "/elsewhere"}}, own, "/elsewhere"},
        {{{"DISPLAY", ":0"}}, open, ""},
        {{{"DISPLAY", ":0"}}, shared, ""},
        {{{"DISPLAY", ":0"}}, link, ""},
        {{{"DISPLAY", ":0"}}, root + "/missing", ""},
    };
    for (const auto& c : cases) {
        Launcher launcher;
        launcher.environment = c.environment;
        launcher.runtimeFolder = c.runtimeFolder;
        launcher.askServiceManager = [] { return std::optional<QByteArray>(); };
        const std::optional<Launcher::Environment> environment = launcher.appEnvironment();
        // A refused runtime folder must not stop the launch: the environment is still returned,
        // just without the variable.
        ASSERT_TRUE(environment) << c.runtimeFolder.toStdString();
        EXPECT_EQ(environment->value("XDG_RUNTIME_DIR"), c.expected) << c.runtimeFolder.toStdString();
        // value() gives an empty array for a missing key as well, so this tells a variable that
        // was left out from one set to nothing.
        EXPECT_EQ(environment->contains("XDG_RUNTIME_DIR"),
            c.environment.contains("XDG_RUNTIME_DIR") || !c.expected.isEmpty());
    }
    // The folder is named after the effective user id, not the real one.
    EXPECT_EQ(Launcher::userRuntimeFolder(), QStringLiteral("/run/user/%1").arg(::geteuid()));
}

TEST(LauncherTest, TheApplicationStartsAtTheRootFolder)
{
    // A stand-in application that records where it runs and what it was given.
    const QString folder = test::makeFolder("started");
    const QString app = folder + "/pinwick";
    const QString record = folder + "/record";
    QFile script(app);
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    // The record is written under another name and then renamed, so once it exists it is complete
    // and the polling below can't read half of it.
    script.write(
        "#!/bin/sh\n{ pwd; echo \"$XDG_RUNTIME_DIR\"; echo \"$PINWICK_BACKGROUND\"; } > \"$RECORD.part\"\n"
        "mv \"$RECORD.part\" \"$RECORD\"\n");
    // Linux refuses to execute a file that is still open for writing, so the script is closed
    // before it is started.
    script.close();
    ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const QString runtime = test::makeFolder("run");
    ::chmod(QFile::encodeName(runtime).constData(), 0700);
    Launcher launcher {app, std::nullopt, folder + "/pinwick-mcp.lock",
        {{"DISPLAY", ":0"}, {"RECORD", QFile::encodeName(record)}}};
    launcher.runtimeFolder = runtime;
    const QString before = QDir::currentPath();
    // A child that inherited the working directory would record this folder instead of the root.
    ASSERT_TRUE(QDir::setCurrent(folder)); // the child must not keep this folder busy
    EXPECT_EQ(launcher.start(), std::nullopt);
    QDir::setCurrent(before);
    // start() does not wait for the script to finish, so the record is polled for up to 500 times
    // 10 ms, about five seconds.
    for (int i = 0; i < 500 && !QFile::exists(record); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    QFile written(record);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), "/\n" + QFile::encodeName(runtime) + "\n1\n");
}

TEST(LauncherTest, StartFailuresSayWhy)
{
    const QString folder = test::makeFolder("launch");
    Launcher launcher {std::nullopt, std::nullopt, folder + "/pinwick-mcp.lock", {{"DISPLAY", ":0"}}};
    EXPECT_EQ(launcher.start(), Launcher::notInstalled);
    EXPECT_EQ(Launcher::notInstalled,
        "this helper is not installed as libexec/pinwick/pinwick-mcp beside bin/pinwick, so it can't start "
        "Pinwick.");

    // The bin folder was never made, so the system's own error text has to find its way back into
    // the message.
    launcher.app = folder + "/bin/pinwick";
    EXPECT_EQ(launcher.start(), folder + "/bin/pinwick could not be started: No such file or directory.");

    // The application path is still the missing one, so this answer shows that the display is
    // checked before the start is tried.
    launcher.environment = {{"HOME", "/h"}};
    launcher.askServiceManager = [] { return std::optional<QByteArray>(); };
    EXPECT_EQ(launcher.start(), Launcher::noDisplay);

    // While the application holds its lock, nothing is started: the caller waits for the socket.
    const auto lock = InstanceLock::acquire(launcher.lockPath);
    ASSERT_TRUE(lock);
    // The display and the application are both still missing, so nullopt shows that the lock is
    // looked at before either of them.
    EXPECT_EQ(launcher.start(), std::nullopt);
    ::close(*lock);
}
