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
// Another computer's line above the one it grew into: the card holds only the grown one.
const Note grownBelow = note({"- on", "- one", "- typed"});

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
    {"editedInPlaceWithALineAboveTheOneItGrewInto",
        [](const QString& f) { putFile(in(f, plan), bytes(grownBelow)); },
        {{plan, bytes(typed)}, {"Plan — " + second + ".md", bytes(grownBelow)}},
        {ReturningCard {CardID(second), grownBelow, std::nullopt, std::nullopt}}, {}, {}},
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
        EXPECT_EQ(desk.stack().first().note, c.kept.first().note) << "the outside version tops the stack";
    }
    fs->changes.clear();
    ASSERT_TRUE(lib->save(desk));
    EXPECT_EQ(cardFiles(), c.files);
    EXPECT_FALSE(lib->changedOutside());
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideChangeDuringTyping, testing::ValuesIn(outsideCases),
    [](const auto& info) { return std::string(info.param.name); });

// The desk over time, driven as the desk controller drives the store.
class Timeline : public OutsideChangesTest {
public:
    void popOut()
    {
        desk.apply(commands::ShowStacked {planID});
        desk.apply(commands::Pop {});
        ASSERT_EQ(desk.popped().size(), 1);
    }
    // The user types in the card: its text is under the keys.
    void type(const Note& n)
    {
        desk.apply(commands::Edit {planID, n});
        lib->setBeingTyped({planID});
    }
    void pause() { lib->setBeingTyped({}); }
    // The user's caret is in a card, nothing typed yet.
    void focus(const CardID& id) { lib->setBeingTyped({id}); }
    void wait(qint64 ms) { clockMs += ms; }
    // A sync engine's pull: the new version into a temporary file, the card
    // file removed, then the temporary file renamed to its name.
    void removeForReplacing(const QString& name, const QByteArray& b)
    {
        putFile(at(".syncthing." + name + ".tmp"), b);
        QFile::remove(at(name));
    }
    void removeForReplacing(const QString& name, const Note& n) { removeForReplacing(name, bytes(n)); }
    void renameIn(const QString& name)
    {
        ASSERT_TRUE(QFile::rename(at(".syncthing." + name + ".tmp"), at(name)));
    }
    void replace(const QString& name, const QByteArray& b)
    {
        removeForReplacing(name, b);
        renameIn(name);
    }
    void replace(const QString& name, const Note& n) { replace(name, bytes(n)); }
    void arrive(const QString& name, const Note& n) { putFile(at(name), bytes(n)); }
    // A sync engine resolving a conflict against this desk: the card's file renamed aside.
    void setAside(const QString& name) { ASSERT_TRUE(QFile::rename(at(name), at(conflictOf(name)))); }
    static QString conflictOf(const QString& name)
    {
        return name.chopped(3) + ".sync-conflict-20240307-091600-BBBBBBB.md";
    }
    void remove(const QString& name) { QFile::remove(at(name)); }
    // The same in two steps, the other version moved in first: the file set aside keeps its stamp.
    void holdAside(const QString& name) { ASSERT_TRUE(QFile::rename(at(name), at(".syncthing.aside.tmp"))); }
    void setAsideHeld(const QString& name)
    {
        ASSERT_TRUE(QFile::rename(at(".syncthing.aside.tmp"), at(conflictOf(name))));
    }
    // A save, and the desk takes in what it met.
    void save()
    {
        ASSERT_TRUE(lib->save(desk));
        takeNews();
    }
    // Outside changes taken in: a save, then the folder read again.
    void intake()
    {
        save();
        look();
    }
    // The folder read again with no save before.
    void look()
    {
        const auto notes = lib->rescan();
        ASSERT_TRUE(notes);
        desk.apply(commands::SyncFiles {*notes});
        takeNews();
    }
    // The texts of the desk's cards, sorted.
    QStringList deskTexts() const
    {
        QStringList texts;
        for (const PoppedCard& popped : desk.popped())
            texts << popped.card.note.markdown();
        for (const Card& card : desk.stack())
            texts << card.note.markdown();
        texts.sort();
        return texts;
    }
    // The texts of the card files, the sync engine's conflict copies left out.
    QStringList fileTexts() const
    {
        QStringList texts;
        const QMap<QString, QByteArray> files = cardFiles();
        for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
            if (!it.key().contains(".sync-conflict-"))
                texts << Note::fromMarkdown(QString::fromUtf8(it.value())).markdown();
        }
        texts.sort();
        return texts;
    }
};

