/*
 * Checks the state behind the card list: which pile is shown, which cards are ticked, where a
 * Shift-click starts and which previews are open. No window is involved. Cards arrive through
 * update(), one pile at a time, and show() picks the pile that clicks and toggles work on. Ticks
 * and the anchor belong to the shown pile alone, while open previews are kept for all piles, and
 * each update drops whatever no longer exists.
 */
#include "manage/ManageList.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

using SelectAll = ManageList::SelectAll;

CardID id(const char16_t* raw)
{
    return CardID(QString::fromUtf16(raw));
}

// Makes one card for each name, with the name as both id and title and no body. Given a shelf, the
// card's file is the name plus .md on that shelf, so A becomes A.md; otherwise it is a top file
// made from the id.
PileList listOf(std::initializer_list<const char16_t*> ids, std::optional<Shelf> shelf = std::nullopt)
{
    QList<PileCard> cards;
    for (const char16_t* raw : ids) {
        const CardFile file
            = shelf ? CardFile::shelved(*shelf, QString::fromUtf16(raw) + u".md"_s) : CardFile::top(id(raw));
        cards.append(PileCard {id(raw), file, Note {QString::fromUtf16(raw), {}}});
    }
    return PileList::of(cards);
}

const Pile current = Pile::current();
const Pile backlog = Pile::shelf(Shelf::backlog);
const Pile archive = Pile::shelf(Shelf::archive);

// Ticks are kept as a set, so the expected value is one too and the order of clicks plays no part.
QSet<CardID> ids(std::initializer_list<const char16_t*> raws)
{
    QSet<CardID> set;
    for (const char16_t* raw : raws)
        set.insert(id(raw));
    return set;
}

} // namespace

TEST(ManageList, ClicksAndShiftClicks)
{
    // A new list shows Current, so the update fills the shown pile without a call to show().
    ManageList list;
    list.update(current, listOf({u"A", u"B", u"C", u"D", u"E"}));

    // A Shift-click before any plain click behaves like a plain click.
    list.click(id(u"C"), true);
    EXPECT_EQ(list.ticked, ids({u"C"}));
    EXPECT_EQ(list.anchor, id(u"C"));
    // A second plain click unticks, and the card stays the anchor.
    list.click(id(u"C"), false);
    EXPECT_TRUE(list.ticked.isEmpty());
    EXPECT_EQ(list.anchor, id(u"C"));

    // B, then Shift-click D: B, C, D; a further Shift-click on A adds A, B stays the anchor.
    list.click(id(u"B"), false);
    list.click(id(u"D"), true);
    EXPECT_EQ(list.ticked, ids({u"B", u"C", u"D"}));
    list.click(id(u"A"), true);
    EXPECT_EQ(list.ticked, ids({u"A", u"B", u"C", u"D"}));
    EXPECT_EQ(list.anchor, id(u"B"));
    // A Shift-click never unticks.
    list.click(id(u"C"), true);
    EXPECT_EQ(list.ticked, ids({u"A", u"B", u"C", u"D"}));
    // Four of the five cards are ticked, and E is not.
    EXPECT_EQ(list.selectAll(), SelectAll::mixed);

    // A card that is not shown changes nothing, not even the anchor.
    list.click(id(u"Z"), false);
    EXPECT_EQ(list.ticked, ids({u"A", u"B", u"C", u"D"}));
    EXPECT_EQ(list.anchor, id(u"B"));

    // The anchor leaves the list: the next Shift-click is a plain click.
    list.update(current, listOf({u"A", u"C", u"D", u"E"}));
    EXPECT_EQ(list.anchor, std::nullopt);
    // The tick on B went with its card, while the other three stayed through the update.
    EXPECT_EQ(list.ticked, ids({u"A", u"C", u"D"}));
    list.click(id(u"E"), true);
    EXPECT_EQ(list.ticked, ids({u"A", u"C", u"D", u"E"}));
    EXPECT_EQ(list.anchor, id(u"E"));
    // The list has four cards now, so four ticks are all of them.
    EXPECT_EQ(list.selectAll(), SelectAll::all);
}

TEST(ManageList, TickedCardsFollowTheListOrder)
{
    ManageList list;
    list.update(current, listOf({u"A", u"B", u"C"}));
    // Clicked in the order C, A, but given back as A, C. Whatever works through the ticked cards
    // thus follows the order on screen.
    list.click(id(u"C"), false);
    list.click(id(u"A"), false);
    EXPECT_EQ(list.tickedInOrder(), (QList<CardID> {id(u"A"), id(u"C")}));
    ASSERT_EQ(list.tickedCards().size(), 2);
    EXPECT_EQ(list.tickedCards()[1].note.header, u"C");
}

