#pragma once

#include "model/UpGeometry.h"

#include <QSizeF>

namespace pinwick {

// The limits an enlarged window lives in.
struct EnlargeLimits {
    QSizeF least; // one grid cell: the size of a window that is not enlarged
    UpRect room; // the screen area the window must stay in
    friend bool operator==(const EnlargeLimits&, const EnlargeLimits&) = default;
};

} // namespace pinwick
