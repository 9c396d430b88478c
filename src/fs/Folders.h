#pragma once

#include "fs/FsStatus.h"

#include <QByteArray>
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

// The notes folder of a run without a chosen one: Pinwick in the user's Documents folder.
QString defaultNotesFolder();
// The path's real form, through links; components that do not exist yet are kept as given after the
// part that does. In bytes, as the system has them: a link may lead to a name that is not UTF-8.
// Compared as they are: names differ by case on Linux.
QByteArray resolvedPath(const QString& path);

} // namespace pinwick
