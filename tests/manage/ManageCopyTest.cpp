/*
 * Checks the wording shown to the user for moves, saves, deletions and failures against one table
 * of expected sentences. The shift() helper builds the result of a move without moving anything,
 * since the wording depends only on the places, the number of cards moved and the reasons others
 * stayed. A change to any sentence in ManageCopy has to be matched here letter for letter.
 */
#include "manage/ManageCopy.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// The Trash is a location but not a pile, so it has a constructor of its own, while the other
// three wrap a pile.
const Location current = Location::pile(Pile::current());
const Location backlog = Location::pile(Pile::shelf(Shelf::backlog));
const Location archive = Location::pile(Pile::shelf(Shelf::archive));
const Location trash = Location::trash();

// Builds a result with the given number of moved cards, m0, m1 and so on, and one stayed card for
// each reason, s0, s1 and so on. So shift(current, archive, 1, {nameTaken}) stands for two cards,
// of which one moved.
Shift shift(Location from, Location to, int moved, QList<StayReason> stayed)
{
    Shift s {from, to, {}, {}};
    for (int i = 0; i < moved; ++i)
        s.moved.append(
            Shift::Moved {CardFile::top(CardID(u"m%1"_s.arg(i))), Note {}, std::nullopt, std::nullopt});
    // The reasons keep their order, which matters because the message quotes only the first of
    // them.
    for (qsizetype i = 0; i < stayed.size(); ++i)
        s.stayed.append(Shift::Stayed {CardID(u"s%1"_s.arg(i)), stayed[i]});
    return s;
}

StayReason because(StayReason::Case c)
{
    return StayReason::of(c);
}

using R = StayReason::Case;
using W = DocumentFailure::WriteReason;

} // namespace

