#include "settings/SettingsFile.h"

#include <QDir>

namespace pinwick {

QString settingsFilePath()
{
    QString config = qEnvironmentVariable("XDG_CONFIG_HOME");
    // A relative XDG_CONFIG_HOME is invalid and must be ignored.
    if (config.isEmpty() || !QDir::isAbsolutePath(config))
        config = QDir::homePath() + QStringLiteral("/.config");
    return config + QStringLiteral("/pinwick/settings.json");
}

} // namespace pinwick
