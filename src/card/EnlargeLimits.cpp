/*
 * Computes window frames in up space, where y grows upwards, from the cell size and the room. One
 * method pulls a whole frame into reach, the other moves only the grabbed edges; both return whole
 * points.
 */
#include "card/EnlargeLimits.h"

#include <algorithm>
#include <cmath>

namespace pinwick {

namespace {
constexpr double reach = 40;
constexpr double snapFactor = 1.15;

// Whole points, halves away from zero.
double whole(double v)
{
    return std::round(v);
}
} // namespace

UpRect EnlargeLimits::fitted(const UpRect& frame) const
{
    // The room is applied last, so it wins where it is smaller than one cell.
    const double width = whole(std::min(room.width, std::max(frame.width, least.width())));
    const double height = whole(std::min(room.height, std::max(frame.height, least.height())));
    // With a room from 0 to 1000 and a width of 300, x stays between -260 and 960, which leaves 40
    // points showing at either side.
    const double x = std::min(room.maxX() - reach, std::max(frame.minX(), room.minX() + reach - width));
    const double top = std::min(room.maxY(), std::max(frame.maxY(), room.minY() + reach));
    const double y = top - height;
    return UpRect {whole(x), whole(y), width, height};
}

UpRect EnlargeLimits::resized(const UpRect& start, UpVector by, ResizeEdges edges) const
{
    double left = start.minX();
    double right = start.maxX();
    double bottom = start.minY();
    double top = start.maxY();
    if (edges.contains(ResizeEdges::left))
        left = std::max(room.minX(), std::min(right - least.width(), start.minX() + by.dx));
    if (edges.contains(ResizeEdges::right))
        right = std::min(room.maxX(), std::max(start.maxX() + by.dx, left + least.width()));
    if (edges.contains(ResizeEdges::bottom))
        bottom = std::max(room.minY(), std::min(top - least.height(), start.minY() + by.dy));
    if (edges.contains(ResizeEdges::top))
        top = std::min(room.maxY(), std::max(start.maxY() + by.dy, bottom + least.height()));

    // Both directions must be close: with a 200 by 100 cell, 220 by 110 snaps and 220 by 120 does
    // not. The edge opposite a dragged one stays put.
    if (right - left <= snapFactor * least.width() && top - bottom <= snapFactor * least.height()) {
        const double width = whole(least.width());
        const double height = whole(least.height());
        const double x = edges.contains(ResizeEdges::left) ? right - width : left;
        const double y = edges.contains(ResizeEdges::top) ? bottom : top - height;
        return UpRect {whole(x), whole(y), width, height};
    }
    // Edges are rounded, not sizes: 10.4 to 110.6 becomes 10 to 111, width 101.
    return UpRect {whole(left), whole(bottom), whole(right) - whole(left), whole(top) - whole(bottom)};
}

} // namespace pinwick
