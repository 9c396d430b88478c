#pragma once

#include <QString>

#include <optional>

namespace pinwick {

// Where the application runs from.
struct RunPlace {
    QString path;
    std::optional<bool> onStartupVolume; // on the root file system; none when it could not be read

    // The place of the application at this path.
    static RunPlace ofApp(const QString& appPath);

    friend bool operator==(const RunPlace&, const RunPlace&) = default;
};

} // namespace pinwick
