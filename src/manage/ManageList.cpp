/*
 * Keeps ticks, the range anchor and open previews in step with the last list read of each pile.
 * The queries go through shownCards(), which is empty for an unread or unreadable pile, so they
 * need no check of their own. Nothing here notifies anyone: the caller changes the state and then
 * reads it again.
 */
#include "manage/ManageList.h"

#include <algorithm>

namespace pinwick {

size_t qHash(const ManageList::Row& row, size_t seed) noexcept
{
    // Hashes the same two members that equality compares, as QSet requires.
    return qHashMulti(seed, row.pile, row.id);
}

QList<PileCard> ManageList::shownCards() const
{
    const auto found = piles.constFind(shown);
    if (found == piles.constEnd() || found->unreadable)
        return {};
    return found->cards;
}

QList<CardID> ManageList::shownIDs() const
{
    QList<CardID> ids;
    for (const PileCard& card : shownCards())
        ids.append(card.id);
    return ids;
}

void ManageList::show(const Pile& pile)
{
    if (pile == shown)
        return;
    shown = pile;
    ticked.clear();
    anchor.reset();
}

void ManageList::click(const CardID& id, bool extending)
{
    const QList<CardID> ids = shownIDs();
    const qsizetype i = ids.indexOf(id);
    if (i < 0)
        return;
    // Without an anchor in the list this is -1, and a Shift-click acts as a plain click.
    const qsizetype j = extending && anchor ? ids.indexOf(*anchor) : -1;
    if (j >= 0) {
        // With the anchor at 4 and a click at 1, rows 1 to 4 are ticked. The anchor stays, so the
        // next Shift-click extends from the same card.
        for (qsizetype k = std::min(i, j); k <= std::max(i, j); ++k)
            ticked.insert(ids[k]);
        return;
    }
    if (!ticked.remove(id))
        ticked.insert(id);
    anchor = id;
}

void ManageList::toggleAll()
{
    if (selectAll() == SelectAll::all) {
        ticked.clear();
        return;
    }
    const QList<CardID> ids = shownIDs();
    ticked = QSet<CardID>(ids.begin(), ids.end());
}

void ManageList::update(const Pile& pile, const PileList& list)
{
    piles.insert(pile, list);
    QSet<CardID> present;
    // An unreadable list leaves this set empty, so the pile loses its previews and, if shown, its
    // ticks and anchor.
    if (!list.unreadable) {
        present.reserve(list.cards.size());
        for (const PileCard& card : list.cards)
            present.insert(card.id);
    }
    open.removeIf([&](const Row& row) { return row.pile == pile && !present.contains(row.id); });
    if (pile == shown) {
        ticked.intersect(present);
        if (anchor && !present.contains(*anchor))
            anchor.reset();
    }
}

std::optional<ManageList::SelectAll> ManageList::selectAll() const
{
    const qsizetype count = shownCards().size();
    if (count == 0)
        return std::nullopt;
    if (ticked.isEmpty())
        return SelectAll::none;
    // Comparing sizes is enough because ticks name only shown cards: 5 of 5 is all, 3 of 5 is
    // mixed.
    return ticked.size() == count ? SelectAll::all : SelectAll::mixed;
}

QList<Location> ManageList::destinations() const
{
    QList<Location> result;
    for (const Pile& pile : Pile::all()) {
        if (pile != shown)
            result.append(Location::pile(pile));
    }
    result.append(Location::trash());
    return result;
}

QList<PileCard> ManageList::tickedCards() const
{
    QList<PileCard> result;
    for (const PileCard& card : shownCards()) {
        if (ticked.contains(card.id))
            result.append(card);
    }
    return result;
}

QList<CardID> ManageList::tickedInOrder() const
{
    QList<CardID> result;
    result.reserve(ticked.size());
    for (const PileCard& card : shownCards()) {
        if (ticked.contains(card.id))
            result.append(card.id);
    }
    return result;
}

} // namespace pinwick
