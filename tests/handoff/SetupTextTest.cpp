#include "handoff/AITool.h"
#include "handoff/HelperCommand.h"
#include "handoff/InstallLayout.h"

#include "TestEnvironment.h"

#include <gtest/gtest.h>

using namespace pinwick;

namespace {

HelperCommand command(const QString& executable, const QStringList& arguments = {})
{
    return {executable, arguments, RunPlace {"/usr/bin/pinwick", true}};
}

} // namespace

TEST(SetupTextTest, DefaultFolder)
{
    const HelperCommand c = command("/usr/libexec/pinwick/pinwick-mcp");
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
    EXPECT_EQ(AITools::setup(AITool::claudeCode, c),
        "claude mcp add --transport stdio --scope user pinwick -- '/opt/My Apps/libexec/pinwick/pinwick-mcp' "
        "-TesselFolder '/home/u/Bob'\\''s \"notes\"\\Ünï'");
    EXPECT_EQ(AITools::setup(AITool::codex, c),
        "[mcp_servers.pinwick]\n"
        "command = \"/opt/My Apps/libexec/pinwick/pinwick-mcp\"\n"
        "args = [\"-TesselFolder\", \"/home/u/Bob's \\\"notes\\\"\\\\Ünï\"]");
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
        {{"/mnt/data/bin/pinwick", false}, true},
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
    const HelperCommand c = HelperCommand::forApp(root + "/bin/pinwick", QString("/home/u/notes"));
    EXPECT_EQ(c.executable, root + "/libexec/pinwick/pinwick-mcp");
    EXPECT_EQ(c.arguments, (QStringList {"-TesselFolder", "/home/u/notes"}));
    EXPECT_EQ(c.place.path, root + "/bin/pinwick");
    EXPECT_EQ(c.place.onStartupVolume, std::nullopt); // no application there to look at
    EXPECT_TRUE(HelperCommand::forApp("/usr/bin/pinwick", std::nullopt).arguments.isEmpty());
    // The runtime folder is read from the environment of the running application.
    EXPECT_EQ(c.place.runtimeFolder, qEnvironmentVariable("XDG_RUNTIME_DIR"));

    EXPECT_EQ(InstallLayout::appFromHelper("/usr/libexec/pinwick/pinwick-mcp"), "/usr/bin/pinwick");
    EXPECT_EQ(
        InstallLayout::appFromHelper("/opt/p/libexec/pinwick/../pinwick/pinwick-mcp"), "/opt/p/bin/pinwick");
    EXPECT_EQ(InstallLayout::appFromHelper("/usr/bin/pinwick-mcp"), std::nullopt);
    EXPECT_EQ(InstallLayout::appFromHelper("/usr/lib/pinwick/pinwick-mcp"), std::nullopt);
    EXPECT_EQ(InstallLayout::appFromHelper("/usr/libexec/Pinwick/pinwick-mcp"), std::nullopt);
}
