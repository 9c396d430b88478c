/*
 * Works out the settings path from the environment anew on each call, without looking whether the
 * file exists.
 */
#include "handoff/SettingsPath.h"

#include <QDir>
#include <QFile>

#include <cstdlib>
#include <pwd.h>
#include <unistd.h>

namespace pinwick::SettingsPath {

namespace {

QString homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return QFile::decodeName(home);
    // Without HOME, the account entry of the effective user gives the folder.
    if (const passwd* entry = ::getpwuid(::geteuid()); entry && entry->pw_dir)
        return QFile::decodeName(entry->pw_dir);
    return QDir::rootPath();
}

} // namespace

QString file()
{
    QString config;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/')
        config = QFile::decodeName(xdg);
    else
        config = homeFolder() + QStringLiteral("/.config");
    // With the root folder as home the joined text begins //.config, which cleaning turns into
    // /.config/pinwick/settings.json.
    return QDir::cleanPath(config + QStringLiteral("/pinwick/settings.json"));
}

} // namespace pinwick::SettingsPath
