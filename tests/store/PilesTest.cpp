/*
 * Checks how cards move between the desk, the two shelves and the Trash, by acting on real files
 * in a throwaway notes folder and comparing the resulting file tree, bytes and reported results.
 * The fixture lays out one card per place and loads a Library over it. Tests then change files
 * behind that library or make chosen file operations fail through the shared FaultyFileSystem,
 * call move or list, and inspect both the answer and the disk. Since the library is loaded before
 * a test interferes, what a test writes later counts as an outside change. One separate test
 * compares the shelf colour file with Qt's own JSON output.
 */
#include "fs/AtomicWrite.h"
#include "fs/Trash.h"
#include "store/Library.h"
#include "store/ShelfColors.h"
#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cerrno>
#include <fcntl.h>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

// The part after the dash in a file name becomes the card's identity, so deskFile is addressed as
// CardFile::top(CardID(deskID)). A name without such a part, like "Old.md", gives its whole stem,
// "Old".
const QString deskID = QStringLiteral("2024-01-01 000000");
const QString backID = QStringLiteral("2024-01-02 000000");
const QString deskFile = "Desk — " + deskID + ".md";
const QString backFile = "Back — " + backID + ".md";
const QString binnedFile = QStringLiteral("Binned.md");

// The content of a card with a header and no body, made by the same markdown writer the notes use,
// so moved files can be compared byte for byte.
QByteArray bytes(const QString& header)
{
    return Note {header, {}}.markdown().toUtf8();
}

Location to(Shelf shelf)
{
    return Location::pile(Pile::shelf(shelf));
}

const Location toDesk = Location::pile(Pile::current());

void setTime(const QString& path, qint64 seconds)
{
    // The first entry is the access time and the second the modification time. Whole seconds with
    // zero nanoseconds let two files share exactly the same time, which the tie in the ordering
    // test needs.
    const timespec times[2] = {{seconds, 0}, {seconds, 0}};
    ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0);
}

} // namespace

// The folder, the trashed path, the fault hook and the library belong together: a test that swaps
// the folder must run SetUp again, or the library keeps working on the old one.
class PilesTest : public testing::Test {
public:
    void SetUp() override
    {
        // Only the name of the notes folder is settled when the fixture is built; mkpath creates
        // it here along with the shelves. The card files must be in place before load below, so
        // that the library knows the desk card.
        QDir().mkpath(folder + "/Backlog");
        QDir().mkpath(folder + "/Archive");
        putFile(at(deskFile), bytes("Desk"));
        putFile(at("Backlog/" + backFile), bytes("Back"));
        putFile(at("Archive/Old.md"), bytes("Old"));
        // The card for the Trash starts outside the notes folder, so it shows up in cardTree only
        // once a move has brought it in.
        const QString elsewhere = makeFolder("elsewhere");
        putFile(elsewhere + u'/' + binnedFile, bytes("Binned"));
        trashed = Trash().put(elsewhere + u'/' + binnedFile).value();
        // The library shares fs with the fixture, so a fault set later through fs->fail reaches a
        // library that is already loaded.
        library = std::make_unique<Library>(folder, Library::Options {false, fs, {}});
        library->load(GridShape::standard);
    }
    void TearDown() override
    {
        // No move, whether it succeeded or failed, may leave a half-written temporary file
        // anywhere below the folder. The move matrix also calls this by hand, so the check covers
        // each row's folder and not just the last.
        for (const QString& path : treeOf(folder))
            EXPECT_FALSE(isTemporaryName(QFileInfo(path).fileName())) << path.toStdString();
    }

    QString at(const QString& name) const { return folder + u'/' + name; }
    QStringList cardTree() const
    {
        // Only the desk's own top-level file is dropped. A shelf's ".colors.json" stays in the
        // list, so the expected trees also pin down when a colour file is made.
        QStringList tree = treeOf(folder);
        tree.removeAll(".cards.json");
        return tree;
    }
    // A one-move batch. If move answered with an empty list, value(0) would give a default-built
    // result instead of reading out of range.
    Library::MoveResult moveOne(const Library::FileMove& move) { return library->move({move}).value(0); }

    QString folder = makeFolder("piles") + "/Pinwick";
    QString trashed;
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
    std::unique_ptr<Library> library;
    // Set by a row's preparation to withhold the note that a move out of the Trash otherwise
    // carries.
    bool noNote = false;
};

