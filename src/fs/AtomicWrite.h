#pragma once

#include "fs/FileStatus.h"
#include "fs/FsStatus.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace pinwick {

// Replaces the file at path with the bytes, all or nothing: a temporary file
// in the same folder is written, synced and given the old file's mode, then
// renamed over the path, and the folder is synced. A link at the path is
// replaced by the file, never written through. `written`, when given, gets
// the status of the file as written (a rename keeps it).
FsStatus writeAtomically(const QString& path, const QByteArray& bytes, FileStatus* written = nullptr);

enum class Access {
    usual, // what the umask leaves of 0666, as for any file the user makes
    ownerOnly, // 0600 from the moment the file exists, whatever the umask
};

// Writes the bytes to a new file at path, all or nothing, and never replaces
// anything: EEXIST when the name is taken.
FsStatus createWithoutReplacing(const QString& path, const QByteArray& bytes, FileStatus* written = nullptr,
    Access access = Access::usual);

// The temporary files these writes make: hidden, never ending in ".md", so
// that no listing takes one for a card.
bool isTemporaryName(QStringView name);

// Removes the temporary files that a process killed in the middle of a write
// left in the folder: regular files named exactly as they name them
// (".pinwick-", twelve digits or lower-case letters, ".tmp"). Only
// for a folder no other process of ours writes to at the same time.
void clearTemporaryFiles(const QString& folder);

} // namespace pinwick
