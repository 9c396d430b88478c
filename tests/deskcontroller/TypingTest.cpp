// Typing in a card while other programs, or another desk on the same folder,
// change it: no key is lost, and two desks typing in one card keep a handful
// of copies, not one per save.

#include "FakeDesk.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>

#include <gtest/gtest.h>

#include <cstdio>

namespace pinwick::test {
namespace {

using namespace commands;

const CardID planID(QStringLiteral("2024-03-07 091400"));
const QString plan = QStringLiteral("Plan — 2024-03-07 091400.md");

// As a sync engine writes: a temporary file beside the target, renamed over it.
void syncWrite(const QString& path, const QByteArray& content)
{
    const QString temporary = QFileInfo(path).dir().filePath(".syncthing.incoming.tmp");
    putFile(temporary, content);
    ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

// The card's text with a word typed at the end of its last line.
Note typedWord(const Note& note, const QString& word)
{
    QString text = note.markdown();
    text.insert(text.size() - 1, u' ' + word);
    return noteOf(text);
}

qsizetype saveFailureAlerts(const FakeWorld& world)
{
    return std::count_if(world.alerts.begin(), world.alerts.end(),
        [](const AlertSpec& a) { return a.message == "Pinwick can't save your notes"; });
}

struct MoveCase {
    const char* name;
    std::function<void(const QString& folder)> act;
    // Where the typed text ends, relative to the folder.
    QString lands;
    bool leaves;
};

void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

class MovedWhileTyping : public ::testing::TestWithParam<std::tuple<MoveCase, bool>>, public DeskFixture { };

TEST_P(MovedWhileTyping, NoKeyIsLostAndTheCardLeavesWhenTheTypingPauses)
{
    const auto& [c, justSaved] = GetParam();
    putCard(plan.chopped(3), "# Plan\n- one\n", 0);
    DeskController& desk = start();
    world.advance(1000);
    QDir().mkpath(folder + "/Archive");
    FakeCardWindow* window = world.card(planID);
    ASSERT_TRUE(window);
    window->makeKeyAndOrderFront();

    Note text = desk.desk().card(planID)->note;
    int word = 0;
    const auto type = [&] {
        text = typedWord(text, QStringLiteral("w%1").arg(++word));
        world.card(planID)->hooks.send(Edit {planID, text});
        world.advance(300);
    };
    for (int i = 0; i < 4; ++i)
        type();
    if (justSaved)
        desk.saveNow(false);
    c.act(folder);
    desk.outsideChangeReported();
    for (int i = 0; i < 10; ++i) {
        ASSERT_TRUE(world.card(planID)) << "the card left under the typist after " << word << " words";
        ASSERT_TRUE(world.card(planID)->isKey());
        type();
    }
    // The typing pauses.
    world.advance(1500);
    EXPECT_EQ(world.card(planID) == nullptr, c.leaves);
    EXPECT_EQ(QString::fromUtf8(fileBytes(folder + u'/' + c.lands)), text.markdown());
    QStringList cardFiles;
    for (const QString& path : treeOf(folder)) {
        if (path.endsWith(".md"))
            cardFiles << path;
    }
    EXPECT_EQ(cardFiles, QStringList {c.lands}) << "no stale copy anywhere";
    EXPECT_EQ(saveFailureAlerts(world), 0);
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedWhileTyping,
    ::testing::Combine(
        ::testing::Values(
            MoveCase {"movedToTheArchive",
                [](const QString& f) { QFile::rename(f + u'/' + plan, f + "/Archive/" + plan); },
                "Archive/" + plan, true},
            MoveCase {"movedAsASyncEngineMoves",
                [](const QString& f) {
                    syncWrite(f + "/Archive/" + plan, fileBytes(f + u'/' + plan));
                    QFile::remove(f + u'/' + plan);
                },
                "Archive/" + plan, true},
            MoveCase {"deleted", [](const QString& f) { QFile::remove(f + u'/' + plan); }, plan, false}),
        ::testing::Bool()),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name)
            + (std::get<1>(info.param) ? "_justSaved" : "_unsaved");
    });

struct ArrivalCase {
    const char* name;
    // What the sync engine brings while the card is typed in; `second` is the
    // current one, "yyyy-MM-dd HHmmss".
    std::function<void(const QString& folder, const QString& second)> act;
};

void PrintTo(const ArrivalCase& c, std::ostream* os)
{
    *os << c.name;
}

class ArrivalWhileTyping : public ::testing::TestWithParam<ArrivalCase>, public DeskFixture { };

TEST_P(ArrivalWhileTyping, TheTextUnderTheKeysStaysAndNoSaveFails)
{
    const ArrivalCase& c = GetParam();
    LogCatcher log;
    putCard(plan.chopped(3), "# Plan\n- one\n", 0);
    DeskController& desk = start();
    world.advance(1000);
    world.card(planID)->makeKeyAndOrderFront();
    Note text = desk.desk().card(planID)->note;
    int word = 0;
    const auto type = [&] {
        text = typedWord(text, QStringLiteral("w%1").arg(++word));
        world.card(planID)->hooks.send(Edit {planID, text});
        world.advance(300);
    };
    for (int i = 0; i < 3; ++i)
        type();
    const QString second
        = QLocale::c().toString(QDateTime(QDate(2024, 3, 7), QTime(9, 15)).addMSecs(world.clockMs),
            QStringLiteral("yyyy-MM-dd HHmmss"));
    c.act(folder, second);
    desk.outsideChangeReported();
    for (int i = 0; i < 8; ++i) {
        ASSERT_TRUE(world.card(planID));
        EXPECT_TRUE(world.card(planID)->isKey());
        EXPECT_EQ(world.card(planID)->face->note, text) << "after " << word << " words";
        type();
        if (i % 3 == 0)
            desk.outsideChangeReported();
    }
    world.advance(1500);
    desk.takeInOutsideChanges();
    EXPECT_EQ(desk.desk().card(planID)->note, text);
    EXPECT_EQ(QString::fromUtf8(fileBytes(*desk.library().fileOf(planID))), text.markdown());
    EXPECT_EQ(saveFailureAlerts(world), 0);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, ArrivalWhileTyping,
    ::testing::Values(
        // The other desk kept its own copy in the same second, under the name this one would take.
        ArrivalCase {"theCopysNameTaken",
            [](const QString& f, const QString& second) {
                syncWrite(f + u'/' + plan, "# Plan\n- one\n- theirs\n");
                for (const QString& id : {second, second + " 2", second + " 3"})
                    syncWrite(f + "/Plan — " + id + ".md", "# Plan\n- the other desk's copy\n");
            }},
        // The other desk renamed the card: its file arrives as a copy under another title.
        ArrivalCase {"aRenameArrivingAsACopy",
            [](const QString& f, const QString&) {
                syncWrite(f + "/Another — 2024-03-07 091400.md", "# Another\n- one\n- theirs\n");
            }},
        ArrivalCase {"aRenameArrivingAsACopyAndTheOldFileRemoved",
            [](const QString& f, const QString&) {
                syncWrite(f + "/Another — 2024-03-07 091400.md", "# Another\n- one\n- theirs\n");
                QFile::remove(f + u'/' + plan);
            }}),
    [](const auto& info) { return std::string(info.param.name); });

// Two desks on one folder, both typing in one card for a minute: each meets
// the other's saves as outside versions.
TEST(TwoDesksTyping, MakeAHandfulOfCopiesAndLoseNoWord)
{
    DeskFixture a;
    DeskFixture b;
    b.folder = a.folder;
    a.putCard(plan.chopped(3), "# Plan\n- base\n", 0);
    DeskController& deskA = a.start();
    DeskController& deskB = b.start();
    struct Typist {
        DeskFixture& fixture;
        DeskController& desk;
        QString prefix;
        qint64 offset;
        int words = 0;
        qsizetype writes = 0;
        std::optional<qint64> reportAt;
    };
    Typist typists[] = {{a, deskA, "a", 0, 0, 0, std::nullopt}, {b, deskB, "b", 150, 0, 0, std::nullopt}};
    QStringList typedWords;
    constexpr qint64 step = 50;
    for (qint64 t = 0; t < 63000; t += step) {
        for (Typist& typist : typists) {
            // A word every 300 ms for a minute, then a pause.
            if (t < 60000 && (t - typist.offset) % 300 == 0 && t >= typist.offset) {
                const Card* card = typist.desk.desk().card(planID);
                ASSERT_TRUE(card) << typist.prefix.toStdString() << " lost the card at " << t;
                const QString word = typist.prefix + QString::number(++typist.words);
                typedWords << word;
                typist.desk.send(Edit {planID, typedWord(card->note, word)});
            }
            // The folder watch reports a change a quarter of a second after it, to both desks.
            const qsizetype writes = typist.fixture.files->changes.size();
            if (writes > typist.writes) {
                typist.writes = writes;
                for (Typist& other : typists) {
                    if (!other.reportAt)
                        other.reportAt = t + 250;
                }
            }
        }
        for (Typist& typist : typists) {
            if (typist.reportAt && *typist.reportAt <= t) {
                typist.reportAt.reset();
                typist.desk.outsideChangeReported();
            }
            typist.fixture.world.advance(step);
        }
    }
    deskA.takeInOutsideChanges();
    deskB.takeInOutsideChanges();

    QStringList texts;
    for (const QString& path : QDir(a.folder).entryList({"*.md"}, QDir::Files))
        texts << QString::fromUtf8(fileBytes(a.folder + u'/' + path));
    EXPECT_LE(texts.size(), 1 + 6) << "copies kept: " << texts.size() - 1;
    const QString all = texts.join(u'\n') + u'\n';
    for (const QString& word : std::as_const(typedWords))
        EXPECT_TRUE(all.contains(u' ' + word + u' ') || all.contains(u' ' + word + u'\n'))
            << word.toStdString() << " is in no card";
    EXPECT_EQ(saveFailureAlerts(a.world) + saveFailureAlerts(b.world), 0);
}

} // namespace
} // namespace pinwick::test
