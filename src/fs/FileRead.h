#pragma once

#include "fs/FsStatus.h"

#include <QByteArray>
#include <QString>

namespace pinwick {

// The whole of a regular file, read through links, when it holds at most `limit`
// bytes; EFBIG when it holds more. Never more than `limit` + 1 bytes are read,
// whatever the file's size says (files under /proc say 0 and may never end).
// Anything else (a folder, a FIFO, a device) fails with EISDIR or EINVAL instead
// of blocking.
FsResult<QByteArray> readFile(const QString& path, qint64 limit);

} // namespace pinwick
