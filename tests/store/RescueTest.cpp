#include "store/Rescue.h"

#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace pinwick::test {
namespace {

const QDateTime at(QDate(2024, 3, 7), QTime(9, 15));

Rescue::Card card(const QString& id, const QString& markdown, std::optional<QString> saved = std::nullopt)
{
    return {CardID(id), Note::fromMarkdown(markdown), CardColor::teal, std::move(saved)};
}

// A notes folder's kept cards come back to that folder alone, in the order they were kept; a file that
// is not one of ours is passed over; release removes what was taken.
TEST(RescueTest, CardsComeBackToTheirOwnNotesFolderOnly)
{
    const QString place = makeFolder("state") + "/pinwick";
    const QString notes = makeFolder("notes");
    const QString other = makeFolder("other");
    const auto files = std::make_shared<FaultyFileSystem>();
    Rescue rescue(notes, files);
    const QList<Rescue::Card> first {card("alpha", "# Alpha\n\nunsaved\n", "# Alpha\n"), card("", "# New\n")};
    const std::optional<QString> older = rescue.keep(first, {place}, at);
    ASSERT_TRUE(older);
    EXPECT_TRUE(older->startsWith(place + "/pinwick-unsaved-20240307-"));
    const std::optional<QString> newer
        = rescue.keep({card("alpha", "# Alpha\n\nlater\n")}, {place}, at.addSecs(1));
    ASSERT_TRUE(newer);
    ASSERT_TRUE(Rescue(other, files).keep({card("beta", "# Beta\n")}, {place}, at.addSecs(2)));
    putFile(place + "/pinwick-unsaved-broken.json", "{not json");
    putFile(place + "/pinwick-unsaved-list.json", "[1, 2]");

    const QList<Rescue::Kept> found = rescue.find({place, makeFolder("empty"), notes + "/missing"});
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].file, *older);
    EXPECT_EQ(found[0].cards, first);
    EXPECT_EQ(found[1].file, *newer);
    // The same folder however it is named.
    EXPECT_EQ(Rescue(notes + "/./", files).find({place}).size(), 2);

    rescue.release({found[0].file, found[1].file});
    EXPECT_TRUE(rescue.find({place}).isEmpty());
    EXPECT_EQ(Rescue(other, files).find({place}).size(), 1);
}

// A place that fails (a full disk, a file in its place) passes the cards on to the next one.
TEST(RescueTest, APlaceThatFailsPassesTheCardsOnToTheNext)
{
    const QString blocked = makeFolder("blocked") + "/file";
    putFile(blocked, "a file where a folder would go");
    const QString full = makeFolder("full");
    const QString last = makeFolder("runtime");
    const auto files = std::make_shared<FaultyFileSystem>();
    files->fail = [&](const QString& op, const QString& path) -> std::optional<FsStatus> {
        if (op == "create" && path.startsWith(full + '/'))
            return FsStatus::failure(ENOSPC);
        return std::nullopt;
    };
    Rescue rescue(makeFolder("notes"), files);
    LogCatcher log;
    const std::optional<QString> kept
        = rescue.keep({card("alpha", "# Alpha\n")}, {blocked + "/pinwick", full, last}, at);
    ASSERT_TRUE(kept);
    EXPECT_TRUE(kept->startsWith(last + '/'));
    EXPECT_EQ(log.lines().size(), 2) << log.lines().join('\n').toStdString();
    EXPECT_FALSE(rescue.keep({card("alpha", "# Alpha\n")}, {blocked, full}, at));
}

// The last place of all, in a shared temporary folder, is a folder of a fresh name made the user's alone,
// and only when the places before it failed.
TEST(RescueTest, AFolderOfAFreshNameIsMadeOnlyWhenThePlacesBeforeItFail)
{
    const QString tmp = makeFolder("tmp");
    const QString fresh = tmp + "/pinwick-77-XXXXXX";
    const QString blocked = makeFolder("blocked") + "/file";
    putFile(blocked, "a file where a folder would go");
    const auto files = std::make_shared<FaultyFileSystem>();
    Rescue rescue(makeFolder("notes"), files);
    LogCatcher log;

    const QString usable = makeFolder("state");
    ASSERT_TRUE(rescue.keep({card("alpha", "# Alpha\n")}, {usable, fresh}, at));
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());

    const std::optional<QString> kept = rescue.keep({card("alpha", "# Alpha\n")}, {blocked, fresh}, at);
    ASSERT_TRUE(kept);
    const QString folder = QFileInfo(*kept).path();
    EXPECT_EQ(QFileInfo(folder).path(), tmp);
    EXPECT_TRUE(QFileInfo(folder).fileName().startsWith("pinwick-77-"));
    EXPECT_NE(folder, fresh);
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(*kept), 0600u);
    EXPECT_EQ(rescue.find({folder}).size(), 1);

    // A temporary folder that is none: nothing is made, and nothing kept.
    EXPECT_FALSE(rescue.keep({card("alpha", "# Alpha\n")}, {blocked, blocked + "/pinwick-77-XXXXXX"}, at));
}

} // namespace
} // namespace pinwick::test
