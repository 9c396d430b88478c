#pragma once

#include "card/EnlargeLimits.h"
#include "model/UpGeometry.h"

#include <QPointF>
#include <QRectF>

#include <optional>

namespace pinwick {

// The stack view's fixed geometry in its own widget coordinates (origin at
// the top left, y growing downwards).
namespace StackGeometry {

// The ribbon band: the top 43 points (3 of margin and 40 of ribbon).
inline constexpr double ribbonHeight = 43;
// While every card is hidden the window shrinks to its top 46 points.
inline constexpr double shrunkHeight = 46;

QRectF ribbonBand(const QRectF& bounds);
// The page inside the flip bands: 5 % of the stack on each side, or on an
// enlarged stack the bands of a stack of normal size inside the resize margin.
QRectF innerPage(const QRectF& bounds, const std::optional<EnlargeLimits>& enlarge);
// The page's card view: the inner page grown by 16 and 12 points, below the ribbon.
QRectF pageFrame(const QRectF& bounds, const std::optional<EnlargeLimits>& enlarge);

// Between widget points and the flip bands' y-up view coordinates.
UpPoint up(const QPointF& point, const QRectF& bounds);
QRectF down(const UpRect& rect, const QRectF& bounds);
UpRect upBounds(const QRectF& bounds);

} // namespace StackGeometry

} // namespace pinwick
