/*
 * Derives the stack's rectangles from the bounds passed in and flips points between y-down and
 * y-up, keeping no state.
 */
#include "stack/StackGeometry.h"

#include <algorithm>
#include <cmath>

namespace pinwick::StackGeometry {

QRectF ribbonBand(const QRectF& b)
{
    return QRectF(b.left(), b.top(), b.width(), ribbonHeight);
}

QRectF innerPage(const QRectF& b, const std::optional<EnlargeLimits>& enlarge)
{
    if (!enlarge) {
        const double dx = 0.05 * b.width();
        const double dy = 0.05 * b.height();
        return b.adjusted(dx, dy, -dx, -dy);
    }
    // The bands depend on the least size, not the current one, so they stay put while the stack
    // grows: a least width of 300 gives 6 + 15 = 21.
    const double dx = 6 + std::round(0.05 * enlarge->least.width());
    const double dy = 6 + std::round(0.05 * enlarge->least.height());
    return b.adjusted(dx, dy, -dx, -dy);
}

QRectF pageFrame(const QRectF& b, const std::optional<EnlargeLimits>& enlarge)
{
    const QRectF inner = innerPage(b, enlarge);
    const double left = std::max(inner.left() - 16, b.left());
    const double right = std::min(inner.right() + 16, b.right());
    const double top = b.top() + ribbonHeight;
    const double bottom = std::min(inner.bottom() + 12, b.bottom());
    // Bounds 30 high put bottom at 30, above top at 43; the max turns that into height 0.
    return QRectF(QPointF(left, top), QPointF(right, std::max(top, bottom)));
}

UpPoint up(const QPointF& p, const QRectF& b)
{
    return UpPoint {p.x() - b.left(), b.bottom() - p.y()};
}

QRectF down(const UpRect& r, const QRectF& b)
{
    return QRectF(b.left() + r.x, b.bottom() - r.maxY(), r.width, r.height);
}

UpRect upBounds(const QRectF& b)
{
    return UpRect {0, 0, b.width(), b.height()};
}

} // namespace pinwick::StackGeometry
