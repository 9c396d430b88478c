/*
 * Puts the desk controller behind the PileService interface: calls go on to it with their
 * arguments as they came, and its answers come back unchanged. The adapter keeps no piles or cards
 * of its own. Its one field is a shared pointer, so the controller lives at least as long as the
 * service.
 */
#include "manage/PileService.h"

#include "desk/DeskController.h"

namespace pinwick {

namespace {

class DeskPileService final : public PileService {
public:
    explicit DeskPileService(std::shared_ptr<DeskController> controller)
        : m_controller(std::move(controller))
    { }

    PileList list(const Pile& pile) override { return m_controller->list(pile); }
    QList<PileCard> read(const QList<CardID>& ids, const Pile& pile) override
    {
        return m_controller->read(ids, pile);
    }
    Shift shift(const QList<CardID>& ids, const Pile& from, const Location& to) override
    {
        return m_controller->shift(ids, from, to);
    }
    Shift undo(const Shift& shift) override { return m_controller->undo(shift); }
    // Overrides the base version, which calls done before it returns; here the controller decides
    // when that happens, so callers must not count on either order.
    void shiftLater(const QList<CardID>& ids, const Pile& from, const Location& to, ShiftDone done) override
    {
        m_controller->shiftLater(ids, from, to, std::move(done));
    }
    void undoLater(const Shift& shift, ShiftDone done) override
    {
        m_controller->undoLater(shift, std::move(done));
    }
    void setOnPilesChange(std::function<void(PileChange)> listener) override
    {
        m_controller->onPilesChange = std::move(listener);
    }

private:
    std::shared_ptr<DeskController> m_controller;
};

} // namespace

std::unique_ptr<PileService> deskPileService(std::shared_ptr<DeskController> controller)
{
    return std::make_unique<DeskPileService>(std::move(controller));
}

} // namespace pinwick