struct TimelineCase {
    const char* name;
    std::function<void(Timeline&)> run;
    // The card's text at the end; none when it left the desk.
    std::optional<Note> card;
    // Every card file at the end.
    QMap<QString, QByteArray> files;
};

void PrintTo(const TimelineCase& c, std::ostream* os)
{
    *os << c.name;
}

const Note otherOne = note({"- other one"});
const Note otherTwo = note({"- other one other two"});
const Note otherThree = note({"- other one other two other three"});
const Note typedMore = note({"- one", "- typed", "- more"});
const Note typedAgain = note({"- one", "- typed", "- more", "- again"});
// The kept copy as someone changed it in its own file.
const Note copyEdited = note({"- other one", "- edited there"});
const QString copy = "Plan — " + second + ".md";
const Note theirsTyped = note({"- one", "- theirs", "- and more"});
const Note arrived = note({"- arrived"}, "New");
const QString newerConflict = plan.chopped(3) + ".sync-conflict-20240307-091601-BBBBBBB.md";
const Note editedThere = note({"- one", "- edited there"});
const QByteArray editedThereCrlf = bytes(editedThere).replace("\n", "\r\n");
const Note editedThereAndMore = note({"- one", "- edited there", "- and more"});
const Note typedAndTheirs = note({"- one", "- typed", "- theirs"});
// A conflict copy of a card this desk never had (deleted on the other computer, say).
const QString copyOfGone = "Gone — 2024-03-07 091400.sync-conflict-20240307-091600-BBBBBBB.md";
const Note goneWords = note({"- words of a card gone"}, "Gone");
// The file a desk gives the words of the engine's copy of the card: named from the copy, so that every
// desk reading the copy makes the same one.
const QString fromCopy = "Plan — 2024-03-07 091600.md";