// Each row starts from a fresh folder, prepares one obstacle or none, makes one move and compares
// the whole tree, so a stray copy or a lost file fails the row as surely as a wrong result.
TEST_F(PilesTest, TheMoveMatrix)
{
    enum class From { desk, backlog, archive, trash };
    struct Row {
        const char* what;
        From from;
        Location to;
        std::function<void(PilesTest&)> prepare;
        std::optional<StayReason> stays; // none: the card moves
        QStringList tree; // the files below the notes folder afterwards
        QString logged = {};
    };
    using Case = StayReason::Case;
    const QStringList untouched = {"Archive/Old.md", "Backlog/" + backFile, deskFile};
    const auto nothing = [](PilesTest&) {};
    // Removes both halves of a trashed card, the file and its info file. After that the note
    // handed to the move is the only remaining source of the card's words.
    const auto emptyTrash = [](PilesTest& t) {
        QFile::remove(t.trashed);
        QFile::remove(Trash::infoFileOf(t.trashed));
    };
    // Builds a preparation that makes every call of one operation fail with EIO, whatever the
    // path. The pointer op is captured as it is, which holds because the callers pass string
    // literals. EIO is also where "Input/output error" in the logged lines comes from.
    const auto failing = [](const char* op) {
        return [op](PilesTest& t) {
            t.fs->fail = [op](const QString& o, const QString&) -> std::optional<FsStatus> {
                return o == op ? std::optional(FsStatus::failure(EIO)) : std::nullopt;
            };
        };
    };
    // Every move carries teal, so a successful move to a shelf adds that shelf's ".colors.json",
    // while moves to the desk or the Trash add none. Rows where the card stays list no colour file
    // either: a colour must not be recorded for a card that did not arrive.
    const Row rows[] = {
        {"desk to Backlog", From::desk, to(Shelf::backlog), nothing, {},
            {"Archive/Old.md", "Backlog/.colors.json", "Backlog/" + backFile, "Backlog/" + deskFile}},
        {"desk to Archive", From::desk, to(Shelf::archive), nothing, {},
            {"Archive/.colors.json", "Archive/Old.md", "Archive/" + deskFile, "Backlog/" + backFile}},
        {"desk to Trash", From::desk, Location::trash(), nothing, {},
            {"Archive/Old.md", "Backlog/" + backFile}},
        {"desk to desk", From::desk, toDesk, nothing, StayReason::of(Case::alreadyCurrent), untouched},
        {"Backlog to desk", From::backlog, toDesk, nothing, {}, {"Archive/Old.md", backFile, deskFile}},
        {"Backlog to Archive", From::backlog, to(Shelf::archive), nothing, {},
            {"Archive/.colors.json", "Archive/Old.md", "Archive/" + backFile, deskFile}},
        {"Backlog to Trash", From::backlog, Location::trash(), nothing, {}, {"Archive/Old.md", deskFile}},
        {"Archive to desk", From::archive, toDesk, nothing, {}, {"Backlog/" + backFile, "Old.md", deskFile}},
        {"Trash to desk", From::trash, toDesk, nothing, {},
            {"Archive/Old.md", "Backlog/" + backFile, binnedFile, deskFile}},
        {"Trash to Archive", From::trash, to(Shelf::archive), nothing, {},
            {"Archive/.colors.json", "Archive/" + binnedFile, "Archive/Old.md", "Backlog/" + backFile,
                deskFile}},
        {"emptied Trash to desk, note given", From::trash, toDesk, emptyTrash, {},
            {"Archive/Old.md", "Backlog/" + backFile, binnedFile, deskFile}},
        {"emptied Trash to desk, no note", From::trash, toDesk,
            [&](PilesTest& t) {
                // With the trashed file gone and no note given, nothing is left to write the card
                // from, so the same move that succeeds in the row before now reports the card as
                // gone.
                emptyTrash(t);
                t.noNote = true;
            },
            StayReason::of(Case::gone), untouched},
        {"Trash that will not let go", From::trash, toDesk, failing("restore"), {},
            {"Archive/Old.md", "Backlog/" + backFile, binnedFile, deskFile}},
        {"desk to Archive, name taken", From::desk, to(Shelf::archive),
            [](PilesTest& t) { putFile(t.at("Archive/" + deskFile), "theirs"); },
            StayReason::of(Case::nameTaken),
            {"Archive/Old.md", "Archive/" + deskFile, "Backlog/" + backFile, deskFile}},
        // One stem is one card, whatever the letter case of ".md".
        {"desk to Archive, a case twin there", From::desk, to(Shelf::archive),
            [](PilesTest& t) { putFile(t.at("Archive/" + deskFile.chopped(3) + ".MD"), "theirs"); },
            StayReason::of(Case::nameTaken),
            {"Archive/Old.md", "Archive/" + deskFile.chopped(3) + ".MD", "Backlog/" + backFile, deskFile}},
        {"Backlog to Archive, a case twin there", From::backlog, to(Shelf::archive),
            [](PilesTest& t) { putFile(t.at("Archive/" + backFile.chopped(3) + ".mD"), "theirs"); },
            StayReason::of(Case::nameTaken),
            {"Archive/Old.md", "Archive/" + backFile.chopped(3) + ".mD", "Backlog/" + backFile, deskFile}},
        {"Trash to Archive, a case twin there", From::trash, to(Shelf::archive),
            [](PilesTest& t) { putFile(t.at("Archive/Binned.MD"), "theirs"); },
            StayReason::of(Case::nameTaken),
            {"Archive/Binned.MD", "Archive/Old.md", "Backlog/" + backFile, deskFile}},
        {"Backlog to desk, a case twin there", From::backlog, toDesk,
            [](PilesTest& t) { putFile(t.at(backFile.chopped(3) + ".MD"), "\xff not a card"); },
            StayReason::of(Case::nameTaken),
            {"Archive/Old.md", "Backlog/" + backFile, backFile.chopped(3) + ".MD", deskFile}},
        {"Backlog to desk, name taken", From::backlog, toDesk,
            [](PilesTest& t) { putFile(t.at(backFile), "theirs"); }, StayReason::of(Case::nameTaken),
            {"Archive/Old.md", "Backlog/" + backFile, backFile, deskFile}},
        {"Backlog card gone", From::backlog, to(Shelf::archive),
            [](PilesTest& t) { QFile::remove(t.at("Backlog/" + backFile)); }, StayReason::of(Case::gone),
            {"Archive/Old.md", deskFile}},
        {"desk card gone", From::desk, to(Shelf::archive),
            [](PilesTest& t) { QFile::remove(t.at(deskFile)); }, StayReason::of(Case::gone),
            {"Archive/Old.md", "Backlog/" + backFile}},
        // Gone is gone, whatever else would have stood in the way.
        {"desk card gone, to the Trash", From::desk, Location::trash(),
            [](PilesTest& t) { QFile::remove(t.at(deskFile)); }, StayReason::of(Case::gone),
            {"Archive/Old.md", "Backlog/" + backFile}},
        {"desk card gone, a case twin in Archive", From::desk, to(Shelf::archive),
            [](PilesTest& t) {
                QFile::remove(t.at(deskFile));
                putFile(t.at("Archive/" + deskFile.chopped(3) + ".MD"), "theirs");
            },
            StayReason::of(Case::gone),
            {"Archive/Old.md", "Archive/" + deskFile.chopped(3) + ".MD", "Backlog/" + backFile}},
        {"desk card gone, Archive is a file", From::desk, to(Shelf::archive),
            [](PilesTest& t) {
                QFile::remove(t.at(deskFile));
                QDir(t.at("Archive")).removeRecursively();
                putFile(t.at("Archive"), "not a folder");
            },
            StayReason::of(Case::gone), {"Archive", "Backlog/" + backFile}},
        {"Archive is a file", From::desk, to(Shelf::archive),
            [](PilesTest& t) {
                // Removing the shelf takes Old.md with it, which is why the expected tree has a
                // single "Archive" entry. A file where the folder belongs is reported as an
                // unreadable shelf, not as a general failure.
                QDir(t.at("Archive")).removeRecursively();
                putFile(t.at("Archive"), "not a folder");
            },
            StayReason::shelfUnreadable(Shelf::archive), {"Archive", "Backlog/" + backFile, deskFile}},
        {"Backlog cannot be listed", From::backlog, toDesk,
            [](PilesTest& t) {
                // The fault is tied to the Backlog path, so listing other folders still works. The
                // card's file does exist here; the answer must blame the shelf that could not be
                // listed rather than claim that the card is gone.
                t.fs->fail = [&t](const QString& op, const QString& path) -> std::optional<FsStatus> {
                    return op == "list" && path == t.at("Backlog") ? std::optional(FsStatus::failure(EACCES))
                                                                   : std::nullopt;
                };
            },
            StayReason::shelfUnreadable(Shelf::backlog), untouched},
        {"rename fails", From::desk, to(Shelf::backlog), failing("rename"), StayReason::of(Case::failed),
            untouched, "Pinwick: Could not move " + deskFile + ": Input/output error"},
        {"Trash fails", From::desk, Location::trash(), failing("trash"), StayReason::of(Case::failed),
            untouched, "Pinwick: Could not move " + deskFile + " to the Trash: Input/output error"},
    };

    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The order matters: the old folder is checked before its path is replaced, and the fault
        // is cleared before SetUp, because the new library loads through the same fs.
        TearDown();
        folder = makeFolder("piles") + "/Pinwick";
        fs->fail = nullptr;
        noNote = false;
        SetUp();
        // Runs after SetUp, so faults hit the move and not the load. The log is caught only from
        // the next line on, leaving out anything logged during preparation.
        row.prepare(*this);
        const LogCatcher caught;

        // The desk card is the default; the branches below replace file, header and name together,
        // since the later checks expect all three to describe the same card.
        CardFile file = CardFile::top(CardID(deskID));
        QString header = "Desk";
        QString name = deskFile;
        if (row.from == From::backlog) {
            file = CardFile::shelved(Shelf::backlog, backFile);
            header = "Back";
            name = backFile;
        } else if (row.from == From::archive) {
            file = CardFile::shelved(Shelf::archive, "Old.md");
            header = "Old";
            name = "Old.md";
        } else if (row.from == From::trash) {
            file = CardFile::trashed(trashed, binnedFile);
            header = "Binned";
            name = binnedFile;
        }
        // A note goes along only for cards from the Trash. Rows that start on the desk or a shelf
        // must get the words from the file itself.
        const std::optional<Note> given
            = row.from == From::trash && !noNote ? std::optional(Note {"Binned", {}}) : std::nullopt;
        const auto result = moveOne({file, row.to, CardColor::teal, given});

        QStringList expected = row.tree;
        // Rows list their files in reading order, for example "Archive/Old.md" before the Desk
        // card in Archive, so the expected side is sorted before it is compared.
        expected.sort();
        EXPECT_EQ(cardTree(), expected);
        if (row.stays) {
            // Checked with ASSERT because std::get throws on the wrong alternative. A failure here
            // ends the whole test, so later rows do not run.
            ASSERT_TRUE(std::holds_alternative<StayReason>(result));
            EXPECT_EQ(std::get<StayReason>(result).reason, row.stays->reason);
            EXPECT_EQ(std::get<StayReason>(result), *row.stays);
        } else {
            ASSERT_TRUE(std::holds_alternative<Library::FileMoved>(result));
            const auto& moved = std::get<Library::FileMoved>(result);
            EXPECT_EQ(moved.note.header, header);
            if (row.to.isTrash()) {
                // The name inside the Trash is not predicted; the path comes from the result, and
                // both the card's bytes and its info file must be found there.
                const auto* t = std::get_if<CardFile::Trashed>(&moved.file.where);
                ASSERT_TRUE(t);
                EXPECT_EQ(fileBytes(t->path), bytes(header));
                EXPECT_TRUE(QFile::exists(Trash::infoFileOf(t->path)));
            } else if (row.to.pileCase()->isCurrent()) {
                // The identity is read from the result, then looked up in the library, which shows
                // that the card is not just on disk but known to the store under its old file
                // name.
                const CardID id = std::get<CardFile::Top>(moved.file.where).id;
                EXPECT_EQ(library->fileOf(id), at(name));
                EXPECT_EQ(fileBytes(at(name)), bytes(header));
            } else {
                // Dereferencing is valid here because the branches above have dealt with the Trash
                // and the desk, leaving only shelves.
                const Shelf shelf = *row.to.pileCase()->shelfCase();
                EXPECT_EQ(moved.file, CardFile::shelved(shelf, name));
                EXPECT_EQ(fileBytes(at(folderName(shelf) + u'/' + name)), bytes(header));
            }
        }
        // A desk card that has left must be forgotten. Rows where it stayed are skipped.
        if (row.from == From::desk && !row.stays) {
            EXPECT_FALSE(library->fileOf(CardID(deskID)));
        }
        if (row.from == From::trash && !row.stays) {
            // Out of the Trash with its info, or, when the file cannot leave, written anew beside it.
            EXPECT_EQ(QFile::exists(trashed), bool(fs->fail));
            // Among the rows where a trashed card moves, a fault is set only in the one that fails
            // "restore". There both the file and its info file must remain; in the others,
            // including the emptied Trash, neither may exist.
            EXPECT_EQ(QFile::exists(Trash::infoFileOf(trashed)), bool(fs->fail));
        }
        if (!row.logged.isEmpty()) {
            EXPECT_EQ(caught.lines(), QStringList({row.logged}));
        }
    }
}

