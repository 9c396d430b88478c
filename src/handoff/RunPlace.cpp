#include "handoff/RunPlace.h"

#include <QFile>

#include <sys/stat.h>

namespace pinwick {

RunPlace RunPlace::ofApp(const QString& appPath)
{
    RunPlace place {appPath, std::nullopt};
    struct stat app { };
    struct stat root { };
    if (::stat(QFile::encodeName(appPath).constData(), &app) == 0 && ::stat("/", &root) == 0)
        place.onStartupVolume = app.st_dev == root.st_dev;
    return place;
}

} // namespace pinwick