const QList<TimelineCase> timelineCases = {
    // The copy follows the other side, and the save walk after that leaves it so.
    {"aFullSaveWalkAfterAFollowedCopy",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.replace(plan, otherOne);
            t.save();
            t.arrive("New.md", arrived);
            t.intake();
            t.type(typedMore);
            t.replace(plan, otherTwo);
            t.intake();
        },
        typedMore, {{plan, bytes(typedMore)}, {copy, bytes(otherTwo)}, {"New.md", bytes(arrived)}}},
    // The other side's versions in three saves in a row, the desk taking in each follow in between.
    {"aCopyThatFollowsInThreeSaves",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.replace(plan, otherOne);
            t.save();
            t.type(typedMore);
            t.replace(plan, otherTwo);
            t.save();
            t.type(typedAgain);
            t.replace(plan, otherThree);
            t.save();
        },
        typedAgain, {{plan, bytes(typedAgain)}, {copy, bytes(otherThree)}}},
    // A version the copy already holds, delivered late: no copy of its own.
    {"anOlderVersionArrivingAfterAFollow",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.replace(plan, otherOne);
            t.save();
            t.type(typedMore);
            t.replace(plan, otherTwo);
            t.save();
            t.type(typedAgain);
            t.replace(plan, otherOne);
            t.save();
        },
        typedAgain, {{plan, bytes(typedAgain)}, {copy, bytes(otherTwo)}}},
    // The copy's own file changed since it was written: a later version never goes over it.
    {"aCopyChangedInItsFileIsNotFollowed",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.replace(plan, otherOne);
            t.save();
            t.type(typedMore);
            t.replace(copy, copyEdited);
            t.replace(plan, otherTwo);
            t.intake();
        },
        typedMore,
        {{plan, bytes(typedMore)}, {copy, bytes(copyEdited)},
            {"Plan — 2024-03-07 091500 3.md", bytes(otherTwo)}}},
    // The engine set this desk's file aside for the other side's version after the typing paused:
    // the card keeps its words, in its file, and the other version is kept beside it.
    {"aConflictResolvedAgainstThisDeskAfterAPause",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.pause();
            t.wait(2000);
            t.setAside(plan);
            t.intake();
            t.arrive(plan, theirs);
            t.intake();
            t.intake();
        },
        typed,
        {{plan, bytes(typed)}, {"Plan — 2024-03-07 091502.md", bytes(theirs)},
            {Timeline::conflictOf(plan), bytes(typed)}}},
    // The same with the other version moved in before the desk looked.
    {"aConflictResolvedAgainstThisDeskAtOnce",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.pause();
            t.wait(2000);
            t.setAside(plan);
            t.arrive(plan, theirs);
            t.intake();
            t.intake();
        },
        typed,
        {{plan, bytes(typed)}, {"Plan — 2024-03-07 091502.md", bytes(theirs)},
            {Timeline::conflictOf(plan), bytes(typed)}}},
    // The other side's version moved in while the desk paused, and the engine's copy of this desk's
    // text arriving only after the card took that version in: the card gets its own words back.
    {"aConflictResolvedAgainstThisDeskBeforeItsCopyArrived",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.pause();
            t.wait(2000);
            t.replace(plan, theirs);
            t.intake();
            t.arrive(Timeline::conflictOf(plan), typed);
            t.intake();
            t.intake();
        },
        typed,
        {{plan, bytes(typed)}, {"Plan — 2024-03-07 091502.md", bytes(theirs)},
            {Timeline::conflictOf(plan), bytes(typed)}}},
    // The same, but typed in after it took that version in: the card keeps what was typed, and this
    // desk's text gets a file of its own, not only the engine's copy the engine may delete.
    {"aConflictResolvedAgainstThisDeskTypedInBeforeItsCopyArrived",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.pause();
            t.wait(2000);
            t.replace(plan, theirs);
            t.intake();
            t.type(theirsTyped);
            t.save();
            t.arrive(Timeline::conflictOf(plan), typed);
            t.intake();
            t.pause();
            t.intake();
        },
        theirsTyped,
        {{plan, bytes(theirsTyped)}, {fromCopy, bytes(typed)}, {Timeline::conflictOf(plan), bytes(typed)}}},
    // Copies of two texts this desk wrote arriving after the card took the other version in, the older
    // first: the card gets the newer back, never the older, and the older gets a file of its own.
    {"conflictCopiesOfAnOlderAndTheNewestTextArrivingAfterTheOtherVersion",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.type(typedMore);
            t.save();
            t.pause();
            t.wait(2000);
            t.replace(plan, theirs);
            t.intake();
            t.arrive(Timeline::conflictOf(plan), typed);
            t.intake();
            t.arrive(newerConflict, typedMore);
            t.intake();
            t.intake();
        },
        typedMore,
        {{plan, bytes(typedMore)}, {fromCopy, bytes(typed)}, {"Plan — 2024-03-07 091502.md", bytes(theirs)},
            {Timeline::conflictOf(plan), bytes(typed)}, {newerConflict, bytes(typedMore)}}},
    // The same when the other desk already keeps this desk's text in a card of its own: the card takes
    // the engine's choice in, as the other desk does, and neither writes its text back.
    {"aConflictResolvedAgainstThisDeskWhoseTextAnotherCardKeeps",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.pause();
            t.arrive("Plan — 2024-03-07 091459.md", typed);
            t.intake();
            t.wait(2000);
            t.setAside(plan);
            t.arrive(plan, theirs);
            t.intake();
            t.intake();
        },
        theirs,
        {{plan, bytes(theirs)}, {"Plan — 2024-03-07 091459.md", bytes(typed)},
            {Timeline::conflictOf(plan), bytes(typed)}}},
    // Once the card's save met the version moved in, the card no longer keeps its own text: a later
    // edit on the other computer is taken in as any outside change is.
    {"aConflictResolvedAgainstThisDeskThenAnEditThere",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.pause();
            t.wait(2000);
            t.setAside(plan);
            t.arrive(plan, theirs);
            t.intake();
            t.intake();
            t.wait(1000);
            t.replace(plan, editedThere);
            t.intake();
        },
        editedThere,
        {{plan, bytes(editedThere)}, {"Plan — 2024-03-07 091502.md", bytes(theirs)},
            {Timeline::conflictOf(plan), bytes(typed)}}},
    // The engine's copy of this desk's text arriving after the card took in a version that holds it:
    // nothing goes back, no copy is made, and the card takes a later edit there in as any outside change.
    {"aConflictCopyOfTextTheVersionTakenInHolds",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.pause();
            t.wait(2000);
            t.holdAside(plan);
            t.arrive(plan, typedMore);
            t.intake();
            t.setAsideHeld(plan);
            t.intake();
            t.intake();
            t.wait(1000);
            t.replace(plan, editedThere);
            t.intake();
        },
        editedThere, {{plan, bytes(editedThere)}, {Timeline::conflictOf(plan), bytes(typed)}}},
    // The copy of this desk's newest text and a later version that holds it, met in one look: the card
    // takes that version in, and no copy is made.
    {"aConflictCopyArrivingWithALaterVersionThatHoldsIt",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.pause();
            t.wait(2000);
            t.replace(plan, theirs);
            t.intake();
            t.replace(plan, typedAndTheirs);
            t.arrive(Timeline::conflictOf(plan), typed);
            t.intake();
            t.intake();
        },
        typedAndTheirs, {{plan, bytes(typedAndTheirs)}, {Timeline::conflictOf(plan), bytes(typed)}}},
    // The card took the other version in and is typed in, nothing new in it yet, when the engine's copy
    // of this desk's text arrives: the text under the keys stays, and the copy's words get a file.
    // The engine set the other computer's versions aside, this desk's text winning in the card's file:
    // their lines go into one copy, which takes the lines of the next one too, though that one lacks
    // the first (the other computer took this desk's text in between).
    {"theOtherComputersVersionsSetAsideGoIntoOneCopy",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.arrive(Timeline::conflictOf(plan), note({"- one", "- b1"}));
            t.intake();
            t.type(typedMore);
            t.arrive(newerConflict, note({"- one", "- typed", "- b2"}));
            t.intake();
            t.pause();
            t.intake();
        },
        typedMore,
        {{plan, bytes(typedMore)}, {fromCopy, bytes(note({"- one", "- b1", "- typed", "- b2"}))},
            {Timeline::conflictOf(plan), bytes(note({"- one", "- b1"}))},
            {newerConflict, bytes(note({"- one", "- typed", "- b2"}))}}},
    {"aConflictCopyArrivingWhileTheCardIsTypedIn",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.save();
            t.pause();
            t.wait(2000);
            t.replace(plan, theirs);
            t.intake();
            t.type(theirs);
            t.arrive(Timeline::conflictOf(plan), typed);
            t.intake();
            t.pause();
            t.intake();
        },
        theirs,
        {{plan, bytes(theirs)}, {fromCopy, bytes(typed)}, {Timeline::conflictOf(plan), bytes(typed)}}},
    // A copy of a card this desk never had, its words in no card: they get a file of their own, even
    // when the folder is read twice before the save.
    {"aConflictCopyOfNoCardWithWordsNoCardHolds",
        [](Timeline& t) {
            t.arrive(copyOfGone, goneWords);
            t.intake();
            t.intake();
        },
        asRead,
        {{plan, bytes(asRead)}, {"Gone — 2024-03-07 091600.md", bytes(goneWords)},
            {copyOfGone, bytes(goneWords)}}},
    {"aConflictCopyOfNoCardReadTwiceBeforeASave",
        [](Timeline& t) {
            t.arrive(copyOfGone, goneWords);
            t.look();
            t.look();
            t.save();
            t.intake();
        },
        asRead,
        {{plan, bytes(asRead)}, {"Gone — 2024-03-07 091600.md", bytes(goneWords)},
            {copyOfGone, bytes(goneWords)}}},
    // The other desk's conflict copy of a text this card holds: no card of its own.
    // Another desk's file of the copy's words arrives while the copy's card is under the keys: the card
    // stays until the typing pauses, then leaves, its words in that file.
    {"aConflictCopyUnderTheKeysWhenItsOwnFileArrives",
        [](Timeline& t) {
            t.arrive(copyOfGone, goneWords);
            t.look();
            t.focus(CardID(copyOfGone.chopped(3)));
            t.arrive("Gone — 2024-03-07 091600.md", goneWords);
            t.look();
            t.save();
            t.pause();
            t.intake();
        },
        asRead,
        {{plan, bytes(asRead)}, {"Gone — 2024-03-07 091600.md", bytes(goneWords)},
            {copyOfGone, bytes(goneWords)}}},
    {"aConflictCopyOfTextTheCardHolds",
        [](Timeline& t) {
            t.popOut();
            t.type(typed);
            t.arrive(Timeline::conflictOf(plan), asRead);
            t.intake();
            t.pause();
            t.intake();
        },
        typed, {{plan, bytes(typed)}, {Timeline::conflictOf(plan), bytes(asRead)}}},
    // The engine's copy arrives before the card's file takes the version it holds: a card while no other
    // holds its words, none once the card's file holds them, the same bytes or the same text in others.
    {"aConflictCopyWhoseWordsTheCardsFileTakesLater",
        [](Timeline& t) {
            t.arrive(Timeline::conflictOf(plan), editedThere);
            t.intake();
            t.replace(plan, editedThere);
            t.intake();
        },
        editedThere, {{plan, bytes(editedThere)}, {Timeline::conflictOf(plan), bytes(editedThere)}}},
    {"aConflictCopyWhoseTextTheCardsFileTakesLaterInOtherBytes",
        [](Timeline& t) {
            t.arrive(Timeline::conflictOf(plan), editedThere);
            t.intake();
            t.replace(plan, editedThereCrlf);
            t.intake();
        },
        editedThere, {{plan, editedThereCrlf}, {Timeline::conflictOf(plan), bytes(editedThere)}}},
    {"aConflictCopyWhoseTextTheCardsFileTakesLaterWithMore",
        [](Timeline& t) {
            t.arrive(Timeline::conflictOf(plan), editedThere);
            t.intake();
            t.replace(plan, editedThereAndMore);
            t.intake();
        },
        editedThereAndMore,
        {{plan, bytes(editedThereAndMore)}, {Timeline::conflictOf(plan), bytes(editedThere)}}},
    {"aFileMissingForOneRescan",
        [](Timeline& t) {
            t.removeForReplacing(plan, theirs);
            t.intake();
            t.wait(100);
            t.renameIn(plan);
            t.intake();
        },
        theirs, {{plan, bytes(theirs)}}},
    {"aFileMissingForOneRescanWhileTheCardIsTypedInAfter",
        [](Timeline& t) {
            t.removeForReplacing(plan, theirs);
            t.intake();
            t.type(typed);
            t.wait(100);
            t.renameIn(plan);
            t.intake();
            t.pause();
            t.intake();
        },
        typed, {{plan, bytes(typed)}, {copy, bytes(theirs)}}},
    {"aFileGoneForAWatcherRound",
        [](Timeline& t) {
            t.remove(plan);
            t.intake();
            t.wait(250);
            t.intake();
        },
        std::nullopt, {}},
    // The other side's older version delivered late, read while the card is typed in.
    {"anOlderVersionReadWhileTyping",
        [](Timeline& t) {
            t.type(note({"- one two three"}));
            t.save();
            t.replace(plan, note({"- one two"}));
            t.intake();
            t.pause();
            t.intake();
        },
        note({"- one two three"}), {{plan, bytes(note({"- one two three"}))}}},
};

