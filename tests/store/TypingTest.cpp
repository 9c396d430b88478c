// Another computer's changes arriving through a sync engine while the user
// types in a card: no save fails over a name, the text under the keys is never
// replaced, and a card whose file moves away keeps what is typed after the move.

#include "PlanFolder.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <functional>

using namespace pinwick;
using namespace pinwick::test;

namespace {

// As a sync engine writes: a temporary file beside the target, renamed over it.
void syncWrite(const QString& path, const QByteArray& content)
{
    const QString temporary = QFileInfo(path).dir().filePath(".syncthing.incoming.tmp");
    putFile(temporary, content);
    // std::rename replaces a file already there, which QFile::rename refuses to do. The temporary
    // file sits in the same folder, so the rename stays within one file system and the target is
    // never seen half written.
    ASSERT_EQ(std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(path).constData()), 0);
}

// Adds the second half of taking in outside changes: the store reads the folder, and the desk
// learns the result through SyncFiles.
class TypingTest : public PlanFolder {
protected:
    void rescan()
    {
        const auto notes = lib->rescan();
        ASSERT_TRUE(notes);
        desk.apply(commands::SyncFiles {*notes});
    }
};

// The save finds the other desk's text in the card's file while the card holds unsaved typing, so
// that text is kept as a copy. Number 2 would be next but is taken, by file name or by identity,
// so the copy must become number 3.
TEST_F(TypingTest, AKeptCopyTakesANameAndIdentityFreeInTheFolderAsItIsNow)
{
    const QByteArray other("# Plan\n- the other desk's own copy\n");
    const struct {
        const char* what;
        QString taken; // a file there before the save; empty when none
        bool takenDuringTheSave = false;
    } cases[] = {
        {"its name", "Plan — 2024-03-07 091500 2.md"},
        {"its identity under another title", "Other — 2024-03-07 091500 2.md"},
        {"its identity alone", "2024-03-07 091500 2.md"},
        {"its name, taken between the look and the write", "Plan — 2024-03-07 091500 2.md", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Run again for each case to start from a fresh folder, which the end of the loop removes.
        SetUp();
        desk.apply(commands::Edit {planID, typed});
        syncWrite(at(plan), bytes(theirs));
        if (c.takenDuringTheSave) {
            // Plays another program that takes the name just as the store creates its file: it
            // puts the file there and reports EEXIST, as a real create would. The done flag makes
            // it act once, and the lambda is mutable because it changes that flag.
            fs->fail = [&, done = false](
                           const QString& op, const QString& path) mutable -> std::optional<FsStatus> {
                if (op != "create" || !path.endsWith(c.taken) || done)
                    return std::nullopt;
                done = true;
                putFile(path, other);
                return FsStatus::failure(EEXIST);
            };
        } else {
            putFile(at(c.taken), other);
        }
        EXPECT_TRUE(lib->save(desk));
        fs->fail = nullptr;
        // The whole folder is compared: the typing in the card's file, the taken file untouched,
        // the copy beside them, and nothing else.
        EXPECT_EQ(cardFiles(),
            (QMap<QString, QByteArray> {
                {plan, bytes(typed)}, {c.taken, other}, {"Plan — 2024-03-07 091500 3.md", bytes(theirs)}}));
        const auto news = lib->takeNews();
        ASSERT_EQ(news.kept.size(), 1);
        EXPECT_EQ(news.kept[0].id, CardID("2024-03-07 091500 3"));
        EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
        QDir(folder).removeRecursively();
    }
}

// In these cases the outside text counts as held when the typed text can be made from it by adding
// lines, or by adding text at one place in a line. "- one two" grows into "- one two three", so no
// copy is made; "- a one b two" needs additions at two places, so one is.
TEST_F(TypingTest, AnOutsideVersionTheCardHoldsMakesNoCopy)
{
    const struct {
        const char* what;
        Note typed;
        Note theirs;
        bool copied;
    } cases[] = {
        {"an earlier state, the line since grown", note({"- one two three"}), note({"- one two"}), false},
        {"an earlier state cut inside a word", note({"- one two"}), note({"- one tw"}), false},
        {"an earlier state, a line put in before and a word inside",
            note({"- one", "- new", "- two big three"}), note({"- one", "- two three"}), false},
        {"a word the card lacks", note({"- one three"}), note({"- one two"}), true},
        {"lines in another order", note({"- two", "- one"}), note({"- one", "- two"}), true},
        {"another title", note({"- one"}, "Plan B"), note({"- one"}, "Plans"), true},
        {"text put in at two places of one line", note({"- a one b two"}), note({"- one two"}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        desk.apply(commands::Edit {planID, c.typed});
        syncWrite(at(plan), bytes(c.theirs));
        EXPECT_TRUE(lib->save(desk));
        // Copy or no copy, the card's own file ends with the typed text.
        EXPECT_EQ(fileBytes(*lib->fileOf(planID)), bytes(c.typed));
        const auto news = lib->takeNews();
        EXPECT_EQ(news.kept.size(), c.copied ? 1 : 0);
        // The size check above does not stop the test, so an empty list must be kept from being
        // indexed.
        if (c.copied && !news.kept.isEmpty()) {
            EXPECT_EQ(news.kept[0].note, c.theirs);
        }
        QDir(folder).removeRecursively();
    }
}

// A sync engine brings another desk's rename as a new file with the card's identity.
const QString another = QStringLiteral("Another — 2024-03-07 091500.md");
const Note renamedThere = note({"- one", "- theirs"}, "Another");

// The rename is followed in one case alone: the old file is gone and the typing has not been
// saved. The typed text still has the title "Plan", so its file ends under the old name, while the
// other desk's text moves to a copy numbered 2. In the other cases both texts stay in files of
// their own.
TEST_F(TypingTest, ARenameArrivingAsACopyNeverTakesTheCardBeingTypedIn)
{
    const struct {
        const char* what;
        bool typedSinceTheSave; // else everything typed was saved before the folder is read again
        bool oldFileRemoved;
        QMap<QString, QByteArray> files;
    } cases[] = {
        // The other file is a card of its own.
        {"both files there, the typing saved", false, false,
            {{plan, bytes(typed)}, {another, bytes(renamedThere)}}},
        {"both files there, typing unsaved", true, false,
            {{plan, bytes(typed)}, {another, bytes(renamedThere)}}},
        {"the old file removed, the typing saved", false, true,
            {{plan, bytes(typed)}, {another, bytes(renamedThere)}}},
        // The rename is followed with the typed text in it; the other desk's text is kept.
        {"the old file removed, typing unsaved", true, true,
            {{plan, bytes(typed)}, {"Another — 2024-03-07 091500 2.md", bytes(renamedThere)}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SetUp();
        // Counted from here, so that the limit at the end covers this case's warnings alone.
        const qsizetype logged = log.lines().size();
        // Names the card under the user's keys before the edit, so that the saves and rescans
        // below know to leave its text alone.
        lib->setBeingTyped({planID});
        desk.apply(commands::Edit {planID, typed});
        if (!c.typedSinceTheSave) {
            ASSERT_TRUE(lib->save(desk));
        }
        syncWrite(at(another), bytes(renamedThere));
        if (c.oldFileRemoved)
            QFile::remove(at(plan));
        // As the desk controller takes in outside changes: save, then read the folder again.
        ASSERT_TRUE(lib->save(desk));
        takeNews();
        rescan();
        EXPECT_EQ(desk.card(planID)->note, typed) << "the text under the keys stays";
        // A second round with nothing new from outside must leave text and files as they are.
        ASSERT_TRUE(lib->save(desk));
        takeNews();
        rescan();
        EXPECT_EQ(desk.card(planID)->note, typed);
        EXPECT_EQ(cardFiles(), c.files);
        // Exactly one card may hold the other desk's text: none would mean it was lost, two that
        // it was taken in twice.
        qsizetype others = 0;
        for (const Card& card : desk.stack())
            others += card.note == renamedThere;
        EXPECT_EQ(others, 1) << "the other file is a card of its own";
        EXPECT_EQ(desk.popped().size() + desk.stack().size(), c.files.size());

        // Later saves of more typing, with the title as it is and then as the other desk's.
        for (const Note& next :
            {note({"- one", "- typed", "- more"}), note({"- one", "- typed"}, "Another")}) {
            desk.apply(commands::Edit {planID, next});
            EXPECT_TRUE(lib->save(desk));
            // The second save meets the same desk again. With the title "Another" the wanted name
            // belongs to another card, and that must not make either save fail.
            EXPECT_TRUE(lib->save(desk));
            takeNews();
            rescan();
            EXPECT_EQ(desk.card(planID)->note, next);
        }
        const auto file = lib->fileOf(planID);
        ASSERT_TRUE(file);
        EXPECT_EQ(fileBytes(*file), bytes(note({"- one", "- typed"}, "Another")))
            << "a name another card has is refused, and the card keeps its file";
        // At most one warning for the case, so a refused name is not reported again with each
        // save.
        EXPECT_LE(log.lines().size() - logged, 1) << log.lines().join("\n").toStdString();
        lib->setBeingTyped({});
        QDir(folder).removeRecursively();
    }
}

struct MoveCase {
    const char* name;
    // What another program does to the card's file.
    std::function<void(const QString& folder)> act;
    // Where the typed text ends, relative to the folder.
    QString lands;
    // Whether the card leaves the desk once the typing stops: it does when its file went to the
    // archive, and it stays when the file was deleted, since the typed text is then written back
    // in its place.
    bool leaves;
    // The other program's own text, kept as a card.
    std::optional<Note> kept;
};

void PrintTo(const MoveCase& c, std::ostream* os)
{
    *os << c.name;
}

const Note saved = note({"- one", "- saved"});
// Its last line is in none of the typed texts, so it cannot pass for an earlier state of the card
// and has to be kept as a copy. The list below copies it while being built, so it must be declared
// first.
const Note newerThere = note({"- one", "- newer there"});

const QList<MoveCase> moveCases = {
    {"movedToTheArchive", [](const QString& f) { QFile::rename(f + u'/' + plan, f + "/Archive/" + plan); },
        "Archive/" + plan, true, std::nullopt},
    {"movedAsASyncEngineMoves",
        [](const QString& f) {
            // The new file arrives before the old one goes, so for a moment the card has two
            // files.
            syncWrite(f + "/Archive/" + plan, bytes(saved));
            QFile::remove(f + u'/' + plan);
        },
        "Archive/" + plan, true, std::nullopt},
    {"movedWithNewerTextFromTheOtherDesk",
        [](const QString& f) {
            syncWrite(f + "/Archive/" + plan, bytes(newerThere));
            QFile::remove(f + u'/' + plan);
        },
        "Archive/" + plan, true, newerThere},
    {"deleted", [](const QString& f) { QFile::remove(f + u'/' + plan); }, plan, false, std::nullopt},
};

// Each move runs twice, with and without unsaved typing at that moment, which makes eight tests
// from the four cases.
class MovedWhileTyping : public TypingTest,
                         public testing::WithParamInterface<std::tuple<MoveCase, bool>> { };

TEST_P(MovedWhileTyping, LosesNoKeyTypedAfterTheMove)
{
    const auto& [c, unsavedAtTheMove] = GetParam();
    lib->setBeingTyped({planID});
    desk.apply(commands::Edit {planID, saved});
    ASSERT_TRUE(lib->save(desk));
    // This line is on the desk alone when the file moves, so the intake save has to carry it to
    // the new place.
    if (unsavedAtTheMove)
        desk.apply(commands::Edit {planID, note({"- one", "- saved", "- unsaved"})});
    c.act(folder);
    // The controller's intake: a save, then the folder read again.
    ASSERT_TRUE(lib->save(desk));
    takeNews();
    rescan();
    ASSERT_TRUE(desk.card(planID)) << "the card stays while it is typed in";

    const Note later = note({"- one", "- saved", "- unsaved", "- after the move"});
    desk.apply(commands::Edit {planID, later});
    ASSERT_TRUE(lib->save(desk));
    takeNews();
    ASSERT_TRUE(desk.card(planID));
    EXPECT_EQ(fileBytes(at(c.lands)), bytes(later)) << "written where the file is now";
    // The store knows the file it has just written at its new place, and does not take its own
    // write for an outside change.
    EXPECT_FALSE(lib->changedOutside());

    // The typing pauses.
    lib->setBeingTyped({});
    ASSERT_TRUE(lib->save(desk));
    takeNews();
    // An archived card goes with the news of this save, before the folder is read again.
    EXPECT_EQ(desk.card(planID) == nullptr, c.leaves);
    rescan();
    QMap<QString, QByteArray> files {{c.lands, bytes(later)}};
    if (c.kept)
        files.insert("Plan — 2024-03-07 091500 2.md", bytes(*c.kept));
    EXPECT_EQ(cardFiles(), files) << "no stale copy anywhere";
    // After a move the desk is empty, or holds just the other program's text where that was kept;
    // after a deletion it holds the typed card.
    EXPECT_EQ(desk.popped().size() + desk.stack().size(), c.leaves ? (c.kept ? 1 : 0) : 1);
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, MovedWhileTyping,
    testing::Combine(testing::ValuesIn(moveCases), testing::Bool()), [](const auto& info) {
        // Gives names such as "deleted_unsaved". GoogleTest takes just letters, digits and
        // underscores here, which is why the case names have no spaces.
        return std::string(std::get<0>(info.param).name) + (std::get<1>(info.param) ? "_unsaved" : "_saved");
    });

} // namespace
