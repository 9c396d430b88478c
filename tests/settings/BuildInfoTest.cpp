/*
 * Checks how the values of a packaged build turn into a version line and a decision about update
 * checks. BuildInfo reads a map of strings; Stamp::make and Feed::make refuse malformed values,
 * and plan() needs both results before it allows a check. Updates takes such a BuildInfo with the
 * scratch flag and supplies the menu text. packaged() gives a complete map, and tests change or
 * remove single entries to see which result falls away.
 */
#include "settings/BuildInfo.h"
#include "settings/Updates.h"

#include <gtest/gtest.h>

using namespace pinwick;

namespace {

const QString commit = QStringLiteral("0123456789abcdef0123456789abcdef01234567");
// 32 bytes make 44 base64 characters ending in one "=", the padding that the unpadded case below
// cuts off.
const QString key32 = QString::fromLatin1(QByteArray(32, '\x5a').toBase64());
const QString feedURL = QStringLiteral("https://updates.example.org/pinwick/feed.xml");

QVariantMap packaged(bool updateTest = false)
{
    // Each value is a string, numbers and flags too, since values of other types are ignored when
    // read.
    return {{"Version", "1.4"}, {"BuildNumber", "87"}, {"PinwickCommit", commit}, {"PinwickTreeDirty", "NO"},
        {"PinwickUpdateTest", updateTest ? "YES" : "NO"}, {"PinwickUpdateFeed", feedURL},
        {"PinwickUpdatePublicKey", key32}};
}

} // namespace

