#include "stack/SpreadPickerPopover.h"

#include "platform/Announcer.h"
#include "platform/Popover.h"
#include "stack/SpreadPickerView.h"

#include <QCursor>
#include <QGuiApplication>
#include <QTimer>
#include <QWidget>

namespace pinwick {

SpreadPickerPopover::SpreadPickerPopover(std::function<void(const SpreadPickerAction&)> onAction)
    : m_onAction(std::move(onAction))
    , m_popover(std::make_unique<Popover>(nullptr))
{
    QPointer<SpreadPickerPopover> self(this);
    m_popover->onClose = [self] {
        if (self)
            self->closed();
    };
}

SpreadPickerPopover::~SpreadPickerPopover() = default;

bool SpreadPickerPopover::isShown() const
{
    return m_popover->isOpen();
}

void SpreadPickerPopover::close()
{
    m_closedByAnchor = false;
    m_popover->close();
}

void SpreadPickerPopover::closed()
{
    // The press that closed the popup goes on to the spread button, which asks
    // for the picker again: that is a refresh, not a fresh start.
    m_closedByAnchor = false;
    if (m_anchorView && (QGuiApplication::mouseButtons() & Qt::LeftButton)) {
        const QPoint at = m_anchorView->mapFromGlobal(QCursor::pos());
        m_closedByAnchor = m_anchorRect.contains(at);
    }
    if (m_closedByAnchor) {
        QPointer<SpreadPickerPopover> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && !self->isShown())
                self->m_closedByAnchor = false;
        });
    }
}

void SpreadPickerPopover::show(const SpreadPicker& picker, const QRect& below, QWidget* of)
{
    m_anchorView = of;
    m_anchorRect = below;
    const bool reopen = m_closedByAnchor && m_view;
    m_closedByAnchor = false;
    if (m_view && (isShown() || reopen)) {
        m_view->picker.refresh(picker);
        m_view->refresh();
        if (isShown())
            return;
    } else {
        auto* view = new SpreadPickerView(picker);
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
    }
    if (!of)
        return;
    const QRect anchor(of->mapToGlobal(below.topLeft()), below.size());
    of->window()->activateWindow();
    m_popover->show(m_view, anchor, Popover::Edge::bottom);
    m_view->setFocus(Qt::PopupFocusReason);
}

} // namespace pinwick