TEST_F(PilesTest, ShelvesAreListedNewestFirst)
{
    EXPECT_EQ(library->list(Shelf::backlog).cards.size(), 1);
    // The shelf was listed just before, so this also shows that a remembered list does not outlive
    // its folder.
    QDir(at("Backlog")).removeRecursively();
    // Never made: empty, not unreadable.
    EXPECT_EQ(library->list(Shelf::backlog), PileList::of({}));
    putFile(at("Backlog"), "a file where the shelf should be");
    EXPECT_TRUE(library->list(Shelf::backlog).unreadable);

    putFile(at("Archive/b.md"), bytes("B"));
    putFile(at("Archive/a.md"), bytes("A"));
    putFile(at("Archive/New — 2024-05-01 120000.md"), bytes("New"));
    putFile(at("Archive/notes.txt"), "not a card");
    // Expected order by modification time: New at 3000, then a and b tied at 2000, then Old at
    // 1000. The tie is settled by name, and b.md was written first so that creation order cannot
    // pass for it. The text file is left out.
    setTime(at("Archive/Old.md"), 1000);
    setTime(at("Archive/b.md"), 2000);
    setTime(at("Archive/a.md"), 2000);
    setTime(at("Archive/New — 2024-05-01 120000.md"), 3000);
    const PileList list = library->list(Shelf::archive);
    ASSERT_FALSE(list.unreadable);
    QStringList order;
    for (const PileCard& card : list.cards)
        order << card.id.rawValue;
    EXPECT_EQ(order, QStringList({"2024-05-01 120000", "a", "b", "Old"}));
    EXPECT_EQ(list.cards[0].file, CardFile::shelved(Shelf::archive, "New — 2024-05-01 120000.md"));
    EXPECT_EQ(list.cards[0].note, (Note {"New", {}}));
}

