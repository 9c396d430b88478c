/*
 * Checks when the controller writes cards to disk, what it tells the user when a write fails, and
 * how unsaved cards and changes made by other programs find their way back onto the desk. Time is
 * simulated: world.advance moves the clock and lets due saves run, while world.runLater runs what
 * was put off to the event loop. `files->fail` is asked about file operations and makes one fail
 * by returning a status, or lets it through with nullopt; `files->changes` lists the changes made.
 * Alerts collect in `world.alerts`, open or closed, and openNotices counts those still showing.
 * Tests of a restart destroy the controller and call start() again on the same folder.
 */
#include "FakeDesk.h"
#include "NotePrinters.h"
#include "store/FolderWatch.h"
#include "store/Rescue.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pinwick::test {
namespace {

using namespace commands;

class SavingTest : public ::testing::Test, public DeskFixture {
protected:
    const CardID alpha {QStringLiteral("alpha")};

    // Gives back a desk with nothing left to save: the save that follows a start has run and its
    // changes are forgotten, so later counts hold only the test's own writes. Other cards have to
    // be put in the folder before this call, since it starts the controller. The fixture owns the
    // controller returned.
    DeskController& startWithAlpha()
    {
        putCard("alpha", "# Alpha\n", 0);
        DeskController& c = start();
        world.advance(1000); // the save after start
        files->changes.clear();
        return c;
    }
    QString alphaOnDisk() const { return QString::fromUtf8(fileBytes(folder + "/alpha.md")); }
    // Matches the full message, so an alert about the arrangement alone is not counted as one
    // about notes.
    qsizetype saveFailureAlerts() const
    {
        return std::count_if(world.alerts.begin(), world.alerts.end(),
            [](const AlertSpec& a) { return a.message == "Pinwick can't save your notes"; });
    }
};

TEST_F(SavingTest, ABurstOfCommandsSavesOnceASecondAfterTheLast)
{
    DeskController& c = startWithAlpha();
    for (int i = 1; i <= 10; ++i) {
        // Each command starts the one-second wait afresh. The edits come at 0, 100, up to 900 ms
        // and the loop ends at 1000 ms, so 899 ms more make 999 since the last edit and the save
        // is due 1 ms later, at 1900 ms. That is still within the two seconds a change may wait at
        // most.
        c.send(Edit {alpha, noteOf(QStringLiteral("# Alpha %1\n").arg(i))});
        world.advance(100);
        EXPECT_TRUE(files->changes.isEmpty()) << "saved during the burst, after command " << i;
    }
    world.advance(899); // 999 ms after the last command
    EXPECT_TRUE(files->changes.isEmpty());
    world.advance(1);
    // The filter leaves out the arrangement file, whose writes are not what is counted here.
    EXPECT_EQ(files->changes.filter("alpha").size(), 1) << files->changes.join("\n").toStdString();
    EXPECT_EQ(alphaOnDisk(), "# Alpha 10\n");
    EXPECT_FALSE(c.savePending());

    files->changes.clear();
    world.advance(5000);
    EXPECT_TRUE(files->changes.isEmpty()) << "one save, not one per command";
}

TEST_F(SavingTest, TypingThatNeverPausesIsSavedAtLeastEveryTwoSeconds)
{
    DeskController& c = startWithAlpha();
    QList<qint64> savedAt;
    // Only takes down the time of each write and lets it go ahead.
    files->fail = [&](const QString& op, const QString&) -> std::optional<FsStatus> {
        if (op == "write")
            savedAt.append(world.clockMs);
        return std::nullopt;
    };
    const qint64 start = world.clockMs;
    // Edits 500 ms apart leave no one-second pause, so during these ten seconds only the limit of
    // two seconds can bring about a save.
    for (int i = 1; i <= 20; ++i) {
        c.send(Edit {alpha, noteOf(QStringLiteral("# Alpha %1\n").arg(i))});
        world.advance(500);
    }
    ASSERT_GE(savedAt.size(), 4) << "nothing would be on disk after a kill";
    // Starting from the time of the first edit makes the wait before the first save count as a gap
    // too.
    qint64 last = start;
    for (qint64 at : savedAt) {
        EXPECT_LE(at - last, 2000) << "a gap of " << at - last << " ms before the save at " << at - start;
        last = at;
    }
    // The loop moves the clock 500 ms past its last edit, so taking them off gives the time of
    // that edit.
    EXPECT_LE(world.clockMs - 500 - last, 2000) << "the last change waits too long";
    // The pause after the last change still saves it, a second later.
    world.advance(1000);
    EXPECT_EQ(alphaOnDisk(), "# Alpha 20\n");
}

TEST_F(SavingTest, ASaveFailureAlertsOncePerFailingEpisode)
{
    DeskController& c = startWithAlpha();
    // The second of waiting is what lets the save run, so each call makes one edit and at least
    // one attempt to save it.
    auto editAndWait = [&](const QString& text) {
        c.send(Edit {alpha, noteOf(text)});
        world.advance(1000);
    };
    writesFail = true;
    editAndWait("# One\n");
    editAndWait("# Two\n");
    EXPECT_EQ(saveFailureAlerts(), 1);
    // A reference into the list: read it before another alert is added, since a growing list may
    // move its items.
    const AlertSpec& alert = world.alerts.first();
    EXPECT_EQ(alert.style, AlertSpec::Style::warning);
    EXPECT_EQ(alert.informative,
        "Pinwick couldn't write to " + folder + ". Your cards stay in memory until a save succeeds.");

    EXPECT_EQ(world.openNotices(), 1);

    writesFail = false;
    editAndWait("# Three\n");
    EXPECT_EQ(alphaOnDisk(), "# Three\n");
    EXPECT_EQ(world.openNotices(), 0) << "a save that succeeds closes the alert";
    writesFail = true;
    // The save in between ended the failing episode, so this failure opens a new one and is told
    // again. Two failures in a row, as above, are told once.
    editAndWait("# Four\n");
    EXPECT_EQ(saveFailureAlerts(), 2);
    EXPECT_EQ(c.desk().popped().first().card.note, noteOf("# Four\n")) << "the desk in memory is untouched";
}

// One way for saves to fail and the words it puts into the alert. `cause` follows the folder's
// path and `mend` ends the text; either is empty where the alert has nothing to add.
struct SaveFailureCase {
    const char* name;
    // Makes every save fail as it does for the user.
    std::function<void(DeskFixture&)> fail;
    QString cause;
    QString mend;
};

// GoogleTest finds this by the argument's type and prints the case's name in place of its raw
// bytes.
void PrintTo(const SaveFailureCase& c, std::ostream* os)
{
    *os << c.name;
}

class SaveFailureCause : public ::testing::TestWithParam<SaveFailureCase>, public DeskFixture { };

// The notes folder is inside the Documents folder, so only a refusal of access is told of its permissions.
TEST_P(SaveFailureCause, TheAlertNamesTheCauseTheSaveMet)
{
    const CardID alpha {QStringLiteral("alpha")};
    putCard("alpha", "# Alpha\n", 0);
    // Makes the notes folder count as inside Documents in every case, so that the missing hint for
    // a full or read-only disk is due to the error and not to the place.
    world.documentsFolder = QFileInfo(folder).path();
    DeskController& c = start();
    // Lets the save after the start succeed before anything is made to fail, so the one alert
    // expected below belongs to the edit.
    world.advance(1000);
    GetParam().fail(*this);
    c.send(Edit {alpha, noteOf("# Changed\n")});
    world.advance(1000);
    ASSERT_EQ(world.alerts.size(), 1);
    EXPECT_EQ(world.alerts[0].message, "Pinwick can't save your notes");
    EXPECT_EQ(world.alerts[0].informative,
        "Pinwick couldn't write to " + folder + GetParam().cause
            + ". Your cards stay in memory until a save succeeds." + GetParam().mend);
}

// Returns a function that puts the failure into a fixture once the test has one. The code is
// captured by value at both levels because the inner function is called long after this one has
// returned. Operations other than the four named still go through.
std::function<void(DeskFixture&)> writesFailWith(int code)
{
    return [code](DeskFixture& f) {
        f.files->fail = [code](const QString& op, const QString&) -> std::optional<FsStatus> {
            if (op == "write" || op == "create" || op == "rename" || op == "trash")
                return FsStatus::failure(code);
            return std::nullopt;
        };
    };
}

const QString permissionsHint = QStringLiteral(" If the permissions of your Documents folder keep Pinwick "
                                               "out, give your user read and write access to it "
                                               "again.");

// The two refusals of access share the permissions hint, and a full disk and a used-up quota share
// one wording. An error with no wording of its own, here EIO, leaves the plain sentence.
INSTANTIATE_TEST_SUITE_P(Causes, SaveFailureCause,
    ::testing::Values(SaveFailureCase {"accessRefused", writesFailWith(EACCES), "", permissionsHint},
        SaveFailureCase {"notPermitted", writesFailWith(EPERM), "", permissionsHint},
        SaveFailureCase {"diskFull", writesFailWith(ENOSPC), ": the disk is full",
            " Free some space and Pinwick saves them."},
        SaveFailureCase {"quotaReached", writesFailWith(EDQUOT), ": the disk is full",
            " Free some space and Pinwick saves them."},
        SaveFailureCase {"readOnlyDisk", writesFailWith(EROFS), ": its disk is read-only", ""},
        SaveFailureCase {"someOtherError", writesFailWith(EIO), "", ""},
        SaveFailureCase {"folderBecameAFile",
            [](DeskFixture& f) {
                // This case changes the disk itself instead of using the failure hook: the cause
                // lies in what stands at the folder's path, and the alert has to find that out.
                ASSERT_TRUE(QDir(f.folder).removeRecursively());
                putFile(f.folder, "not a folder");
            },
            ": a file has taken the folder's name",
            " Move that file away and Pinwick saves them in the folder again."}),
    [](const auto& info) { return std::string(info.param.name); });

// A folder where the arrangement file goes: every card still saves, and the alerts say only what fails.
TEST_F(SavingTest, AnArrangementThatCannotBeWrittenIsNotCalledUnsavedNotes)
{
    DeskController& c = startWithAlpha();
    // The file has to go before a folder can take its name. With a folder there the arrangement
    // cannot be written, while card files beside it still can.
    ASSERT_TRUE(QFile::remove(folder + "/.cards.json"));
    ASSERT_TRUE(QDir(folder).mkdir(".cards.json"));
    c.send(Edit {alpha, noteOf("# Saved all the same\n")});
    c.send(ReturnToStack {alpha}); // the arrangement changes with it
    world.advance(1000);
    EXPECT_EQ(alphaOnDisk(), "# Saved all the same\n");
    EXPECT_EQ(saveFailureAlerts(), 0);
    ASSERT_EQ(world.alerts.size(), 1);
    EXPECT_EQ(world.alerts[0].message, "Pinwick can't save where cards sit");
    EXPECT_EQ(world.alerts[0].informative,
        "Every card is saved, but Pinwick couldn't write " + folder
            + "/.cards.json. Where cards sit stays in memory until a save succeeds.");

    // The answer is the index of the button pressed, and 0 is Cancel.
    world.answer = [](const AlertSpec&) { return 0; };
    EXPECT_FALSE(c.shouldQuit());
    // The attempt made on quitting fails as well, but its notice is already showing, so only the
    // question is added.
    ASSERT_EQ(world.alerts.size(), 2);
    EXPECT_EQ(world.alerts[1].message, "Quit without saving?");
    EXPECT_EQ(world.alerts[1].informative,
        "Every card is saved, but Pinwick still can't write " + folder
            + "/.cards.json. Quitting now loses where cards sit since the last save that succeeded.");
}

// A folder that refuses every write: the first save has only the arrangement to write, then the user
// types. The notice says what fails at each save, whether the earlier one is still open or was dismissed.
TEST_F(SavingTest, TheSaveNoticeSaysWhetherACardsSaveFailed)
{
    // Each round works on a fixture of its own, so no notice or failure carries over from one to
    // the next. The test's own fixture lends only the id `alpha`.
    for (const bool dismissed : {false, true}) {
        SCOPED_TRACE(dismissed ? "the first notice dismissed" : "the first notice open");
        DeskFixture f;
        f.putCard("alpha", "# Alpha\n", 0);
        DeskController& c = f.start();
        f.world.advance(1000);
        // Looks only at notices still open. Comparing the whole list therefore also checks that a
        // notice whose words no longer fit was closed and not left beside the new one.
        const auto shown = [&] {
            QStringList messages;
            for (const auto& notice : f.world.notices) {
                if (notice->open)
                    messages << notice->alert.message;
            }
            return messages;
        };
        f.writesFail = true;
        // Moving a card changes the arrangement and no card's text, so this save has nothing else
        // to lose.
        c.send(ReturnToStack {alpha});
        f.world.advance(1000);
        ASSERT_EQ(shown(), QStringList {"Pinwick can't save where cards sit"});
        if (dismissed)
            f.world.dismissNotices();

        c.send(Edit {alpha, noteOf("# Alpha typed\n")});
        f.world.advance(1000);
        EXPECT_EQ(shown(), QStringList {"Pinwick can't save your notes"});
        EXPECT_EQ(f.world.notices.last()->alert.informative,
            "Pinwick couldn't write to " + f.folder + ". Your cards stay in memory until a save succeeds.");
        // Saves tried again say the same: the notice stays as it is.
        const qsizetype notices = f.world.notices.size();
        // A minute holds several further attempts, all failing in the same way.
        f.world.advance(60'000);
        EXPECT_EQ(f.world.notices.size(), notices);

        // The card's text back as its file holds it: only where cards sit is unsaved again.
        c.send(Edit {alpha, noteOf("# Alpha\n")});
        // No write has got through since the start, so alpha's file still holds this very text and
        // the card no longer counts as unsaved.
        f.world.advance(1000);
        EXPECT_EQ(shown(), QStringList {"Pinwick can't save where cards sit"});
        f.writesFail = false;
        // No command is sent here: the attempts that go on by themselves find the folder writable
        // and close the notice. The longest pause between attempts is 30 seconds, so a minute is
        // enough.
        f.world.advance(60'000);
        EXPECT_EQ(shown(), QStringList());
    }
}

TEST_F(SavingTest, WhileSavesKeepFailingADismissedAlertComesBackAfterAWhile)
{
    DeskController& c = startWithAlpha();
    writesFail = true;
    c.send(Edit {alpha, noteOf("# Full\n")});
    world.advance(1000);
    ASSERT_EQ(saveFailureAlerts(), 1);
    // Left open, it is not shown twice, however long saves fail.
    world.advance(10 * 60'000);
    EXPECT_EQ(saveFailureAlerts(), 1);
    EXPECT_EQ(world.openNotices(), 1);

    world.dismissNotices();
    // The notice had been open for ten minutes when it was dismissed, and still four minutes more
    // bring nothing. The wait is therefore not counted from when it was first shown. Two minutes
    // later, six after the dismissal, it is back.
    world.advance(4 * 60'000);
    EXPECT_EQ(saveFailureAlerts(), 1) << "not at every try";
    world.advance(2 * 60'000);
    EXPECT_EQ(saveFailureAlerts(), 2);
    EXPECT_EQ(world.openNotices(), 1);

    // Typing goes on; the next save that succeeds closes it.
    writesFail = false;
    c.send(Edit {alpha, noteOf("# Saved at last\n")});
    world.advance(1000);
    EXPECT_EQ(alphaOnDisk(), "# Saved at last\n");
    EXPECT_EQ(world.openNotices(), 0);
    EXPECT_EQ(saveFailureAlerts(), 2);
}

TEST_F(SavingTest, AFailingFinalSaveAsksAndCancelKeepsRunning)
{
    DeskController& c = startWithAlpha();
    writesFail = true;
    c.send(Edit {alpha, noteOf("# Unsaved\n")});
    world.answer = [](const AlertSpec&) { return 0; };
    // No time has passed since the edit, so the save that fails here is the one shouldQuit makes
    // itself. It reports the failure before it asks.
    EXPECT_FALSE(c.shouldQuit());
    ASSERT_EQ(world.alerts.size(), 2) << "the save failure, then the quit question";
    EXPECT_EQ(world.alerts[0].message, "Pinwick can't save your notes");
    const AlertSpec& quit = world.alerts[1];
    EXPECT_EQ(quit.message, "Quit without saving?");
    EXPECT_EQ(quit.informative,
        "Pinwick still can't write to " + folder
            + ". Quitting now loses every change since the last save that succeeded.");
    EXPECT_EQ(quit.buttons, QStringList({"Cancel", "Quit Anyway"}));
    // Cancelling leaves no save waiting, so the next attempt comes from the next command.
    EXPECT_FALSE(c.savePending());

    // Still running: a later command schedules another attempt, which succeeds.
    writesFail = false;
    c.send(Edit {alpha, noteOf("# Saved\n")});
    world.advance(1000);
    EXPECT_EQ(alphaOnDisk(), "# Saved\n");

    writesFail = true;
    c.send(Edit {alpha, noteOf("# Lost\n")});
    // Picks the second button, Quit Anyway, only where there are two; another alert gets its
    // first.
    world.answer = [](const AlertSpec& a) { return a.buttons.size() == 2 ? 1 : 0; };
    EXPECT_TRUE(c.shouldQuit());
}

// At a signal nobody is asked: the cards the folder could not take go to the first place that takes
// them, and the next start on the folder brings them back, into the notes folder once it can be written.
TEST(SavingAtTheEndTest, UnsavedCardsAreKeptElsewhereAndComeBackAtTheNextStart)
{
    // The places are tried in order, so `failingPlaces` also gives the index of the one that ends
    // up with the cards: 0 means the first, 1 the second, and 2 that there is none.
    const struct {
        const char* name;
        int failingPlaces; // of the two places, how many fail too
        bool fileChangedMeanwhile; // another program wrote the card's file before the next start
    } cases[] = {
        {"the first place", 0, false},
        {"the runtime folder when the state folder is on the full disk", 1, false},
        {"a card whose file changed meanwhile comes back as a card of its own", 0, true},
        {"nowhere", 2, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeskFixture fixture;
        FakeWorld& w = fixture.world;
        const QString notes = fixture.folder;
        const CardID alpha {QStringLiteral("alpha")};
        w.rescuePlaces = {makeFolder("state") + "/pinwick", makeFolder("runtime")};
        fixture.putCard("alpha", "# Alpha\n", 0);
        DeskController& first = fixture.start();
        w.advance(1000);
        // Begins with the notes folder, which fails in every case, and adds the places that fail
        // along with it.
        QStringList failing {notes};
        for (int i = 0; i < c.failingPlaces; ++i)
            failing.append(w.rescuePlaces[i]);
        // The hook reads this by reference, so setting it to false later frees the disk without
        // putting in another hook.
        bool full = true;
        fixture.files->fail = [&](const QString& op, const QString& path) -> std::optional<FsStatus> {
            const bool write = op == "write" || op == "create" || op == "mkdir" || op == "rename";
            for (const QString& folder : std::as_const(failing)) {
                // Matches the folder itself or a path below it. The slash keeps out a neighbour
                // whose name merely begins the same.
                if (full && write && (path == folder || path.startsWith(folder + '/')))
                    return FsStatus::failure(ENOSPC);
            }
            return std::nullopt;
        };
        first.send(Edit {alpha, noteOf("# Alpha\n\nunsaved words here\n")});
        // A card with no file yet: besides changed text, an end has to keep cards that were never
        // on disk.
        first.send(
            AddFromTool {noteOf("# Brand new\n"), std::nullopt, w.services().now(), Landing::top, false});
        // Returns a text only when something could not be saved; the text then says where the
        // cards went, or that they are lost.
        const std::optional<QString> said = first.saveAtEnd();
        ASSERT_TRUE(said);
        const QStringList kept
            = c.failingPlaces < 2 ? treeOf(w.rescuePlaces[c.failingPlaces]) : QStringList();
        if (c.failingPlaces == 2) {
            EXPECT_EQ(*said,
                "Pinwick couldn't save to " + notes + ", nor keep its 2 unsaved cards anywhere else ("
                    + w.rescuePlaces.join(", ")
                    + "): every change to them since the last save that succeeded is lost.");
            // With nothing kept there is nothing to bring back, so this case ends before the
            // restart.
            continue;
        }
        // Both cards share one file, and it lies in the first place that could take it.
        ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
        const QString file = w.rescuePlaces[c.failingPlaces] + '/' + kept.first();
        EXPECT_EQ(*said,
            "Pinwick couldn't save to " + notes + ", so it kept 2 unsaved cards in " + file
                + ". They come back as cards the next time Pinwick opens these notes.");
        EXPECT_EQ(fileBytes(notes + "/alpha.md"), "# Alpha\n");
        // The first desk has to be gone before the second opens the folder. `first` must not be
        // used after this.
        fixture.controller.reset();
        if (c.fileChangedMeanwhile)
            putFile(notes + "/alpha.md", "# Alpha\n\nchanged elsewhere\n");

        // The next start, the folder still full: the cards are back, their file stays until they are saved.
        w.alerts.clear();
        DeskController& second = fixture.start();
        // The start puts its notice off to the event loop, so it shows only after this.
        w.runLater();
        // Gathers whole texts from the desk and the stack, sorted, because where a card lies does
        // not matter to the comparison.
        const auto headers = [&] {
            QStringList all;
            for (const PoppedCard& popped : second.desk().popped())
                all.append(popped.card.note.markdown());
            for (const Card& card : second.desk().stack())
                all.append(card.note.markdown());
            all.sort();
            return all;
        };
        // The kept text was typed over "# Alpha\n". While the file still says that, the text goes
        // back into alpha. Once another program has changed the file, neither text may replace the
        // other, so there are three cards instead of two.
        const QStringList expected = c.fileChangedMeanwhile
            ? QStringList {"# Alpha\n\nchanged elsewhere\n", "# Alpha\n\nunsaved words here\n",
                "# Brand new\n"}
            : QStringList {"# Alpha\n\nunsaved words here\n", "# Brand new\n"};
        EXPECT_EQ(headers(), expected);
        ASSERT_FALSE(w.alerts.isEmpty());
        EXPECT_EQ(w.alerts.first().message, "Unsaved cards are back");
        // Alpha lies on the desk; a card of its own goes on top of the stack. The path stands alone on a
        // line, where the notice's word wrap cannot break it after a slash.
        EXPECT_EQ(w.alerts.first().informative,
            "When Pinwick last ended, it couldn't save 2 cards to\n" + notes + "\nand kept them elsewhere. "
                + (c.fileChangedMeanwhile ? "They are back in the stack,"
                                          : "They are back, 1 on the desk and 1 in the stack,")
                + " and Pinwick saves them in the notes folder as soon as it can.");
        w.advance(1000);
        // The save has just failed again, so the kept file is still the only copy of these words
        // on disk.
        EXPECT_TRUE(QFile::exists(file));

        // Once the folder takes them, the kept file goes.
        full = false;
        w.advance(2000);
        EXPECT_FALSE(second.savePending());
        EXPECT_FALSE(QFile::exists(file));
        QStringList saved;
        for (const QString& name : treeOf(notes)) {
            // Leaves out the arrangement file; what remains has to be one file for each card, with
            // nothing lost or doubled.
            if (name.endsWith(".md"))
                saved.append(QString::fromUtf8(fileBytes(notes + '/' + name)));
        }
        saved.sort();
        EXPECT_EQ(saved, expected);
    }
}

// The cards on a desk, by identity.
QMap<QString, QString> cardsOn(const DeskController& desk)
{
    // Keyed by id, so a text that came back under a new id shows up as a second entry.
    QMap<QString, QString> cards;
    for (const PoppedCard& popped : desk.desk().popped())
        cards.insert(popped.card.id.rawValue, popped.card.note.markdown());
    for (const Card& card : desk.desk().stack())
        cards.insert(card.id.rawValue, card.note.markdown());
    return cards;
}

// What an end keeps is its owner's alone, whatever the umask and the mode of a state folder that was
// there already; and a card whose notes folder dropped out (a removable disk, a network share) goes
// back into its own card and file once the folder is back as it was.
TEST(SavingAtTheEndTest, KeptCardsAreTheOwnersAloneAndGoBackIntoTheirOwnCards)
{
    // What stands at the notes path when the program ends: the real folder on a full disk, nothing
    // at all, or an empty folder that refuses writes.
    enum class Folder { full, gone, emptyInItsPlace };
    const struct {
        const char* name;
        Folder folder;
        bool watchedFirst; // the folder watch reported the change before the end
    } cases[] = {
        {"a full disk", Folder::full, false},
        {"the folder gone, and not to be made again", Folder::gone, false},
        {"an empty folder that takes nothing in its place (a share's mount point)", Folder::emptyInItsPlace,
            false},
        {"the same, met by the folder watch before the end", Folder::emptyInItsPlace, true},
    };
    // With this mask a file made in the ordinary way would be readable by everyone (0666 becomes
    // 0644), so the 0600 expected below has to be asked for explicitly. The mask belongs to the
    // whole process and is put back at the end.
    const mode_t mask = ::umask(022);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeskFixture fixture;
        FakeWorld& w = fixture.world;
        const QString notes = fixture.folder;
        const QString away = notes + ".away";
        const QString state = makeFolder("state") + "/pinwick";
        ASSERT_TRUE(QDir().mkpath(state));
        // Sets the mode outright, since the mask had a say in the one mkpath gave. Others may list
        // this folder, so the kept file has to protect itself.
        ASSERT_EQ(::chmod(QFile::encodeName(state).constData(), 0755), 0);
        w.rescuePlaces = {state};
        fixture.putCard("alpha", "# Alpha\n", 0);
        DeskController& first = fixture.start();
        w.advance(1000);

        // Whatever stands at the notes folder's path takes nothing.
        fixture.files->fail = [&](const QString& op, const QString& path) -> std::optional<FsStatus> {
            const bool write = op == "write" || op == "create" || op == "mkdir" || op == "rename";
            // The hook covers only what goes through the fixture's file layer. The renames and
            // mkdir below use QDir directly and are not refused.
            if (write && (path == notes || path.startsWith(notes + '/')))
                return FsStatus::failure(c.folder == Folder::full ? ENOSPC : EROFS);
            return std::nullopt;
        };
        if (c.folder != Folder::full) {
            ASSERT_TRUE(QDir().rename(notes, away));
        }
        if (c.folder == Folder::emptyInItsPlace) {
            ASSERT_TRUE(QDir().mkdir(notes));
        }
        first.send(Edit {CardID("alpha"), noteOf("# Alpha\n\nnew words\n")});
        // Gives the desk time to notice that its files are missing. It must not take the empty
        // folder for a user who deleted every card, or there would be nothing left to keep at the
        // end.
        if (c.watchedFirst) {
            first.outsideChangeReported();
            w.advance(FolderWatch::latency.count());
        }
        ASSERT_TRUE(first.saveAtEnd());
        const QStringList kept = treeOf(state);
        ASSERT_EQ(kept.size(), 1) << kept.join(' ').toStdString();
        EXPECT_EQ(modeOf(state + '/' + kept.first()), 0600u);
        fixture.controller.reset();

        // Back as it was.
        if (c.folder == Folder::emptyInItsPlace) {
            // rmdir removes only an empty folder, so it also shows that nothing was written there
            // meanwhile. It has to come first, to free the name for the real folder.
            ASSERT_TRUE(QDir().rmdir(notes));
        }
        if (c.folder != Folder::full) {
            ASSERT_TRUE(QDir().rename(away, notes));
        }
        // The disk works again before the second start, so cards that come back can be saved at
        // the first attempt.
        fixture.files->fail = nullptr;
        DeskController& second = fixture.start();
        w.runLater();
        EXPECT_EQ(cardsOn(second), (QMap<QString, QString> {{"alpha", "# Alpha\n\nnew words\n"}}));
        w.advance(2000);
        // Exactly these two names: the text went into alpha's own file and no second card file was
        // made.
        EXPECT_EQ(namesIn(notes), QStringList({".cards.json", "alpha.md"}));
        EXPECT_EQ(fileBytes(notes + "/alpha.md"), "# Alpha\n\nnew words\n");
        EXPECT_EQ(treeOf(state), QStringList());
    }
    ::umask(mask);
}

// A kept file's bytes with other cards in it.
QByteArray withCards(const QByteArray& kept, const QByteArray& cards)
{
    // Replaces only the list of cards. Everything else in the file stays, so it still passes as
    // one kept for this notes folder and is judged by its cards alone.
    QJsonObject object = QJsonDocument::fromJson(kept).object();
    object.insert("cards", QJsonDocument::fromJson(cards).array());
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A file named as kept cards that cannot be read is set aside once, renamed and never deleted, and the
// start's notice names it; a file another notes folder's desk kept stays as it is.
TEST(SavingAtTheEndTest, AKeptFileThatCannotBeReadIsSetAsideOnceAndNamed)
{
    // A fixed time makes the file names predictable. The real file is kept at 09:15:00, the other
    // folder's a second later, and the damaged one is named for 09:15:02, so the three do not
    // collide in one place.
    const QDateTime at(QDate(2024, 3, 7), QTime(9, 15));
    const struct {
        const char* name;
        // Writes the damaged file. It is handed the bytes of a properly kept file, for the cases
        // that spoil a good one.
        std::function<void(const QString& file, const QByteArray& real)> make;
        bool withKeptCards; // a file this desk can read is there too
    } cases[] = {
        {"cut short",
            [](const QString& file, const QByteArray& real) { putFile(file, real.first(real.size() / 2)); },
            false},
        {"not JSON", [](const QString& file, const QByteArray&) { putFile(file, "\x89PNG\r\n\x1a\n\0\0"); },
            false},
        {"JSON of another shape",
            [](const QString& file, const QByteArray&) {
                putFile(file, R"({"folder": 7, "cards": "none"})");
            },
            false},
        {"larger than any kept file",
            [](const QString& file, const QByteArray&) {
                QFile big(file);
                ASSERT_TRUE(big.open(QIODevice::WriteOnly));
                ASSERT_TRUE(big.resize(qint64(600) * 1024 * 1024)); // sparse: costs no disk
            },
            false},
        {"beside cards that come back",
            [](const QString& file, const QByteArray&) { putFile(file, "[1, 2]"); }, true},
        // This folder's, of the right shape, but with a card whose text cannot be read: taken as read,
        // the file would go once the other cards are saved.
        {"a card with its text under another name",
            [](const QString& file, const QByteArray& real) {
                putFile(file, withCards(real, R"([{"card": "x", "body": "typed words"}])"));
            },
            false},
        {"a card that is a bare string",
            [](const QString& file, const QByteArray& real) {
                putFile(file, withCards(real, R"(["typed words"])"));
            },
            false},
        {"a card whose text is a list, beside one that reads",
            [](const QString& file, const QByteArray& real) {
                // The properly kept file with alpha lies beside this one, and the notice speaks of
                // a single card being back. The readable beta is therefore not taken out of the
                // damaged file, which is set aside whole.
                putFile(file,
                    withCards(
                        real, R"([{"card": "beta", "text": "# Beta\n"}, {"card": "x", "text": ["typed"]}])"));
            },
            true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeskFixture fixture;
        FakeWorld& w = fixture.world;
        const QString state = makeFolder("state");
        w.rescuePlaces = {state};
        fixture.putCard("alpha", "# Alpha\n", 0);
        // The last field is the text the card's file held when the card was last in step with it.
        // It equals the file here, so the kept text can go back into its own card.
        const Rescue::Card unsaved {
            CardID("alpha"), noteOf("# Alpha\n\nnew words\n"), CardColor::teal, QString("# Alpha\n")};
        const std::optional<QString> real
            = Rescue(fixture.folder, fixture.files).keep({unsaved}, {state}, at);
        ASSERT_TRUE(real);
        const QByteArray realBytes = fileBytes(*real);
        // The file is removed only after its bytes were read, so a case can still be built from
        // them when nothing readable is to be found.
        if (!c.withKeptCards)
            QFile::remove(*real);
        // Kept for another notes folder but in the same place, so the start comes across it and
        // has to leave it alone.
        const std::optional<QString> others
            = Rescue(makeFolder("other notes"), fixture.files).keep({unsaved}, {state}, at.addSecs(1));
        ASSERT_TRUE(others);
        const QByteArray othersBytes = fileBytes(*others);
        const QString damaged = state + "/pinwick-unsaved-20240307-091502000-77.json";
        const QString setAside = state + "/pinwick-unreadable-20240307-091502000-77.json";
        c.make(damaged, realBytes);
        // Size is compared instead of content, as one case is 600 MiB long and should not be read
        // into memory.
        const qint64 size = QFileInfo(damaged).size();

        fixture.start();
        w.runLater();
        const QString told = "Pinwick couldn't read this file as unsaved cards:\n" + damaged
            + "\nIt set it aside, unchanged, as:\n" + setAside;
        EXPECT_EQ(w.alerts.size(), 1);
        // value() gives an empty alert when there is none, so a missing notice fails the checks
        // below and does not crash the test.
        const AlertSpec notice = w.alerts.value(0);
        if (c.withKeptCards) {
            EXPECT_EQ(notice.message, "An unsaved card is back");
            EXPECT_TRUE(notice.informative.endsWith(" as soon as it can.\n" + told))
                << notice.informative.toStdString();
        } else {
            EXPECT_EQ(notice.message, "A file of unsaved cards couldn't be read");
            EXPECT_EQ(notice.informative, told);
        }
        // Renamed rather than copied: the old name is gone and the new one has the full size.
        EXPECT_FALSE(QFile::exists(damaged));
        EXPECT_EQ(QFileInfo(setAside).size(), size);
        EXPECT_EQ(fileBytes(*others), othersBytes);
        w.advance(2000); // the cards that came back are saved

        // Never read again, nor told.
        fixture.controller.reset();
        w.alerts.clear();
        fixture.start();
        w.runLater();
        // The new name no longer looks like kept cards, so a second start passes the file by.
        EXPECT_TRUE(w.alerts.isEmpty());
        EXPECT_EQ(QFileInfo(setAside).size(), size);
        // The other folder's file is still there too, while a file whose cards came back was
        // removed once they were saved.
        EXPECT_EQ(
            treeOf(state), QStringList({QFileInfo(setAside).fileName(), QFileInfo(*others).fileName()}));
    }
}

// The notice says where the cards came back, and each path in it stands alone on a line: the notice's
// word wrap breaks a path after a slash.
TEST(SavingAtTheEndTest, TheNoticeSaysWhereTheCardsCameBack)
{
    const QDateTime at(QDate(2024, 3, 7), QTime(9, 15));
    const struct {
        const char* name;
        std::optional<int> slot; // alpha out on the desk there, else stacked
        bool hadAFile; // else a card that was never saved comes back as a card of its own
        QString where;
    } cases[] = {
        {"into its own card on the desk", 0, true, "It is back on the desk,"},
        {"into its own card in the stack", std::nullopt, true, "It is back in the stack,"},
        {"a card of its own, on top of the stack", 0, false, "It is back in the stack,"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeskFixture fixture;
        FakeWorld& w = fixture.world;
        const QString state = makeFolder("state");
        w.rescuePlaces = {state};
        fixture.putCard("alpha", "# Alpha\n", c.slot);
        // A card that was never saved has an empty id and no earlier file text, so there is no
        // card to put it back into, even though alpha lies on the desk.
        const Rescue::Card unsaved = c.hadAFile
            ? Rescue::Card {CardID("alpha"), noteOf("# Alpha\n\nnew words\n"), CardColor::teal,
                QString("# Alpha\n")}
            : Rescue::Card {CardID(""), noteOf("# Fresh\n"), CardColor::teal, std::nullopt};
        ASSERT_TRUE(Rescue(fixture.folder, fixture.files).keep({unsaved}, {state}, at));
        fixture.start();
        w.runLater();
        ASSERT_EQ(w.alerts.size(), 1);
        EXPECT_EQ(w.alerts.first().message, "An unsaved card is back");
        EXPECT_EQ(w.alerts.first().informative,
            "When Pinwick last ended, it couldn't save a card to\n" + fixture.folder
                + "\nand kept it elsewhere. " + c.where
                + " and Pinwick saves it in the notes folder as soon as it can.");
    }
    // Files set aside: each name and the name it has now, each on its own line.
    DeskFixture fixture;
    const QString state = makeFolder("state");
    fixture.world.rescuePlaces = {state};
    putFile(state + "/pinwick-unsaved-1.json", "{not json");
    putFile(state + "/pinwick-unsaved-2.json", "[1, 2]");
    fixture.start();
    fixture.world.runLater();
    ASSERT_EQ(fixture.world.alerts.size(), 1);
    EXPECT_EQ(fixture.world.alerts.first().message, "Files of unsaved cards couldn't be read");
    const QStringList lines = fixture.world.alerts.first().informative.split('\n');
    // One line of introduction and two pairs of old and new name make five.
    ASSERT_EQ(lines.size(), 5) << lines.join('|').toStdString();
    EXPECT_EQ(lines[0],
        "Pinwick couldn't read these files as unsaved cards and set them aside, unchanged, each under the "
        "name that follows it:");
    // In the order the folder lists them.
    QMap<QString, QString> renamed;
    // Takes the lines in pairs, at 1 and 2 and then at 3 and 4. A map makes the order of the pairs
    // irrelevant.
    for (int i = 1; i + 1 < lines.size(); i += 2)
        renamed.insert(lines[i], lines[i + 1]);
    EXPECT_EQ(renamed,
        (QMap<QString, QString> {{state + "/pinwick-unsaved-1.json", state + "/pinwick-unreadable-1.json"},
            {state + "/pinwick-unsaved-2.json", state + "/pinwick-unreadable-2.json"}}));
}

// Two ends kept the same card: the text the later one kept comes back, whichever place holds which file
// and in whatever order a folder lists them.
TEST(SavingAtTheEndTest, OfTwoKeptTextsOfOneCardTheNewestComesBack)
{
    const QDateTime at(QDate(2024, 3, 7), QTime(9, 15));
    const struct {
        const char* name;
        int olderIn; // index of the place
        int newerIn;
    } cases[] = {
        {"both in one place", 0, 0},
        {"the newer in the place looked in first", 1, 0},
        {"the newer in the place looked in last", 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeskFixture fixture;
        FakeWorld& w = fixture.world;
        const QStringList places {makeFolder("state"), makeFolder("runtime")};
        w.rescuePlaces = places;
        fixture.putCard("alpha", "# Alpha\n", 0);
        const auto keep = [&](const QString& text, const QDateTime& when, int place) {
            // Both texts are kept as edits of the same file text, so either could go back into
            // alpha, and only the time decides between them.
            const Rescue::Card card {CardID("alpha"), noteOf(text), CardColor::teal, QString("# Alpha\n")};
            ASSERT_TRUE(Rescue(fixture.folder, fixture.files).keep({card}, {places[place]}, when));
        };
        // Kept in this order, so that a listing in the order of making would not put the newer last.
        keep("# Alpha\n\nlater words\n", at.addSecs(60), c.newerIn);
        keep("# Alpha\n\nearlier words\n", at, c.olderIn);
        DeskController& desk = fixture.start();
        w.runLater();
        EXPECT_EQ(cardsOn(desk), (QMap<QString, QString> {{"alpha", "# Alpha\n\nlater words\n"}}));
        w.advance(2000);
        EXPECT_EQ(fileBytes(fixture.folder + "/alpha.md"), "# Alpha\n\nlater words\n");
        // The older text has to go as well, or the next start would bring it back over the newer
        // one.
        EXPECT_EQ(treeOf(places[0]) + treeOf(places[1]), QStringList()) << "both files go once it is saved";
    }
}

TEST_F(SavingTest, AWordBeingComposedIsSavedBeforeQuitting)
{
    DeskController& c = startWithAlpha();
    FakeCardWindow* window = world.card(alpha);
    ASSERT_TRUE(window);
    // The composed word is still held by the input method and not part of the card's text, so the
    // desk does not know of it yet.
    window->composing = true;
    // Committing hands the composed word to the card, which reports it.
    window->onCommit = [hooks = window->hooks, this] { hooks.send(Edit {alpha, noteOf("# Alpha 日本\n")}); };
    // The composition has to be committed before the desk is checked for unsaved changes. In the
    // other order the desk would look saved and the word would be lost.
    EXPECT_TRUE(c.shouldQuit());
    EXPECT_EQ(alphaOnDisk(), "# Alpha 日本\n");
    EXPECT_FALSE(c.savePending());
}

TEST_F(SavingTest, GoingInactiveCommitsCompositionAndSavesAtOnce)
{
    DeskController& c = startWithAlpha();
    FakeCardWindow* window = world.card(alpha);
    window->composing = true;
    window->onCommit = [hooks = window->hooks, this] { hooks.send(Edit {alpha, noteOf("# Composed\n")}); };
    c.resignActive();
    // The clock has not moved since the call, so the save was made inside resignActive and did not
    // wait its usual second.
    EXPECT_EQ(alphaOnDisk(), "# Composed\n");
    EXPECT_FALSE(c.savePending());
}

TEST_F(SavingTest, AnOutsideEditReachesItsWindowAndARemovedFileClosesIt)
{
    // beta has to be in the folder before startWithAlpha, which starts the controller.
    putCard("beta", "# Beta\n", 1);
    DeskController& c = startWithAlpha();
    QList<PileChange> changes;
    c.onPilesChange = [&](PileChange change) { changes.append(change); };

    putFile(folder + "/alpha.md", "# Alpha from elsewhere\n- new line\n");
    QFile::remove(folder + "/beta.md");
    c.takeInOutsideChanges();

    FakeCardWindow* window = world.card(alpha);
    ASSERT_TRUE(window);
    ASSERT_TRUE(window->face);
    EXPECT_EQ(window->face->note, noteOf("# Alpha from elsewhere\n- new line\n"));
    // A sync engine removes a file before it renames the new version in: looked for again a
    // watcher round later.
    EXPECT_TRUE(world.card(CardID(QStringLiteral("beta"))));
    // The second look finds beta's file still missing, and only then does the card go.
    world.advance(250);
    EXPECT_FALSE(world.card(CardID(QStringLiteral("beta"))));
    ASSERT_FALSE(changes.isEmpty());
    EXPECT_EQ(changes.last(), PileChange::folder);
}

TEST_F(SavingTest, AfterAFailedSaveTheDeskInMemoryWinsOverTheFiles)
{
    DeskController& c = startWithAlpha();
    writesFail = true;
    c.send(Edit {alpha, noteOf("# Mine\n")});
    putFile(folder + "/alpha.md", "# Theirs\n");
    QList<PileChange> changes;
    // Set after the edit, so the list holds only what taking in the outside change reports.
    c.onPilesChange = [&](PileChange change) { changes.append(change); };
    c.takeInOutsideChanges();
    // No time has passed since the edit, so alpha is still unsaved when the file is looked at.
    // Taking the file's text would throw the user's words away.
    EXPECT_EQ(c.desk().popped().first().card.note, noteOf("# Mine\n"));
    EXPECT_EQ(changes, QList<PileChange>({PileChange::folder}));
}

TEST_F(SavingTest, OurOwnWritesReportedByTheWatchKeepTheSaveRhythm)
{
    DeskController& c = startWithAlpha();
    // Five seconds of steady typing; the watch reports every write a quarter of a second later.
    qint64 reportAt = -1;
    // How many of the changes have been passed on as reports so far. Only growth beyond this
    // number sets off another report.
    qsizetype reported = 0;
    for (int step = 1; step <= 50; ++step) {
        // Fifty steps of 100 ms, with no pause long enough to save by itself.
        c.send(Edit {alpha, noteOf(QStringLiteral("# Alpha %1\n").arg(step))});
        world.advance(100);
        if (reportAt >= 0 && world.clockMs >= reportAt) {
            reportAt = -1;
            c.outsideChangeReported();
        }
        if (files->changes.size() > reported) {
            reported = files->changes.size();
            // One report at a time: writes that come while a report is waiting are covered by it,
            // much as a real watch gathers several changes into one.
            if (reportAt < 0)
                reportAt = world.clockMs + 250;
        }
    }
    // A save every two seconds makes two in these five seconds. If each report of our own writing
    // set off another save, the count would soon pass four.
    EXPECT_LE(files->changes.filter("alpha").size(), 4) << files->changes.join("\n").toStdString();
    EXPECT_GE(files->changes.filter("alpha").size(), 2);
}

// A watcher round later, so that a sync engine between its removal and its rename finds no file of ours.
TEST_F(SavingTest, TheArrangementDeletedIsWrittenAgainAWatcherRoundAfterTheWatchReportsIt)
{
    DeskController& c = startWithAlpha();
    // Taken before the file is removed, to show that it comes back byte for byte although no
    // command was sent.
    const QByteArray arrangement = fileBytes(folder + "/.cards.json");
    ASSERT_FALSE(arrangement.isEmpty());
    QFile::remove(folder + "/.cards.json");
    c.outsideChangeReported();
    // The report alone writes nothing: the file stays away until the wait is over.
    EXPECT_FALSE(QFile::exists(folder + "/.cards.json"));
    world.advance(FolderWatch::latency.count());
    EXPECT_EQ(fileBytes(folder + "/.cards.json"), arrangement);
}

TEST_F(SavingTest, AFullDiskIsTriedAgainAfterGrowingPausesAndLoggedOnce)
{
    DeskController& c = startWithAlpha();
    // Made after the start, so that only lines logged from here on are counted.
    LogCatcher log;
    bool full = true;
    QList<qint64> attempts;
    files->fail = [&](const QString& op, const QString&) -> std::optional<FsStatus> {
        if (op != "write" && op != "create")
            return std::nullopt;
        // An attempt stops at its first operation that fails, so while the disk is full each
        // attempt leaves one entry.
        attempts.append(world.clockMs);
        return full ? std::optional(FsStatus::failure(ENOSPC)) : std::nullopt;
    };
    const qint64 start = world.clockMs;
    c.send(Edit {alpha, noteOf("# Typed while full\n")});
    // The attempts fall at 1, 2, 4, 8, 16, 32 and 62 seconds after the edit. The pause doubles
    // from one second and stops growing at 30, so the next attempt is due at 92 seconds, outside
    // these 70.
    world.advance(70000);
    QList<qint64> pauses;
    for (qsizetype i = 1; i < attempts.size(); ++i)
        pauses.append(attempts[i] - attempts[i - 1]);
    EXPECT_EQ(attempts.value(0) - start, 1000);
    EXPECT_EQ(pauses, QList<qint64>({1000, 2000, 4000, 8000, 16000, 30000}));
    EXPECT_EQ(log.lines().size(), 1) << log.lines().join("\n").toStdString();
    EXPECT_EQ(saveFailureAlerts(), 1);

    full = false;
    // From 70 to 100 seconds, which takes in the attempt due at 92. No new edit is needed for it.
    world.advance(30000);
    EXPECT_EQ(alphaOnDisk(), "# Typed while full\n");
    EXPECT_FALSE(c.savePending());
}

constexpr qint64 mebibyte = 1024 * 1024;

// A card file of that many bytes: one long line under a header.
QByteArray bytesOfSize(qint64 size)
{
    // The header takes 8 bytes and the last line break one, and the rest is filled with x, so the
    // file has exactly the size asked for. The size has to be at least 9.
    const QByteArray head = "# Long\n\n";
    return head + QByteArray(size - head.size() - 1, 'x') + '\n';
}

// Follows the size in each of these notices, and also serves tooLargeNotices to tell them from
// other alerts.
const QString limitText = QStringLiteral("; Pinwick edits card files up to 2 MiB.");

QList<AlertSpec> tooLargeNotices(const FakeWorld& world)
{
    // Returns copies, so a result stays valid when the world collects more alerts.
    QList<AlertSpec> found;
    for (const AlertSpec& alert : world.alerts) {
        if (alert.informative.contains(limitText))
            found.append(alert);
    }
    return found;
}

TEST_F(SavingTest, AFileTooLargeForACardIsNamedOnceAndLeftAsItIs)
{
    putCard("alpha", "# Alpha\n", 0);
    const QByteArray big = bytesOfSize(3 * mebibyte);
    putFile(folder + "/big.md", big);
    DeskController& c = start();
    EXPECT_TRUE(tooLargeNotices(world).isEmpty()) << "the notice waits for the event loop";
    world.runLater();
    ASSERT_EQ(tooLargeNotices(world).size(), 1);
    const AlertSpec first = tooLargeNotices(world).first();
    EXPECT_EQ(first.style, AlertSpec::Style::informational);
    EXPECT_EQ(first.message, "A file is too large for a card");
    EXPECT_EQ(first.informative, "“big.md” is 3 MiB" + limitText + " It stays as it is in the notes folder.");
    // Only alpha counts: the large file becomes no card.
    EXPECT_EQ(c.desk().popped().size() + c.desk().stack().size(), 1);

    // Read again at every outside change, it is not named again; nor is a file that is still a card.
    const QByteArray bigger = bytesOfSize(4 * mebibyte);
    putFile(folder + "/big.md", bigger);
    c.outsideChangeReported();
    // Exactly 2 MiB still fits, so this file becomes the second card and is not named in a notice.
    putFile(folder + "/full.md", bytesOfSize(2 * mebibyte));
    c.outsideChangeReported();
    world.advance(1000);
    EXPECT_EQ(tooLargeNotices(world).size(), 1);
    EXPECT_EQ(c.desk().popped().size() + c.desk().stack().size(), 2);

    // Another one while the notice is open: one notice names both.
    putFile(folder + "/other.md", bigger);
    c.outsideChangeReported();
    // The new notice takes the place of the open one and names both files, which is why there are
    // two in the list but only one open. big.md keeps the 3 MiB at which it was first named,
    // though it has grown to 4 since.
    ASSERT_EQ(tooLargeNotices(world).size(), 2);
    EXPECT_EQ(tooLargeNotices(world).last().message, "Some files are too large for cards");
    EXPECT_EQ(tooLargeNotices(world).last().informative,
        "“big.md” (3 MiB) and “other.md” (4 MiB) are too large" + limitText
            + " They stay as they are in the notes folder.");
    EXPECT_EQ(world.openNotices(), 1);

    // Once dismissed, a new one names only the new file.
    world.dismissNotices();
    putFile(folder + "/third.md", bigger);
    c.outsideChangeReported();
    ASSERT_EQ(tooLargeNotices(world).size(), 3);
    // The two files of the dismissed notice are still too large, but the user has been told of
    // them.
    EXPECT_TRUE(tooLargeNotices(world).last().informative.startsWith("“third.md” is 4 MiB"));

    // Leaves time for several saves, to show that none of them touches the large files.
    world.advance(5000);
    EXPECT_EQ(fileBytes(folder + "/big.md"), bigger);
    EXPECT_EQ(fileBytes(folder + "/other.md"), bigger);
    EXPECT_EQ(fileBytes(folder + "/third.md"), bigger);
    EXPECT_EQ(tooLargeNotices(world).size(), 3);
}

TEST_F(SavingTest, ACardsFileGrownTooLargeWhileTypedInIsNamedWithItsCard)
{
    putCard("beta", "# Beta\n");
    DeskController& c = startWithAlpha();
    // Makes alpha the card being typed in, with the edit below still unsaved when its file grows.
    world.card(alpha)->makeKeyAndOrderFront();
    c.send(Edit {alpha, noteOf("# Alpha\n- typed\n")});
    const QByteArray big = bytesOfSize(5 * mebibyte / 2);
    putFile(folder + "/alpha.md", big);
    c.outsideChangeReported();
    world.advance(5000);
    ASSERT_EQ(tooLargeNotices(world).size(), 1);
    EXPECT_EQ(tooLargeNotices(world).first().informative,
        "“alpha.md” grew to 2.5 MiB" + limitText
            + " It stays as it is in the notes folder, and its card's text is now kept in a file of its "
              "own.");
    // The typed text needs a new file because writing it here would wipe out what the other
    // program put in.
    EXPECT_EQ(fileBytes(folder + "/alpha.md"), big);
}

QList<AlertSpec> linkNotices(const FakeWorld& world)
{
    QList<AlertSpec> found;
    for (const AlertSpec& alert : world.alerts) {
        if (alert.message.contains(QStringLiteral("link")))
            found.append(alert);
    }
    return found;
}

TEST_F(SavingTest, ACardFileThatIsALinkGetsAFileOfItsOwnAndTheNoticeSaysWhereTheLinkLed)
{
    // Files a sync engine linked in from another folder, named as the links hold them.
    const QString elsewhere = makeFolder(QStringLiteral("elsewhere"));
    // A relative target is read from the folder that holds the link, so this works because the two
    // folders lie side by side. The notice repeats the link's own words, so the expected texts
    // below use the same path.
    const QString up = QStringLiteral("../") + QFileInfo(elsewhere).fileName();
    const QByteArray alphaLinked = "# Alpha\n\n- from the linked file\n";
    const QByteArray betaLinked = "# Beta\n";
    putFile(elsewhere + "/alpha.md", alphaLinked);
    putFile(elsewhere + "/beta.md", betaLinked);
    ASSERT_EQ(
        ::symlink(encodedPath(up + "/alpha.md").constData(), encodedPath(folder + "/alpha.md").constData()),
        0);
    ASSERT_EQ(
        ::symlink(encodedPath(up + "/beta.md").constData(), encodedPath(folder + "/beta.md").constData()), 0);
    // Looks at the entry itself. Following the link would report the kind of the file it leads to.
    const auto isLink = [this](const char* name) {
        return fileStatus(folder + u'/' + QLatin1StringView(name), Follow::noLinks)->kind == EntryKind::link;
    };
    const CardID beta {QStringLiteral("beta")};

    DeskController& c = start();
    // Long enough for the save after the start, so a link still standing afterwards was left alone
    // on purpose.
    world.advance(5000);
    ASSERT_TRUE(c.desk().card(alpha)) << "a link is read through";
    EXPECT_EQ(c.desk().card(alpha)->note, noteOf(QString::fromUtf8(alphaLinked)));
    EXPECT_TRUE(linkNotices(world).isEmpty()) << "a card left alone writes nothing";
    EXPECT_TRUE(isLink("alpha.md"));

    c.send(Edit {alpha, noteOf("# Alpha\n\n- from the linked file\n- typed here\n")});
    world.advance(1000);
    ASSERT_EQ(linkNotices(world).size(), 1);
    EXPECT_EQ(linkNotices(world).first().style, AlertSpec::Style::informational);
    EXPECT_EQ(linkNotices(world).first().message, "A card file was a link");
    EXPECT_EQ(linkNotices(world).first().informative,
        "“alpha.md” was a link to “" + up
            + "/alpha.md”. The card now lives in a file of its own under that "
              "name, and the linked file is unchanged: it no longer gets the card's edits.");
    EXPECT_FALSE(isLink("alpha.md"));
    EXPECT_EQ(alphaOnDisk(), "# Alpha\n\n- from the linked file\n- typed here\n");
    // The write replaced the link and did not go through it, so the file in the other folder keeps
    // its old text.
    EXPECT_EQ(fileBytes(elsewhere + "/alpha.md"), alphaLinked);

    // The card's own file now: later saves say nothing. Another link replaced while the notice is
    // open gives one notice naming both.
    c.send(Edit {alpha, noteOf("# Alpha\n\n- typed again\n")});
    world.advance(1000);
    EXPECT_EQ(linkNotices(world).size(), 1);
    c.send(Edit {beta, noteOf("# Beta\n\nnew words\n")});
    world.advance(1000);
    ASSERT_EQ(linkNotices(world).size(), 2);
    EXPECT_EQ(linkNotices(world).last().message, "Some card files were links");
    EXPECT_EQ(linkNotices(world).last().informative,
        "“alpha.md” (a link to “" + up + "/alpha.md”) and “beta.md” (a link to “" + up
            + "/beta.md”) were links. Their cards now live in files of their own under those names, and the "
              "linked files are unchanged: they no longer get the cards' edits.");
    // The first notice was still open, so it was replaced by the one naming both links.
    EXPECT_EQ(world.openNotices(), 1);
    EXPECT_FALSE(isLink("beta.md"));
    EXPECT_EQ(fileBytes(folder + "/beta.md"), "# Beta\n\nnew words\n");
    EXPECT_EQ(fileBytes(elsewhere + "/alpha.md"), alphaLinked);
    EXPECT_EQ(fileBytes(elsewhere + "/beta.md"), betaLinked);
}

// Files and sizes as the library would report them, with the words expected for them. No such file
// has to exist, so sizes of gigabytes cost nothing.
struct TooLargeCase {
    const char* name;
    QList<Library::TooLarge> files;
    QString message;
    QString informative;
};

void PrintTo(const TooLargeCase& c, std::ostream* os)
{
    *os << c.name;
}

class TooLargeText : public ::testing::TestWithParam<TooLargeCase> { };

TEST_P(TooLargeText, NamesTheFilesShortly)
{
    const AlertSpec alert = DeskController::tooLargeAlert(GetParam().files);
    EXPECT_EQ(alert.message, GetParam().message);
    EXPECT_EQ(alert.informative, GetParam().informative);
    EXPECT_EQ(alert.style, AlertSpec::Style::informational);
    EXPECT_TRUE(alert.buttons.isEmpty());
}

// Only whether a card is given matters to the text; its id does not appear in it.
const CardID someCard {QStringLiteral("a")};
const QString one = QStringLiteral("A file is too large for a card");
const QString several = QStringLiteral("Some files are too large for cards");

// 23 MiB and 400 KiB make 23.39, which rounds up to 23.4. Up to three files are named and the rest
// are counted, so of five, two become “2 more files”. The long name has 45 characters: its first
// 20, with the line break shown as U+FFFD, and its last 20 are kept around an ellipsis. A name
// that looks like markup is escaped and its text wrapped in a paragraph, so that it shows
// literally.
INSTANTIATE_TEST_SUITE_P(Cases, TooLargeText,
    ::testing::Values(
        // Rounded up: a file just over the limit never reads as the limit.
        TooLargeCase {"justOverTheLimit", {{"a.md", 2 * mebibyte + 1, std::nullopt}}, one,
            "“a.md” is 2.1 MiB" + limitText + " It stays as it is in the notes folder."},
        // Its size said it fit, but its reads went on past the limit (a file under /proc).
        TooLargeCase {"sizeSaidItFit", {{"p.md", 0, std::nullopt}}, one,
            "“p.md” is more than 2 MiB" + limitText + " It stays as it is in the notes folder."},
        TooLargeCase {"gigabytes", {{"a.md", 3 * 1024 * mebibyte / 2, std::nullopt}}, one,
            "“a.md” is 1.5 GiB" + limitText + " It stays as it is in the notes folder."},
        TooLargeCase {"threeWithACard",
            {{"a.md", 23 * mebibyte + 400 * 1024, std::nullopt}, {"b.md", 3 * mebibyte, someCard},
                {"c.md", 5 * mebibyte, std::nullopt}},
            several,
            "“a.md” (23.4 MiB), “b.md” (3 MiB) and “c.md” (5 MiB) are too large" + limitText
                + " They stay as they are in the notes folder. The card that was in one of them now keeps "
                  "its "
                  "text in a file of its own."},
        TooLargeCase {"fiveWithTwoCards",
            {{"a.md", 3 * mebibyte, someCard}, {"b.md", 3 * mebibyte, std::nullopt},
                {"c.md", 3 * mebibyte, std::nullopt}, {"d.md", 3 * mebibyte, std::nullopt},
                {"e.md", 3 * mebibyte, someCard}},
            several,
            "“a.md” (3 MiB), “b.md” (3 MiB), “c.md” (3 MiB) and 2 more files are too "
            "large"
                + limitText
                + " They stay as they are in the notes folder. The cards that were in 2 of them now keep "
                  "their "
                  "text in files of their own."},
        // Another program chose the name: it is shortened, shows no line breaks and is never read as markup.
        TooLargeCase {"aLongNameWithALineBreak",
            {{"x\n" + QString(40, u'n') + ".md", 3 * mebibyte, std::nullopt}}, one,
            "\u201Cx\uFFFD" + QString(18, u'n') + "\u2026" + QString(17, u'n') + ".md\u201D is 3 MiB"
                + limitText + " It stays as it is in the notes folder."},
        TooLargeCase {"aNameThatLooksLikeMarkup", {{"<b>x</b>.md", 3 * mebibyte, std::nullopt}}, one,
            "<p style=\"white-space:pre-wrap\">“&lt;b&gt;x&lt;/b&gt;.md” is 3 MiB" + limitText
                + " It stays as it is in the notes folder.</p>"}),
    [](const auto& info) { return std::string(info.param.name); });

// Something another program does to alpha's file while an edit to alpha is still unsaved, and
// where the texts have to be afterwards.
struct OutsideCase {
    const char* name;
    std::function<void(const QString& folder)> act;
    // Alpha's file afterwards, none when it left the notes folder.
    std::optional<QString> alphaFile;
    bool alphaOnDesktop;
    // The note on top of the stack afterwards.
    QString stackTop;
};

void PrintTo(const OutsideCase& c, std::ostream* os)
{
    *os << c.name;
}

// Takes the parameter through WithParamInterface because SavingTest already is a GoogleTest
// fixture; TestWithParam would bring in a second one.
class OutsideDuringTyping : public SavingTest, public ::testing::WithParamInterface<OutsideCase> { };

TEST_P(OutsideDuringTyping, KeepsBothTextsAndOneCardPerFile)
{
    const OutsideCase& c = GetParam();
    putCard("beta", "# Beta\n");
    DeskController& c0 = startWithAlpha();
    FakeCardWindow* window = world.card(alpha);
    ASSERT_TRUE(window);
    window->makeKeyAndOrderFront();
    // As the card view reports an edit: a note with no file behind it.
    Note typedNote = noteOf("# Alpha\n- typed\n");
    typedNote.source.clear();
    c0.send(Edit {alpha, typedNote});
    // Happens before any time has passed, so the file changes under an edit that has not been
    // saved.
    c.act(folder);
    c0.outsideChangeReported();
    world.advance(1000);

    EXPECT_EQ(saveFailureAlerts(), 0);
    // Files are compared by what they say: a save keeps the form of the file it writes over.
    const QString typed = typedNote.markdown();
    QStringList texts;
    qsizetype topFiles = 0;
    for (const QString& path : treeOf(folder)) {
        if (path.endsWith(".md")) {
            // Counts only files directly in the notes folder. One in the archive is still read for
            // its text but has no card on the desk.
            topFiles += !path.contains(u'/');
            Note read = Note::fromMarkdown(QString::fromUtf8(fileBytes(folder + u'/' + path)));
            read.source.clear();
            texts << read.markdown();
        }
    }
    // Exactly one file holds the typed text: none would mean it was lost, two that the card was
    // saved twice.
    EXPECT_EQ(texts.count(typed), 1) << texts.join("|").toStdString();
    if (c.alphaFile) {
        EXPECT_EQ(Note::fromMarkdown(QString::fromUtf8(fileBytes(folder + u'/' + *c.alphaFile))), typedNote);
    }
    const Desk& desk = c0.desk();
    // Not counting the file of foreign bytes, which is no card.
    EXPECT_EQ(desk.popped().size() + desk.stack().size(), topFiles - (c.alphaFile ? 0 : 1))
        << "one card per card file of the notes folder";
    bool typedOnDesktop = false;
    for (const PoppedCard& p : desk.popped())
        typedOnDesktop = typedOnDesktop || p.card.note == noteOf("# Alpha\n- typed\n");
    EXPECT_EQ(typedOnDesktop, c.alphaOnDesktop);
    ASSERT_FALSE(desk.stack().isEmpty());
    EXPECT_EQ(desk.stack().first().note, noteOf(c.stackTop));
    if (c.alphaOnDesktop) {
        // Searches all the windows, since the typed card may by now have another id and window
        // than the one made key above.
        FakeCardWindow* key = nullptr;
        for (FakeCardWindow* w : world.cards) {
            if (w->isKey())
                key = w;
        }
        ASSERT_TRUE(key) << "the keyboard stays with the typed card";
        EXPECT_EQ(key->face->note, noteOf("# Alpha\n- typed\n"));
    }
}

// Theirs goes on top of the stack when both texts are readable. In the other cases there is no
// second text to show, so beta stays on top. The byte \xe9 before a line break is not valid UTF-8,
// which is what makes that file unreadable as text.
INSTANTIATE_TEST_SUITE_P(Cases, OutsideDuringTyping,
    ::testing::Values(OutsideCase {"editedElsewhere",
                          [](const QString& f) { putFile(f + "/alpha.md", "# Alpha\n- theirs\n"); },
                          "alpha.md", true, "# Alpha\n- theirs\n"},
        OutsideCase {"movedToTheArchive",
            [](const QString& f) {
                QDir().mkpath(f + "/Archive");
                QFile::rename(f + "/alpha.md", f + "/Archive/alpha.md");
            },
            "Archive/alpha.md", false, "# Beta\n"},
        OutsideCase {"overwrittenWithBytesThatAreNotText",
            [](const QString& f) { putFile(f + "/alpha.md", "# Caf\xe9\n"); }, std::nullopt, true,
            "# Beta\n"},
        OutsideCase {"grownTooLargeForACard",
            [](const QString& f) { putFile(f + "/alpha.md", bytesOfSize(3 * mebibyte)); }, std::nullopt, true,
            "# Beta\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(SavingTest, ANewerArrangementWarnsOncePerRun)
{
    putCard("alpha", "# Alpha\n");
    // A version from a later release than this one knows. The file is put there before the start,
    // which is when it is read.
    putFile(folder + "/.cards.json", R"({"version": 9, "stack": [], "placements": []})");
    DeskController& c = start();
    EXPECT_TRUE(world.alerts.isEmpty()) << "the warning waits for the event loop";
    world.runLater();
    ASSERT_EQ(world.alerts.size(), 1);
    EXPECT_EQ(world.alerts[0].message, "These notes were arranged by a newer Pinwick");
    EXPECT_EQ(world.alerts[0].style, AlertSpec::Style::informational);
    EXPECT_TRUE(world.alerts[0].informative.contains("won't be saved on this computer"));
    // Turning the stack changes the arrangement, which gives the saves below a reason to come upon
    // the newer file again.
    c.send(FlipStack {Direction::next});
    world.advance(1000);
    c.saveNow(false);
    EXPECT_EQ(world.alerts.size(), 1);
}

struct HintCase {
    QString folder;
    bool hints;
};

class DocumentsHintTest : public ::testing::TestWithParam<HintCase> { };

TEST_P(DocumentsHintTest, OnlyAFolderInsideDocumentsGetsTheHint)
{
    // Called directly with plain paths, so none of these folders has to exist.
    const QString hint = DeskController::documentsHint(GetParam().folder, "/home/u/Documents");
    EXPECT_EQ(!hint.isEmpty(), GetParam().hints) << GetParam().folder.toStdString();
    if (GetParam().hints) {
        // The hint is appended to a finished sentence and has to bring its own space.
        EXPECT_TRUE(hint.startsWith(' '));
    }
}

// The Documents folder itself does not count as inside, with or without a slash at the end. A name
// that merely begins with the same letters, such as DocumentsOld, does not count either.
INSTANTIATE_TEST_SUITE_P(Folders, DocumentsHintTest,
    ::testing::Values(HintCase {"/home/u/Documents/Pinwick", true}, HintCase {"/home/u/Documents/a/b", true},
        HintCase {"/home/u/Documents", false}, HintCase {"/home/u/Documents/", false},
        HintCase {"/home/u/DocumentsOld/Pinwick", false}, HintCase {"/srv/notes", false}));

} // namespace
} // namespace pinwick::test
