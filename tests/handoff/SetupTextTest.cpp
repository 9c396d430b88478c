/*
 * Checks the text a user pastes into an AI tool to register the helper program, and the path rules
 * behind it. A helper command holds an executable, its arguments and the place the application
 * runs from; the setup tests render one command for three tools, each with its own quoting. The
 * later tests decide from paths alone whether a place is temporary, and derive the helper's path
 * from the application's and back. Most expectations are exact strings, so a change in spacing or
 * escaping fails here.
 */
#include "handoff/AITool.h"
#include "handoff/HelperCommand.h"
#include "handoff/InstallLayout.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace pinwick;

namespace {

// The place is the same for every command built here, so differences between the expected texts
// come from the executable and the arguments alone.
HelperCommand command(const QString& executable, const QStringList& arguments = {})
{
    return {executable, arguments, RunPlace {"/usr/bin/pinwick", true}};
}

} // namespace

TEST(SetupTextTest, DefaultFolder)
{
    const HelperCommand c = command("/usr/libexec/pinwick/pinwick-mcp");
    // With no arguments the text ends at the helper's path, which stays bare because it holds no
    // character the shell treats specially.
    EXPECT_EQ(AITools::setup(AITool::claudeCode, c),
        "claude mcp add --transport stdio --scope user pinwick -- /usr/libexec/pinwick/pinwick-mcp");
    EXPECT_EQ(AITools::setup(AITool::codex, c),
        "[mcp_servers.pinwick]\ncommand = \"/usr/libexec/pinwick/pinwick-mcp\"");
    EXPECT_EQ(AITools::setup(AITool::claudeDesktop, c),
        "{\n"
        "  \"mcpServers\": {\n"
        "    \"pinwick\": {\n"
        "      \"command\": \"/usr/libexec/pinwick/pinwick-mcp\"\n"
        "    }\n"
        "  }\n"
        "}");
}

TEST(SetupTextTest, ChosenFolderWithAwkwardCharacters)
{
    const HelperCommand c = command(
        "/opt/My Apps/libexec/pinwick/pinwick-mcp", {"-TesselFolder", "/home/u/Bob's \"notes\"\\Ünï"});
    // An apostrophe cannot stand inside single quotes, so the quoted text is closed, an escaped
    // apostrophe added and the quotes opened again: Bob's becomes 'Bob'\''s'. The double quotes
    // and the backslash need no escape there.
    EXPECT_EQ(AITools::setup(AITool::claudeCode, c),
        "claude mcp add --transport stdio --scope user pinwick -- '/opt/My Apps/libexec/pinwick/pinwick-mcp' "
        "-TesselFolder '/home/u/Bob'\\''s \"notes\"\\Ünï'");
    // Here the apostrophe stays as it is, while the double quote and the backslash each gain a
    // backslash; Ünï is written unescaped. The args line appears only when there are arguments.
    EXPECT_EQ(AITools::setup(AITool::codex, c),
        "[mcp_servers.pinwick]\n"
        "command = \"/opt/My Apps/libexec/pinwick/pinwick-mcp\"\n"
        "args = [\"-TesselFolder\", \"/home/u/Bob's \\\"notes\\\"\\\\Ünï\"]");
    // Arguments also change the line before them: command now needs a trailing comma, which would
    // be invalid JSON in the default case.
    EXPECT_EQ(AITools::setup(AITool::claudeDesktop, c),
        "{\n"
        "  \"mcpServers\": {\n"
        "    \"pinwick\": {\n"
        "      \"command\": \"/opt/My Apps/libexec/pinwick/pinwick-mcp\",\n"
        "      \"args\": [\"-TesselFolder\", \"/home/u/Bob's \\\"notes\\\"\\\\Ünï\"]\n"
        "    }\n"
        "  }\n"
        "}");
}