// A shelf listed again shows what changed since, each card once: a file that could not be read
// is tried again, one rewritten in place shows its new words, cards moved in or away show up or go.
TEST_F(PilesTest, AShelfListedAgainShowsWhatChangedSince)
{
    // Sorted by text, because this test is about which cards appear and with which words, not
    // about their order.
    const auto shown = [this] {
        QStringList cards;
        for (const PileCard& card : library->list(Shelf::archive).cards)
            cards << card.id.rawValue + ": " + card.note.header;
        cards.sort();
        return cards;
    };
    putFile(at("Archive/a.md"), bytes("A"));
    putFile(at("Archive/b.md"), bytes("B"));
    // Only reading a.md fails. The two identical listings show that the unread card stays out
    // while the others remain; once the fault is lifted it must appear although its file never
    // changed, so a failed read may not be remembered as final.
    fs->fail = [this](const QString& op, const QString& path) -> std::optional<FsStatus> {
        return op == "read" && path == at("Archive/a.md") ? std::optional(FsStatus::failure(EIO))
                                                          : std::nullopt;
    };
    EXPECT_EQ(shown(), QStringList({"Old: Old", "b: B"}));
    EXPECT_EQ(shown(), QStringList({"Old: Old", "b: B"}));
    fs->fail = nullptr;
    EXPECT_EQ(shown(), QStringList({"Old: Old", "a: A", "b: B"}));
    EXPECT_EQ(shown(), QStringList({"Old: Old", "a: A", "b: B"}));

    // The new words are longer than the old, so the file differs in size even if its time stamp
    // happens to look the same.
    putFile(at("Archive/b.md"), bytes("B, longer now"));
    EXPECT_EQ(shown(), QStringList({"Old: Old", "a: A", "b: B, longer now"}));

    // One batch moves a card into the shelf and another out of it, after the shelf has been
    // listed, so the next listing must reflect both.
    const auto moved = library->move({{CardFile::top(CardID(deskID)), to(Shelf::archive), {}, {}},
        {CardFile::shelved(Shelf::archive, "a.md"), to(Shelf::backlog), {}, {}}});
    ASSERT_EQ(moved.size(), 2);
    EXPECT_EQ(shown(), QStringList({"2024-01-01 000000: Desk", "Old: Old", "b: B, longer now"}));
    QFile::remove(at("Archive/Old.md"));
    EXPECT_EQ(shown(), QStringList({"2024-01-01 000000: Desk", "b: B, longer now"}));
}

