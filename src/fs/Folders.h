#pragma once

#include "fs/FsStatus.h"

#include <QString>

namespace pinwick {

enum class Parents { make, mustExist };

// Makes the folder (and with Parents::make every missing folder above it)
// with the given mode, less the umask. Success when a folder is already there;
// ENOTDIR when something else is.
FsStatus makeFolder(const QString& path, Parents parents = Parents::make, unsigned mode = 0777);

// fsync of a folder, so that a rename or a new entry in it survives a crash.
FsStatus syncFolder(const QString& path);

// The folder that holds a path ("." for a bare name).
QString parentOf(const QString& path);
// The last component of a path.
QString nameOf(const QString& path);

} // namespace pinwick