class OutsideChangesOverTime : public Timeline, public testing::WithParamInterface<TimelineCase> { };

TEST_P(OutsideChangesOverTime, LoseNoWordAndTheDeskShowsTheFiles)
{
    const TimelineCase& c = GetParam();
    c.run(*this);
    if (HasFatalFailure())
        return;
    const Card* card = desk.card(planID);
    ASSERT_EQ(card != nullptr, c.card.has_value());
    if (card) {
        EXPECT_EQ(card->note, *c.card);
    }
    EXPECT_EQ(cardFiles(), c.files);
    EXPECT_EQ(deskTexts(), fileTexts());
    // Settled: more rounds change nothing.
    pause();
    wait(1000);
    intake();
    intake();
    EXPECT_EQ(cardFiles(), c.files);
    EXPECT_EQ(deskTexts(), fileTexts());
    EXPECT_FALSE(lib->changedOutside());
    EXPECT_TRUE(log.lines().isEmpty()) << log.lines().join("\n").toStdString();
}

INSTANTIATE_TEST_SUITE_P(Cases, OutsideChangesOverTime, testing::ValuesIn(timelineCases),
    [](const auto& info) { return std::string(info.param.name); });

// A line another program added to the card's file, set aside by the engine for the other computer's
// version: the card takes that version, and the set-aside words show until a card holds them.
TEST_F(Timeline, WordsSetAsideThatTheCardShowedButNoLongerHoldsShow)
{
    replace(plan, note({"- one", "- b1"}));
    intake();
    wait(2000);
    setAside(plan);
    arrive(plan, note({"- one two"}));
    intake();
    intake();
    EXPECT_EQ(deskTexts(), QStringList({note({"- one", "- b1"}).markdown(), note({"- one two"}).markdown()}));
    arrive("Plan — 2024-03-07 091600.md", note({"- one", "- b1"}));
    look();
    EXPECT_EQ(deskTexts(), fileTexts());
}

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