// The store keeps a shelf's list up with its own moves; whatever moved, it lists what a store that
// reads the folder afresh lists: identities two stems claim, files changed outside before they
// moved, the newest-first order.
TEST_F(PilesTest, AShelfKeptUpWithMovesListsWhatAFreshStoreLists)
{
    // Two files claim this identity: one whose whole stem is the identity, and one that carries it
    // after a title. Having both on one shelf is the hard case for a list that is updated move by
    // move.
    const QString bare = QStringLiteral("2024-03-01 000000");
    const QString titled = "T — " + bare + ".md";
    putFile(at("Archive/" + titled), bytes("Titled"));
    putFile(at("Archive/Plain.md"), bytes("Plain"));
    putFile(at(bare + ".md"), bytes("Bare"));
    putFile(at("A — 2024-03-02 000000.md"), bytes("A"));
    putFile(at("B — 2024-03-03 000000.md"), bytes("B"));
    putFile(at("C — 2024-03-04 000000.md"), bytes("C"));
    // The times deliberately disagree with the dates in the names: B is dated after the titled
    // card but has the older time, 500 against 1000, so ordering by identity would be noticed.
    for (const auto& [name, seconds] :
        QList<std::pair<QString, qint64>> {{"Archive/" + titled, 1000}, {"Archive/Plain.md", 3000},
            {"Archive/Old.md", 1500}, {bare + ".md", 2000}, {"A — 2024-03-02 000000.md", 4000},
            {"B — 2024-03-03 000000.md", 500}, {"C — 2024-03-04 000000.md", 2500}})
        setTime(at(name), seconds);
    // The library from SetUp was loaded before the new desk cards were written, so a new one is
    // loaded that knows them.
    library = std::make_unique<Library>(folder, Library::Options {false, fs, {}});
    library->load(GridShape::standard);

    // Each call builds a new store over the plain file system, so nothing remembered from earlier
    // listings or moves can leak into the reference.
    const auto listedAfresh = [this](Shelf shelf) {
        return Library(folder, Library::Options {false, std::make_shared<PosixFileSystem>(), {}}).list(shelf);
    };
    const auto top = [](const QString& id) { return CardFile::top(CardID(id)); };
    struct Step {
        const char* what;
        std::function<void()> before;
        QList<Library::FileMove> moves;
    };
    // The steps build on one another against the same library: A, for instance, can go to the
    // Backlog only because the second step put it into the Archive. The first step moves nothing
    // and just gets both shelves listed, so later moves meet lists that already exist.
    const QList<Step> steps = {
        {"listed first", [] {}, {}},
        {"two cards come in", [] {},
            {{top("2024-03-02 000000"), to(Shelf::archive), {}, {}},
                {top("2024-03-03 000000"), to(Shelf::archive), {}, {}}}},
        {"one whose file was rewritten outside",
            [this] { putFile(at("C — 2024-03-04 000000.md"), bytes("C, outside")); },
            {{top("2024-03-04 000000"), to(Shelf::archive), {}, {}}}},
        {"a bare name claiming a shelved card's identity", [] {}, {{top(bare), to(Shelf::archive), {}, {}}}},
        {"the bare name leaves again", [] {},
            {{CardFile::shelved(Shelf::archive, bare + ".md"), toDesk, {}, {}}}},
        {"cards go to the other shelf", [] {},
            {{CardFile::shelved(Shelf::archive, "A — 2024-03-02 000000.md"), to(Shelf::backlog), {}, {}},
                {CardFile::shelved(Shelf::archive, "Plain.md"), to(Shelf::backlog), {}, {}}}},
    };
    for (const Step& step : steps) {
        step.before();
        for (const Library::MoveResult& result : library->move(step.moves))
            ASSERT_TRUE(std::holds_alternative<Library::FileMoved>(result)) << step.what;
        // Both shelves are compared after every step, since a move changes the shelf it leaves as
        // well as the one it enters.
        for (Shelf shelf : {Shelf::archive, Shelf::backlog})
            EXPECT_EQ(library->list(shelf), listedAfresh(shelf)) << step.what << " " << int(shelf);
    }
    QStringList archived;
    for (const PileCard& card : library->list(Shelf::archive).cards)
        archived << card.id.rawValue + ": " + card.note.header;
    // C comes first because rewriting it gave it a current time in place of 2500. Then follow Old
    // at 1500, the titled card at 1000 and B at 500. The shared identity again shows the titled
    // card, as the bare file has gone back to the desk.
    EXPECT_EQ(archived,
        QStringList(
            {"2024-03-04 000000: C, outside", "Old: Old", bare + ": Titled", "2024-03-03 000000: B"}));
}

