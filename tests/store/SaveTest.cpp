// Saves that skip what the last save settled: what they write, and that
// they leave the folder as a save of everything would.

#include "store/Library.h"
#include "StoreTestSupport.h"
#include "TestEnvironment.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QDir>
#include <QFile>

#include <functional>
#include <random>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

// A fixed time, so that the cards made from it carry the same stamps in each run.
const QDateTime t0(QDate(2024, 3, 7), QTime(9, 15, 0));

Note note(const QString& header, const QStringList& lines = {})
{
    return Note {header, Note::bodyLines(lines)};
}

// Popped cards come first, then the stack from its top. The tests use the result both to pick a
// card from the whole desk and to count its cards.
QList<CardID> idsOf(const Desk& desk)
{
    QList<CardID> ids;
    for (const PoppedCard& p : desk.popped())
        ids << p.card.id;
    for (const Card& c : desk.stack())
        ids << c.id;
    return ids;
}

// The fixture's stores all work through the one fs, so its fail hook and its record of changes
// cover each of them. A test therefore clears fs->changes just before the save it wants to look
// at.
class SaveTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Twelve files, "card 0.md" to "card 11.md", are there before any store loads. The tests
        // below rely on there being at least six cards in the stack, and on card 3 and card 5 by
        // name.
        QDir().mkpath(folder);
        for (int i = 0; i < 12; ++i)
            putFile(folder + QStringLiteral("/card %1.md").arg(i),
                note(QStringLiteral("card %1").arg(i), {"- one", "two"}).markdown().toUtf8());
    }

    std::unique_ptr<Library> library()
    {
        return std::make_unique<Library>(folder, Library::Options {false, fs});
    }

    // A store that starts afresh on the folder finds nothing of the desk left to write.
    void expectSettled(const Desk& desk, const std::string& where)
    {
        // A store with no memory of earlier saves has to compare the desk with the folder itself.
        // Whatever the store under test skipped by mistake therefore shows up as a write here.
        auto fresh = std::make_unique<Library>(folder, Library::Options {false, fs});
        const Desk loaded = fresh->load(GridShape::standard);
        // Cleared after the load, so that the save alone is judged. This also drops what the
        // caller had recorded, so a test must check its own changes before it calls this.
        fs->changes.clear();
        // A copy, so that the desk stays settled by the store under test.
        const Desk copy = desk;
        EXPECT_TRUE(fresh->save(copy)) << where;
        EXPECT_TRUE(fs->changes.isEmpty()) << where << ": " << fs->changes.join("\n").toStdString();
        // The number of cards is compared and not their ids: it shows a card that has no file, or
        // a file that no card on the desk stands for.
        EXPECT_EQ(idsOf(loaded).size(), idsOf(desk).size()) << where;
    }

    QString folder = makeFolder("save") + "/Pinwick";
    std::shared_ptr<FaultyFileSystem> fs = std::make_shared<FaultyFileSystem>();
};

// Each part makes one kind of change, saves, and compares the whole record. Equal lists mean the
// expected write happened once and nothing else was written, created, renamed or trashed.
TEST_F(SaveTest, OneEditWritesThatCardAloneAndTheArrangementOnlyWhenItChanges)
{
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    // Settles the desk as loaded, so that anything this first save has to write stays out of the
    // records checked below.
    ASSERT_TRUE(lib->save(desk));
    // The card is looked up again at place 5 further down, which holds because neither an edit nor
    // a new colour moves a card within the stack.
    const CardID edited = desk.stack()[5].id;
    const QString file = *lib->fileOf(edited);

    fs->changes.clear();
    // The title stays and a third line is added, so the card's own file is the one thing to write;
    // the arrangement has not changed.
    desk.apply(commands::Edit {edited, note(desk.stack()[5].note.header, {"- one", "two", "three"})});
    ASSERT_TRUE(lib->save(desk));
    EXPECT_EQ(fs->changes, QStringList({"write " + file}));

    fs->changes.clear();
    // Colours are dealt at random: take one the card does not have.
    const CardColor other = desk.stack()[5].color == CardColor::plum ? CardColor::teal : CardColor::plum;
    // Giving the card the colour it already has would leave nothing to write, and the check below
    // would then fail on some runs.
    desk.apply(commands::SetColor {edited, other});
    ASSERT_TRUE(lib->save(desk));
    // A colour belongs to the arrangement in .cards.json, so the card's own file is left alone.
    EXPECT_EQ(fs->changes, QStringList({"write " + folder + "/.cards.json"}));

    fs->changes.clear();
    desk.apply(commands::FlipStack {Direction::next});
    ASSERT_TRUE(lib->save(desk));
    EXPECT_TRUE(fs->changes.isEmpty()) << "the shown page is not saved";

    // A new title keeps a name the program did not make.
    fs->changes.clear();
    // The body becomes empty along with the new title. The one write expected goes to the path the
    // card had before, with no rename beside it.
    desk.apply(commands::Edit {edited, note("a new title")});
    ASSERT_TRUE(lib->save(desk));
    EXPECT_EQ(fs->changes, QStringList({"write " + file}));
    expectSettled(desk, "after a new title");
}