// A sync engine removes the arrangement, or sets it aside as a conflict copy, before it renames another
// version in: it is written again only when a look a watcher round later misses it too, never over the
// version renamed in.
TEST_F(Timeline, TheArrangementGoneIsWrittenAgainOnlyWhenItStaysGone)
{
    const QByteArray ours = fileBytes(at(".cards.json"));
    ASSERT_FALSE(ours.isEmpty());
    const QByteArray theirs = ours + "\n";
    const struct {
        const char* what;
        std::optional<QByteArray> renamedIn;
    } cases[] = {{"deleted", std::nullopt}, {"another version renamed in", theirs}};
    for (const auto& c : cases) {
        ASSERT_TRUE(QFile::remove(at(".cards.json")));
        EXPECT_TRUE(lib->changedOutside()) << c.what;
        ASSERT_TRUE(lib->save(desk));
        EXPECT_FALSE(QFile::exists(at(".cards.json"))) << c.what << ": not written at once";
        EXPECT_TRUE(lib->looksForMissingFiles()) << c.what;
        if (c.renamedIn)
            putFile(at(".cards.json"), *c.renamedIn);
        wait(250);
        lib->changedOutside();
        ASSERT_TRUE(lib->save(desk));
        EXPECT_EQ(fileBytes(at(".cards.json")), c.renamedIn.value_or(ours)) << c.what;
        EXPECT_FALSE(lib->looksForMissingFiles()) << c.what;
        EXPECT_FALSE(lib->changedOutside()) << c.what;
    }
}

