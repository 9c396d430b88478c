#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <sys/types.h>

// What stands at a path, in words for a message: the lock and socket paths must hold their own kind of
// file, and a reply that names what is there instead tells the user what to remove.
namespace pinwick::PathKind {

// "a regular file", "a folder", "a FIFO", "a socket", "a symbolic link", "a device" or "a special file".
QString named(mode_t mode);
// What is at the path when it is something other than `wanted` (lstat: a link is a link), as
// "<path> is a FIFO, not a regular file". None when nothing is there or it is of that kind.
std::optional<QString> unlike(const QString& path, mode_t wanted);
// A path's bytes as they stand, with every byte outside printable ASCII written \xHH, when the bytes
// are not UTF-8: such a path cannot pass through text without naming another file. None when they are.
std::optional<QString> notText(const QByteArray& path);

} // namespace pinwick::PathKind
