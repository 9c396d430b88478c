#pragma once

#include <QByteArray>

#include <optional>

namespace pinwick::x11 {

// The desktop's own settings as X11 desktops publish them (XSETTINGS: the owner of the
// _XSETTINGS_S<screen> selection keeps them in its _XSETTINGS_SETTINGS property). Read when asked,
// so a change made in the desktop's settings counts at once.
namespace DesktopSettings {

// The desktop asks for less motion: its animations are turned off ("Gtk/EnableAnimations" is 0, the
// reduce-animation switch of GNOME and the desktops that follow it). False off X11, without a settings
// daemon, or when the desktop does not say.
bool reducesMotion();

// The integer setting of that name in an _XSETTINGS_SETTINGS property value; none when absent,
// of another type, or when the value is malformed.
std::optional<qint32> integer(const QByteArray& settings, const QByteArray& name);

} // namespace DesktopSettings

} // namespace pinwick::x11