// The typed card starts at place 4 and stands at 5 after the shift, where its neighbour was. A
// store that matched cards with their last saved state by place would compare the wrong pair, and
// could skip the typed card or write over the neighbour.
TEST_F(SaveTest, TypingIntoAStackedCardWhileTheStackShiftsSavesThatCard)
{
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    ASSERT_TRUE(lib->save(desk));
    const CardID typed = desk.stack()[4].id;
    const CardID below = desk.stack()[5].id;
    const QString file = *lib->fileOf(typed);
    const QString header = desk.stack()[4].note.header;
    // Taken before anything is edited, to show at the end that the neighbour's file never took on
    // other text.
    const QByteArray belowBefore = fileBytes(*lib->fileOf(below));

    desk.apply(commands::Edit {typed, note(header, {"first"})});
    ASSERT_TRUE(lib->save(desk));
    // A card lands on top: every stacked card moves down one place.
    desk.apply(commands::AddFromTool {note("from a tool"), std::nullopt, t0, Landing::top, false});
    // Settles the new card and the shifted order, so that the loop below records the typing alone.
    ASSERT_TRUE(lib->save(desk));
    // Two rounds, because the second starts from a save that itself had just one card to write.
    for (const QString& text : {u"second"_s, u"third"_s}) {
        fs->changes.clear();
        desk.apply(commands::Edit {typed, note(header, {text})});
        ASSERT_TRUE(lib->save(desk));
        EXPECT_EQ(fs->changes, QStringList({"write " + file})) << text.toStdString();
        EXPECT_EQ(fileBytes(file), note(header, {text}).markdown().toUtf8());
    }
    EXPECT_EQ(desk.card(typed)->note, note(header, {"third"}));
    // Confirms that the shift took place; without it the test would prove nothing about moved
    // cards.
    EXPECT_EQ(desk.stack()[5].id, typed);
    EXPECT_EQ(fileBytes(*lib->fileOf(below)), belowBefore);
    expectSettled(desk, "after typing");
}

// The desk is not touched between the failed save and the next one. A store that skipped work
// merely because the desk equals the one it was last given would lose both changes here.
TEST_F(SaveTest, WhatAFailedSaveLeftIsTriedAgainThoughTheDeskStaysTheSame)
{
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    ASSERT_TRUE(lib->save(desk));
    const CardID edited = desk.stack()[2].id;
    desk.apply(commands::Edit {edited, note(desk.stack()[2].note.header, {"changed"})});
    desk.apply(commands::SetColor {
        edited, desk.stack()[2].color == CardColor::teal ? CardColor::sage : CardColor::teal});
    // Fails "write" operations alone, with an I/O error. A failed operation is not put in changes,
    // since the hook is asked before the record is made.
    fs->fail = [](const QString& op, const QString&) -> std::optional<FsStatus> {
        return op == "write" ? std::optional(FsStatus::failure(EIO)) : std::nullopt;
    };
    EXPECT_FALSE(lib->save(desk));
    fs->fail = nullptr;
    fs->changes.clear();
    ASSERT_TRUE(lib->save(desk));
    // The two writes are the card's file for the new text and .cards.json for the new colour.
    EXPECT_EQ(fs->changes.size(), 2) << fs->changes.join("\n").toStdString();
    expectSettled(desk, "after the retry");
}

