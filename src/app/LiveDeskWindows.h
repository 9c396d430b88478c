#pragma once

#include "desk/DeskWindows.h"

#include <memory>

class QUndoGroup;

namespace pinwick {

// The desk controller's windows as the user sees them: card windows around card views, the stack
// window and the slot guide. All cards' undo stacks join one group, so that Undo follows the focused
// card.
class LiveDeskWindows final : public DeskWindows {
public:
    LiveDeskWindows();
    ~LiveDeskWindows() override;

    std::unique_ptr<DeskCardWindow> makeCardWindow(const CardID& id, CardWindowHooks hooks) override;
    std::unique_ptr<DeskCardWindow> renewCardWindow(std::unique_ptr<DeskCardWindow> old) override;
    std::unique_ptr<DeskStackWindow> makeStackWindow(StackWindowHooks hooks) override;
    std::unique_ptr<DeskSlotGuide> makeSlotGuide() override;

private:
    std::unique_ptr<QUndoGroup> m_history;
};

} // namespace pinwick
