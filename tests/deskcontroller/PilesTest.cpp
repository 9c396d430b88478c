/*
 * Checks how cards move between the desk, the shelves and the Trash, and how a tool's cards are
 * added, by comparing the files in a real folder with the desk in memory and with the result
 * handed back. Queued work runs only when a test takes it from world.later or calls runLater(),
 * and timers fire only through advance(). Each test therefore decides what happens between two
 * turns of a move, before a save, or before a window is redrawn.
 */
#include "FakeDesk.h"

#include <QDir>
#include <QFile>
#include <QJsonObject>
#include <QRegularExpression>

#include <gtest/gtest.h>

namespace pinwick::test {
namespace {

using namespace commands;

// The test framework builds a new object for each test, so every test gets its own folder, world
// and controller.
class PilesTest : public ::testing::Test, public DeskFixture {
protected:
    const CardID alpha {QStringLiteral("alpha")};
    const CardID beta {QStringLiteral("beta")};
    const CardID gamma {QStringLiteral("gamma")};

    // Leaves alpha and beta on the desktop at slots 0 and 1 and gamma, which has no slot, in the
    // stack. The clock moves on so that timers set by the start fire first, and the change record
    // is then emptied, so it holds only what the test itself causes.
    DeskController& startWithThree()
    {
        putCard("alpha", "# Alpha\n- one\n", 0);
        putCard("beta", "# Beta\n", 1);
        putCard("gamma", "# Gamma\n");
        DeskController& c = start();
        world.advance(1000);
        files->changes.clear();
        return c;
    }
};

TEST_F(PilesTest, ACardMovedToArchiveAndUndoneReturnsWithItsPlaceColourAndText)
{
    DeskController& c = startWithThree();
    // The colour and slot differ from those at the start, so an undo that fell back to the
    // starting state would be caught.
    c.send(SetColor {alpha, CardColor::plum});
    c.send(Move {Movable::card(alpha), Place::slot(Slot {12})});

    const Shift moved = c.shift({alpha}, Pile::current(), Location::pile(Pile::shelf(Shelf::archive)));
    ASSERT_EQ(moved.moved.size(), 1);
    EXPECT_TRUE(moved.stayed.isEmpty());
    EXPECT_FALSE(world.card(alpha)) << "its window is retired";
    EXPECT_TRUE(QFile::exists(folder + "/Archive/alpha.md"));
    EXPECT_FALSE(QFile::exists(folder + "/alpha.md"));

    // Undo works from the Shift that the move returned, so the caller has to keep it.
    const Shift back = c.undo(moved);
    ASSERT_EQ(back.moved.size(), 1);
    EXPECT_TRUE(back.stayed.isEmpty());
    // Two again: alpha has rejoined beta, while gamma is in the stack.
    ASSERT_EQ(c.desk().popped().size(), 2);
    const PoppedCard* returned = nullptr;
    for (const PoppedCard& p : c.desk().popped()) {
        if (p.card.id == alpha)
            returned = &p;
    }
    ASSERT_TRUE(returned);
    EXPECT_EQ(returned->place, Place::slot(Slot {12}));
    EXPECT_EQ(returned->card.color, CardColor::plum);
    EXPECT_EQ(returned->card.note, noteOf("# Alpha\n- one\n"));
    ASSERT_TRUE(world.card(alpha));
    EXPECT_TRUE(world.card(alpha)->visible);
    EXPECT_TRUE(QFile::exists(folder + "/alpha.md"));
}

// A hundred cards to Archive a few per turn, with what a user and other programs may do between turns,
// and back again: no file lost or overwritten, each byte where it belongs.
TEST_F(PilesTest, AMoveOfManyCardsAcrossTurnsAndItsUndoKeepEveryFile)
{
    QStringList names;
    for (int i = 0; i < 100; ++i) {
        // The number appears twice, plain and padded to two digits: card 5 is "Card 5 — 2024-01-01
        // 000005.md". Chopping three characters removes ".md" and leaves the stem.
        names << QStringLiteral("Card %1 — 2024-01-01 0000%2.md").arg(i).arg(i, 2, 10, QChar(u'0'));
        putCard(names.last().chopped(3), QStringLiteral("# Card %1\n- thing %1\n").arg(i));
    }
    // Archive already has card 3's name, and card 5's in other letter case.
    QDir().mkpath(folder + "/Archive");
    putFile(folder + "/Archive/" + names[3], "theirs");
    putFile(folder + "/Archive/" + names[5].chopped(3) + ".MD", "twin");
    // Has to come before start(), which copies the value into the services. With zero, a move
    // takes one step per turn, which leaves room to act between turns.
    world.moveTurn = std::chrono::milliseconds(0);
    DeskController& c = start();
    world.advance(1000);
    QHash<QString, QByteArray> bytes;
    // Read after the start, so later comparisons are with the files as the desk had them just
    // before the move.
    for (const QString& name : names)
        bytes[name] = fileBytes(folder + u'/' + name);
    QList<CardID> ids;
    for (const Card& card : c.desk().stack())
        ids << card.id;
    ASSERT_EQ(ids.size(), 100);
    // The identity is the part after the dash: for card 5 it is "2024-01-01 000005".
    const auto idOf = [&](int i) { return CardID(names[i].chopped(3).split(QStringLiteral(" — ")).last()); };
    // Runs a single queued call, which is one turn, and does nothing when the queue is empty.
    const auto step = [&] {
        if (!world.later.isEmpty())
            world.later.takeFirst()();
    };
    const Location archive = Location::pile(Pile::shelf(Shelf::archive));

    std::optional<Shift> moved;
    c.shiftLater(ids, Pile::current(), archive, [&](const Shift& shift) { moved = shift; });
    step();
    step();
    // Two turns are not enough for a hundred cards, so what follows really happens in the middle
    // of the move.
    ASSERT_TRUE(c.isMoving());
    ASSERT_FALSE(moved);
    // Between turns: another program writing a card file, the save timer, typing in a card not
    // moved yet (unsaved when its turn comes), and a second move, which waits for the first.
    putFile(folder + u'/' + names[60], "# Card 60\n- written outside\n");
    // The outside text becomes the expected content: the move must carry it along, not put back
    // what the desk had read earlier.
    bytes[names[60]] = "# Card 60\n- written outside\n";
    world.advance(3000);
    const Note typed = noteOf("# Card 70\n- typed while it moved\n");
    c.send(Edit {idOf(70), typed});
    std::optional<Shift> second;
    // Card 3 can't enter Archive, where its name is taken, so it is still on the desk when this
    // second move starts, and Backlog has room for it.
    c.shiftLater({idOf(3)}, Pile::current(), Location::pile(Pile::shelf(Shelf::backlog)),
        [&](const Shift& shift) { second = shift; });
    // Counts the two turns already taken above.
    int turns = 2;
    // Also stops on an empty queue, so a move that stalls fails the check below instead of looping
    // for ever.
    while (!moved && !world.later.isEmpty()) {
        step();
        ++turns;
    }
    ASSERT_TRUE(moved);
    EXPECT_GT(turns, 3);
    EXPECT_FALSE(second) << "the second move starts on a later turn";
    // Runs the remaining turns, those of the second move included.
    world.runLater();
    ASSERT_TRUE(second);
    EXPECT_EQ(second->moved.size(), 1);

    ASSERT_EQ(moved->stayed.size(), 2);
    EXPECT_EQ(moved->stayed[0].id, idOf(3));
    EXPECT_EQ(moved->stayed[1].id, idOf(5));
    for (const Shift::Stayed& s : moved->stayed)
        EXPECT_EQ(s.reason, StayReason::of(StayReason::Case::nameTaken));
    // The hundred cards less the two whose names were taken.
    EXPECT_EQ(moved->moved.size(), 98);
    EXPECT_EQ(fileBytes(folder + "/Archive/" + names[3]), "theirs");
    EXPECT_EQ(fileBytes(folder + "/Backlog/" + names[3]), bytes[names[3]]);
    EXPECT_EQ(fileBytes(folder + "/Archive/" + names[5].chopped(3) + ".MD"), "twin");
    // Compared as a parsed note, since this file was written from the typed text and the bytes
    // noted earlier are out of date.
    EXPECT_EQ(Note::fromMarkdown(QString::fromUtf8(fileBytes(folder + "/Archive/" + names[70]))), typed);
    for (int i = 0; i < 100; ++i) {
        // Card 3 went to Backlog, card 5 never left the desk, and card 70 was checked above.
        if (i == 3 || i == 5 || i == 70)
            continue;
        EXPECT_EQ(fileBytes(folder + "/Archive/" + names[i]), bytes[names[i]]) << i;
    }
    // Card 5 is the only one of the hundred left in the folder, and so the only one in the stack.
    EXPECT_EQ(namesIn(folder).filter(".md"), QStringList({names[5]}));
    EXPECT_EQ(c.desk().stack().size(), 1);

    // Back again, with a save between its turns: the files already back are kept.
    std::optional<Shift> back;
    // Undoes the first move only, so card 3 stays in Backlog, where the second move put it.
    c.undoLater(*moved, [&](const Shift& shift) { back = shift; });
    step();
    step();
    ASSERT_TRUE(c.isMoving());
    // A card still on the desk is edited and saved meanwhile: the cards already back are no leavers.
    const Note five = noteOf("# Card 5\n- typed while the others came back\n");
    c.send(Edit {idOf(5), five});
    // Lets the save run while some cards are back and others are still in Archive. A save that
    // took the returned files for those of removed cards would lose them.
    world.advance(3000);
    while (!back && !world.later.isEmpty())
        step();
    ASSERT_TRUE(back);
    world.runLater();
    // Lets a save that follows the undo finish too, so the files are compared in their final
    // state.
    world.advance(3000);
    EXPECT_TRUE(back->stayed.isEmpty());
    EXPECT_EQ(back->moved.size(), 98);
    for (int i = 0; i < 100; ++i) {
        if (i == 3)
            continue;
        // Both were written from typed text, so they are compared as notes; the others must match
        // byte for byte.
        if (i == 70 || i == 5)
            EXPECT_EQ(Note::fromMarkdown(QString::fromUtf8(fileBytes(folder + u'/' + names[i]))),
                i == 5 ? five : typed);
        else
            EXPECT_EQ(fileBytes(folder + u'/' + names[i]), bytes[names[i]]) << i;
    }
    // Only the two files that were there before the move remain. The pattern lists both letter
    // cases because the twin ends in ".MD".
    EXPECT_EQ(namesIn(folder + "/Archive").filter(QRegularExpression("\\.(md|MD)$")),
        QStringList({names[3], names[5].chopped(3) + ".MD"}));
    // The 98 that came back and card 5, which never left; card 3 is in Backlog.
    EXPECT_EQ(c.desk().stack().size(), 99);
    // The card whose file was written outside comes back with what the file says.
    const Card* sixty = c.desk().card(idOf(60));
    ASSERT_TRUE(sixty);
    EXPECT_EQ(sixty->note, noteOf("# Card 60\n- written outside\n"));
}

TEST_F(PilesTest, AShiftToTheSamePileTouchesNoFile)
{
    DeskController& c = startWithThree();
    c.shift({alpha}, Pile::current(), Location::pile(Pile::shelf(Shelf::backlog)));
    files->changes.clear();
    c.send(FlipStack {Direction::next}); // something to save, if a save ran
    // With the same source and target the result is empty on both sides: the card counts neither
    // as moved nor as stayed.
    const Shift same = c.shift({CardID(QStringLiteral("alpha"))}, Pile::shelf(Shelf::backlog),
        Location::pile(Pile::shelf(Shelf::backlog)));
    EXPECT_TRUE(same.moved.isEmpty());
    EXPECT_TRUE(same.stayed.isEmpty());
    EXPECT_TRUE(files->changes.isEmpty()) << files->changes.join("\n").toStdString();
}

TEST_F(PilesTest, AVanishedFileIsGoneWhileTheOthersMove)
{
    DeskController& c = startWithThree();
    c.shift({alpha, beta}, Pile::current(), Location::pile(Pile::shelf(Shelf::backlog)));
    // Removed behind the controller's back, so the loss shows only when the move back looks for
    // the file. It must not hold up beta, which is in the same request.
    ASSERT_TRUE(QFile::remove(folder + "/Backlog/alpha.md"));

    const Shift back = c.shift({alpha, beta}, Pile::shelf(Shelf::backlog), Location::pile(Pile::current()));
    ASSERT_EQ(back.moved.size(), 1);
    ASSERT_EQ(back.stayed.size(), 1);
    EXPECT_EQ(back.stayed[0].id, alpha);
    EXPECT_EQ(back.stayed[0].reason, StayReason::of(StayReason::Case::gone));
    EXPECT_TRUE(QFile::exists(folder + "/beta.md"));

    // A desk card that left the desk meanwhile is gone too.
    const Shift fromDesk = c.shift({alpha, gamma}, Pile::current(), Location::trash());
    ASSERT_EQ(fromDesk.stayed.size(), 1);
    EXPECT_EQ(fromDesk.stayed[0].id, alpha);
    EXPECT_EQ(fromDesk.stayed[0].reason, StayReason::of(StayReason::Case::gone));
    EXPECT_EQ(fromDesk.moved.size(), 1);
}

TEST_F(PilesTest, NothingMovesWhenTheSaveBeforeTheMoveFails)
{
    DeskController& c = startWithThree();
    writesFail = true;
    // The edit gives the move something to save first. When that save fails, alpha stays as well,
    // although it has no edit of its own: the whole request is held back.
    c.send(Edit {beta, noteOf("# Beta, unsaved\n")});
    const Shift shift = c.shift({alpha, beta}, Pile::current(), Location::trash());
    EXPECT_TRUE(shift.moved.isEmpty());
    ASSERT_EQ(shift.stayed.size(), 2);
    for (const Shift::Stayed& s : shift.stayed)
        EXPECT_EQ(s.reason, StayReason::of(StayReason::Case::notSaved));
    EXPECT_EQ(c.desk().popped().size(), 2);
}

// A card deleted in its window leaves the desk once its file is in the Trash. Where no Trash takes the
// file, the card stays where it was, also after the next save, and the notice names the Trash.
TEST_F(PilesTest, ADeletedCardLeavesOnlyWhenItsFileReachesTheTrash)
{
    // The four pairings of where the card lies and whether a Trash takes its file.
    const struct {
        const char* name;
        bool trashes;
        bool stacked;
    } cases[] = {
        {"out on the desktop, trashed", true, false},
        {"stacked, trashed", true, true},
        {"out on the desktop, no Trash", false, false},
        {"stacked, no Trash", false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh folder and world for each case, so neither alerts nor cards carry over. The
        // fixture this test inherits is never started.
        DeskFixture fixture;
        fixture.putCard("alpha", "# Alpha\n- one\n", 0);
        fixture.putCard("gamma", "# Gamma\n");
        DeskController& controller = fixture.start();
        fixture.world.advance(1000);
        const bool trashes = c.trashes;
        // Replaces the fixture's own rule, so writesFail has no effect here. Only the "trash"
        // operation fails; saves go on working, which lets the later save run against a card that
        // had to stay.
        fixture.files->fail = [trashes](const QString& op, const QString&) -> std::optional<FsStatus> {
            if (!trashes && op == "trash")
                return FsStatus::failure(EXDEV);
            return std::nullopt;
        };
        const CardID id = c.stacked ? gamma : alpha;
        const QString file = fixture.folder + (c.stacked ? "/gamma.md" : "/alpha.md");
        if (c.stacked) {
            ASSERT_TRUE(fixture.world.stack);
            // Sent through the hooks the controller gave the window, the way a deletion made in
            // the window arrives.
            fixture.world.stack->hooks.send(Delete {id});
        } else {
            ASSERT_TRUE(fixture.world.card(id));
            fixture.world.card(id)->hooks.send(Delete {id});
        }
        // Long enough for timers to fire after the deletion, so a card that returned or vanished
        // at the next save would show up below.
        fixture.world.advance(5000);
        fixture.world.runLater();

        // Each place starts with exactly one card, so whether it is empty tells whether that card
        // is still there.
        const bool onDesk = c.stacked ? !fixture.controller->desk().stack().isEmpty()
                                      : !fixture.controller->desk().popped().isEmpty();
        EXPECT_EQ(onDesk, !c.trashes);
        EXPECT_EQ(QFile::exists(file), !c.trashes);
        QStringList said;
        for (const AlertSpec& alert : std::as_const(fixture.world.alerts))
            said << alert.message + " " + alert.informative;
        if (c.trashes) {
            EXPECT_TRUE(said.isEmpty()) << said.join('\n').toStdString();
        } else {
            // Exactly one alert, even with the save that came after. The expected text is the
            // message and the informative text joined by a space.
            ASSERT_EQ(said.size(), 1) << said.join('\n').toStdString();
            EXPECT_EQ(said[0],
                "Pinwick can't move the card to the Trash Pinwick couldn't move the card's file to the "
                "Trash, "
                "so the card and its file stay where they are.");
        }
        (void)controller;
    }
}

TEST_F(PilesTest, AnUnreadableShelfKeepsEveryCard)
{
    DeskController& c = startWithThree();
    // A plain file takes the shelf folder's name, so the shelf can't be listed. The reason is then
    // the unreadable shelf, not a missing card.
    putFile(folder + "/Archive", "a file where the shelf should be");
    const Shift shift = c.shift({alpha}, Pile::shelf(Shelf::archive), Location::pile(Pile::current()));
    ASSERT_EQ(shift.stayed.size(), 1);
    EXPECT_EQ(shift.stayed[0].reason, StayReason::shelfUnreadable(Shelf::archive));
}

TEST_F(PilesTest, ListAndReadTheCurrentPileFromMemory)
{
    DeskController& c = startWithThree();
    // Listed with no clock advance in between, so the new text must come from the desk and not
    // wait for a save.
    c.send(Edit {alpha, noteOf("# Alpha edited\n")});
    const PileList current = c.list(Pile::current());
    ASSERT_EQ(current.cards.size(), 3);
    EXPECT_EQ(current.cards[0].id, alpha);
    EXPECT_EQ(current.cards[0].note, noteOf("# Alpha edited\n"));
    EXPECT_EQ(current.cards[1].id, beta);
    EXPECT_EQ(current.cards[2].id, gamma) << "desktop cards first, then the stack";

    // Cards come back in the order asked for, and an unknown identity is left out without an
    // error: three asked for, two returned.
    const QList<PileCard> read = c.read({gamma, CardID(QStringLiteral("nobody")), alpha}, Pile::current());
    ASSERT_EQ(read.size(), 2);
    EXPECT_EQ(read[0].id, gamma);
    EXPECT_EQ(read[1].id, alpha);
}

TEST_F(PilesTest, AddWhileTheSaveFailsKeepsTheCardAndSaysNotSaved)
{
    DeskController& c = startWithThree();
    writesFail = true;
    AddCard card;
    card.title = "From a tool";
    card.body = "- first\n";
    const ToolReply reply = c.add(card, Landing::top);
    EXPECT_TRUE(reply.isError);
    EXPECT_EQ(reply, ToolReply::notSaved("From a tool", folder));
    // The failed save doesn't undo the addition: the card stays on the desk, so a later save can
    // still write it.
    EXPECT_EQ(c.desk().stack().first().note.header, "From a tool");
    EXPECT_TRUE(world.alerts.isEmpty()) << "the alert waits until the reply is out";
    world.runLater();
    EXPECT_EQ(world.alerts.size(), 1);

    writesFail = false;
    AddCard second;
    second.title = "Second";
    EXPECT_EQ(c.add(second, Landing::bottom), ToolReply::added("Second", Landing::bottom));
    EXPECT_EQ(c.desk().stack().last().note.header, "Second");
    // The second card's save also settles the first one's, so nothing is left waiting.
    EXPECT_FALSE(c.savePending());
}

// A tool's card is written and answered before any window shows it: however long the card takes to lay
// out, the answer does not wait for it.
TEST_F(PilesTest, AToolCardIsSavedAndAnsweredBeforeAnyWindowShowsIt)
{
    DeskController& c = startWithThree();
    const qsizetype stackedBefore = world.stack->face->stacked.size();
    AddCard card;
    card.title = "From a tool";
    EXPECT_EQ(c.add(card, Landing::top), ToolReply::added("From a tool", Landing::top));
    EXPECT_EQ(QDir(folder).entryList({"From a tool — *.md"}, QDir::Files).size(), 1);
    // The stack window still has its old face, although the file exists and the reply is made.
    // Drawing waits in the queue until runLater().
    EXPECT_EQ(world.stack->face->stacked.size(), stackedBefore) << "nothing drawn yet";
    world.runLater();
    EXPECT_EQ(world.stack->face->stacked.size(), stackedBefore + 1);
    EXPECT_EQ(world.stack->face->selected->note.header, "From a tool");
}

// What a tool sends is saved clean: no control bytes in the file, no direction mark in its name, and
// half a surrogate pair is U+FFFD in both.
TEST_F(PilesTest, AToolCardIsSavedWithoutControlsOrDirectionMarks)
{
    DeskController& c = startWithThree();
    // The first half of a surrogate pair with no second half, which can't be encoded as UTF-8 on
    // its own.
    const QChar highHalf(char16_t(0xD800));
    const QString title = QStringLiteral("Plan\u0007\u001b") + highHalf + QStringLiteral("\u202Eevil.md");
    // The length is given because the text has a zero byte inside: three letters, the zero, three
    // letters and the escape make 8. Without it the text would end after "one".
    const QString body = QString::fromUtf8("one\0two\u001b", 8) + highHalf + QStringLiteral("\tthree\n");
    const auto parsed = AddCard::parse(QJsonObject {{"title", title}, {"body", body}});
    ASSERT_TRUE(std::holds_alternative<AddCard>(parsed));
    ASSERT_FALSE(c.add(std::get<AddCard>(parsed), Landing::top).isError);

    const QStringList before {"alpha.md", "beta.md", "gamma.md"};
    QStringList added = QDir(folder).entryList({"*.md"}, QDir::Files);
    for (const QString& name : before)
        added.removeAll(name);
    // Taking away the three starting files must leave just the new one, whose name isn't known in
    // advance because of the part after the dash.
    ASSERT_EQ(added.size(), 1) << added.join(", ").toStdString();
    const QString name = added.first();
    // The name loses the two control characters and the direction mark, while the half pair turns
    // into U+FFFD.
    EXPECT_TRUE(name.startsWith(QStringLiteral("Plan\uFFFDevil.md — "))) << name.toStdString();

    QFile file(folder + u'/' + name);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    // The text of the file keeps the direction mark, the bytes E2 80 AE, after U+FFFD as EF BF BD;
    // only the name drops it. The literal is split because the "e" of "evil" would otherwise be
    // read as another hex digit.
    EXPECT_TRUE(bytes.contains("Plan\xEF\xBF\xBD\xE2\x80\xAE"
                               "evil.md"))
        << bytes.toStdString();
    EXPECT_TRUE(bytes.contains("onetwo\xEF\xBF\xBD\tthree")) << bytes.toStdString();
    // A question mark would mean that an encoder had replaced the half pair with its own fallback.
    EXPECT_FALSE(bytes.contains('?')) << bytes.toStdString();
    // Newline and tab are the only control bytes allowed. The cast matters because char may be
    // signed, and the bytes of U+FFFD would then be negative and count as below 0x20.
    for (const char byte : bytes)
        EXPECT_FALSE(uchar(byte) < 0x20 && byte != '\n' && byte != '\t') << int(byte);
}

} // namespace
} // namespace pinwick::test