TEST(BuildInfo, Stamp)
{
    // A stamp needs exactly 40 lowercase hex digits and exactly "YES" or "NO". The commit is cut
    // to 39, grown to 41, and kept at 40 with a g, so length and alphabet are each tested alone.
    struct {
        std::optional<QString> commit, dirty;
        std::optional<BuildInfo::Stamp> expected;
    } cases[] = {
        {commit, "NO", BuildInfo::Stamp {commit, false}},
        {commit, "YES", BuildInfo::Stamp {commit, true}},
        {commit, "yes", std::nullopt},
        {commit, std::nullopt, std::nullopt},
        {commit, "", std::nullopt},
        {commit.toUpper(), "NO", std::nullopt},
        {commit.left(39), "NO", std::nullopt},
        {commit + "0", "NO", std::nullopt},
        {commit.left(39) + "g", "NO", std::nullopt},
        {std::nullopt, "NO", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildInfo::Stamp::make(c.commit, c.dirty), c.expected)
            << c.commit.value_or("-").toStdString();
}

TEST(BuildInfo, Feed)
{
    // 31, 32 and 33 bytes all encode to 44 characters, so the length of the text cannot tell a
    // right key from a wrong one; the decoded bytes have to be counted.
    const QString key31 = QString::fromLatin1(QByteArray(31, 'a').toBase64());
    const QString key33 = QString::fromLatin1(QByteArray(33, 'a').toBase64());
    // Plain http passes here only for an update test and a host on this machine; https needs a
    // host but no path. The key with "!" keeps its 44 characters, but QByteArray's default
    // decoding would skip that character instead of failing.
    struct {
        std::optional<QString> url, key;
        bool updateTest;
        bool accepted;
    } cases[] = {
        {feedURL, key32, false, true},
        {"https://example.org", key32, false, true},
        {"HTTPS://example.org/feed", key32, false, false}, // the scheme is compared exactly
        {"http://example.org/feed", key32, true, false},
        {"http://localhost:8080/a/feed.xml", key32, true, true},
        {"http://127.0.0.1/feed", key32, true, true},
        {"http://localhost/feed", key32, false, false},
        {"ftp://example.org/feed", key32, false, false},
        {"https:///feed", key32, false, false}, // no host
        {"example.org/feed", key32, false, false}, // no scheme
        {"https://exa mple.org", key32, false, false},
        {"", key32, false, false},
        {std::nullopt, key32, false, false},
        {feedURL, key31, false, false},
        {feedURL, key33, false, false},
        {feedURL, key32.chopped(1), false, false}, // unpadded
        {feedURL, "!" + key32.mid(1), false, false},
        {feedURL, std::nullopt, false, false},
    };
    for (const auto& c : cases) {
        const auto feed = BuildInfo::Feed::make(c.url, c.key, c.updateTest);
        EXPECT_EQ(feed.has_value(), c.accepted)
            << c.url.value_or("-").toStdString() << " " << c.key.value_or("-").size();
        if (feed) {
            EXPECT_EQ(feed->url, QUrl(*c.url));
        }
    }
}

TEST(BuildInfo, ReadsOnlyStrings)
{
    const BuildInfo empty {QVariantMap {}};
    EXPECT_EQ(empty.version, "?");
    EXPECT_EQ(empty.number, "?");
    EXPECT_FALSE(empty.stamp || empty.feed || empty.isUpdateTest);

    // QVariant could turn 1.4 into "1.4" and true into "true", so the type has to be checked
    // first; each of these counts as absent.
    const BuildInfo foreign {
        QVariantMap {{"Version", 1.4}, {"BuildNumber", 87}, {"PinwickUpdateTest", true}}};
    EXPECT_EQ(foreign.version, "?");
    EXPECT_EQ(foreign.number, "?");
    EXPECT_FALSE(foreign.isUpdateTest);
    EXPECT_FALSE(BuildInfo(QVariantMap {{"PinwickUpdateTest", "yes"}}).isUpdateTest);

    const BuildInfo full {packaged()};
    EXPECT_EQ(full.version, "1.4");
    EXPECT_EQ(full.stamp, (BuildInfo::Stamp {commit, false}));
    ASSERT_TRUE(full.feed);
    EXPECT_EQ(full.feed->url, QUrl(feedURL));
}

TEST(BuildInfo, VersionLine)
{
    EXPECT_EQ(BuildInfo(packaged()).versionLine(), "Version 1.4 (87), commit 0123456");
    QVariantMap dirty = packaged();
    dirty["PinwickTreeDirty"] = "YES";
    EXPECT_EQ(BuildInfo(dirty).versionLine(), "Version 1.4 (87), commit 0123456 with local changes");
    QVariantMap upper = packaged();
    upper["PinwickCommit"] = commit.toUpper();
    EXPECT_EQ(BuildInfo(upper).versionLine(), "Version 1.4 (87), a development build");
    EXPECT_EQ(BuildInfo(QVariantMap {}).versionLine(), "Version ? (?), a development build");
}

TEST(BuildInfo, Plan)
{
    using Reason = UpdatePlan::Reason;
    // Made from the address alone, yet equal to the feed read from a full map: the key decides
    // whether there is a feed but takes no part in the comparison.
    const BuildInfo::Feed feed {QUrl(feedURL)};
    QVariantMap noStamp = packaged();
    noStamp.remove("PinwickCommit");
    QVariantMap badKey = packaged();
    badKey["PinwickUpdatePublicKey"] = QString::fromLatin1(QByteArray(31, 'a').toBase64());
    // Order matters: without a stamp or feed the reason is notPackaged even in a scratch run, and
    // scratchRun is given only to a complete build. An update test build checks in a scratch run
    // all the same.
    struct {
        QVariantMap info;
        bool scratch;
        UpdatePlan expected;
    } cases[] = {
        {packaged(), false, UpdatePlan::check(feed)},
        {packaged(), true, UpdatePlan::off(Reason::scratchRun)},
        {packaged(true), true, UpdatePlan::check(feed)},
        {noStamp, false, UpdatePlan::off(Reason::notPackaged)},
        {badKey, false, UpdatePlan::off(Reason::notPackaged)},
        {noStamp, true, UpdatePlan::off(Reason::notPackaged)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(BuildInfo(c.info).plan(c.scratch), c.expected);
}

TEST(BuildInfo, TheBuildGeneratesItsOwnInformation)
{
    const BuildInfo& current = BuildInfo::current();
    EXPECT_EQ(current.version, QStringLiteral(PINWICK_VERSION_FOR_TEST));
    EXPECT_FALSE(current.feed) << "the update feed is empty by default";
    EXPECT_FALSE(current.isUpdateTest);
    EXPECT_EQ(current.plan(false), UpdatePlan::off(UpdatePlan::Reason::notPackaged));
    // Built from a git checkout, the stamp is there; from an export, it is a development build.
    EXPECT_TRUE(current.versionLine().startsWith("Version " + current.version + " ("));
}

TEST(Updates, NothingIsCheckedAndTheMenuSaysWhy)
{
    for (bool scratch : {false, true}) {
        const Updates updates(BuildInfo(packaged()), scratch);
        EXPECT_FALSE(updates.hasController());
        EXPECT_FALSE(updates.menuEnabled());
        EXPECT_FALSE(updates.automaticallyChecks());
        EXPECT_EQ(updates.menuTitle(), "Check for Updates…");
        // The plan may say check while no controller exists, so the menu stays disabled in both
        // rounds.
        EXPECT_EQ(updates.plan().isCheck(), !scratch);
    }
    EXPECT_EQ(Updates(BuildInfo(packaged()), true).feedAddress(), std::nullopt);
    EXPECT_EQ(Updates(BuildInfo(packaged()), false).feedAddress(), feedURL);
}

TEST(Updates, WaitingUpdateFromAScheduledCheck)
{
    Updates updates(BuildInfo(packaged()), false);
    // The last argument tells whether the user asked for the check; only an update found without
    // asking waits and changes the menu title.
    updates.willShowUpdate("1.5", "90", true);
    EXPECT_EQ(updates.waiting(), std::nullopt) << "the user asked: nothing waits";
    updates.willShowUpdate("1.5", "90", false);
    EXPECT_EQ(updates.menuTitle(), "Update to 1.5 (90)…");
    updates.didDrawAttention();
    EXPECT_EQ(updates.menuTitle(), "Check for Updates…");
    updates.willShowUpdate("1.5", "91", false);
    updates.didFinishUpdate();
    EXPECT_EQ(updates.waiting(), std::nullopt);
    EXPECT_EQ(Updates::versionText("1.4", "87"), "1.4 (87)");
}