TEST(ManageCopy, Sentences)
{
    // Pairs the sentence ManageCopy gives with the one wanted. Both are worked out while the table
    // is built, before the loop compares anything.
    struct Case {
        QString got;
        const char16_t* want;
    };
    // Positions come in counted from 0 and are shown from 1, so movedTo(2, 5) reads 3 of 5. Large
    // numbers have no separators: 1234, not 1,234. One card and several need different verbs and
    // pronouns, so both are listed. A taken name is reported with the place the cards were going
    // to, which is why reason() needs that location. For an undo, the shift runs in the direction
    // of the return, from archive back to current. A move of no cards gives an empty message.
    const Case cases[] = {
        {ManageCopy::movedTo(0, 4), u"Moved to 1 of 4"},
        {ManageCopy::movedTo(2, 5), u"Moved to 3 of 5"},
        {ManageCopy::movedTo(1233, 2000), u"Moved to 1234 of 2000"},
        {ManageCopy::orderRow(u"Groceries"_s, 1, 4), u"Groceries, 2 of 4"},
        {ManageCopy::saved(u"Notes.docx"_s, 0), u"Saved \u201CNotes.docx\u201D."},
        {ManageCopy::saved(u"Notes.docx"_s, 1),
            u"Saved \u201CNotes.docx\u201D. 1 card was gone, so it isn't in it."},
        {ManageCopy::saved(u"Ideas.md"_s, 12),
            u"Saved \u201CIdeas.md\u201D. 12 cards were gone, so they aren't in it."},
        {ManageCopy::deleteQuestion(1).title, u"Delete this card?"},
        {ManageCopy::deleteQuestion(1).body, u"It goes to the Trash."},
        {ManageCopy::deleteQuestion(2).title, u"Delete 2 cards?"},
        {ManageCopy::deleteQuestion(2).body, u"They go to the Trash."},
        {ManageCopy::deleteQuestion(1500).title, u"Delete 1500 cards?"},
        {ManageCopy::couldNotSave(DocumentFailure::nothingToSave()),
            u"There was nothing to save: every card is empty or gone."},
        {ManageCopy::couldNotSave(DocumentFailure::couldNotWrite(u"Ideas.docx"_s, W::notAllowed)),
            u"Pinwick couldn't save \u201CIdeas.docx\u201D: the system didn't let Pinwick write to that "
            u"folder. "
            u"Choose another one, or check the folder's permissions."},
        {ManageCopy::couldNotSave(DocumentFailure::couldNotWrite(u"Ideas.docx"_s, W::noRoom)),
            u"Pinwick couldn't save \u201CIdeas.docx\u201D: the disk is full."},
        {ManageCopy::couldNotSave(DocumentFailure::couldNotWrite(u"a.md"_s, W::folderGone)),
            u"Pinwick couldn't save \u201Ca.md\u201D: that folder is gone."},
        {ManageCopy::couldNotSave(DocumentFailure::couldNotWrite(u"a.md"_s, W::other)),
            u"Pinwick couldn't save \u201Ca.md\u201D: the system refused to write the file."},
        {ManageCopy::reason(StayReason::shelfUnreadable(Shelf::backlog), current),
            u"Pinwick can't open the Backlog folder"},
        {ManageCopy::reason(StayReason::shelfUnreadable(Shelf::archive), current),
            u"Pinwick can't open the Archive folder"},
        {ManageCopy::reason(because(R::notSaved), archive), u"Pinwick can't save your notes right now"},
        {ManageCopy::reason(because(R::folderUnread), archive),
            u"Pinwick couldn't read your notes at launch"},
        {ManageCopy::reason(because(R::gone), archive), u"its file is no longer where it was"},
        {ManageCopy::reason(because(R::nameTaken), archive), u"Archive already has a file with its name"},
        {ManageCopy::reason(because(R::nameTaken), backlog), u"Backlog already has a file with its name"},
        {ManageCopy::reason(because(R::nameTaken), current), u"Current already has a file with its name"},
        {ManageCopy::reason(because(R::nameTaken), trash), u"the Trash already has a file with its name"},
        {ManageCopy::reason(because(R::alreadyCurrent), current), u"Current already has this card"},
        {ManageCopy::reason(because(R::failed), trash), u"the system refused to move its file"},
        {ManageCopy::message(shift(current, archive, 3, {})), u"3 cards moved to Archive."},
        {ManageCopy::message(shift(current, trash, 2, {})), u"2 cards moved to the Trash."},
        {ManageCopy::message(shift(backlog, current, 1, {})), u"1 card moved to Current."},
        {ManageCopy::message(shift(backlog, archive, 0, {because(R::gone)})),
            u"1 card stayed in Backlog: its file is no longer where it was."},
        {ManageCopy::message(shift(current, archive, 1, {because(R::nameTaken)})),
            u"1 card moved to Archive. 1 card stayed in Current: Archive already has a file with its name."},
        // Only the first reason is given; the count covers every card that stayed.
        {ManageCopy::message(shift(archive, current, 0, {because(R::alreadyCurrent), because(R::gone)})),
            u"2 cards stayed in Archive: Current already has this card."},
        {ManageCopy::message(shift(current, backlog, 0, {})), u""},
        {ManageCopy::undoMessage(shift(archive, current, 0, {because(R::notSaved), because(R::notSaved)}))
                .value_or(u"-"_s),
            u"2 cards couldn't come back: Pinwick can't save your notes right now."},
        {ManageCopy::undoMessage(shift(trash, backlog, 0, {because(R::nameTaken)})).value_or(u"-"_s),
            u"1 card couldn't come back: Backlog already has a file with its name."},
        {ManageCopy::undoMessage(shift(archive, current, 4, {})).value_or(u"-"_s), u"-"},
    };
    // undoMessage() gives no value when every card came back, and the table turns that into a
    // dash. This keeps it apart from an empty sentence, which would also be a value.
    for (const Case& c : cases)
        EXPECT_EQ(c.got, QString::fromUtf16(c.want));
    // The question for one card and the one for two must compare as different, so that a
    // comparison notices when the count changes the wording.
    EXPECT_NE(ManageCopy::deleteQuestion(1), ManageCopy::deleteQuestion(2));
}
