// What other programs do to the notes folder while the desk holds unsaved
// text, and how a save meets it: nothing typed and nothing written outside is
// lost, and no card is doubled.

#include "fs/AtomicWrite.h"
#include "PlanFolder.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace pinwick;
using namespace pinwick::test;

namespace {

// The identity the store gives the next card it makes in that second.
const QString second = QStringLiteral("2024-03-07 091500 2");

using OutsideChangesTest = PlanFolder;

struct OutsideCase {
    const char* name;
    // What another program does to the card's file.
    std::function<void(const QString& folder)> act;
    // Every card file afterwards.
    QMap<QString, QByteArray> files;
    QList<ReturningCard> kept;
    QList<CardID> left;
    QList<std::pair<CardID, CardID>> renamed;
};

void PrintTo(const OutsideCase& c, std::ostream* os)
{
    *os << c.name;
}

QString in(const QString& folder, const QString& name)
{
    return folder + u'/' + name;
}

const QByteArray foreign("# Caf\xe9\n");

const QList<OutsideCase> outsideCases = {
    {"renamedKeepingTheIdentity",
        [](const QString& f) { QFile::rename(in(f, plan), in(f, "Other title — 2024-03-07 091500.md")); },
        {{plan, bytes(typed)}}, {}, {}, {}},
    {"renamedToANameOfItsOwn", [](const QString& f) { QFile::rename(in(f, plan), in(f, "Shopping.md")); },
        {{plan, bytes(typed)}}, {}, {}, {}},
    // As sync engines rename: a new file with the same text, the old one removed.
    {"copiedUnderANewNameAndRemoved",
        [](const QString& f) {
            putFile(in(f, "Plan v2 — 2024-03-07 091500.md"), bytes(asRead));
            QFile::remove(in(f, plan));
        },
        {{plan, bytes(typed)}}, {}, {}, {}},
    {"editedInPlace", [](const QString& f) { putFile(in(f, plan), bytes(theirs)); },
        {{plan, bytes(typed)}, {"Plan — " + second + ".md", bytes(theirs)}},
        {ReturningCard {CardID(second), theirs, std::nullopt, std::nullopt}}, {}, {}},
    {"replacedAsASyncEngineDoes",
        [](const QString& f) {
            putFile(in(f, ".syncthing.tmp"), bytes(theirs));
            QFile::remove(in(f, plan));
            QFile::rename(in(f, ".syncthing.tmp"), in(f, plan));
        },
        {{plan, bytes(typed)}, {"Plan — " + second + ".md", bytes(theirs)}},
        {ReturningCard {CardID(second), theirs, std::nullopt, std::nullopt}}, {}, {}},
    {"touchedWithTheSameText", [](const QString& f) { putFile(in(f, plan), bytes(asRead)); },
        {{plan, bytes(typed)}}, {}, {}, {}},
    {"overwrittenWithBytesThatAreNotText", [](const QString& f) { putFile(in(f, plan), foreign); },
        {{plan, foreign}, {"Plan — " + second + ".md", bytes(typed)}}, {}, {}, {{planID, CardID(second)}}},
    {"movedToTheArchive", [](const QString& f) { QFile::rename(in(f, plan), in(f, "Archive/" + plan)); },
        {{"Archive/" + plan, bytes(typed)}}, {}, {planID}, {}},
    {"deleted", [](const QString& f) { QFile::remove(in(f, plan)); }, {{plan, bytes(typed)}}, {}, {}, {}},
};

class OutsideChangeDuringTyping : public OutsideChangesTest,
                                  public testing::WithParamInterface<OutsideCase> { };

TEST_P(OutsideChangeDuringTyping, LosesNeitherTextAndDoublesNoCard)
{
    const OutsideCase& c = GetParam();
    desk.apply(commands::Edit {planID, typed});
    c.act(folder);
    EXPECT_TRUE(lib->changedOutside());
    EXPECT_TRUE(lib->save(desk));
    EXPECT_EQ(cardFiles(), c.files);
    const Library::OutsideNews news = lib->takeNews();
    EXPECT_EQ(news.kept, c.kept);
    EXPECT_EQ(news.left, c.left);
    EXPECT_EQ(news.renamed, c.renamed);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();

    // The desk takes the news in as the desk controller does; then a rescan
    // finds one card per file and nothing more to write.
    for (const auto& [from, to] : news.renamed) {
        desk.apply(commands::Delete {from});
        desk.apply(commands::Restore {{ReturningCard {to, typed, std::nullopt, std::nullopt}}});
    }
    for (const CardID& id : news.left)
        desk.apply(commands::Delete {id});
    if (!news.kept.isEmpty())
        desk.apply(commands::Restore {news.kept, true});
    ASSERT_TRUE(lib->save(desk));
    const auto files = lib->rescan();
    ASSERT_TRUE(files);
    desk.apply(commands::SyncFiles {*files});
    EXPECT_EQ(files->size(), desk.popped().size() + desk.stack().size());
    qsizetype typedCards = 0;
    for (const Note& n : *files)
        typedCards += n == typed;
    EXPECT_EQ(typedCards, c.left.isEmpty() ? 1 : 0);
    if (!c.kept.isEmpty()) {
        ASSERT_FALSE(desk.stack().isEmpty());
        EXPECT_EQ(desk.stack().first().note, theirs) << "the outside version tops the stack";
    }
    fs->changes.clear();
    ASSERT_TRUE(lib->save(desk));
    EXPECT_EQ(cardFiles(), c.files);
    EXPECT_FALSE(lib->changedOutside());
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideChangeDuringTyping, testing::ValuesIn(outsideCases),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(OutsideChangesTest, BytesThatAreNotTextStopNoLaterSave)
{
    desk.apply(commands::Edit {planID, typed});
    putFile(at(plan), foreign);
    ASSERT_TRUE(lib->save(desk));
    const auto news = lib->takeNews();
    ASSERT_EQ(news.renamed.size(), 1);
    desk.apply(commands::Delete {planID});
    desk.apply(
        commands::Restore {{ReturningCard {news.renamed[0].second, typed, std::nullopt, std::nullopt}}});
    EXPECT_FALSE(lib->changedOutside()) << "the foreign file is known and left alone";

    const Note more = note({"- one", "- typed", "- more"});
    desk.apply(commands::Edit {news.renamed[0].second, more});
    desk.apply(commands::New {t0.addSecs(5)});
    EXPECT_TRUE(lib->save(desk));
    EXPECT_EQ(fileBytes(at("Plan — " + second + ".md")), bytes(more));
    EXPECT_EQ(fileBytes(at(plan)), foreign);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

TEST_F(OutsideChangesTest, TheArrangementDeletedIsWrittenAgainByTheNextSave)
{
    const QByteArray arrangement = fileBytes(at(".cards.json"));
    ASSERT_FALSE(arrangement.isEmpty());
    QFile::remove(at(".cards.json"));
    EXPECT_TRUE(lib->changedOutside());
    ASSERT_TRUE(lib->save(desk));
    EXPECT_EQ(fileBytes(at(".cards.json")), arrangement);
    EXPECT_FALSE(lib->changedOutside());
}

TEST_F(OutsideChangesTest, WhatCountsAsAnOutsideChange)
{
    const struct {
        const char* what;
        std::function<void()> act;
        bool changed;
    } cases[] = {
        {"a file that is no card", [&] { putFile(at("notes.txt"), "x"); }, false},
        {"a temporary file of ours", [&] { putFile(at(".pinwick-0123456789ab.tmp"), "x"); }, false},
        {"a new card file", [&] { putFile(at("New.md"), "# New\n"); }, true},
        {"a card file edited", [&] { putFile(at(plan), bytes(theirs)); }, true},
        {"a card file removed", [&] { QFile::remove(at(plan)); }, true},
    };
    for (const auto& c : cases) {
        c.act();
        EXPECT_EQ(lib->changedOutside(), c.changed) << c.what;
        // Back to what the store knows.
        const auto files = lib->rescan();
        ASSERT_TRUE(files);
        EXPECT_FALSE(lib->changedOutside()) << c.what << ", once read";
    }
}

TEST(TemporaryFiles, AStartThatHoldsTheFolderClearsWhatAKilledWriteLeft)
{
    const QString folder = makeFolder("stale") + "/Pinwick";
    const QStringList stale = {".pinwick-0123456789ab.tmp", "Backlog/.pinwick-zzzzzzzzzzzz.tmp",
        "Archive/.pinwick-a1b2c3d4e5f6.tmp"};
    const QStringList kept = {"Plan.md", ".pinwick-notes.txt", "pinwick-0123456789ab.tmp",
        ".pinwick-0123.tmp", "Archive/.pinwick-x.tmp.md"};
    QDir().mkpath(folder + "/Backlog");
    QDir().mkpath(folder + "/Archive");
    for (const QString& name : stale + kept)
        putFile(folder + u'/' + name, "# Plan\n");
    QDir().mkpath(folder + "/.pinwick-abcdefghijkl.tmp");

    Library::Options options;
    options.clearsTemporaryFiles = true;
    Library(folder, options).load(GridShape::standard);
    QStringList expected = kept;
    expected << ".pinwick-abcdefghijkl.tmp";
    expected.sort();
    QStringList left;
    for (const QString& name : QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot))
        left << name;
    for (const char* shelf : {"Backlog", "Archive"}) {
        for (const QString& name : QDir(folder + "/" + shelf).entryList(QDir::Files | QDir::Hidden))
            left << QString(shelf) + "/" + name;
    }
    left.removeAll("Backlog");
    left.removeAll("Archive");
    left.sort();
    EXPECT_EQ(left, expected);
}

} // namespace
