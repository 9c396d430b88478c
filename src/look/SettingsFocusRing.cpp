/*
 * Finds the one widget that shows focus in an active window, so that drawing code can ask shows()
 * about itself.
 */
#include "look/SettingsFocusRing.h"

#include <QAbstractScrollArea>
#include <QApplication>
#include <QWidget>

namespace pinwick {

QWidget* SettingsFocusRing::focusedView(const QWidget* window)
{
    if (!window || !window->isActiveWindow())
        return nullptr;
    QWidget* focus = window->focusWidget();
    // A window remembers its focus widget even while the keyboard focus is elsewhere, so the
    // application's must match.
    if (!focus || focus != QApplication::focusWidget())
        return nullptr;
    // A scroll area's viewport stands for the scroll area (the editor well).
    if (auto* area = qobject_cast<QAbstractScrollArea*>(focus->parentWidget())) {
        if (area->viewport() == focus)
            return area;
    }
    return focus;
}

bool SettingsFocusRing::shows(const QWidget* widget)
{
    return widget && widget->window() && focusedView(widget->window()) == widget;
}

} // namespace pinwick
