#pragma once

#include "manage/PileService.h"

#include <QHash>
#include <QSet>

namespace pinwick::test {

// Piles in memory. Cards named in `stays` keep their place with that reason.
class FakePiles final : public PileService {
public:
    QHash<Pile, QList<PileCard>> piles;
    QSet<Pile> unreadable;
    QHash<CardID, StayReason> stays;
    std::function<void(PileChange)> listener;
    QHash<Pile, int> lists; // how often each pile was read
    QList<CardID> gone; // vanish before a read

    static PileCard card(const QString& id, const QString& title, const QStringList& lines = {});
    void put(const Pile& pile, const QList<PileCard>& cards) { piles[pile] = cards; }
    QStringList idsIn(const Pile& pile) const;

    PileList list(const Pile& pile) override;
    QList<PileCard> read(const QList<CardID>& ids, const Pile& pile) override;
    Shift shift(const QList<CardID>& ids, const Pile& from, const Location& to) override;
    Shift undo(const Shift& shift) override;
    // While set, moves and undos end only when finishMoves() says so, as a large one ends turns later.
    bool slow = false;
    QList<std::function<void()>> waiting;
    void shiftLater(const QList<CardID>& ids, const Pile& from, const Location& to, ShiftDone done) override;
    void undoLater(const Shift& shift, ShiftDone done) override;
    void finishMoves();
    void setOnPilesChange(std::function<void(PileChange)> l) override { listener = std::move(l); }

private:
    Shift carry(const QList<CardID>& ids, const Location& from, const Location& to);
    QList<PileCard> trash;
};

} // namespace pinwick::test
