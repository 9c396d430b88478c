#pragma once

#include "desk/DeskWindows.h"

#include <memory>

class QUndoGroup;

namespace pinwick {

// The real windows of the desk: card windows around their card views, the
// stack window and the slot guide. Retiring a window hides it and deletes it
// later, never inside its own event. Every card's undo stack joins one group,
// so an application-wide Undo follows the focused card.
class DeskWindowsQt final : public DeskWindows {
public:
    DeskWindowsQt();
    ~DeskWindowsQt() override;

    std::unique_ptr<DeskCardWindow> makeCardWindow(const CardID& id, CardWindowHooks hooks) override;
    std::unique_ptr<DeskCardWindow> renewCardWindow(std::unique_ptr<DeskCardWindow> old) override;
    std::unique_ptr<DeskStackWindow> makeStackWindow(StackWindowHooks hooks) override;
    std::unique_ptr<DeskSlotGuide> makeSlotGuide() override;

    QUndoGroup* history() const { return m_history.get(); }

private:
    std::unique_ptr<QUndoGroup> m_history;
};

} // namespace pinwick
