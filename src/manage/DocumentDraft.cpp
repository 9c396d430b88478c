/*
 * Finds cards by identity and reorders them: nudge works out the index one step away without
 * changing anything, and move carries a change out.
 */
#include "manage/DocumentDraft.h"

#include <algorithm>

namespace pinwick {

namespace {

qsizetype indexOf(const QList<PileCard>& cards, const CardID& id)
{
    for (qsizetype i = 0; i < cards.size(); ++i) {
        if (cards[i].id == id)
            return i;
    }
    return -1;
}

} // namespace

QList<CardID> DocumentDraft::ids() const
{
    QList<CardID> out;
    out.reserve(cards.size());
    for (const PileCard& card : cards)
        out << card.id;
    return out;
}

void DocumentDraft::move(const CardID& id, qsizetype to)
{
    const qsizetype from = indexOf(cards, id);
    if (from < 0)
        return;
    PileCard card = cards.takeAt(from);
    // takeAt has shortened the list, so its size is now the last valid place: with A, B, C, moving
    // A to 5 is clamped to 2 and gives B, C, A.
    cards.insert(std::clamp<qsizetype>(to, 0, cards.size()), std::move(card));
}

Arrangement::Nudge DocumentDraft::nudge(const CardID& id, Arrangement::Step step) const
{
    const qsizetype at = indexOf(cards, id);
    if (at < 0)
        return Arrangement::Nudge::notFound();
    if (step == Arrangement::Step::up)
        return at == 0 ? Arrangement::Nudge::atTop() : Arrangement::Nudge::move(at - 1);
    return at + 1 >= cards.size() ? Arrangement::Nudge::atBottom() : Arrangement::Nudge::move(at + 1);
}

} // namespace pinwick
