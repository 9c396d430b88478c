/*
 * Works out what happened on the desk by comparing two snapshots. popped, made and typed each look
 * for one kind of change since the old snapshot, and events gathers them with changes of
 * visibility, page and arranger.
 */
#include "onboarding/TourFacts.h"

#include <algorithm>

namespace pinwick {

QList<CardID> TourFacts::popped(const TourFacts& old) const
{
    QList<CardID> result;
    for (const CardID& id : loose) {
        if (old.stacked.contains(id))
            result.append(id);
    }
    return result;
}

QList<CardID> TourFacts::made(const TourFacts& old) const
{
    QList<CardID> result;
    // A card leaving the spread set is also missing from the old loose and stacked lists. While
    // the total is unchanged, this check keeps it from counting as made.
    if (!(old.total < total))
        return result;
    for (const CardID& id : loose) {
        if (!old.loose.contains(id) && !old.stacked.contains(id))
            result.append(id);
    }
    return result;
}

bool TourFacts::typed(const TourFacts& old) const
{
    // last() needs a non-empty list, so the isEmpty test must stay in front of it.
    return !old.page && old.total < total && page && !stacked.isEmpty() && *page == stacked.last()
        && !old.stacked.contains(*page);
}

QList<TourEvent> TourFacts::events(const TourFacts& a, const TourFacts& b, const QList<CardID>& readers)
{
    QList<TourEvent> result;
    if (b.isHidden && !a.isHidden)
        result.append(TourEvent::hidden);
    if (a.isHidden && !b.isHidden)
        result.append(TourEvent::shown);
    if (!readers.isEmpty()) {
        const bool anyOut = std::any_of(
            readers.begin(), readers.end(), [&](const CardID& id) { return b.out.contains(id); });
        // One followed card still out is enough for no event. When none is, a total falling from 5
        // to 4 means deleted, and an unchanged one means returned.
        if (!anyOut)
            result.append(b.total < a.total ? TourEvent::deleted : TourEvent::returned);
    }
    if (b.typed(a))
        result.append(TourEvent::typed);
    if (!b.popped(a).isEmpty())
        result.append(TourEvent::popped);
    if (!b.made(a).isEmpty())
        result.append(TourEvent::new_);
    // Popping or typing can change the page too, so only a change with the same stack and total
    // counts as a flip.
    if (b.page != a.page && b.stacked == a.stacked && b.total == a.total)
        result.append(TourEvent::flipped);
    if (b.arrangerOpen && !a.arrangerOpen)
        result.append(TourEvent::arrangerOpened);
    return result;
}

} // namespace pinwick
