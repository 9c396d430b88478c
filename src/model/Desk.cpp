/*
 * Holds cards either popped out, each at its own place, or in a stack whose index 0 is the top,
 * and changes them one command at a time. Commands enter through apply, which first records what
 * needs saving and then runs the handler for the command's type; the longer handlers call helpers
 * such as fit, move, syncFiles and restore. The stack has one page more than it has cards:
 * m_selection equal to m_stack.size() means the blank page. Code that adds, removes or reorders
 * stacked cards must therefore settle m_selection in the same step.
 */
#include "model/Desk.h"

#include <QLocale>
#include <QSet>

#include <algorithm>

namespace pinwick {

namespace {

// Joins the lambdas into one callable, so that std::visit picks a handler by the command's type
// and a type without a handler fails to compile.
template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

} // namespace

qsizetype Desk::poppedIndex(const CardID& id) const
{
    for (qsizetype i = 0; i < m_popped.size(); ++i) {
        if (m_popped[i].card.id == id)
            return i;
    }
    return -1;
}

qsizetype Desk::stackIndex(const CardID& id) const
{
    // Successive edits tend to hit the same card, so the index of the last one is tried before the
    // scan. The bounds and the id are both checked, so a stale index costs only the scan.
    const qsizetype last = m_lastEdit.stackIndex;
    if (last >= 0 && last < m_stack.size() && m_stack[last].id == id)
        return last;
    for (qsizetype i = 0; i < m_stack.size(); ++i) {
        if (m_stack[i].id == id)
            return i;
    }
    return -1;
}

// The pointer leads into the desk's own lists, so it must not be kept across a command that
// changes them.
const Card* Desk::card(const CardID& id) const
{
    if (const qsizetype i = poppedIndex(id); i >= 0)
        return &m_popped[i].card;
    if (const qsizetype s = stackIndex(id); s >= 0)
        return &m_stack[s];
    return nullptr;
}

bool Desk::contains(const CardID& id) const
{
    return poppedIndex(id) >= 0 || stackIndex(id) >= 0;
}

std::optional<Slot> Desk::firstFreeSlot() const
{
    // The card limit counts even while slots are still free.
    if (m_popped.size() >= m_shape.cardLimit())
        return std::nullopt;
    // The stack holds a slot too, and a card at a free point blocks the slot that heldSlot gives
    // for it.
    QSet<Slot> taken {m_stackPlace.heldSlot(m_shape)};
    for (const PoppedCard& p : m_popped)
        taken.insert(p.place.heldSlot(m_shape));
    for (Slot s : m_shape.slots()) {
        if (!taken.contains(s))
            return s;
    }
    return std::nullopt;
}

QList<Card> Desk::poppedCards() const
{
    QList<Card> cards;
    cards.reserve(m_popped.size());
    for (const PoppedCard& p : m_popped)
        cards.append(p.card);
    return cards;
}

CardID Desk::freshID(const QDateTime& at) const
{
    // The C locale keeps the digits and the format the same on every system, which matters because
    // the text becomes the card's identity.
    const QString base = QLocale::c().toString(at.toLocalTime(), QStringLiteral("yyyy-MM-dd HHmmss"));
    CardID id(base);
    const auto taken = [this](const CardID& id) {
        return contains(id) || (m_heldElsewhere.ids && m_heldElsewhere.ids->contains(id));
    };
    // Ids have a resolution of one second. The first card in a second gets the bare time, the next
    // one the same text with " 2" added, then " 3", until neither the desk nor the ids held
    // elsewhere contain it.
    for (int n = 2; taken(id); ++n)
        id = CardID(base + u' ' + QString::number(n));
    return id;
}

bool Desk::inReadingOrder(
    GridShape on, const Place& aPlace, const CardID& aID, const Place& bPlace, const CardID& bID)
{
    // Slots are compared first, then the exact point from top to bottom and left to right. The id
    // breaks the last tie, so two different cards never compare as equal in a sort.
    const int aSlot = aPlace.heldSlot(on).index;
    const int bSlot = bPlace.heldSlot(on).index;
    if (aSlot != bSlot)
        return aSlot < bSlot;
    const GridPoint a = aPlace.point(on);
    const GridPoint b = bPlace.point(on);
    if (a.y() != b.y())
        return a.y() < b.y();
    if (a.x() != b.x())
        return a.x() < b.x();
    return aID < bID;
}

bool Desk::deleteCard(const CardID& id)
{
    const qsizetype p = poppedIndex(id);
    const qsizetype s = p < 0 ? stackIndex(id) : -1;
    if (p < 0 && s < 0)
        return false;
    // The card leaves the spread set as well, and a set without members is dropped rather than
    // kept empty.
    if (m_spreadSet) {
        m_spreadSet->homes.remove(id);
        if (m_spreadSet->homes.isEmpty())
            m_spreadSet.reset();
    }
    if (p >= 0) {
        m_popped.removeAt(p);
    } else {
        // A blank page stays blank: with three cards and m_selection 3, removing index 1 leaves
        // two cards and m_selection 2. If the shown card was the last one, the same index now
        // means the blank page.
        m_stack.removeAt(s);
        // Deleting the shown card shows the next one.
        if (s < m_selection)
            --m_selection;
    }
    return true;
}

// A member leaving the desktop remembers the place it had.
void Desk::homeAt(const CardID& id, const Place& place)
{
    // Cards outside the spread set are ignored, so callers need not check membership first.
    if (m_spreadSet && m_spreadSet->contains(id))
        m_spreadSet->homes[id] = SpreadSet::Home::at(place);
}

// Adapts the desk to a new grid: the stack gets its slot first, then cards whose slot is gone or
// now belongs to the stack look for another, and those without room return to the stack.
void Desk::fit(GridShape shape)
{
    m_shape = shape;
    if (auto s = m_stackPlace.asSlot(); s && !shape.isValid(*s)) {
        const int row = std::min(s->row(), 3);
        // Slot indices advance by five per row whatever the number of columns. With four columns,
        // row 2 gives 2 * 5 + 4 - 1 = 13, the last column of that row.
        m_stackPlace = Place::slot(Slot {row * 5 + shape.columns() - 1});
    }
    // Read after the stack may have moved, so that a card sitting in its new slot counts as
    // misplaced.
    const std::optional<Slot> stackSlot = m_stackPlace.asSlot();

    QList<qsizetype> goingBack;
    QList<qsizetype> misplaced;
    QSet<Slot> taken {m_stackPlace.heldSlot(shape)};
    for (qsizetype i = 0; i < m_popped.size(); ++i) {
        // The cards popped last are the ones over the limit. They skip the taken set, which leaves
        // their slots to the cards that stay.
        if (i >= shape.cardLimit()) {
            goingBack.append(i);
            continue;
        }
        const Place& place = m_popped[i].place;
        const std::optional<Slot> slot = place.asSlot();
        if (slot && (!shape.isValid(*slot) || slot == stackSlot))
            misplaced.append(i);
        else
            taken.insert(place.heldSlot(shape));
    }
    // A separate pass, because every card that stays must have claimed its slot before a displaced
    // one picks a free one.
    for (qsizetype i : misplaced) {
        std::optional<Slot> free;
        for (Slot s : shape.slots()) {
            if (!taken.contains(s)) {
                free = s;
                break;
            }
        }
        if (free) {
            taken.insert(*free);
            m_popped[i].place = Place::slot(*free);
        } else {
            goingBack.append(i);
        }
    }
    // The two passes can leave the indices out of order, such as 3, 4, 1. Sorted, they give the
    // popped order for the copies and allow removal from the back, where no removal shifts an
    // index still to come.
    std::sort(goingBack.begin(), goingBack.end());
    QList<PoppedCard> leaving;
    for (qsizetype i : goingBack)
        leaving.append(m_popped[i]);
    for (auto it = goingBack.crbegin(); it != goingBack.crend(); ++it)
        m_popped.removeAt(*it);
    // In popped order, each on top of the last: the last one taken ends on top.
    for (const PoppedCard& p : leaving) {
        homeAt(p.card.id, p.place);
        m_stack.prepend(p.card);
        // Each card put on top moves the shown page down by one, so the selection follows it.
        ++m_selection;
    }
}

void Desk::move(const commands::Move& c)
{
    // A mover of -1 stands for the stack itself. The old place is kept in current, because
    // whatever is displaced receives it before the mover's own place is overwritten.
    qsizetype mover = -1;
    Place current = m_stackPlace;
    if (!c.item.isStack()) {
        mover = poppedIndex(*c.item.cardID());
        if (mover < 0)
            return;
        current = m_popped[mover].place;
    }
    if (current == c.to)
        return;
    // Only a slot as target can cause a swap; a free point is taken as it is, even on top of
    // another card.
    if (auto target = c.to.asSlot()) {
        if (!m_shape.isValid(*target))
            return;
        // Whatever sits exactly there swaps with the mover.
        if (mover >= 0 && m_stackPlace == c.to) {
            m_stackPlace = current;
        } else {
            for (qsizetype i = 0; i < m_popped.size(); ++i) {
                if (i != mover && m_popped[i].place == c.to) {
                    m_popped[i].place = current;
                    break;
                }
            }
        }
    }
    if (mover >= 0)
        m_popped[mover].place = c.to;
    else
        m_stackPlace = c.to;
}

// Makes the desk match the given notes: cards without an entry go, the others take over their text
// but keep colour and place, and unknown ids become new cards at the bottom of the stack.
void Desk::syncFiles(const commands::SyncFiles& c)
{
    // The ids are collected first because deleteCard changes the very lists being walked.
    QList<CardID> gone;
    for (const PoppedCard& p : m_popped) {
        if (!c.notes.contains(p.card.id))
            gone.append(p.card.id);
    }
    for (const Card& card : m_stack) {
        if (!c.notes.contains(card.id))
            gone.append(card.id);
    }
    for (const CardID& id : gone)
        deleteCard(id);
    for (PoppedCard& p : m_popped) {
        // Every card still here has an entry, since those without one were deleted above.
        const Note& note = c.notes[p.card.id];
        if (p.card.note != note)
            p.card.note = note;
    }
    for (Card& card : m_stack) {
        const Note& note = c.notes[card.id];
        if (card.note != note)
            card.note = note;
    }
    for (auto it = c.notes.cbegin(); it != c.notes.cend(); ++it) {
        if (contains(it.key()))
            continue;
        // Must be read before the append. With four cards and the blank page at 4, the new card
        // takes index 4, so the selection has to move to 5 to stay blank.
        const bool blankShown = showsBlankPage();
        m_stack.append(Card {it.key(), it.value(), m_dealer.deal()});
        if (blankShown)
            ++m_selection;
    }
}

void Desk::restore(const commands::Restore& c)
{
    // The desk's cards and those taken so far, looked up once each however many come back.
    QSet<CardID> seen;
    seen.reserve(m_popped.size() + m_stack.size() + c.cards.size());
    for (const PoppedCard& p : std::as_const(m_popped))
        seen.insert(p.card.id);
    for (const Card& card : std::as_const(m_stack))
        seen.insert(card.id);
    QList<Card> collected;
    for (const ReturningCard& r : c.cards) {
        // An id already on the desk, or given twice, is skipped, so the first one wins and no card
        // is doubled.
        if (seen.contains(r.id))
            continue;
        seen.insert(r.id);
        // Only a card without a colour advances the dealer.
        const Card card {r.id, r.note, r.color ? *r.color : m_dealer.deal()};
        // Asked again for each card, because those placed earlier in this loop use up the room.
        const bool room = m_popped.size() < m_shape.cardLimit();
        bool placed = false;
        if (r.place && room) {
            // A slot must be valid and free under the present shape, while a free point needs only
            // room. A card that fails goes to the stack instead of being lost.
            if (auto slot = r.place->asSlot()) {
                bool taken = m_stackPlace.heldSlot(m_shape) == *slot;
                for (const PoppedCard& p : m_popped)
                    taken = taken || p.place.heldSlot(m_shape) == *slot;
                placed = m_shape.isValid(*slot) && !taken;
            } else {
                placed = true;
            }
        }
        if (placed)
            m_popped.append(PoppedCard {card, *r.place});
        else
            collected.append(card);
    }
    // If every card found a place, the stack and its shown page stay as they were, whatever
    // keepPage says.
    if (collected.isEmpty())
        return;
    // The returning cards go on top in the order given, so the old page moves down by their
    // number: page 2 becomes 5 after three cards.
    m_selection += collected.size();
    collected.append(std::move(m_stack));
    m_stack = std::move(collected);
    if (!c.keepPage)
        m_selection = 0;
}

std::optional<CardID> Desk::apply(const Command& command)
{
    // Edits are told apart; anything else asks for a save of everything.
    Changes& changes = m_changes.value;
    const auto* edit = std::get_if<commands::Edit>(&command);
    // Up to 256 edited ids are kept one by one. The next edit after that, even of a known id,
    // falls back to a full save.
    if (edit && !changes.other && changes.edited.size() < 256)
        changes.edited.insert(edit->id);
    else
        changes.other = true;
    // Other commands can reorder the stack, so the remembered index is dropped before they run.
    if (!edit)
        m_lastEdit = {};
    return std::visit(
        Overloaded {
            [&](const commands::New& c) -> std::optional<CardID> {
                const std::optional<Slot> slot = firstFreeSlot();
                if (!slot) {
                    // With no slot to give, the stack turns to its blank page instead and no card
                    // is made.
                    m_selection = m_stack.size();
                    return std::nullopt;
                }
                const CardID id = freshID(c.at);
                m_popped.append(PoppedCard {Card {id, Note::blank(), m_dealer.deal()}, Place::slot(*slot)});
                return id;
            },
            [&](const commands::ReturnToStack& c) -> std::optional<CardID> {
                const qsizetype i = poppedIndex(c.id);
                if (i < 0)
                    return std::nullopt;
                const PoppedCard p = m_popped.takeAt(i);
                homeAt(p.card.id, p.place);
                m_stack.prepend(p.card);
                // The returned card is now on top, and it becomes the shown page.
                m_selection = 0;
                return std::nullopt;
            },
            [&](const commands::FlipStack& c) -> std::optional<CardID> {
                const qsizetype pages = m_stack.size() + 1;
                // Going back adds pages - 1 so that the remainder never turns negative. With three
                // cards there are four pages, and back from 0 gives (0 + 3) % 4 = 3, the blank
                // page.
                const qsizetype step = c.direction == Direction::previous ? pages - 1 : 1;
                m_selection = (m_selection + step) % pages;
                return std::nullopt;
            },
            [&](const commands::Arrange& c) -> std::optional<CardID> {
                const qsizetype i = stackIndex(c.id);
                if (i < 0)
                    return std::nullopt;
                // The shown card is remembered by id, since the move can shift its index. The
                // blank page needs no such care because the stack's size doesn't change.
                const std::optional<CardID> shown
                    = showsBlankPage() ? std::nullopt : std::optional(m_stack[m_selection].id);
                // The card was found, so the stack isn't empty and the upper bound is at least 0.
                const qsizetype target = std::clamp<qsizetype>(c.at, 0, m_stack.size() - 1);
                m_stack.move(i, target);
                if (shown)
                    m_selection = stackIndex(*shown);
                return std::nullopt;
            },
            [&](const commands::ShowStacked& c) -> std::optional<CardID> {
                if (const qsizetype i = stackIndex(c.id); i >= 0)
                    m_selection = i;
                return std::nullopt;
            },
            [&](const commands::WriteBlank& c) -> std::optional<CardID> {
                if (!showsBlankPage() || c.note == Note::blank())
                    return std::nullopt;
                const CardID id = freshID(c.at);
                // The new card takes the index the blank page had, so the unchanged selection now
                // shows it and the writer stays on the same page.
                m_stack.append(Card {id, c.note, m_dealer.deal()});
                return std::nullopt;
            },
            [&](const commands::Move& c) -> std::optional<CardID> {
                move(c);
                return std::nullopt;
            },
            [&](const commands::Delete& c) -> std::optional<CardID> {
                deleteCard(c.id);
                return std::nullopt;
            },
            [&](const commands::Edit& c) -> std::optional<CardID> {
                if (const qsizetype i = poppedIndex(c.id); i >= 0) {
                    m_popped[i].card.note = c.note;
                } else if (const qsizetype s = stackIndex(c.id); s >= 0) {
                    m_stack[s].note = c.note;
                    // Lets the next edit of this card skip the scan in stackIndex.
                    m_lastEdit.stackIndex = s;
                }
                return std::nullopt;
            },
            [&](const commands::SyncFiles& c) -> std::optional<CardID> {
                syncFiles(c);
                return std::nullopt;
            },
            [&](const commands::AddFromTool& c) -> std::optional<CardID> {
                const CardColor color = c.color ? *c.color : m_dealer.deal();
                // A colour chosen by the tool bypasses deal, so it is recorded here to keep the
                // next dealt card from repeating it.
                m_dealer.last = color;
                const Card card {freshID(c.at), c.note, color};
                if (c.to == Landing::bottom) {
                    const bool blankShown = showsBlankPage();
                    m_stack.append(card);
                    if (blankShown)
                        ++m_selection;
                } else {
                    m_stack.prepend(card);
                    // While the user is typing, the shown page keeps its card, one index further
                    // down; otherwise the new card is shown.
                    ++m_selection;
                    if (!c.typing)
                        m_selection = 0;
                }
                return std::nullopt;
            },
            [&](const commands::SpreadOnto& c) -> std::optional<CardID> { return spreadOnto(c); },
            [&](const commands::ShowColors& c) -> std::optional<CardID> {
                m_colorsShown = c.value;
                return std::nullopt;
            },
            [&](const commands::SetColor& c) -> std::optional<CardID> {
                if (const qsizetype i = poppedIndex(c.id); i >= 0)
                    m_popped[i].card.color = c.color;
                else if (const qsizetype s = stackIndex(c.id); s >= 0)
                    m_stack[s].color = c.color;
                return std::nullopt;
            },
            [&](const commands::Resize& c) -> std::optional<CardID> {
                fit(c.shape);
                return std::nullopt;
            },
            [&](const commands::SetSpreadMember& c) -> std::optional<CardID> {
                setSpreadMember(c);
                return std::nullopt;
            },
            [&](const commands::Restore& c) -> std::optional<CardID> {
                restore(c);
                return std::nullopt;
            },
            [&](const commands::Pop&) -> std::optional<CardID> {
                const std::optional<Slot> slot = firstFreeSlot();
                // Both conditions are checked before the card is taken, so a refused pop leaves
                // the stack untouched.
                if (!slot || showsBlankPage())
                    return std::nullopt;
                // The selection stays put and so shows the card that followed, or the blank page
                // if the last one was popped.
                const Card card = m_stack.takeAt(m_selection);
                m_popped.append(PoppedCard {card, Place::slot(*slot)});
                return card.id;
            },
            [&](const commands::Spread&) -> std::optional<CardID> {
                pressSpread();
                return std::nullopt;
            },
            [&](const commands::ClearSpread&) -> std::optional<CardID> {
                m_spreadSet.reset();
                return std::nullopt;
            },
        },
        command);
}

} // namespace pinwick
