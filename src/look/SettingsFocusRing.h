#pragma once

class QWidget;

namespace pinwick {

// Whether a control of the settings look shows its own focus ring.
namespace SettingsFocusRing {

// The widget that shows focus in a window: the focus widget, or the editor an inner
// viewport belongs to; none while the window is not active.
QWidget* focusedView(const QWidget* window);

// True exactly when the widget's window is active and the widget is its focused view.
bool shows(const QWidget* widget);

} // namespace SettingsFocusRing

} // namespace pinwick