TEST_F(SaveTest, AFileChangedOutsideIsWrittenBackAfterARescan)
{
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    ASSERT_TRUE(lib->save(desk));
    // Another program rewrote a card; the desk keeps its own text.
    const QString file = *lib->fileOf(desk.stack()[0].id);
    putFile(file, note("elsewhere").markdown().toUtf8());
    // The rescan shows the store that the file differs, but its result is not handed to the desk
    // with SyncFiles. The desk still holds its old text, so the next save has to write it back
    // even though the desk itself has not changed.
    ASSERT_TRUE(lib->rescan());
    fs->changes.clear();
    ASSERT_TRUE(lib->save(desk));
    EXPECT_EQ(fs->changes, QStringList({"write " + file}));
}

// A seeded run of the commands a desk sees, saved after each: every save
// leaves nothing for a save of everything to do.
TEST_F(SaveTest, EverySaveOfASeededRunLeavesTheFolderSettled)
{
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    // The fixed seed makes a failing step come up again on the next run. The distribution's
    // results are left to the standard library, so another library may give another run.
    std::mt19937 rng(77);
    // Both ends are included: pick(0, 8) has nine results, of which 0 to 2 edit a card and 8 falls
    // to the default.
    const auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    QDateTime at = t0;
    for (int step = 0; step < 60; ++step) {
        const QList<CardID> ids = idsOf(desk);
        // With no card left pick would get the range 0 to -1, which the distribution does not
        // allow, so an id that stands for no card is used. The commands then run against an
        // unknown id.
        const CardID some = ids.isEmpty() ? CardID("none") : ids[pick(0, int(ids.size()) - 1)];
        // With two saves the second meets a desk that has just been saved, and must succeed as
        // well.
        const int saves = pick(1, 2);
        switch (pick(0, 8)) {
        case 0:
        case 1:
        case 2:
            // Just six titles are dealt among the cards, so several cards come to share one and
            // compete for the same file name.
            desk.apply(commands::Edit {some, note(QStringLiteral("title %1").arg(pick(0, 5)), {"- x", "y"})});
            break;
        case 3:
            desk.apply(commands::SetColor {some, CardColor(pick(0, 7))});
            break;
        case 4:
            desk.apply(commands::Pop {});
            break;
        case 5:
            desk.apply(commands::ReturnToStack {some});
            break;
        case 6:
            desk.apply(commands::Delete {some});
            break;
        case 7:
            // The clock moves one second before each new card, so no two cards made in this run
            // have the same time. The first is made at 9:15:01.
            at = at.addSecs(1);
            desk.apply(commands::New {at});
            break;
        default:
            desk.apply(commands::ShowColors {pick(0, 1) == 1});
            break;
        }
        for (int k = 0; k < saves; ++k)
            ASSERT_TRUE(lib->save(desk)) << "step " << step;
        expectSettled(desk, "step " + std::to_string(step));
        // The checks in expectSettled do not stop the test by themselves. Ending at the first bad
        // step keeps later steps from repeating the same fault.
        if (HasFailure())
            return;
    }
}

} // namespace

