#pragma once

#include "fs/FsStatus.h"

#include <QByteArray>
#include <QString>

namespace pinwick {

// The whole of a regular file, read through links. Anything else (a folder,
// a FIFO, a device) fails with EISDIR or EINVAL instead of blocking.
FsResult<QByteArray> readFile(const QString& path);

} // namespace pinwick
