#pragma once

#include "fs/FsStatus.h"

#include <QByteArray>
#include <QString>
#include <QStringView>

namespace pinwick {

// Replaces the file at path with the bytes, all or nothing: a temporary file
// in the same folder is written, synced and given the old file's mode, then
// renamed over the path, and the folder is synced. A link at the path is
// replaced by the file, never written through.
FsStatus writeAtomically(const QString& path, const QByteArray& bytes);

// Writes the bytes to a new file at path, all or nothing, and never replaces
// anything: EEXIST when the name is taken.
FsStatus createWithoutReplacing(const QString& path, const QByteArray& bytes);

// The temporary files these writes make: hidden, never ending in ".md", so
// that no listing takes one for a card.
bool isTemporaryName(QStringView name);

} // namespace pinwick
