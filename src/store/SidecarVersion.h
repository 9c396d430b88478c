#pragma once

#include <QByteArrayView>

#include <optional>

namespace pinwick {

// The "version" of a JSON file of ours, read alone, so that a file written by
// a newer version of the program is recognised even when nothing else in it
// can be read. None when there is no integral "version" number.
std::optional<qint64> sidecarVersion(QByteArrayView json);

} // namespace pinwick
