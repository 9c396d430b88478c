/*
 * Keeps piles of cards in memory and moves them between piles and a trash list, so tests need no
 * card files. Moves and undos both end in carry(), which takes each card out of its source or
 * notes why it stayed. With slow set, the later versions queue their work in waiting until
 * finishMoves() runs it. Otherwise they hand over to PileService.
 */
#include "FakePiles.h"

namespace pinwick::test {

PileCard FakePiles::card(const QString& id, const QString& title, const QStringList& lines)
{
    return PileCard {CardID(id), CardFile::top(CardID(id)), Note {title, Note::bodyLines(lines)}};
}

QStringList FakePiles::idsIn(const Pile& pile) const
{
    QStringList out;
    for (const PileCard& card : piles.value(pile))
        out << card.id.rawValue;
    return out;
}

PileList FakePiles::list(const Pile& pile)
{
    // Counted before the check for unreadable piles, so a failed read counts too.
    ++lists[pile];
    if (unreadable.contains(pile))
        return PileList::unreadableList();
    return PileList::of(piles.value(pile));
}

QList<PileCard> FakePiles::read(const QList<CardID>& ids, const Pile& pile)
{
    QList<PileCard> out;
    // The result follows the order of the ids, not of the pile. An id in gone is skipped even
    // though its card is still stored.
    for (const CardID& id : ids) {
        if (gone.contains(id))
            continue;
        for (const PileCard& card : piles.value(pile)) {
            if (card.id == id)
                out << card;
        }
    }
    return out;
}

Shift FakePiles::carry(const QList<CardID>& ids, const Location& from, const Location& to)
{
    Shift shift {from, to, {}, {}};
    // A reference, so taking a card out changes the stored pile itself.
    QList<PileCard>& source = from.isTrash() ? trash : piles[*from.pileCase()];
    for (const CardID& id : ids) {
        if (stays.contains(id)) {
            shift.stayed << Shift::Stayed {id, stays.value(id)};
            continue;
        }
        // Stays -1 when no card matches, and the id is then reported as gone.
        qsizetype at = -1;
        for (qsizetype i = 0; i < source.size(); ++i) {
            if (source[i].id == id)
                at = i;
        }
        if (at < 0) {
            shift.stayed << Shift::Stayed {id, StayReason::of(StayReason::Case::gone)};
            continue;
        }
        PileCard card = source.takeAt(at);
        shift.moved << Shift::Moved {CardFile::top(id), card.note, std::nullopt, std::nullopt};
        (to.isTrash() ? trash : piles[*to.pileCase()]).append(card);
    }
    return shift;
}

Shift FakePiles::shift(const QList<CardID>& ids, const Pile& from, const Location& to)
{
    return carry(ids, Location::pile(from), to);
}

Shift FakePiles::undo(const Shift& shift)
{
    // Only cards that really moved go back, with the two places swapped. carry() always records a
    // top file, which is what std::get needs here.
    QList<CardID> ids;
    for (const Shift::Moved& moved : shift.moved)
        ids << std::get<CardFile::Top>(moved.file.where).id;
    return carry(ids, shift.to, shift.from);
}

void FakePiles::shiftLater(const QList<CardID>& ids, const Pile& from, const Location& to, ShiftDone done)
{
    if (!slow)
        return PileService::shiftLater(ids, from, to, std::move(done));
    // The arguments are copied because the task outlives this call. The cards move only when the
    // task runs, so until then the piles look unchanged.
    waiting.append([this, ids, from, to, done] { done(shift(ids, from, to)); });
}

void FakePiles::undoLater(const Shift& shifted, ShiftDone done)
{
    if (!slow)
        return PileService::undoLater(shifted, std::move(done));
    waiting.append([this, shifted, done] { done(undo(shifted)); });
}

void FakePiles::finishMoves()
{
    // Each task is removed before it runs, so one that queues another leaves the list in order,
    // and the new one runs in this same loop.
    while (!waiting.isEmpty())
        waiting.takeFirst()();
}

} // namespace pinwick::test