TEST_F(PilesTest, ShelfColoursTravelWithTheirCards)
{
    const auto colorsOf = [this](Shelf shelf) {
        return ShelfColors::decoded(fileBytes(at(folderName(shelf) + "/.colors.json")));
    };
    // From the desk: the move's colour is recorded.
    auto results = library->move({{CardFile::top(CardID(deskID)), to(Shelf::backlog), CardColor::plum, {}}});
    ASSERT_TRUE(std::holds_alternative<Library::FileMoved>(results[0]));
    ASSERT_TRUE(colorsOf(Shelf::backlog));
    // The colour file names a card by its whole file stem, "Desk — 2024-01-01 000000", not by the
    // shorter identity used on the desk, and writes the colour with a capital.
    EXPECT_EQ(
        colorsOf(Shelf::backlog)->colors, QList<SavedCardColor>({{CardID("Desk — " + deskID), "Plum"}}));
    // A moved card no longer belongs to the store: the next save leaves its file alone.
    EXPECT_FALSE(library->fileOf(CardID(deskID)));

    // Backlog to Archive without a colour: the Backlog colour goes along and
    // the Backlog file drops it, but stays.
    results = library->move({{CardFile::shelved(Shelf::backlog, deskFile), to(Shelf::archive), {}, {}},
        {CardFile::shelved(Shelf::backlog, backFile), to(Shelf::archive), {}, {}}});
    // Neither move names a colour, so keptColor shows what the Backlog's file supplied: plum for
    // the Desk card recorded above, nothing for Back, which had no entry.
    EXPECT_EQ(std::get<Library::FileMoved>(results[0]).keptColor, CardColor::plum);
    EXPECT_EQ(std::get<Library::FileMoved>(results[1]).keptColor, std::nullopt);
    EXPECT_EQ(
        colorsOf(Shelf::archive)->colors, QList<SavedCardColor>({{CardID("Desk — " + deskID), "Plum"}}));
    ASSERT_TRUE(colorsOf(Shelf::backlog));
    EXPECT_TRUE(colorsOf(Shelf::backlog)->colors.isEmpty());

    // Names are read in any letter case; the first entry of a stem counts.
    putFile(at("Archive/.colors.json"),
        "{\"version\": 1, \"colors\": [{\"card\": \"Old\", \"color\": \"amber\"}, {\"card\": \"Old\", "
        "\"color\": "
        "\"Rose\"}]}");
    // Old has two entries, "amber" and then "Rose". The move must report amber, which proves both
    // the lower-case reading and that the first entry wins.
    results = library->move({{CardFile::shelved(Shelf::archive, "Old.md"), toDesk, {}, {}}});
    EXPECT_EQ(std::get<Library::FileMoved>(results[0]).keptColor, CardColor::amber);
}

