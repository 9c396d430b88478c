/*
 * Opens the picker view in a popover under an anchor rectangle and routes its callbacks out. Each
 * opening builds a new view from the given picker, while show() on an open popover merges the
 * picker into the existing view. The view's actions go to the function given at construction.
 */
#include "stack/SpreadPickerPopover.h"

#include "platform/Announcer.h"
#include "platform/Popover.h"
#include "stack/SpreadPickerView.h"

#include <QWidget>

namespace pinwick {

SpreadPickerPopover::SpreadPickerPopover(std::function<void(const SpreadPickerAction&)> onAction)
    : m_onAction(std::move(onAction))
    , m_popover(std::make_unique<Popover>(nullptr))
{ }

// Defined here because destroying the unique_ptr needs the complete Popover type, which the header
// only declares.
SpreadPickerPopover::~SpreadPickerPopover() = default;

bool SpreadPickerPopover::isShown() const
{
    return m_popover->isOpen();
}

void SpreadPickerPopover::close()
{
    m_popover->close();
}

void SpreadPickerPopover::show(const SpreadPicker& picker, const QRect& below, QWidget* of)
{
    m_anchorView = of;
    m_anchorRect = below;
    // A press on the spread button while the picker is open only closes it.
    m_popover->setControl(of, below);
    if (m_view && isShown()) {
        m_view->picker.refresh(picker);
        m_view->refresh();
        return;
    }
    auto* view = new SpreadPickerView(picker);
    // The callbacks hold a guarded pointer, so one that outlives this object does nothing.
    QPointer<SpreadPickerPopover> self(this);
    view->onAction = [self](const SpreadPickerAction& action) {
        if (self)
            self->m_onAction(action);
    };
    view->onClose = [self] {
        if (self && self->isShown())
            self->m_popover->close();
    };
    view->announce = [](const QString& text) { Announcer::post(text); };
    if (onBeep)
        view->onBeep = onBeep;
    view->setFixedSize(SpreadPickerLayout::contentSize(picker.room.shape).toSize());
    m_view = view;
    if (!of)
        return;
    const QRect anchor(of->mapToGlobal(below.topLeft()), below.size());
    of->window()->activateWindow();
    m_popover->show(m_view, anchor, Popover::Edge::bottom);
    m_view->setFocus(Qt::PopupFocusReason);
}

} // namespace pinwick
