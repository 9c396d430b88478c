#pragma once

#include <QString>

#include <optional>

namespace pinwick {

// Where the application runs from.
struct RunPlace {
    QString path;
    std::optional<bool> onStartupVolume; // on the root file system; none when it could not be read
    // $XDG_RUNTIME_DIR when the place was read; none when it was not set to an absolute path.
    std::optional<QString> runtimeFolder {};

    // The place of the application at this path.
    static RunPlace ofApp(const QString& appPath);

    // Under a folder that is emptied or unmounted (/tmp, /var/tmp, the runtime folder, removable media
    // under /media or /run/media), or inside an AppImage's mount. Another volume alone is not: /home and
    // /opt are often partitions of their own, and /mnt holds permanent disks (a second disk, WSL's /mnt/c).
    bool isTemporary() const;

    friend bool operator==(const RunPlace&, const RunPlace&) = default;
};

} // namespace pinwick
