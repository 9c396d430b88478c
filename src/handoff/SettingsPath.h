#pragma once

#include <QString>

// Where the application keeps its settings. pinwick-mcp reads the saved instruction from the same file.
namespace pinwick::SettingsPath {

// $XDG_CONFIG_HOME/pinwick/settings.json, with ~/.config when the variable is unset or not absolute.
QString file();

} // namespace pinwick::SettingsPath