TEST(ManageList, SelectAllAndToggleAll)
{
    ManageList list;
    // No value means there is nothing to select, which differs from none, where cards exist but
    // aren't ticked. In that state toggleAll() does nothing.
    EXPECT_EQ(list.selectAll(), std::nullopt); // not read yet
    list.toggleAll();
    EXPECT_TRUE(list.ticked.isEmpty());

    list.update(current, listOf({}));
    EXPECT_EQ(list.selectAll(), std::nullopt); // empty
    list.show(backlog);
    list.update(backlog, PileList::unreadableList());
    EXPECT_EQ(list.selectAll(), std::nullopt); // unreadable
    list.toggleAll();
    EXPECT_TRUE(list.ticked.isEmpty());

    // The same pile can be read again. The fresh list replaces the unreadable one, and selecting
    // works as usual.
    list.update(backlog, listOf({u"A", u"B"}, Shelf::backlog));
    EXPECT_EQ(list.selectAll(), SelectAll::none);
    list.toggleAll();
    EXPECT_EQ(list.ticked, ids({u"A", u"B"}));
    EXPECT_EQ(list.selectAll(), SelectAll::all);
    list.toggleAll();
    EXPECT_TRUE(list.ticked.isEmpty());
    list.click(id(u"B"), false);
    EXPECT_EQ(list.selectAll(), SelectAll::mixed);
    // From a mixed state the toggle ticks the rest and doesn't clear. Only a full selection is
    // cleared.
    list.toggleAll();
    EXPECT_EQ(list.ticked, ids({u"A", u"B"}));
    EXPECT_EQ(list.anchor, id(u"B")); // toggling all leaves the anchor alone
}

TEST(ManageList, ShowingAnotherPile)
{
    ManageList list;
    list.update(current, listOf({u"A", u"B"}));
    list.update(archive, listOf({u"X"}, Shelf::archive));
    // An open preview is known by its pile and card together, so rows of both piles can be open at
    // once.
    list.open = {ManageList::Row {current, id(u"A")}, ManageList::Row {archive, id(u"X")}};
    list.click(id(u"A"), false);

    // Showing the pile that is already shown changes nothing, so the tick and the anchor remain.
    list.show(current);
    EXPECT_EQ(list.ticked, ids({u"A"}));
    EXPECT_EQ(list.anchor, id(u"A"));

    // Another pile clears the ticks and the anchor, which could otherwise point at cards out of
    // sight. The open previews survive, to be found again on return.
    list.show(archive);
    EXPECT_EQ(list.shown, archive);
    EXPECT_TRUE(list.ticked.isEmpty());
    EXPECT_EQ(list.anchor, std::nullopt);
    EXPECT_EQ(list.open.size(), 2);
    // The cards come from the update made before Archive was shown, since each pile's list is kept
    // whether it is on screen or not.
    EXPECT_EQ(list.shownCards().size(), 1);
}

TEST(ManageList, UpdatePrunesWhatNoLongerExists)
{
    ManageList list;
    list.update(current, listOf({u"A", u"B", u"C"}));
    list.update(backlog, listOf({u"A", u"X"}, Shelf::backlog));
    // Card A is open in both piles, which shows whether pruning one pile leaves the other's row
    // alone.
    list.open = {ManageList::Row {current, id(u"A")}, ManageList::Row {current, id(u"B")},
        ManageList::Row {backlog, id(u"A")}, ManageList::Row {backlog, id(u"X")}};
    list.click(id(u"A"), false);
    list.click(id(u"B"), false);

    // A pile that is not shown: its open rows are pruned, ticks and anchor stay.
    list.update(backlog, listOf({u"X"}, Shelf::backlog));
    EXPECT_EQ(list.ticked, ids({u"A", u"B"}));
    EXPECT_EQ(list.anchor, id(u"B"));
    // Only A in Backlog has gone. The row for A in Current stays, as that pile wasn't updated.
    EXPECT_EQ(list.open,
        (QSet<ManageList::Row> {ManageList::Row {current, id(u"A")}, ManageList::Row {current, id(u"B")},
            ManageList::Row {backlog, id(u"X")}}));

    // The shown pile loses B: its tick, anchor and preview go.
    list.update(current, listOf({u"A", u"C"}));
    EXPECT_EQ(list.ticked, ids({u"A"}));
    EXPECT_EQ(list.anchor, std::nullopt);
    EXPECT_EQ(list.open,
        (QSet<ManageList::Row> {ManageList::Row {current, id(u"A")}, ManageList::Row {backlog, id(u"X")}}));

    // The shown pile becomes unreadable: nothing stays ticked.
    list.click(id(u"C"), false);
    list.update(current, PileList::unreadableList());
    EXPECT_TRUE(list.ticked.isEmpty());
    EXPECT_EQ(list.anchor, std::nullopt);
    // An unreadable pile counts as having no cards, so its open rows go as well. The Backlog row
    // isn't touched.
    EXPECT_EQ(list.open, (QSet<ManageList::Row> {ManageList::Row {backlog, id(u"X")}}));
}

TEST(ManageList, Destinations)
{
    struct Case {
        Pile shown;
        QList<Location> destinations;
    };
    // The shown pile is left out and the rest keep one order: Current, Backlog, Archive, then the
    // Trash. The buttons can rely on that order.
    const Case cases[] = {
        {current, {Location::pile(backlog), Location::pile(archive), Location::trash()}},
        {backlog, {Location::pile(current), Location::pile(archive), Location::trash()}},
        {archive, {Location::pile(current), Location::pile(backlog), Location::trash()}},
    };
    for (const Case& c : cases) {
        // A fresh list with no update: the destinations depend only on the shown pile, so they are
        // known before any card is read.
        ManageList list;
        list.show(c.shown);
        EXPECT_EQ(list.destinations(), c.destinations);
    }
}