TEST(SetupTextTest, ShellQuotingTable)
{
    // A word stays bare only if all its characters are harmless, as in the first row. The empty
    // word needs '' or the shell would drop the argument, and $HOME and ~ would otherwise be
    // expanded.
    const struct {
        QString word, quoted;
    } cases[] = {
        {"/a/b-c_d.e+f=g:h,i@j%k", "/a/b-c_d.e+f=g:h,i@j%k"},
        {"", "''"},
        {"a b", "'a b'"},
        {"it's", "'it'\\''s'"},
        {"Ünï", "'Ünï'"},
        {"$HOME", "'$HOME'"},
        {"a;rm", "'a;rm'"},
        {"~", "'~'"},
        {"tab\there", "'tab\there'"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(HelperCommand::shellQuoted(c.word), c.quoted) << c.word.toStdString();
    EXPECT_EQ(AITools::jsonString("a/b\n\"c\"\x01"), "\"a/b\\n\\\"c\\\"\\u0001\"");
}

TEST(SetupTextTest, TemporaryPlaces)
{
    // Each place is a path, whether it is on the startup volume (nullopt when unknown) and, in
    // some rows, a runtime folder. Folders match by whole components after the path is cleaned:
    // //tmp/./p/../bin/pinwick counts as /tmp/bin/pinwick, but /tmpfiles is not in /tmp, nor
    // /run/user/10001 in /run/user/1000. A runtime folder of / must not make every path temporary.
    const struct {
        RunPlace place;
        bool temporary;
    } cases[] = {
        {{"/usr/bin/pinwick", true}, false},
        // Home and /opt are often partitions or subvolumes of their own: that is no reason to warn.
        {{"/home/u/.local/bin/pinwick", false}, false},
        {{"/opt/pinwick/bin/pinwick", false}, false},
        {{"/opt/pinwick/bin/pinwick", std::nullopt}, false},
        {{"/srv/apps/bin/pinwick", false}, false},
        {{"/tmp/pinwick/bin/pinwick", true}, true},
        {{"/tmp", true}, true},
        {{"/var/tmp/p/bin/pinwick", true}, true},
        {{"/media/usb/pinwick/bin/pinwick", false}, true},
        {{"/run/media/u/stick/bin/pinwick", false}, true},
        // Disks mounted for good: a second disk, and Windows' own disk under WSL.
        {{"/mnt/data/bin/pinwick", false}, false},
        {{"/mnt/c/Users/u/pinwick/bin/pinwick", false}, false},
        {{"//tmp/./p/../bin/pinwick", true}, true},
        {{"/tmpfiles/bin/pinwick", true}, false},
        {{"/var/tmpx/bin/pinwick", true}, false},
        {{"/home/u/tmp/bin/pinwick", true}, false},
        {{"/home/u/mnt/bin/pinwick", true}, false},
        {{"/tmp/.mount_PinwicAbc123/usr/bin/pinwick", true}, true},
        {{"/tmp/.mount_PinwicAbc123/usr/bin/pinwick", std::nullopt}, true},
        {{"/opt/x.mount_y/bin/pinwick", true}, false},
        {{"/run/user/1000/app/bin/pinwick", true, "/run/user/1000"}, true},
        {{"/run/user/1000/app/bin/pinwick", true, "/run/user/1000/"}, true},
        {{"/run/user/1000/app/bin/pinwick", true}, false},
        {{"/run/user/10001/bin/pinwick", true, "/run/user/1000"}, false},
        {{"/usr/bin/pinwick", true, "/"}, false},
    };
    for (const auto& c : cases) {
        const HelperCommand h {"/x", {}, c.place};
        EXPECT_EQ(h.isTemporary(), c.temporary) << c.place.path.toStdString();
    }
}

TEST(SetupTextTest, HelperBelongsBesideTheApplication)
{
    const QString root = test::makeFolder("prefix");
    // Nothing is installed under this prefix, so the helper's path must come from the
    // application's path alone, without looking for either file.
    const HelperCommand c = HelperCommand::forApp(root + "/bin/pinwick", QString("/home/u/notes"));
    EXPECT_EQ(c.executable, root + "/libexec/pinwick/pinwick-mcp");
    EXPECT_EQ(c.arguments, (QStringList {"-TesselFolder", "/home/u/notes"}));
    EXPECT_EQ(c.place.path, root + "/bin/pinwick");
    EXPECT_EQ(c.place.onStartupVolume, std::nullopt); // no application there to look at
    EXPECT_TRUE(HelperCommand::forApp("/usr/bin/pinwick", std::nullopt).arguments.isEmpty());
    // The runtime folder is read from the environment of the running application.
    EXPECT_EQ(c.place.runtimeFolder, qEnvironmentVariable("XDG_RUNTIME_DIR"));
}

TEST(SetupTextTest, BothProgramsFindEachOtherInTheConfiguredInstallFolders)
{
    using Folders = InstallLayout::Folders;
    // The third value differs from the prefix in the rows that use these folders: standard says
    // /usr/local, yet the expected paths are under /usr. With relative folders the prefix is taken
    // from the path passed in.
    const Folders standard {"bin", "libexec", "/usr/local"};
    const Folders lib {"bin", "lib", "/usr/local"};
    const Folders multiarch {"bin", "lib/x86_64-linux-gnu", "/usr"};
    // An absolute helper folder is used as it stands, not joined to the application's prefix.
    const Folders absolute {"bin", "/usr/lib", "/usr"};
    const struct {
        Folders folders;
        const char* app;
        const char* helper;
        std::vector<const char*> strangers; // helpers in other places, which find no application
        const char* described;
    } cases[] = {
        {standard, "/usr/bin/pinwick", "/usr/libexec/pinwick/pinwick-mcp",
            {"/usr/bin/pinwick-mcp", "/usr/lib/pinwick/pinwick-mcp", "/usr/libexec/Pinwick/pinwick-mcp",
                "/usr/libexec/pinwick/other-name"},
            "libexec/pinwick/pinwick-mcp beside bin/pinwick"},
        {lib, "/opt/My Apps/bin/pinwick", "/opt/My Apps/lib/pinwick/pinwick-mcp",
            {"/opt/My Apps/libexec/pinwick/pinwick-mcp",
                "/opt/My Apps/lib/x86_64-linux-gnu/pinwick/pinwick-mcp"},
            "lib/pinwick/pinwick-mcp beside bin/pinwick"},
        {multiarch, "/usr/bin/pinwick", "/usr/lib/x86_64-linux-gnu/pinwick/pinwick-mcp",
            {"/usr/lib/pinwick/pinwick-mcp", "/usr/libexec/pinwick/pinwick-mcp"},
            "lib/x86_64-linux-gnu/pinwick/pinwick-mcp beside bin/pinwick"},
        {absolute, "/usr/bin/pinwick", "/usr/lib/pinwick/pinwick-mcp", {"/usr/libexec/pinwick/pinwick-mcp"},
            "/usr/lib/pinwick/pinwick-mcp beside bin/pinwick"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.described);
        EXPECT_EQ(InstallLayout::helperFromApp(c.app, c.folders), c.helper);
        // The way back must undo the line above exactly, or the helper would look for the
        // application in the wrong place.
        EXPECT_EQ(InstallLayout::appFromHelper(c.helper, c.folders), c.app);
        // Strangers differ in folder, in letter case or in file name; each must give nullopt, not
        // a guessed application.
        for (const char* stranger : c.strangers)
            EXPECT_EQ(InstallLayout::appFromHelper(stranger, c.folders), std::nullopt) << stranger;
        EXPECT_EQ(InstallLayout::described(c.folders), c.described);
    }
    // The dots are resolved before matching, so this reads as /opt/p/libexec/pinwick/pinwick-mcp
    // and leaves the prefix /opt/p.
    EXPECT_EQ(InstallLayout::appFromHelper("/opt/p/libexec/pinwick/../pinwick/pinwick-mcp", standard),
        "/opt/p/bin/pinwick");

    // The build tree puts the helper where this build's application looks for it.
    EXPECT_EQ(HelperCommand::forApp(PINWICK_APP_PATH, std::nullopt).executable, PINWICK_MCP_PATH);
    // No folders are passed, so this checks the configured ones against the paths the build
    // supplies.
    EXPECT_EQ(InstallLayout::appFromHelper(PINWICK_MCP_PATH), PINWICK_APP_PATH);
}