// The colour file is written by hand; its bytes are those of Qt's JSON writer, whatever the names.
TEST(ShelfColorsTest, TheColourFileIsWrittenAsQtsJsonWriterWritesIt)
{
    // The cases run from an empty list to names that need escaping: quotes, backslashes, control
    // characters with and without a short form, and characters beyond ASCII, one of them outside
    // the 16-bit range. The space after each hex escape ends it; without one, the "e" of "end"
    // would be read as a further hex digit.
    const QList<QList<SavedCardColor>> cases = {
        {},
        {{CardID(u"Plans"_s), u"Teal"_s}},
        {{CardID(u"A \"quoted\" back\\slash / and \u2014 dash"_s), u"Rose"_s},
            {CardID(QString(u"controls \b\f\n\r\t \x01 \x1f \x7f end"_s)), u"Clay"_s},
            {CardID(u"caf\u00e9 \U0001F600 \u2028"_s), u"amber"_s}},
    };
    for (const auto& colors : cases) {
        const ShelfColors file {ShelfColors::currentVersion, colors};
        QJsonArray list;
        for (const SavedCardColor& c : colors)
            list.append(QJsonObject {{u"card"_s, c.card.rawValue}, {u"color"_s, c.color}});
        // QJsonObject keeps its keys sorted, so the expected text has "colors" before "version"
        // and "card" before "color", whatever order they are given in here.
        const QByteArray qt = QJsonDocument(QJsonObject {{u"version"_s, 1}, {u"colors"_s, list}})
                                  .toJson(QJsonDocument::Indented);
        EXPECT_EQ(file.encoded(), qt);
        // Decoding must give back the same names and colour text, including the lower-case
        // "amber", which is kept as written.
        EXPECT_EQ(ShelfColors::decoded(file.encoded()), file);
    }
}

