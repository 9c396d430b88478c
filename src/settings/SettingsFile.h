#pragma once

#include <QString>

namespace pinwick {

// $XDG_CONFIG_HOME/pinwick/settings.json; $HOME/.config when XDG_CONFIG_HOME is unset, empty or relative.
QString settingsFilePath();

} // namespace pinwick