// Each row edits the card, saves, lets something happen in the folder, then puts the old text back
// and saves again. The former bytes should return unless another program changed this card's own
// file in between.
TEST_F(SaveTest, AnEditUndoneAfterASaveGivesTheFileBackByteForByte)
{
    // The backslash before the line break is a Markdown hard break. The card's two lines can also
    // be written without it, as two rows below expect, so its return shows that the store went
    // back to the file as read and did not write the text afresh.
    const QByteArray roses = "# Roses\n\nRoses are red,\\\nViolets are blue\n";
    const QString other = folder + QStringLiteral("/card 3.md");
    // What happens in the folder between the save of the edit and the save of its Undo.
    struct Row {
        const char* what;
        std::function<void(Library&, Desk&, CardID, const QString&)> between;
        // The file's bytes after the Undo is saved.
        QByteArray expected;
    };
    // A failed ASSERT leaves just this lambda, so the loop asks HasFatalFailure once the row's
    // step is done.
    const auto rescan = [](Library& lib) { ASSERT_TRUE(lib.rescan()); };
    const Row rows[] = {
        {"nothing", [](Library&, Desk&, CardID, const QString&) {}, roses},
        {"another card edited on another computer",
            [&](Library& lib, Desk&, CardID, const QString&) {
                putFile(other, note(u"card 3"_s, {"- one", "two", "three"}).markdown().toUtf8());
                rescan(lib);
            },
            roses},
        {"another program appending to another card",
            [&](Library& lib, Desk&, CardID, const QString&) {
                QFile f(other);
                ASSERT_TRUE(f.open(QIODevice::Append));
                f.write("more\n");
                // Closing writes out QFile's buffer; a rescan before that could miss the added
                // line.
                f.close();
                rescan(lib);
            },
            roses},
        {"a conflict file appearing",
            [&](Library& lib, Desk&, CardID, const QString&) {
                // Named the way Syncthing names the losing side of a conflict, and belonging to
                // card 3, so the card under test is not concerned.
                putFile(folder + u"/card 3.sync-conflict-20240307-091600-BBBBBBB.md"_s,
                    note(u"card 3"_s, {"- one", "two", "four"}).markdown().toUtf8());
                rescan(lib);
            },
            roses},
        // The file as read is kept however many saves come after it.
        {"nine more saves",
            [](Library& lib, Desk& desk, CardID id, const QString&) {
                // The number at the end, 0 to 8, makes each text a new one, so that each of the
                // nine saves has something to write.
                for (int k = 0; k < 9; ++k) {
                    desk.apply(commands::Edit {
                        id, note(u"Roses"_s, {"Roses are red,Violets are blue " + QString::number(k)})});
                    ASSERT_TRUE(lib.save(desk));
                }
            },
            roses},
        // What another program wrote in the card's own file starts its history afresh.
        {"the card's own file changed by another program, met by a rescan",
            [&](Library& lib, Desk& desk, CardID id, const QString& file) {
                // The added "!" makes the file differ from what the last save wrote. The desk then
                // takes the same text, and from there the Undo gives both lines without the
                // backslash.
                putFile(file, "# Roses\n\nRoses are red,Violets are blue!\n");
                rescan(lib);
                desk.apply(commands::Edit {id, note(u"Roses"_s, {"Roses are red,Violets are blue!"})});
                ASSERT_TRUE(lib.save(desk));
            },
            "# Roses\n\nRoses are red,\nViolets are blue\n"},
        {"the card's own file changed by another program, met by the save",
            [&](Library&, Desk&, CardID, const QString& file) {
                // Neither the store nor the desk hears of the change here, so the save of the Undo
                // is the first to meet it.
                putFile(file, "# Roses\n\nRoses are red,Violets are blue!\n");
            },
            "# Roses\n\nRoses are red,\nViolets are blue\n"},
        {"the card's own file written again with the same bytes",
            [&](Library&, Desk&, CardID, const QString& file) {
                // Removing first makes this a new file with the very bytes the edit's save wrote.
                // The card's history goes by content, so the backslash still comes back.
                QFile::remove(file);
                putFile(file, "# Roses\n\nRoses are red,Violets are blue\n");
            },
            roses},
    };
    putFile(folder + QStringLiteral("/card 5.md"), roses);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // The rows share one folder, so the files they touch are put back here, and a new store is
        // made so that nothing the last one held in memory carries over.
        putFile(folder + QStringLiteral("/card 5.md"), roses);
        putFile(other, note(u"card 3"_s, {"- one", "two"}).markdown().toUtf8());
        QFile::remove(folder + u"/card 3.sync-conflict-20240307-091600-BBBBBBB.md"_s);
        auto lib = library();
        Desk desk = lib->load(GridShape::standard);
        // The card is found by its title, as the test does not count on a place in the stack. If
        // it is missing, at ends equal to the size and the ASSERT stops before the index is used.
        qsizetype at = 0;
        while (at < desk.stack().size() && desk.stack()[at].note.header != u"Roses")
            ++at;
        ASSERT_LT(at, desk.stack().size());
        const CardID id = desk.stack()[at].id;
        // A copy, because the edit below changes the card in the stack.
        const Note read = desk.stack()[at].note;
        const QString file = *lib->fileOf(id);
        // Reads the file anew at each call. A file that cannot be opened gives empty bytes, which
        // match none of the expected contents.
        const auto bytes = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // Backspace joins the lines, a save writes them joined, and Ctrl+Z brings back the card as read.
        desk.apply(commands::Edit {id, note(u"Roses"_s, {"Roses are red,Violets are blue"})});
        ASSERT_TRUE(lib->save(desk));
        EXPECT_EQ(bytes(), QByteArray("# Roses\n\nRoses are red,Violets are blue\n"));
        row.between(*lib, desk, id, file);
        if (HasFatalFailure())
            return;
        // The Undo reaches the store as an ordinary edit carrying the old title and body, so it is
        // up to the store to find the bytes that go with them.
        desk.apply(commands::Edit {id, Note {read.header, read.body}});
        ASSERT_TRUE(lib->save(desk));
        EXPECT_EQ(bytes(), row.expected);
    }
}

