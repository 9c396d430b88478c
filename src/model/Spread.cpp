/*
 * Works out what the spread button does and moves the spread's cards between the desktop and the
 * stack. A SpreadSet remembers a home for each member while the cards themselves live in the
 * desk's popped list or stack. pressSpread() asks spreadButton() which action applies, and then
 * deletes the members, stacks them or calls putBack(). Putting back is planned in full by
 * putBackPlan(), which changes nothing on the desk, and only then carried out.
 */
#include "model/Spread.h"

#include "model/Desk.h"

#include <algorithm>

namespace pinwick {

QList<std::pair<CardID, Place>> SpreadSet::inReadingOrder(GridShape on) const
{
    QList<std::pair<CardID, Place>> members;
    for (auto it = homes.cbegin(); it != homes.cend(); ++it) {
        if (it.value().place)
            members.append({it.key(), *it.value().place});
    }
    std::stable_sort(members.begin(), members.end(), [on](const auto& a, const auto& b) {
        return Desk::inReadingOrder(on, a.second, a.first, b.second, b.first);
    });
    return members;
}

QList<CardID> SpreadSet::unplaced() const
{
    QList<CardID> ids;
    for (auto it = homes.cbegin(); it != homes.cend(); ++it) {
        if (it.value().isUnplaced())
            ids.append(it.key());
    }
    return ids;
}

SpreadSet SpreadSet::adding(const CardID& id, const Home& home) const
{
    SpreadSet copy = *this;
    if (!copy.homes.contains(id))
        copy.homes.insert(id, home);
    return copy;
}

Occupancy::Occupancy(GridShape shape, QSet<Slot> taken, int count)
    : shape(shape)
    , taken(std::move(taken))
    , count(count)
{ }

// taken is a set while count counts cards, so the two can differ: two cards whose places fall in
// the same slot leave one entry in taken but add two to count.
Occupancy::Occupancy(const Desk& desk)
    : shape(desk.shape())
    , taken {desk.stackPlace().heldSlot(desk.shape())}
    , count(int(desk.popped().size()))
{
    for (const PoppedCard& p : desk.popped())
        taken.insert(p.place.heldSlot(shape));
}

// Each slot granted uses up part of the limit at once. With room for two more cards and three free
// cells asked for, only the first two are given.
QList<Slot> Occupancy::filling(SpreadCells cells) const
{
    QSet<Slot> running = taken;
    int running_count = count;
    QList<Slot> filled;
    for (Slot s : cells.slots()) {
        if (shape.isValid(s) && running_count < shape.cardLimit() && !running.contains(s)) {
            running.insert(s);
            ++running_count;
            filled.append(s);
        }
    }
    return filled;
}

// Tests neither the shape nor the limit, and the count rises even for cells already taken. The
// count stays true only for cells that were free, such as those filling() gives.
Occupancy Occupancy::taking(SpreadCells cells) const
{
    Occupancy copy = *this;
    for (Slot s : cells.slots())
        copy.taken.insert(s);
    copy.count += cells.count();
    return copy;
}

SpreadCells PutBackPlan::cells() const
{
    SpreadCells result;
    for (const Arrival& a : returning)
        result.insert(a.place.heldSlot(shape));
    return result;
}

SpreadButton Desk::spreadButton() const
{
    if (!m_spreadSet)
        return SpreadButton {SpreadButton::spread};
    bool anyOut = false;
    bool allBlank = true;
    for (const PoppedCard& p : m_popped) {
        if (m_spreadSet->contains(p.card.id)) {
            anyOut = true;
            allBlank = allBlank && p.card.note.isBlank();
        }
    }
    if (!anyOut)
        return SpreadButton {SpreadButton::putBack};
    // Stacked members count as well, because gathering with deletes set removes every member and
    // not just those on the desktop. One written card in the stack is enough to prevent that.
    for (const Card& card : m_stack) {
        if (m_spreadSet->contains(card.id))
            allBlank = allBlank && card.note.isBlank();
    }
    return SpreadButton {SpreadButton::gather, allBlank};
}

PutBackPlan Desk::putBackPlan() const
{
    PutBackPlan plan {m_shape, {}, {}, {}, false};
    if (!m_spreadSet || spreadButton().kind != SpreadButton::putBack)
        return plan;

    // A scratch copy, updated as arrivals are granted so that later members see the cells and the
    // limit as they will then be.
    Occupancy room(*this);
    QSet<Slot> claimed;
    QList<CardID> homeless;
    QList<PutBackPlan::Arrival> atSlots;
    QList<PutBackPlan::Arrival> atPoints;
    QSet<CardID> displaced;
    const Slot stackSlot = m_stackPlace.heldSlot(m_shape);
    const int limit = m_shape.cardLimit();
    SpreadCells homeSlots;
    bool everyHomeIsTheStacks = true;

    for (const auto& [id, home] : m_spreadSet->inReadingOrder(m_shape)) {
        const Slot homeSlot = home.heldSlot(m_shape);
        // The stack's cell cannot be given back. Such a member stays stacked, and it is not moved
        // to another slot either.
        if (homeSlot == stackSlot)
            continue;
        everyHomeIsTheStacks = false;
        homeSlots.insert(homeSlot);
        // A slot home that an earlier member has claimed, or that the present shape lacks, is
        // exchanged for any open slot further down. Homes at free points are not treated so, since
        // several cards can lie in one cell.
        if (auto slot = home.asSlot(); slot && (claimed.contains(*slot) || !m_shape.isValid(*slot))) {
            homeless.append(id);
            continue;
        }
        QList<CardID> occupants;
        for (const PoppedCard& p : m_popped) {
            if (p.place.heldSlot(m_shape) == homeSlot && !displaced.contains(p.card.id))
                occupants.append(p.card.id);
        }
        // The occupants count as leaving.
        if (room.count - occupants.size() >= limit)
            continue;
        // With 5 cards out and one occupant, the count stays at 5 - 1 + 1 = 5. A member refused by
        // the limit above never gets here, so it stays in the stack and its cell ends up in
        // heldBack.
        room.taken.insert(homeSlot);
        room.count = int(room.count - occupants.size() + 1);
        if (home.isSlot()) {
            claimed.insert(homeSlot);
            atSlots.append({id, home});
        } else {
            atPoints.append({id, home});
        }
        for (const CardID& o : occupants) {
            displaced.insert(o);
            plan.displaced.append(o);
        }
    }
    if (!m_spreadSet->unplaced().isEmpty())
        everyHomeIsTheStacks = false;
    homeless.append(m_spreadSet->unplaced());

    // Runs after the members with usable homes have been served, so that a card without one cannot
    // take a slot another member remembers and can still have.
    for (const CardID& id : homeless) {
        if (room.count >= limit)
            break;
        for (Slot s : m_shape.slots()) {
            if (!room.taken.contains(s)) {
                room.taken.insert(s);
                ++room.count;
                atSlots.append({id, Place::slot(s)});
                break;
            }
        }
    }

    plan.returning = atSlots + atPoints;
    // Needs returning to be filled first, as cells() reads it. With homes at 2 and 6 and only 2
    // returning, 6 is held back.
    plan.heldBack = SpreadCells(homeSlots.bits & ~plan.cells().bits);
    plan.stackBlocks = everyHomeIsTheStacks;
    return plan;
}

void Desk::stackAtBottom(const QList<CardID>& ids)
{
    // Copied out before anything moves, since the loop below shrinks m_popped. Sorting makes the
    // order in the stack follow the places on the desktop and not the order of the list.
    QList<PoppedCard> leaving;
    for (const PoppedCard& p : m_popped) {
        if (ids.contains(p.card.id))
            leaving.append(p);
    }
    std::stable_sort(leaving.begin(), leaving.end(), [this](const PoppedCard& a, const PoppedCard& b) {
        return inReadingOrder(m_shape, a.place, a.card.id, b.place, b.card.id);
    });
    for (const PoppedCard& p : leaving) {
        // The index is looked up anew for each card because every removal shifts those behind it.
        // p is a copy, so its place is still at hand afterwards.
        m_popped.removeAt(poppedIndex(p.card.id));
        homeAt(p.card.id, p.place);
        // Asked before the append, while the stack still has its old length. If it holds, the
        // selection moves on by one with the added card.
        const bool blankShown = showsBlankPage();
        m_stack.append(p.card);
        if (blankShown)
            ++m_selection;
    }
}

void Desk::putBack()
{
    // The whole plan is made before the first move, because it depends on which cards are out and
    // where.
    const PutBackPlan plan = putBackPlan();
    for (const PutBackPlan::Arrival& arrival : plan.returning) {
        const qsizetype i = stackIndex(arrival.id);
        if (i < 0)
            continue;
        const Card card = m_stack.takeAt(i);
        // Taking a card from above the selection shifts the rest up: with selection 3 and index 1
        // removed, the same card is now at 2.
        if (i < m_selection)
            --m_selection;
        m_popped.append(PoppedCard {card, arrival.place});
    }
    stackAtBottom(plan.displaced);
}

std::optional<CardID> Desk::spreadOnto(const commands::SpreadOnto& c)
{
    if (m_spreadSet)
        return std::nullopt;
    SpreadSet set;
    std::optional<CardID> first;
    // The slots are worked out once before the loop, so the cards added in it do not affect which
    // slots are filled.
    for (Slot slot : Occupancy(*this).filling(c.cells)) {
        const CardID id = freshID(c.at);
        m_popped.append(PoppedCard {Card {id, Note::blank(), m_dealer.deal()}, Place::slot(slot)});
        set.homes.insert(id, SpreadSet::Home::at(Place::slot(slot)));
        if (!first)
            first = id;
    }
    // When no cell could be filled there is no set, and the result is empty.
    if (!set.homes.isEmpty())
        m_spreadSet = set;
    return first;
}

void Desk::setSpreadMember(const commands::SetSpreadMember& c)
{
    if (!m_spreadSet || !contains(c.id))
        return;
    if (c.member) {
        const qsizetype i = poppedIndex(c.id);
        // A card on the desktop joins with its present place as home, one in the stack without
        // any. For a card that is already a member, adding() keeps the old home.
        const SpreadSet::Home home
            = i >= 0 ? SpreadSet::Home::at(m_popped[i].place) : SpreadSet::Home::unplaced();
        m_spreadSet = m_spreadSet->adding(c.id, home);
    } else {
        m_spreadSet->homes.remove(c.id);
        // Keeps the rule that a set exists only while it has a member.
        if (m_spreadSet->homes.isEmpty())
            m_spreadSet.reset();
    }
}

void Desk::pressSpread()
{
    if (!m_spreadSet)
        return;
    const SpreadButton button = spreadButton();
    switch (button.kind) {
    case SpreadButton::gather:
        if (button.deletes) {
            // keys() gives a separate list, so deleting cards cannot disturb the loop even if it
            // changes the set.
            for (const CardID& id : m_spreadSet->homes.keys())
                deleteCard(id);
        } else {
            // Only members on the desktop are moved; those already stacked keep their position.
            // The set itself remains, so the button then offers to put the cards back.
            QList<CardID> out;
            for (const PoppedCard& p : m_popped) {
                if (m_spreadSet->contains(p.card.id))
                    out.append(p.card.id);
            }
            stackAtBottom(out);
        }
        break;
    case SpreadButton::putBack:
        putBack();
        break;
    // Not reached in practice, as spreadButton() gives this kind only when there is no set.
    case SpreadButton::spread:
        break;
    }
}

} // namespace pinwick
