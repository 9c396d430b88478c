/*
 * Runs a Library on a real folder and checks both the desk it gives and the exact names and bytes
 * it leaves on disk. The usual path is that files are put in the folder, load makes a Desk,
 * commands change that desk and save writes it back; rescan followed by SyncFiles brings in what
 * others did meanwhile. The fixture shares one file system object, which records changes and can
 * refuse operations, and one clock that moves only when a test moves it. A second Library on the
 * same folder stands for the next start of the program, so what it knows must come from the disk.
 */
#include "store/Library.h"
#include "fs/AtomicWrite.h"
#include "fs/FileStatus.h"
#include "fs/Trash.h"
#include "store/CardFiles.h"
#include "store/FolderWatch.h"
#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>

using namespace pinwick;
using namespace pinwick::test;

namespace {

const QDateTime t0(QDate(2024, 3, 7), QTime(9, 15, 0));
// The identity is the time t0 down to the second, 09:15:00 written as 091500. A card made while
// the clock stands at t0 therefore gets id0, unless that identity is taken.
const QString id0 = QStringLiteral("2024-03-07 091500");

Note note(const QString& header, const QStringList& lines = {})
{
    return Note {header, Note::bodyLines(lines)};
}

QByteArray bytes(const Note& n)
{
    return n.markdown().toUtf8();
}

// Cards on the desk and cards in the stack go into one map, so a comparison with it says nothing
// of place or stack order. Tests that care about those look at popped() or stack() themselves.
NoteMap cardsOf(const Desk& desk)
{
    NoteMap cards;
    for (const PoppedCard& p : desk.popped())
        cards.insert(p.card.id, p.card.note);
    for (const Card& c : desk.stack())
        cards.insert(c.id, c.note);
    return cards;
}

QStringList idsOf(const Desk& desk)
{
    QStringList ids;
    for (const CardID& id : cardsOf(desk).keys())
        ids << id.rawValue;
    return ids;
}

// The files a store gave as too large to be cards since the last call, "name size" or
// "name size card", in name order.
QStringList toldTooLarge(Library& lib)
{
    QStringList told;
    for (const Library::TooLarge& file : lib.takeNews().tooLarge)
        told << QStringLiteral("%1 %2").arg(file.fileName).arg(file.size)
                + (file.card ? u' ' + file.card->rawValue : QString());
    told.sort();
    return told;
}

// A card file of that many bytes: one long line under a header.
QByteArray fileOfSize(qint64 size)
{
    const QByteArray head = "# Long\n\n";
    // The header takes 8 bytes and the final line end 1, so a size of 100 gets 91 times x. The
    // size must be at least 9, or the count of x would be negative.
    return head + QByteArray(size - head.size() - 1, 'x') + '\n';
}

// Equal bytes do not prove that nothing was written. A file replaced by a rename has another
// inode, and a write in place moves the times, so a save that puts back the same text still makes
// two snapshots differ.
struct Snapshot {
    QString name;
    quint64 inode;
    qint64 mtimeNs;
    qint64 ctimeNs;
    QByteArray bytes;
    friend bool operator==(const Snapshot&, const Snapshot&) = default;
};

QList<Snapshot> snapshot(const QString& folder)
{
    QList<Snapshot> result;
    for (const QString& name : namesIn(folder)) {
        // With lstat a link is described itself, not the file it points to, so replacing a link by
        // a file shows.
        struct stat st { };
        ::lstat(QFile::encodeName(folder + u'/' + name).constData(), &st);
        // Seconds are widened to 64 bits before they are multiplied, and the whole time becomes
        // one number of nanoseconds that can be compared directly.
        result.append({name, quint64(st.st_ino), qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
            qint64(st.st_ctim.tv_sec) * 1000000000 + st.st_ctim.tv_nsec, fileBytes(folder + u'/' + name)});
    }
    return result;
}

// Waits until a write gets a later time from the file system than every entry of the folder has:
// its clock is coarse, so a write right after another may carry the same time. Probed outside the folder.
void waitForALaterStamp(const QString& folder)
{
    // Both times count, because a rename or a set mtime moves the ctime alone and may leave it
    // later than the mtime.
    qint64 newest = 0;
    for (const Snapshot& entry : snapshot(folder))
        newest = std::max({newest, entry.mtimeNs, entry.ctimeNs});
    const QString probe = makeFolder("stamp") + "/probe";
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    for (;;) {
        if (std::chrono::steady_clock::now() > giveUp) {
            ADD_FAILURE() << "the file system's clock did not move on in 10 s";
            return;
        }
        putFile(probe, "x");
        struct stat st { };
        ::lstat(QFile::encodeName(probe).constData(), &st);
        // Strictly later, since an equal time is just the case this function is to rule out. The
        // probe is written anew in each pass, so its time follows the file system's clock, not the
        // steady clock that only limits the wait.
        if (qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec > newest)
            return;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

} // namespace

// The members are shared by reference with what the tests build: changing now, fs->fail or
// fs->changes takes effect on a Library that already exists. A Library keeps the folder it was
// made with, so a test that assigns folder has to do so before it calls library().
class LibraryTest : public testing::Test {
protected:
    void SetUp() override { QDir().mkpath(folder); }
    void TearDown() override
    {
        // The search starts one level above the notes folder, so a temporary file left beside it
        // is found as well as one inside. This runs after each test, including those that make
        // writes fail.
        for (const QString& path : treeOf(QFileInfo(folder).path()))
            EXPECT_FALSE(isTemporaryName(QFileInfo(path).fileName()))
                << "left behind: " << path.toStdString();
    }

    std::unique_ptr<Library> library(bool welcomes = false)
    {
        // The clock is handed over as a function that reads now on each call. A test can so let a
        // watcher round pass by adding to now, without sleeping.
        return std::make_unique<Library>(folder, Library::Options {welcomes, fs, [this] { return now; }});
    }
    QString at(const QString& name) const { return folder + u'/' + name; }
    // The file is put there without going through fs, so it stands for another program's write: it
    // is not in fs->changes and fs->fail cannot refuse it.
    void card(const QString& name, const Note& n) { putFile(at(name), bytes(n)); }
    // Each row of a table starts on an empty folder.
    void emptyFolder()
    {
        // QFile::remove takes files and links but no folders, so this empties a folder that holds
        // only card files, the arrangement and links. The target of a link is left alone.
        for (const QString& name : namesIn(folder))
            QFile::remove(at(name));
    }

    QString folder = makeFolder("store") + "/Pinwick";
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    QDateTime now = t0;
    LogCatcher log;
};

TEST_F(LibraryTest, WhichEntriesAreCards)
{
    // A folder whose name ends in .md is no card, and the files in a shelf folder are not cards of
    // the desk.
    QDir().mkpath(at("Backlog"));
    QDir().mkpath(at("x.md"));
    const QString outside = makeFolder("outside");
    putFile(outside + "/target.md", bytes(note("Linked")));
    card("notes.MD", note("Notes"));
    card(".hidden.md", note("Hidden"));
    card("photo.png", note("Photo"));
    card("Backlog/b.md", note("Shelved"));
    card("Groceries — " + id0 + ".md", note("Groceries"));
    // The byte e9 is a letter in Latin-1 but no valid UTF-8 when a line end follows. Reading it as
    // text would replace it, and a later save would then destroy what the file held.
    putFile(at("latin.md"), "# Caf\xe9\n");
    const QByteArray huge = "# Huge\n\n" + QByteArray("x\n").repeated(1'100'000);
    putFile(at("huge.md"), huge);
    // The largest file that is still a card.
    putFile(at("full.md"), fileOfSize(cardfiles::largestCardFile));
    ASSERT_EQ(
        ::symlink(QFile::encodeName(outside + "/target.md").constData(), QFile::encodeName(at("link.md"))),
        0);
    // Opening a pipe for reading waits for a writer, and none comes here. A load that opened every
    // entry with the right ending would hang.
    ASSERT_EQ(::mkfifo(QFile::encodeName(at("pipe.md")).constData(), 0600), 0);

    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    EXPECT_FALSE(lib->folderUnread());
    // The card with a stamp in its name is known by the stamp alone, the others by their whole
    // file name without the ending. The names of the cards are in key order, since they come from
    // a map.
    EXPECT_EQ(idsOf(desk), QStringList({id0, "full", "link", "notes"}));
    EXPECT_EQ(cardsOf(desk).value(CardID("link")), note("Linked"));
    // Only the file that is no card for its size alone is given as too large.
    EXPECT_EQ(toldTooLarge(*lib), QStringList({QStringLiteral("huge.md %1").arg(huge.size())}));

    // Every card edited and saved: the link is replaced, never written through,
    // and what is not a card stays byte for byte.
    for (const auto& [id, n] : cardsOf(desk).asKeyValueRange())
        desk.apply(commands::Edit {id, note(n.header + " edited")});
    // The edit adds the 7 characters of " edited" to each header, so full.md, which was exactly at
    // the limit, goes beyond it. The save must still succeed, as the limit is for files that
    // others made.
    ASSERT_TRUE(lib->save(desk));
    EXPECT_EQ(fileBytes(outside + "/target.md"), bytes(note("Linked")));
    EXPECT_EQ(fileStatus(at("link.md"))->kind, EntryKind::file);
    EXPECT_EQ(fileBytes(at("link.md")), bytes(note("Linked edited")));
    EXPECT_EQ(fileBytes(at("notes.MD")), bytes(note("Notes edited")));
    EXPECT_EQ(fileBytes(at("latin.md")), "# Caf\xe9\n");
    EXPECT_EQ(fileBytes(at("huge.md")), huge);
    EXPECT_EQ(fileBytes(at(".hidden.md")), bytes(note("Hidden")));
    EXPECT_EQ(fileBytes(at("Backlog/b.md")), bytes(note("Shelved")));
    // Only the card with a stamp follows its new title. For the others the file name is the
    // identity, so notes.MD, link.md and full.md keep theirs.
    EXPECT_EQ(namesIn(folder),
        QStringList({".cards.json", ".hidden.md", "Backlog", "Groceries edited — " + id0 + ".md", "full.md",
            "huge.md", "latin.md", "link.md", "notes.MD", "photo.png", "pipe.md", "x.md"}));
}

TEST_F(LibraryTest, TheWelcomeCardOnlyGoesIntoANewEmptyFolder)
{
    struct Case {
        const char* what;
        bool welcomes;
        bool folderExists;
        bool expectWelcome;
    };
    const Case cases[] = {
        {"new folder", true, false, true},
        {"new folder, no welcome asked", false, false, false},
        {"existing empty folder", true, true, false},
    };
    for (const Case& c : cases) {
        // The folder above is missing as well, so load has to make the whole path in the cases
        // where the folder does not exist.
        folder = makeFolder("welcome") + "/deeper/Pinwick";
        if (c.folderExists)
            QDir().mkpath(folder);
        auto lib = library(c.welcomes);
        const Desk desk = lib->load(GridShape::standard);
        if (c.expectWelcome) {
            // The welcome card gets its identity from the clock, which stands at t0.
            EXPECT_EQ(namesIn(folder), QStringList({"Welcome — " + id0 + ".md"})) << c.what;
            EXPECT_EQ(cardsOf(desk), NoteMap({{CardID(id0), Library::welcomeNote()}})) << c.what;
            EXPECT_EQ(Library::welcomeNote().body.size(), 5);
            EXPECT_TRUE(Library::welcomeNote().body[0].shape().kind.isTodo());
        } else {
            // An empty folder that was there before may be one the user emptied, so it stays
            // without a welcome card.
            EXPECT_TRUE(namesIn(folder).isEmpty()) << c.what;
            EXPECT_TRUE(cardsOf(desk).isEmpty()) << c.what;
        }
    }
}

TEST_F(LibraryTest, ATitleChangeRenamesBeforeWritingAndNeverOntoAnotherFile)
{
    const QString shopping = "Shopping — " + id0 + ".md";
    const QString groceries = "Groceries — " + id0 + ".md";
    const QString errands = "Errands — " + id0 + ".md";
    card(shopping, note("Shopping", {"- milk"}));
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    ASSERT_TRUE(lib->save(desk));

    // What the first save did is dropped from the record, so that index 0 below is the first
    // change of the save under test.
    fs->changes.clear();
    desk.apply(commands::Edit {CardID(id0), note("Groceries", {"- milk", "- eggs"})});
    ASSERT_TRUE(lib->save(desk));
    ASSERT_GE(fs->changes.size(), 2);
    // The order matters if the program is stopped in between. After the rename there is one file
    // with the old text, which the next start can read; writing the new name first would leave two
    // files with one identity.
    EXPECT_EQ(fs->changes[0], "rename " + at(shopping) + " -> " + at(groceries));
    EXPECT_EQ(fs->changes[1], "write " + at(groceries));
    EXPECT_EQ(fileBytes(at(groceries)), bytes(note("Groceries", {"- milk", "- eggs"})));
    EXPECT_FALSE(QFile::exists(at(shopping)));

    // Another program made a file with the name the next title wants.
    putFile(at(errands), "# theirs\n");
    desk.apply(commands::Edit {CardID(id0), note("Errands")});
    EXPECT_TRUE(lib->save(desk));
    EXPECT_EQ(fileBytes(at(errands)), "# theirs\n");
    // The refused rename is no failure of the save. The text goes into the file the card already
    // has, so a file named Groceries holds the header Errands, and the other program's file is
    // untouched.
    EXPECT_EQ(fileBytes(at(groceries)), bytes(note("Errands")));
    EXPECT_TRUE(
        log.lines().contains("Pinwick: Could not rename " + groceries + " to " + errands + ": File exists"));
}

TEST_F(LibraryTest, NamesTheProgramDidNotMakeAreKept)
{
    card("Plans.md", note("Plans"));
    // Renamed by another program: same identity, another title part. The
    // arrangement still names the old stem.
    card("Draft — " + id0 + ".md", note("Plan"));
    // The placement says Plan while the file is called Draft. The stamp is the same in both, and
    // that is what has to lead slot 3 to the card.
    putFile(at(".cards.json"),
        "{\"version\":3,\"placements\":[{\"slot\":3,\"card\":\"Plan — " + id0.toUtf8()
            + "\"}],\"stack\":[\"Plans\"]}");
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    ASSERT_EQ(desk.popped().size(), 1);
    EXPECT_EQ(desk.popped()[0].card.id, CardID(id0));
    EXPECT_EQ(desk.popped()[0].place, Place::slot(Slot {3}));

    desk.apply(commands::Edit {CardID("Plans"), note("Holidays")});
    ASSERT_TRUE(lib->save(desk));
    // This name holds no stamp, so it is the card's identity: renaming the file to Holidays would
    // make it another card. The text alone changes.
    EXPECT_EQ(fileBytes(at("Plans.md")), bytes(note("Holidays")));
    // The card with a stamp is renamed to fit its header although no command touched it, because
    // another title part does not change who it is.
    EXPECT_TRUE(QFile::exists(at("Plan — " + id0 + ".md")));
    EXPECT_FALSE(QFile::exists(at("Draft — " + id0 + ".md")));
}

TEST_F(LibraryTest, AnUnchangedSaveWritesNothing)
{
    card("a.md", note("A", {"- one"}));
    card("Bee — " + id0 + ".md", note("Bee"));
    card("c.md", note("C"));
    {
        auto lib = library();
        Desk desk = lib->load(GridShape::standard);
        // A card taken out of the stack and a new one at 09:16:00 give the first save both an
        // arrangement and a new card file to write. The second save then has every kind of file to
        // leave alone.
        desk.apply(commands::Pop {});
        desk.apply(commands::New {t0.addSecs(60)});
        ASSERT_TRUE(lib->save(desk));
        const auto before = snapshot(folder);
        fs->changes.clear();
        // A write by the save would show in the snapshot.
        waitForALaterStamp(folder);
        ASSERT_TRUE(lib->save(desk));
        EXPECT_TRUE(fs->changes.isEmpty()) << fs->changes.join("\n").toStdString();
        EXPECT_EQ(snapshot(folder), before);
    }
    // A later run that changes nothing writes nothing either.
    const auto before = snapshot(folder);
    // The record was cleared above and found empty, and this Library uses the same fs, so whatever
    // it holds at the end comes from this second run.
    auto lib = library();
    const Desk desk = lib->load(GridShape::standard);
    ASSERT_TRUE(lib->save(desk));
    EXPECT_TRUE(fs->changes.isEmpty()) << fs->changes.join("\n").toStdString();
    EXPECT_EQ(snapshot(folder), before);
}

TEST_F(LibraryTest, DeletedCardsGoToTheTrashWithTheirInfo)
{
    card("Keep.md", note("Keep"));
    card("Gone — " + id0 + ".md", note("Gone"));
    card("Vanished.md", note("Vanished"));
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    desk.apply(commands::Delete {CardID(id0)});
    desk.apply(commands::Delete {CardID("Vanished")});
    // Its file went already: that is no failure.
    QFile::remove(at("Vanished.md"));
    // The file of the deleted card Vanished is gone before the save gets to it. Deleting wanted
    // just that, so the save succeeds, and the empty log below shows that it is not even reported.
    ASSERT_TRUE(lib->save(desk));

    const QString trash = environment().dataHome + "/Trash";
    EXPECT_EQ(fileBytes(trash + "/files/Gone — " + id0 + ".md"), bytes(note("Gone")));
    const QString info = QString::fromUtf8(fileBytes(trash + "/info/Gone — " + id0 + ".md.trashinfo"));
    // The path in the info file starts with a slash, so it is absolute and a file manager can put
    // the file back where it was.
    EXPECT_TRUE(info.startsWith("[Trash Info]\nPath=/")) << info.toStdString();
    EXPECT_FALSE(lib->fileOf(CardID(id0)));
    EXPECT_EQ(namesIn(folder), QStringList({".cards.json", "Keep.md"}));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

TEST_F(LibraryTest, ACardMadeInTheSecondOfADeletedOneNeverTakesOverItsFile)
{
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    const auto made = desk.apply(commands::New {t0});
    // Identities count whole seconds, so a second card made at t0 competes for the same one.
    ASSERT_EQ(made, CardID(id0));
    desk.apply(commands::Edit {*made, note("Shopping", {"milk"})});
    ASSERT_TRUE(lib->save(desk));

    // Deleted, and a new card in the same second, before the next save.
    desk.apply(commands::Delete {*made});
    // Until a save has moved the deleted card's file away, its identity is still in use on disk.
    // Giving it out again would make the save take that file for the new card's, and the deleted
    // text would never reach the Trash. A copy of the desk must hold back the identity too.
    const Desk copy = desk;
    EXPECT_EQ(copy.freshID(t0), CardID(id0 + " 2")) << "copies know it too";
    EXPECT_EQ(desk.apply(commands::New {t0}), CardID(id0 + " 2"));
    ASSERT_TRUE(lib->save(desk));

    const QString trash = environment().dataHome + "/Trash/files/";
    EXPECT_EQ(fileBytes(trash + "Shopping — " + id0 + ".md"), bytes(note("Shopping", {"milk"})));
    EXPECT_EQ(namesIn(folder), QStringList({".cards.json", "Untitled — " + id0 + " 2.md"}));
    // Once its file is in the Trash, the identity is free again.
    EXPECT_EQ(desk.freshID(t0), CardID(id0));
}

TEST_F(LibraryTest, ANewerArrangementIsUsedButNeverOverwritten)
{
    card("a.md", note("A"));
    card("b.md", note("B"));
    // The version is one above the 3 that this program's arrangements carry, and there is a field
    // it does not know. What it does know, here the stack with b before a, is still used.
    const QByteArray newer
        = "{\"version\": 4, \"placements\": [], \"stack\": [\"b\", \"a\"], \"future\": [1, 2]}";
    putFile(at(".cards.json"), newer);
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    EXPECT_TRUE(lib->sidecarIsNewer());
    ASSERT_EQ(desk.stack().size(), 2);
    EXPECT_EQ(desk.stack()[0].id, CardID("b"));
    // Each round changes a card, adds one and turns the stack, so every save has a reason to write
    // the arrangement. Keeping the newer file must not make the save fail or hold back the card
    // files.
    for (int i = 0; i < 20; ++i) {
        desk.apply(commands::Edit {CardID("a"), note("A", {QString("- %1").arg(i)})});
        desk.apply(commands::New {t0.addSecs(i)});
        desk.apply(commands::FlipStack {Direction::next});
        EXPECT_TRUE(lib->save(desk));
    }
    EXPECT_EQ(fileBytes(at(".cards.json")), newer);
    EXPECT_EQ(fileBytes(at("a.md")), bytes(note("A", {"- 19"})));

    // One that cannot be read at all is not overwritten either.
    putFile(at(".cards.json"), "{\"version\": 7}");
    auto again = library();
    desk = again->load(GridShape::standard);
    EXPECT_TRUE(again->sidecarIsNewer());
    desk.apply(commands::New {t0.addSecs(100)});
    EXPECT_TRUE(again->save(desk));
    EXPECT_EQ(fileBytes(at(".cards.json")), "{\"version\": 7}");
}

// Only the file as this store last wrote it is known to be of this version: one that a newer
// Pinwick writes meanwhile is read, and kept.
TEST_F(LibraryTest, AnArrangementANewerPinwickWritesMeanwhileIsNeverOverwritten)
{
    card("a.md", note("A"));
    card("b.md", note("B"));
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    ASSERT_TRUE(lib->save(desk));
    const QByteArray ours = fileBytes(at(".cards.json"));
    const QByteArray newer = "{\"version\": 4, \"placements\": [], \"stack\": [\"a\", \"b\"]}";
    putFile(at(".cards.json"), newer);
    // The value is turned to the opposite of what is saved. Without a difference the save would
    // have nothing to write, and the newer file would survive for the wrong reason.
    desk.apply(commands::ShowColors {!desk.saved().colorsShown.value_or(false)});
    EXPECT_TRUE(lib->save(desk));
    EXPECT_TRUE(lib->sidecarIsNewer());
    EXPECT_EQ(fileBytes(at(".cards.json")), newer);

    // Our own bytes back: ours to write again.
    putFile(at(".cards.json"), ours);
    // Again a change that gives the save something to write, this time over a file it may replace.
    desk.apply(commands::Pop {});
    EXPECT_TRUE(lib->save(desk));
    EXPECT_FALSE(lib->sidecarIsNewer());
    EXPECT_EQ(SavedDesk::decoded(fileBytes(at(".cards.json"))), desk.saved());
}

TEST_F(LibraryTest, AnUnreadableArrangementIsReplacedByTheFirstSave)
{
    card("a.md", note("A"));
    putFile(at(".cards.json"), "not json");
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    // Text that is not JSON names no version, so nothing marks it as a newer program's file and it
    // may be replaced. The cards come from their own files and are not lost with it.
    EXPECT_FALSE(lib->sidecarIsNewer());
    EXPECT_EQ(idsOf(desk), QStringList({"a"}));
    ASSERT_TRUE(lib->save(desk));
    const auto saved = SavedDesk::decoded(fileBytes(at(".cards.json")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->stack, QList<CardID>({CardID("a")}));
}

TEST_F(LibraryTest, AFolderDeletedWhileRunningIsMadeAgainWithEveryCard)
{
    card("a.md", note("A"));
    card("B — " + id0 + ".md", note("B"));
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    ASSERT_TRUE(lib->save(desk));
    ASSERT_TRUE(QDir(folder).removeRecursively());
    // The desk has not changed since the last save. A save that compared only with what it wrote
    // before would find nothing to do and leave the cards without files, so it has to notice that
    // the folder is gone.
    ASSERT_TRUE(lib->save(desk));
    EXPECT_EQ(namesIn(folder), QStringList({".cards.json", "B — " + id0 + ".md", "a.md"}));
    EXPECT_EQ(fileBytes(at("a.md")), bytes(note("A")));
    EXPECT_EQ(fileBytes(at("B — " + id0 + ".md")), bytes(note("B")));
    const auto saved = SavedDesk::decoded(fileBytes(at(".cards.json")));
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->stack.size(), 2);
}

// A folder that comes back (a file in its place for a while, or removed and made again at once, as
// scripts and sync engines do) gets every card of the desk, edited or not, and the rescan that follows
// keeps them all on the desk.
TEST_F(LibraryTest, AFolderThatComesBackGetsEveryCardOfTheDesk)
{
    const struct {
        const char* name;
        bool fileBetween;
    } cases[] = {{"a file, then a folder", true}, {"removed and made again at once", false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder).removeRecursively();
        QDir().mkpath(folder);
        card("a.md", note("A"));
        card("b.md", note("B"));
        card("c.md", note("C"));
        auto lib = library();
        Desk desk = lib->load(GridShape::standard);
        ASSERT_TRUE(lib->save(desk));
        // This edit is not saved before the folder goes. The desk is then the one place that holds
        // the text, while a and c were saved and have no change of their own.
        desk.apply(commands::Edit {CardID("b"), note("B typed")});

        ASSERT_TRUE(QDir(folder).removeRecursively());
        if (c.fileBetween) {
            putFile(folder, "x\n");
            // What the desk does on the folder's news: a save, and a rescan only after one that worked.
            EXPECT_TRUE(lib->changedOutside());
            // With a file in the folder's place there is nowhere to write, and the save has to say
            // so without removing that file.
            EXPECT_FALSE(lib->save(desk));
            EXPECT_EQ(fileBytes(folder), "x\n");
            ASSERT_TRUE(QFile::remove(folder));
        }
        ASSERT_TRUE(QDir().mkdir(folder));
        EXPECT_TRUE(lib->changedOutside());
        // The save comes before the rescan. The new folder is empty, so a rescan done first would
        // find none of the cards, and SyncFiles works with what it found.
        ASSERT_TRUE(lib->save(desk));
        const auto files = lib->rescan();
        ASSERT_TRUE(files);
        desk.apply(commands::SyncFiles {*files});
        const NoteMap all {
            {CardID("a"), note("A")}, {CardID("b"), note("B typed")}, {CardID("c"), note("C")}};
        EXPECT_EQ(cardsOf(desk), all);
        EXPECT_EQ(namesIn(folder), QStringList({".cards.json", "a.md", "b.md", "c.md"}));
        EXPECT_EQ(fileBytes(at("a.md")), bytes(note("A")));
        EXPECT_EQ(fileBytes(at("b.md")), bytes(note("B typed")));
        EXPECT_EQ(fileBytes(at("c.md")), bytes(note("C")));
    }
}

TEST_F(LibraryTest, AnUnlistableFolderNeverGetsItsArrangementOverwritten)
{
    card("a.md", note("A"));
    const QByteArray arrangement
        = "{\"version\": 3, \"placements\": [{\"slot\": 1, \"card\": \"a\"}], \"stack\": []}";
    putFile(at(".cards.json"), arrangement);
    // A returned status makes the operation fail with it, and no value lets the real one run. Only
    // listing this folder is refused, so single files can still be read and written.
    fs->fail = [this](const QString& op, const QString& path) -> std::optional<FsStatus> {
        if (op == "list" && path == folder)
            return FsStatus::failure(EACCES);
        return std::nullopt;
    };
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    EXPECT_TRUE(lib->folderUnread());
    EXPECT_TRUE(idsOf(desk).isEmpty());
    EXPECT_TRUE(log.lines().contains("Pinwick: Could not list " + folder + ": Permission denied"));

    const auto id = desk.apply(commands::New {t0});
    ASSERT_TRUE(id);
    desk.apply(commands::Edit {*id, note("Typed")});
    EXPECT_TRUE(lib->save(desk));
    // A new card does not need the listing, so the user's text is saved even now.
    EXPECT_EQ(fileBytes(at("Typed — " + id0 + ".md")), bytes(note("Typed")));
    // The desk knows nothing of card a. Writing its arrangement would drop the slot that a has,
    // and a later start with a readable folder would not find it again.
    EXPECT_EQ(fileBytes(at(".cards.json")), arrangement);
    EXPECT_EQ(fileBytes(at("a.md")), bytes(note("A")));
    // A move is refused as long as the folder was not read, and the shelf folder it would need is
    // not made.
    const auto moved = lib->move({{CardFile::top(*id), Location::pile(Pile::shelf(Shelf::archive)), {}, {}}});
    EXPECT_EQ(std::get<StayReason>(moved[0]), StayReason::of(StayReason::Case::folderUnread));
    EXPECT_FALSE(QFile::exists(at("Archive")));
}

TEST_F(LibraryTest, ANewCardNeverReplacesAFileThatAppearedMeanwhile)
{
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    // The card has its identity, and with the title Tea also its file name, before the save.
    // Another computer can make a card in the same second, so both may meet.
    const auto id = desk.apply(commands::New {t0});
    desk.apply(commands::Edit {*id, note("Tea")});
    // A sync tool brought a file of the same name since the last rescan.
    putFile(at("Tea — " + id0 + ".md"), "# Tea from the other computer\n");
    // The card takes a name and identity of its own, and the save goes on.
    EXPECT_TRUE(lib->save(desk));
    EXPECT_EQ(fileBytes(at("Tea — " + id0 + ".md")), "# Tea from the other computer\n");
    const auto news = lib->takeNews();
    ASSERT_EQ(news.renamed.size(), 1);
    // The pair holds the old identity and then the new one. Whoever still shows the card under the
    // old identity needs this news to follow it.
    EXPECT_EQ(news.renamed[0].first, *id);
    EXPECT_NE(news.renamed[0].second, CardID(id0));
    EXPECT_EQ(fileBytes(at("Tea — " + news.renamed[0].second.rawValue + ".md")), bytes(note("Tea")));
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

TEST_F(LibraryTest, FilesThatDifferInTheCaseOfTheirExtensionStayApart)
{
    struct Case {
        QStringList files;
        QString card; // the file that is the card
    };
    // All names in a row share the identity notes, and only one file can be its card. The file
    // ending in .md goes before .MD, and .MD before .Md.
    for (const Case& c : {Case {{"notes.MD", "notes.md"}, "notes.md"}, Case {{"notes.MD"}, "notes.MD"},
             Case {{"notes.Md", "notes.MD"}, "notes.MD"}}) {
        folder = makeFolder("case") + "/Pinwick";
        QDir().mkpath(folder);
        // Each file's header is its own name, so the text on the desk tells which of the files was
        // read.
        for (const QString& name : c.files)
            card(name, note(name));
        auto lib = library();
        Desk desk = lib->load(GridShape::standard);
        ASSERT_EQ(cardsOf(desk), NoteMap({{CardID("notes"), note(c.card)}}));

        desk.apply(commands::Edit {CardID("notes"), note("edited")});
        ASSERT_TRUE(lib->save(desk));
        for (const QString& name : c.files)
            EXPECT_EQ(fileBytes(at(name)), bytes(note(name == c.card ? "edited" : name)))
                << name.toStdString();
        // The one name more is the arrangement. An edit that wrote to notes.md beside notes.MD
        // would raise the number further.
        EXPECT_EQ(namesIn(folder).size(), c.files.size() + 1);

        desk.apply(commands::Delete {CardID("notes")});
        ASSERT_TRUE(lib->save(desk));
        // Deleting takes only the file that was the card. The other one, which has the same stem,
        // is still someone's text and stays.
        for (const QString& name : c.files)
            EXPECT_EQ(QFile::exists(at(name)), name != c.card) << name.toStdString();
    }
}

TEST_F(LibraryTest, AFileThatIsNoLongerACardIsLeftAsItIs)
{
    const QByteArray notText = "# Caf\xe9\n";
    const QByteArray tooLarge = "# Huge\n\n" + QByteArray("x\n").repeated(1'100'000);
    struct Case {
        QByteArray outside;
        QStringList told;
    };
    for (const Case& c :
        {Case {notText, {}}, Case {tooLarge, {QStringLiteral("a.md %1 a").arg(tooLarge.size())}}}) {
        SCOPED_TRACE(c.outside.size());
        emptyFolder();
        card("a.md", note("A"));
        auto lib = library();
        Desk desk = lib->load(GridShape::standard);
        putFile(at("a.md"), c.outside);
        // There is no rescan between the outside write and this edit, so the desk still believes
        // in the old a.md. The save itself must look at the file before it writes.
        desk.apply(commands::Edit {CardID("a"), note("A2")});
        // The card's text goes to a file of its own; the save succeeds.
        EXPECT_TRUE(lib->save(desk));
        EXPECT_EQ(fileBytes(at("a.md")), c.outside);
        EXPECT_EQ(toldTooLarge(*lib), c.told);
        const auto files = lib->rescan();
        ASSERT_TRUE(files);
        // The file a.md is no card any more, so the one note found is the text that was saved
        // under another name.
        EXPECT_EQ(files->values(), QList<Note>({note("A2")}));
        EXPECT_EQ(toldTooLarge(*lib), QStringList()) << "given once";
    }
}

TEST_F(LibraryTest, AFileTooLargeForACardIsGivenOnceAndLeftAsItIs)
{
    // One byte over the limit, while full below is exactly at it, so the two fix where the limit
    // lies.
    const QByteArray big = fileOfSize(cardfiles::largestCardFile + 1);
    const QByteArray bigger = fileOfSize(3 * 1024 * 1024);
    const QByteArray full = fileOfSize(cardfiles::largestCardFile);
    // Two lines of 1,500,000 characters, the header and the line ends come to 3,000,010 bytes, far
    // above the limit.
    const Note grown = note("Long", {QString(1'500'000, u'y'), QString(1'500'000, u'z')});
    putFile(at("big.md"), big);
    card("a.md", note("A"));
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    EXPECT_EQ(idsOf(desk), QStringList({"a"}));
    EXPECT_EQ(toldTooLarge(*lib), QStringList({QStringLiteral("big.md %1").arg(big.size())}));

    struct Step {
        const char* what;
        std::function<void()> act;
        QStringList told;
    };
    // The steps build on one another: each finds the files, the desk and the clock as the step
    // before left them, so their order cannot be changed.
    const QList<Step> steps = {
        {"nothing changed", [] {}, {}},
        {"the file grew further", [&] { putFile(at("big.md"), bigger); }, {}},
        {"a file at the limit arrived", [&] { putFile(at("full.md"), full); }, {}},
        {"another file too large arrived", [&] { putFile(at("other.md"), bigger); },
            {QStringLiteral("other.md %1").arg(bigger.size())}},
        // Its card stays for a watcher round, as for a file a sync engine is replacing.
        {"a card's file grew too large", [&] { putFile(at("a.md"), bigger); }, {}},
        {"a watcher round later", [&] { now = now.addMSecs(FolderWatch::latency.count()); },
            {QStringLiteral("a.md %1").arg(bigger.size())}},
        // Its size says 0 and its reads never end: only the read limit keeps the store from holding it all.
        {"a link to a file that never ends",
            [&] { ASSERT_EQ(QFile::link("/proc/self/pagemap", at("p.md")), true); }, {"p.md 0"}},
        // The user pasted a long text twice: Pinwick wrote the file itself, and the card stays.
        {"the user grew a card past the limit",
            [&] {
                // The file is at the limit and still a card. After this save it is larger than any
                // file that would be taken in from outside, and only the knowledge that Pinwick
                // wrote it keeps it a card.
                desk.apply(commands::Edit {CardID("full"), grown});
                ASSERT_TRUE(lib->save(desk));
            },
            {}},
        {"the grown card read again", [] {}, {}},
        {"and a watcher round later", [&] { now = now.addMSecs(FolderWatch::latency.count()); }, {}},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        // The news is read last in each step, so a notice counts whether the rescan or the save
        // found the file. An empty list means that neither gave anything new.
        const auto files = lib->rescan();
        ASSERT_TRUE(files);
        desk.apply(commands::SyncFiles {*files});
        EXPECT_TRUE(lib->save(desk));
        EXPECT_EQ(toldTooLarge(*lib), step.told);
    }
    EXPECT_EQ(idsOf(desk), QStringList({"full"}));
    EXPECT_EQ(fileBytes(at("big.md")), bigger);
    EXPECT_EQ(fileBytes(at("other.md")), bigger);
    EXPECT_EQ(fileBytes(at("a.md")), bigger);
    EXPECT_GT(fileBytes(at("full.md")).size(), cardfiles::largestCardFile);

    // At the next start too: the saved desk holds it, while the files others made stay no cards.
    auto again = library();
    const Desk started = again->load(GridShape::standard);
    EXPECT_EQ(cardsOf(started), NoteMap({{CardID("full"), grown}}));
    // These are big.md, other.md, a.md and p.md. What was told before is not remembered over a
    // start, so each is given once more.
    EXPECT_EQ(toldTooLarge(*again).size(), 4);
}

// What other programs do to a card file without changing its bytes, and a change of its bytes alone.
TEST_F(LibraryTest, ACardGrownPastTheLimitStaysItsCardWhileItsFileHoldsWhatPinwickWrote)
{
    const Note grown = note("Long", {QString(1'500'000, u'y'), QString(1'500'000, u'z')});
    // Sets the access and modification times alike. The change time cannot be set this way: the
    // system moves it to the present, so even a touch leaves a trace.
    const auto setTimes = [](const QString& file, const timespec& when) {
        const timespec times[2] = {when, when};
        ASSERT_EQ(::utimensat(AT_FDCWD, QFile::encodeName(file).constData(), times, 0), 0);
    };
    struct Case {
        const char* what;
        std::function<void(const QString& file)> act;
        bool stays;
    };
    const QList<Case> cases = {
        {"touched",
            [&](const QString& file) {
                setTimes(file, {1'600'000'000, 0});
            },
            true},
        {"the same bytes written again in place",
            [&](const QString& file) {
                waitForALaterStamp(QFileInfo(file).path());
                QFile again(file);
                // Opening for reading and writing does not empty the file, so it keeps its inode
                // and its length while the same bytes go over it.
                ASSERT_TRUE(again.open(QIODevice::ReadWrite));
                const QByteArray held = again.readAll();
                ASSERT_TRUE(again.seek(0));
                ASSERT_EQ(again.write(held), held.size());
            },
            true},
        {"a copy with its times renamed over it, as rsync does",
            [&](const QString& file) {
                // The copy begins with a dot and does not end in .md, so it would not count as a
                // card even if the folder were read before the rename.
                const QString copy = QFileInfo(file).path() + "/.long.md.copy";
                ASSERT_TRUE(QFile::copy(file, copy));
                struct stat st { };
                ASSERT_EQ(::stat(QFile::encodeName(file).constData(), &st), 0);
                // After the rename the name leads to another inode with the old size and the old
                // modification time. Neither kind of sign is enough alone: the inode says changed,
                // the time says unchanged, and only the bytes decide.
                setTimes(copy, st.st_mtim);
                ASSERT_EQ(
                    ::rename(QFile::encodeName(copy).constData(), QFile::encodeName(file).constData()), 0);
            },
            true},
        {"one byte changed in place",
            [&](const QString& file) {
                QByteArray held = fileBytes(file);
                // The last byte is the line end, so this is the last z of the text. The size stays
                // the same, and a check by size would miss the change.
                held[held.size() - 2] = 'q';
                waitForALaterStamp(QFileInfo(file).path());
                putFile(file, held);
            },
            false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        card("long.md", note("Long"));
        auto lib = library();
        Desk desk = lib->load(GridShape::standard);
        desk.apply(commands::Edit {CardID("long"), grown});
        ASSERT_TRUE(lib->save(desk));
        const QByteArray written = fileBytes(at("long.md"));
        ASSERT_GT(written.size(), cardfiles::largestCardFile);

        c.act(at("long.md"));
        const QByteArray after = fileBytes(at("long.md"));
        // A rescan, and another a watcher round later, as the folder watch does.
        for (int round = 0; round < 2; ++round) {
            // The first round must see the change that was just made. In the second nothing need
            // have happened, but the call is still made, as it stands before the or.
            ASSERT_TRUE(lib->changedOutside() || round > 0);
            const auto files = lib->rescan();
            ASSERT_TRUE(files);
            desk.apply(commands::SyncFiles {*files});
            EXPECT_TRUE(lib->save(desk));
            // The clock moves after each round, so the second rescan comes a full watcher round
            // later. A card whose file no longer counts is kept through the first and goes only
            // then.
            now = now.addMSecs(FolderWatch::latency.count());
        }
        // The changed file is told without a card's name, because by then it is a plain file that
        // is too large and no card's any more.
        const QStringList told
            = c.stays ? QStringList() : QStringList({QStringLiteral("long.md %1").arg(after.size())});
        EXPECT_EQ(toldTooLarge(*lib), told);
        EXPECT_EQ(cardsOf(desk), c.stays ? NoteMap({{CardID("long"), grown}}) : NoteMap());
        EXPECT_EQ(fileBytes(at("long.md")), after);

        // The new Library has seen none of these writes. It can tell a grown card from a large
        // file only by what the saved arrangement says of it.
        auto again = library();
        const Desk started = again->load(GridShape::standard);
        EXPECT_EQ(cardsOf(started), c.stays ? NoteMap({{CardID("long"), grown}}) : NoteMap())
            << "at the next start";
        EXPECT_EQ(toldTooLarge(*again), told);
        if (!c.stays)
            continue;
        // Typed in after the touch: the file takes the card's text, and no copy or notice comes.
        c.act(at("long.md"));
        // The file is changed once more with no rescan before the edit, so it is the save that
        // meets it. It must compare the bytes and not just the times, or it would put the text in
        // a second file.
        const Note typed = note("Long", {QString(1'500'000, u'y'), QString(1'500'000, u'z'), "more"});
        desk.apply(commands::Edit {CardID("long"), typed});
        EXPECT_TRUE(lib->save(desk));
        EXPECT_EQ(Note::fromMarkdown(QString::fromUtf8(fileBytes(at("long.md")))), typed);
        EXPECT_EQ(toldTooLarge(*lib), QStringList());
        EXPECT_EQ(namesIn(folder), QStringList({".cards.json", "long.md"}));
    }
}

// Killed while it writes a grown card (the card's write or the arrangement's after it never happened):
// the next start knows the file by the bytes it holds, the old text or the new one. A new card whose
// first file is already past the limit is recorded before that file is made: killed right after it, the
// next start still has that card.
TEST_F(LibraryTest, AGrownCardStaysACardWhicheverWriteOfItsSaveNeverHappened)
{
    const Note grown = note("Long", {QString(1'500'000, u'y'), QString(1'500'000, u'z')});
    // It differs from grown in its second line and its length, so the text found at the next start
    // shows which of the two writes reached the disk.
    const Note regrown = note("Long", {QString(1'500'000, u'y'), QString(1'600'000, u'w')});
    struct Case {
        const char* what;
        int failingWrite; // of the save's writes: 1 the arrangement before the card, 2 the card, 3 the
                          // arrangement; 0 for a new card: every write after its file is made fails
        Note held;
    };
    // With the second write failing, the arrangement already speaks of the new text while the file
    // holds the old one. With the third failing, the file has the new text and the arrangement is
    // still the one written before it. Both must lead to the card.
    for (const Case& c : {Case {"the card's file", 2, grown}, Case {"the arrangement after it", 3, regrown},
             Case {"whatever follows a new card's first file", 0, grown}}) {
        SCOPED_TRACE(c.what);
        const bool newCard = c.failingWrite == 0;
        emptyFolder();
        if (!newCard)
            card("long.md", note("Long"));
        auto lib = library();
        Desk desk = lib->load(GridShape::standard);
        if (!newCard) {
            desk.apply(commands::Edit {CardID("long"), grown});
            ASSERT_TRUE(lib->save(desk));
        }

        int writes = 0;
        bool made = false;
        fs->fail = [&](const QString& op, const QString&) -> std::optional<FsStatus> {
            // For a card that exists, writes are counted and exactly one fails. For a new card
            // nothing fails until its file has been created, and then every write does, which is
            // as near to a kill as a running program gets.
            if (op == "write" && (newCard ? made : ++writes == c.failingWrite))
                return FsStatus::failure(EIO);
            // This is set after the check and on the create itself, so the create goes through and
            // only later writes are refused.
            made = made || op == "create";
            return std::nullopt;
        };
        if (newCard)
            desk.apply(commands::AddFromTool {grown, std::nullopt, t0, Landing::top, false});
        else
            desk.apply(commands::Edit {CardID("long"), regrown});
        const NoteMap shown = cardsOf(desk);
        ASSERT_EQ(shown.size(), 1);
        const bool saved = lib->save(desk);
        // The lost write of an existing card must be reported as a failed save. For a new card
        // either answer is accepted, since what counts is what the next start finds.
        EXPECT_TRUE(!saved || newCard);
        EXPECT_TRUE(made || !newCard);
        // The function refers to variables of this pass of the loop, so it must not stay behind.
        // The Library below and the next case also need a file system that works.
        fs->fail = nullptr;

        auto again = library();
        const Desk started = again->load(GridShape::standard);
        EXPECT_EQ(cardsOf(started), NoteMap({{shown.firstKey(), c.held}}));
        EXPECT_EQ(toldTooLarge(*again), QStringList());
    }
}

// Files another program made larger than the limit while Pinwick was closed: the saved desk holds
// their cards, but not their bytes.
TEST_F(LibraryTest, ACardFileMadeLargerWhilePinwickWasClosedIsNoCardAndIsNeverWritten)
{
    // The header is 7 bytes, the words 3,000,000 and the line end 1, so the file has 3,000,008
    // bytes.
    const QByteArray text = "# Big\n\n" + QByteArray("word ").repeated(600'000) + '\n';
    const Note grown = note("Long", {QString(1'500'000, u'y'), QString(1'500'000, u'z')});
    struct Case {
        const char* what;
        bool grownByPinwick;
        QByteArray outside;
    };
    // One byte differs from what Pinwick wrote and the size is equal, so a start that trusted the
    // size in the arrangement would take another program's text for the card.
    QByteArray sameSize = bytes(grown);
    sameSize[sameSize.size() - 2] = 'q';
    const QList<Case> cases = {
        {"3 MB of text over a small card", false, text},
        {"one 20 MB line", false, "# Line\n\n" + QByteArray(20'000'000, 'x') + '\n'},
        {"other bytes of the size Pinwick wrote", true, sameSize},
        {"other bytes over a card Pinwick grew", true, text},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        emptyFolder();
        card("a.md", note("A"));
        card("b.md", note("B"));
        {
            auto lib = library();
            Desk desk = lib->load(GridShape::standard);
            if (c.grownByPinwick)
                desk.apply(commands::Edit {CardID("a"), grown});
            // The save records card a in the arrangement. The Library then ends, so nobody watches
            // while the file is changed.
            ASSERT_TRUE(lib->save(desk));
        }
        putFile(at("a.md"), c.outside);

        auto lib = library();
        Desk desk = lib->load(GridShape::standard);
        EXPECT_EQ(idsOf(desk), QStringList({"b"}));
        EXPECT_EQ(toldTooLarge(*lib), QStringList({QStringLiteral("a.md %1").arg(c.outside.size())}));
        // Another card is edited so that the save has work to do. It writes b.md and the
        // arrangement, and must pass by a.md although the last arrangement named it.
        desk.apply(commands::Edit {CardID("b"), note("B2")});
        EXPECT_TRUE(lib->save(desk));
        EXPECT_EQ(fileBytes(at("a.md")), c.outside);
    }
}

TEST_F(LibraryTest, FailuresAreLoggedAndTriedAgainByTheNextSave)
{
    card("a.md", note("A"));
    card("b.md", note("B"));
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    ASSERT_TRUE(lib->save(desk));
    const QByteArray arrangement = fileBytes(at(".cards.json"));

    // The name of the operation to refuse. The function below looks at it on each call, so
    // assigning it is enough to switch, and an empty name lets everything through.
    QString failing;
    fs->fail = [&](const QString& op, const QString&) -> std::optional<FsStatus> {
        if (op == failing)
            return FsStatus::failure(EIO);
        return std::nullopt;
    };
    failing = "trash";
    desk.apply(commands::Delete {CardID("b")});
    EXPECT_FALSE(lib->save(desk));
    EXPECT_TRUE(QFile::exists(at("b.md")));
    // The arrangement is written all the same.
    EXPECT_NE(fileBytes(at(".cards.json")), arrangement);

    failing = "write";
    const QByteArray second = fileBytes(at(".cards.json"));
    desk.apply(commands::Edit {CardID("a"), note("A2")});
    desk.apply(commands::ShowColors {false});
    EXPECT_FALSE(lib->save(desk));
    EXPECT_EQ(fileBytes(at("a.md")), bytes(note("A")));
    EXPECT_EQ(fileBytes(at(".cards.json")), second);
    // Moving to the Trash works again here, so this save finishes the deletion the last one could
    // not, even though its own writes fail.
    EXPECT_FALSE(QFile::exists(at("b.md")));

    failing.clear();
    // No command came since the failed save. It must therefore remember what did not reach the
    // disk, not just what the user changed since the last call.
    EXPECT_TRUE(lib->save(desk));
    EXPECT_EQ(fileBytes(at("a.md")), bytes(note("A2")));
    // The fallback is true, so an arrangement in which the value is missing fails this check as
    // well.
    EXPECT_FALSE(SavedDesk::decoded(fileBytes(at(".cards.json")))->colorsShown.value_or(true));

    // One line for each failure and none for the successful retry. The list is compared whole, so
    // a further message or another order would show too.
    EXPECT_EQ(log.lines(),
        QStringList({"Pinwick: Could not move b.md to the Trash: Input/output error",
            "Pinwick: Could not save a.md: Input/output error",
            "Pinwick: Could not save the sidecar: Input/output error"}));
}

TEST_F(LibraryTest, RescanTakesInWhatOtherProgramsDid)
{
    card("a.md", note("A"));
    card("b.md", note("B"));
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    card("a.md", note("A changed"));
    QFile::remove(at("b.md"));
    card("c.md", note("C"));
    // A file missing is looked for again a watcher round later: a sync engine removes a file before
    // it renames the new version in.
    const auto first = lib->rescan();
    ASSERT_TRUE(first);
    // Card b is still given with its last known text, while the changed a and the new c are taken
    // in at once. Only a missing file is given time.
    EXPECT_EQ(*first,
        NoteMap({{CardID("a"), note("A changed")}, {CardID("b"), note("B")}, {CardID("c"), note("C")}}));
    EXPECT_TRUE(lib->looksForMissingFiles());
    now = now.addMSecs(250);
    const auto files = lib->rescan();
    ASSERT_TRUE(files);
    EXPECT_FALSE(lib->looksForMissingFiles());
    EXPECT_EQ(*files, NoteMap({{CardID("a"), note("A changed")}, {CardID("c"), note("C")}}));
    desk.apply(commands::SyncFiles {*files});
    fs->changes.clear();
    ASSERT_TRUE(lib->save(desk));
    // Nothing to write back but the arrangement.
    EXPECT_EQ(fs->changes, QStringList({"write " + at(".cards.json")}));

    QDir(folder).removeRecursively();
    putFile(folder, "a file where the folder was");
    // The answer is no value and not an empty map. An empty map would say that every file is gone,
    // and SyncFiles would then take the cards off the desk.
    EXPECT_FALSE(lib->rescan());
}

TEST_F(LibraryTest, WouldBecomeCard)
{
    QDir().mkpath(folder + "/Backlog/Sub");
    // Folders that differ from the shelves and the notes folder only by case are other folders here.
    QDir().mkpath(folder + "/backlog");
    QDir().mkpath(folder + "/ARCHIVE");
    // Only the last part of the path is put in capitals, so this is PINWICK right beside Pinwick,
    // in the same parent folder.
    const QString upper = folder.section('/', 0, -2) + '/' + folder.section('/', -1).toUpper();
    QDir().mkpath(upper);
    const QString link = makeFolder("links") + "/notes";
    ASSERT_EQ(::symlink(QFile::encodeName(folder).constData(), QFile::encodeName(link).constData()), 0);
    struct Case {
        QString file;
        bool card;
    };
    // The folder is what is compared, after links and dots in the path are resolved. A step up
    // from Backlog is the notes folder and counts, a step up from the notes folder does not.
    // Archive counts although only ARCHIVE was made, so a shelf need not exist yet.
    const Case cases[] = {
        {folder + "/Report.MD", true},
        {link + "/Report.md", true},
        {upper + "/Report.md", false},
        {folder + "/backlog/Report.md", false},
        {folder + "/ARCHIVE/Report.md", false},
        {folder + "/Backlog/Report.md", true},
        {folder + "/Archive/Report.md", true},
        {folder + "/Backlog/Sub/Report.md", false},
        {folder + "/Report.docx", false},
        {folder + "/.Report.md", false},
        {folder + "/../Report.md", false},
        {folder + "/Backlog/../Report.md", true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Library::wouldBecomeCard(c.file, folder), c.card) << c.file.toStdString();
}

TEST_F(LibraryTest, AnEditedCardIsWrittenInTheFormOfItsFile)
{
    // A byte-order mark, CRLF line ends, front matter and an escape that
    // another program wrote; the card view reports each edit as a note with
    // no file behind it.
    const QString name = "Plan — " + id0 + ".md";
    const QByteArray front = "\xEF\xBB\xBF---\r\ntags: [a]\r\n---\r\n\r\n";
    putFile(at(name), front + "# Plan\r\n\r\n\\[Status\\]: pending\r\n* milk\r\n");
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    // The edit comes with plain brackets and hyphens, not with the file's escapes and stars. The
    // save has to match its lines with those of the file to find out which are unchanged.
    desk.apply(commands::Edit {CardID(id0), note("Plan", {"[Status]: pending", "- milk", "- eggs"})});
    ASSERT_TRUE(lib->save(desk));
    // Lines whose meaning is unchanged keep their bytes, escape and star included. The new line
    // was given with a hyphen and is written with a star and a CRLF, like the lines around it.
    EXPECT_EQ(fileBytes(at(name)), front + "# Plan\r\n\r\n\\[Status\\]: pending\r\n* milk\r\n* eggs\r\n");

    // Another program changes only the front matter; the next edit keeps it. Its write gets a time
    // of its own, as a later edit would.
    waitForALaterStamp(folder);
    const QByteArray theirs = "\xEF\xBB\xBF---\r\ntags: [a, b]\r\n---\r\n\r\n";
    putFile(at(name), theirs + "# Plan\r\n\r\n\\[Status\\]: pending\r\n* milk\r\n- eggs\r\n");
    // No rescan came between, so the form known from the last save is out of date. The save must
    // read the file again, or the tag b would be lost.
    desk.apply(commands::Edit {CardID(id0), note("Plan", {"[Status]: pending", "- eggs"})});
    ASSERT_TRUE(lib->save(desk));
    // Only the milk line goes. The eggs line has the hyphen the other program gave it, not the
    // star of the earlier save, so the bytes come from the file as it is now.
    EXPECT_EQ(fileBytes(at(name)), theirs + "# Plan\r\n\r\n\\[Status\\]: pending\r\n- eggs\r\n");
}