// Here the old bytes cannot always come back whole. In the address case the first step changes
// "Call first." to "Call first!", the second splits the first paragraph and so drops one
// backslash, and the third joins it again. The result needs that backslash back but must keep the
// "!", so it matches a file the store wrote and not the one it read.
TEST_F(SaveTest, EditsAroundABackslashBreakGiveTheFileBackThroughEarlierSaves)
{
    // Each card's lines after each edit, and its file after the save that follows; the store keeps the
    // files it wrote before, which a save takes lines back from.
    struct Step {
        // An empty string stands for the blank line between two paragraphs.
        QStringList lines;
        QByteArray after;
    };
    const QByteArray roses = "# Roses\n\nRoses are red,\\\nViolets are blue\n";
    const QByteArray address = "# Address\n\nJane Roe\\\n42 Elm Street\\\nSpringfield\n\nCall first.\n";
    const struct {
        const char* what;
        QString name;
        QByteArray file;
        QList<Step> steps;
    } cases[] = {
        // A backslash left at its paragraph's end would show; Ctrl+Z gives it back.
        {"the line after a backslash break deleted, then Ctrl+Z", "poem.md", roses,
            {{{"Roses are red,"}, "# Roses\n\nRoses are red,\n"},
                {{"Roses are red,", "Violets are blue"}, roses}}},
        {"Return at the end of a backslash line after an earlier save, then Backspace", "address.md", address,
            {{{"Jane Roe", "42 Elm Street", "Springfield", "", "Call first!"},
                 "# Address\n\nJane Roe\\\n42 Elm Street\\\nSpringfield\n\nCall first!\n"},
                {{"Jane Roe", "", "42 Elm Street", "Springfield", "", "Call first!"},
                    "# Address\n\nJane Roe\n\n42 Elm Street\\\nSpringfield\n\nCall first!\n"},
                {{"Jane Roe", "42 Elm Street", "Springfield", "", "Call first!"},
                    "# Address\n\nJane Roe\\\n42 Elm Street\\\nSpringfield\n\nCall first!\n"}}},
    };
    // Both files are in place before the one load, so the two cases run on the same store and
    // desk.
    for (const auto& c : cases)
        putFile(folder + QStringLiteral("/") + c.name, c.file);
    auto lib = library();
    Desk desk = lib->load(GridShape::standard);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Taken from the file itself, so the edits below keep the title and change the lines
        // alone.
        const QString header = Note::fromMarkdown(QString::fromUtf8(c.file)).header;
        qsizetype at = 0;
        while (at < desk.stack().size() && desk.stack()[at].note.header != header)
            ++at;
        ASSERT_LT(at, desk.stack().size());
        const CardID id = desk.stack()[at].id;
        const QString file = *lib->fileOf(id);
        const auto bytes = [&] {
            QFile f(file);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        // The store is not renewed between steps, since each step may need the files written by
        // the steps before it.
        for (const Step& step : c.steps) {
            desk.apply(commands::Edit {id, note(header, step.lines)});
            ASSERT_TRUE(lib->save(desk));
            EXPECT_EQ(bytes().toStdString(), step.after.toStdString());
        }
    }
}
