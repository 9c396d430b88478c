#pragma once

#include "fs/FsStatus.h"

#include <QString>

namespace pinwick {

// Renames without ever replacing another file: EEXIST when the destination
// is taken. A destination that is the source itself (a change of letter case
// on a case-insensitive file system) is no obstacle. Uses
// renameat2(RENAME_NOREPLACE), and renameAfterCheck where the file system
// lacks it. Both folders are synced afterwards, or, with Sync::later, by the
// caller once it has renamed all it meant to (syncFolder).
enum class Sync { now, later };
FsStatus renameWithoutReplacing(const QString& from, const QString& to, Sync sync = Sync::now);

// The fallback: lstat the destination, refuse when it is another file, then
// rename(2). Not atomic; only for file systems without RENAME_NOREPLACE.
FsStatus renameAfterCheck(const QString& from, const QString& to, Sync sync = Sync::now);

} // namespace pinwick