TEST_F(Timeline, WhatCountsAsAnOutsideChange)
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
        // Back to what the store knows; a file missing is looked for again a watcher round later.
        ASSERT_TRUE(lib->rescan());
        if (lib->looksForMissingFiles()) {
            EXPECT_TRUE(lib->changedOutside()) << c.what << ", still missed";
            wait(250);
            ASSERT_TRUE(lib->rescan());
        }
        EXPECT_FALSE(lib->changedOutside()) << c.what << ", once read";
    }
}

// The folder a start finds holds a sync engine's conflict copies: each is met as a rescan meets it. A copy
// whose text a card holds makes no card; one with words no card holds is a card whose next save gives
// them a file of their own. The copies stay as the engine left them.
TEST(ConflictCopiesAtStart, AreMetAsARescanMeetsThem)
{
    const QString copyOfPlan = Timeline::conflictOf(plan);
    const QString laterCopyOfPlan = plan.chopped(3) + ".sync-conflict-20240307-091601-BBBBBBB.md";
    const QString keptCopy = "Plan — 2024-03-07 091502.md";
    // The files the copies' words get, named from the copies.
    const QString fresh = "Plan — 2024-03-07 091600.md";
    const QString freshFromLater = "Plan — 2024-03-07 091601.md";
    const struct {
        const char* what;
        QMap<QString, Note> files;
        // The texts of the desk's cards after its first save, and the files it wrote.
        QList<Note> cards;
        QMap<QString, Note> written;
    } cases[] = {
        {"a copy of an earlier text of the card", {{plan, typed}, {copyOfPlan, asRead}}, {typed}, {}},
        {"a copy of the card's text", {{plan, typed}, {copyOfPlan, typed}}, {typed}, {}},
        {"a copy of a text a kept copy holds", {{plan, theirs}, {keptCopy, typed}, {copyOfPlan, typed}},
            {theirs, typed}, {}},
        {"a copy with words no card holds", {{plan, theirs}, {copyOfPlan, typed}}, {theirs, typed},
            {{fresh, typed}}},
        {"a copy of a card file that is gone", {{copyOfPlan, typed}}, {typed}, {{fresh, typed}}},
        {"two copies of the same words", {{plan, theirs}, {copyOfPlan, typed}, {laterCopyOfPlan, typed}},
            {theirs, typed}, {{fresh, typed}}},
        {"a copy that another copy holds",
            {{plan, theirs}, {copyOfPlan, typed}, {laterCopyOfPlan, typedMore}}, {theirs, typedMore},
            {{freshFromLater, typedMore}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString folder = makeFolder("copies") + "/Pinwick";
        QDir().mkpath(folder);
        for (auto it = c.files.constBegin(); it != c.files.constEnd(); ++it)
            putFile(folder + u'/' + it.key(), bytes(it.value()));
        Library lib(folder, Library::Options {false, FileSystem::standard(), [] { return t0; }});
        Desk desk = lib.load(GridShape::standard);
        EXPECT_FALSE(lib.changedOutside());
        ASSERT_TRUE(lib.save(desk));
        const Library::OutsideNews news = lib.takeNews();
        for (const auto& [from, to] : news.renamed) {
            const Note n = desk.card(from)->note;
            desk.apply(commands::Delete {from});
            desk.apply(commands::Restore {{ReturningCard {to, n, std::nullopt, std::nullopt}}});
        }
        const auto texts = [](QList<Note> notes) {
            QStringList list;
            for (const Note& n : notes)
                list << n.markdown();
            list.sort();
            return list;
        };
        QList<Note> shown;
        for (const Card& card : desk.stack())
            shown << card.note;
        EXPECT_EQ(texts(shown), texts(c.cards));
        QMap<QString, QByteArray> expected;
        for (auto it = c.files.constBegin(); it != c.files.constEnd(); ++it)
            expected.insert(it.key(), bytes(it.value()));
        for (auto it = c.written.constBegin(); it != c.written.constEnd(); ++it)
            expected.insert(it.key(), bytes(it.value()));
        QMap<QString, QByteArray> found;
        for (const QString& name : QDir(folder).entryList({"*.md"}, QDir::Files))
            found.insert(name, fileBytes(folder + u'/' + name));
        EXPECT_EQ(found, expected);
        // Settled: the folder read again gives the same cards, and the next save writes nothing.
        EXPECT_FALSE(lib.changedOutside());
        const auto notes = lib.rescan();
        ASSERT_TRUE(notes);
        EXPECT_EQ(texts(notes->values()), texts(c.cards));
        desk.apply(commands::SyncFiles {*notes});
        ASSERT_TRUE(lib.save(desk));
        EXPECT_TRUE(lib.takeNews().isEmpty());
        EXPECT_FALSE(lib.changedOutside());
    }
}

// Two desks meet the same conflict copy of a card neither has, a second apart: on two computers (each its
// own folder), or two reads of one folder before either saves. Both give its words the same file, so the
// sync engine sees one; a desk that finds that file there with the words makes no other. A file of that
// name with other words keeps them, and the copy's words take the next number.
TEST(ConflictCopies, EveryDeskGivesACopysWordsTheSameFile)
{
    const QString own = "Gone — 2024-03-07 091600.md";
    const struct {
        const char* what;
        bool oneFolder;
        // The second desk starts only after the first saved.
        bool secondStartsLater;
        // A file of that name with other words was there before.
        bool nameTaken;
    } cases[] = {
        {"two folders", false, false, false},
        {"one folder read twice", true, false, false},
        {"one folder, the second start after the first save", true, true, false},
        {"two folders, the name taken by other words", false, false, true},
    };
    const Note otherWords = note({"- other words"}, "Gone");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const QString first = makeFolder("desks") + "/Pinwick";
        const QString second = c.oneFolder ? first : makeFolder("desks") + "/Pinwick";
        for (const QString& folder : {first, second}) {
            QDir().mkpath(folder);
            putFile(folder + u'/' + copyOfGone, bytes(goneWords));
            if (c.nameTaken)
                putFile(folder + u'/' + own, bytes(otherWords));
        }
        struct Side {
            std::unique_ptr<Library> lib;
            Desk desk;
        };
        const auto open = [](const QString& folder, const QDateTime& now) {
            Side side {std::make_unique<Library>(
                           folder, Library::Options {false, FileSystem::standard(), [now] { return now; }}),
                Desk()};
            side.desk = side.lib->load(GridShape::standard);
            return side;
        };
        const auto save = [](Side& side) {
            ASSERT_TRUE(side.lib->save(side.desk));
            const Library::OutsideNews news = side.lib->takeNews();
            for (const auto& [from, to] : news.renamed) {
                const Note n = side.desk.card(from)->note;
                side.desk.apply(commands::Delete {from});
                side.desk.apply(commands::Restore {{ReturningCard {to, n, std::nullopt, std::nullopt}}});
            }
            for (const CardID& id : news.left)
                side.desk.apply(commands::Delete {id});
        };
        Side a = open(first, t0);
        std::optional<Side> b;
        if (!c.secondStartsLater)
            b = open(second, t0.addSecs(1));
        save(a);
        if (!b)
            b = open(second, t0.addSecs(1));
        save(*b);
        // Each folder's own files: one holds the copy's words, under the same name in both.
        const auto holding = [&](const QString& folder) {
            QStringList names;
            for (const QString& name : QDir(folder).entryList({"*.md"}, QDir::Files)) {
                if (name != copyOfGone && fileBytes(folder + u'/' + name) == bytes(goneWords))
                    names << name;
            }
            return names;
        };
        const QStringList expected {c.nameTaken ? "Gone — 2024-03-07 091600 2.md" : own};
        EXPECT_EQ(holding(first), expected);
        EXPECT_EQ(holding(second), expected);
        for (const QString& folder : {first, second}) {
            EXPECT_EQ(fileBytes(folder + u'/' + copyOfGone), bytes(goneWords)) << "the copy is the engine's";
            if (c.nameTaken) {
                EXPECT_EQ(fileBytes(folder + u'/' + own), bytes(otherWords));
            }
        }
        // Each desk shows the words once, as a card of that file, and is settled.
        for (Side* side : {&a, &*b}) {
            const auto notes = side->lib->rescan();
            ASSERT_TRUE(notes);
            side->desk.apply(commands::SyncFiles {*notes});
            EXPECT_EQ(std::count(notes->begin(), notes->end(), goneWords), 1);
            EXPECT_EQ(side->desk.stack().size(), notes->size());
            save(*side);
            EXPECT_FALSE(side->lib->changedOutside());
        }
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
