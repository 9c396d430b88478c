#pragma once

#include "store/Pile.h"

#include <QList>

#include <functional>
#include <memory>

namespace pinwick {

class DeskController;

// What the Manage Cards window asks of the desk: read piles, move cards, carry
// them back, and hear when the piles change. Tests give it a fake.
class PileService {
public:
    virtual ~PileService() = default;

    virtual PileList list(const Pile& pile) = 0;
    // The asked cards that still exist, in the asked order.
    virtual QList<PileCard> read(const QList<CardID>& ids, const Pile& pile) = 0;
    virtual Shift shift(const QList<CardID>& ids, const Pile& from, const Location& to) = 0;
    // Carries the moved cards of a shift back; gives that move back.
    virtual Shift undo(const Shift& shift) = 0;
    // The same two, done across turns of the event loop where there is much
    // to move; `done` gets the shift at the end. Here, at once.
    using ShiftDone = std::function<void(const Shift&)>;
    virtual void shiftLater(const QList<CardID>& ids, const Pile& from, const Location& to, ShiftDone done)
    {
        done(shift(ids, from, to));
    }
    virtual void undoLater(const Shift& shift, ShiftDone done) { done(undo(shift)); }
    // Replaces whatever listener was there.
    virtual void setOnPilesChange(std::function<void(PileChange)> listener) = 0;
};

// The desk controller as a pile service; keeps the controller alive.
std::unique_ptr<PileService> deskPileService(std::shared_ptr<DeskController> controller);

} // namespace pinwick