TEST_F(PilesTest, ColourFilesAreNeitherMadeEmptyNorOverwrittenWhenNewer)
{
    // No coloured card, no colour file.
    library->move({{CardFile::top(CardID(deskID)), to(Shelf::archive), {}, {}}});
    EXPECT_FALSE(QFile::exists(at("Archive/.colors.json")));

    // Version 2 is above the current version, 1, and "more" is a key this store does not know.
    // Rewriting the file would risk losing it.
    const QByteArray newer = "{\"version\": 2, \"colors\": [{\"card\": \"" + backFile.chopped(3).toUtf8()
        + "\", \"color\": \"Teal\"}], \"more\": {}}";
    putFile(at("Backlog/.colors.json"), newer);
    // The first move takes a card out of the Backlog and the second brings in one with a colour;
    // either would normally change the colour file. Both cards still move, but the sage colour
    // goes unrecorded.
    const auto results = library->move({{CardFile::shelved(Shelf::backlog, backFile), toDesk, {}, {}},
        {CardFile::shelved(Shelf::archive, deskFile), to(Shelf::backlog), CardColor::sage, {}}});
    // Read and used, never written.
    EXPECT_EQ(std::get<Library::FileMoved>(results[0]).keptColor, CardColor::teal);
    EXPECT_TRUE(std::holds_alternative<Library::FileMoved>(results[1]));
    EXPECT_EQ(fileBytes(at("Backlog/.colors.json")), newer);
}

TEST_F(PilesTest, ACardComesBackFromTheTrashUnderItsName)
{
    auto results = library->move({{CardFile::top(CardID(deskID)), Location::trash(), {}, {}}});
    // Copied out of the result, because results is assigned again below while this description of
    // the trashed file is still needed to bring the card back.
    const CardFile inTrash = std::get<Library::FileMoved>(results[0]).file;
    const QString trashedPath = std::get<CardFile::Trashed>(inTrash.where).path;
    EXPECT_TRUE(trashedPath.startsWith(environment().dataHome + "/Trash/files/"));
    EXPECT_FALSE(QFile::exists(at(deskFile)));

    results = library->move({{inTrash, toDesk, {}, Note {"Desk", {}}}});
    // The card returns under the identity it had before, so its title and date survived the trip
    // through the Trash in the file name.
    EXPECT_EQ(std::get<Library::FileMoved>(results[0]).file, CardFile::top(CardID(deskID)));
    EXPECT_EQ(fileBytes(at(deskFile)), bytes("Desk"));
    EXPECT_FALSE(QFile::exists(trashedPath));
    EXPECT_FALSE(QFile::exists(Trash::infoFileOf(trashedPath)));
    // The store had dropped the card when it was trashed; after the return it must own the file
    // again at its old path.
    EXPECT_EQ(library->fileOf(CardID(deskID)), at(deskFile));
}
