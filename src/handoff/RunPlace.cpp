/*
 * Records where the application runs, then judges from that record whether the place will last.
 * ofApp() asks the system and the environment once; isTemporary() compares stored text and touches
 * no file, so it gives the same answer later even if the environment has changed.
 */
#include "handoff/RunPlace.h"

#include <QDir>
#include <QFile>
#include <QStringList>

#include <algorithm>
#include <cstdlib>
#include <sys/stat.h>

namespace pinwick {

namespace {

bool isInside(const QString& path, const QString& folder)
{
    if (folder == QLatin1String("/"))
        return false; // would make every place temporary
    // The added slash keeps siblings out: /tmp/app is inside /tmp, /tmpfiles/app is not.
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

} // namespace

RunPlace RunPlace::ofApp(const QString& appPath)
{
    RunPlace place {appPath, std::nullopt, std::nullopt};
    struct stat app { };
    struct stat root { };
    // When either stat fails the answer stays empty, which is not the same as false.
    if (::stat(QFile::encodeName(appPath).constData(), &app) == 0 && ::stat("/", &root) == 0)
        place.onStartupVolume = app.st_dev == root.st_dev;
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/')
        place.runtimeFolder = QFile::decodeName(runtime);
    return place;
}

bool RunPlace::isTemporary() const
{
    // Resolves dots first, so /tmp/../opt/app is judged as /opt/app.
    const QString clean = QDir::cleanPath(path);
    QStringList folders {QStringLiteral("/tmp"), QStringLiteral("/var/tmp"), QStringLiteral("/media"),
        QStringLiteral("/run/media")};
    // The field is public and may hold a relative or empty path, which is left out.
    if (runtimeFolder && runtimeFolder->startsWith(QLatin1Char('/')))
        folders.append(QDir::cleanPath(*runtimeFolder));
    if (std::any_of(folders.cbegin(), folders.cend(), [&](const QString& f) { return isInside(clean, f); }))
        return true;
    // An AppImage runs from a mount named .mount_<name><random> that goes away when it quits.
    const QStringList components = clean.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    return std::any_of(components.cbegin(), components.cend(),
        [](const QString& c) { return c.startsWith(QLatin1String(".mount_")); });
}

} // namespace pinwick
