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
        {{"/media/usb/pinwick/bin/pinwick", false}, true},
        {{"/tmp/.mount_PinwicAbc123/usr/bin/pinwick", true}, true},
        {{"/tmp/.mount_PinwicAbc123/usr/bin/pinwick", std::nullopt}, true},
        {{"/opt/pinwick/bin/pinwick", std::nullopt}, false},
        {{"/opt/x.mount_y/bin/pinwick", true}, false},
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

    EXPECT_EQ(InstallLayout::appFromHelper("/usr/libexec/pinwick/pinwick-mcp"), "/usr/bin/pinwick");
    EXPECT_EQ(
        InstallLayout::appFromHelper("/opt/p/libexec/pinwick/../pinwick/pinwick-mcp"), "/opt/p/bin/pinwick");
    EXPECT_EQ(InstallLayout::appFromHelper("/usr/bin/pinwick-mcp"), std::nullopt);
    EXPECT_EQ(InstallLayout::appFromHelper("/usr/lib/pinwick/pinwick-mcp"), std::nullopt);
    EXPECT_EQ(InstallLayout::appFromHelper("/usr/libexec/Pinwick/pinwick-mcp"), std::nullopt);
}
