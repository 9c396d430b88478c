#include "stack/StackBands.h"

#include <cmath>
#include <utility>

namespace pinwick {

namespace {

// The resize margin along every side of an enlarged stack.
constexpr double resizeMargin = 6;
// Corners of an enlarged stack belong to the resize margins, never to a band.
constexpr double cornerZone = 48;

UpRect inset(const UpRect& r, double dx, double dy)
{
    return UpRect {r.x + dx, r.y + dy, r.width - 2 * dx, r.height - 2 * dy};
}

struct Enlarged {
    UpRect r; // the bounds inside the resize margin
    double bx; // band width at the left and right
    double by; // band height at the bottom and top
};

// The bands keep the width they have on a stack of normal size.
Enlarged enlargedBands(const UpRect& bounds, const EnlargeLimits& limits)
{
    return Enlarged {inset(bounds, resizeMargin, resizeMargin), std::round(0.05 * limits.least.width()),
        std::round(0.05 * limits.least.height())};
}

} // namespace

std::optional<Edge> StackBands::edge(UpPoint p) const
{
    if (!enlarge) {
        const UpRect page = inset(bounds, 0.05 * bounds.width, 0.05 * bounds.height);
        if (page.contains(p))
            return std::nullopt;
        return EdgeBands::edge(p, bounds);
    }

    const auto [r, bx, by] = enlargedBands(bounds, *enlarge);
    if (!r.contains(p) || inset(r, bx, by).contains(p))
        return std::nullopt;

    // In tie-break order: on equal distances the earlier side wins.
    std::pair<Edge, double> candidates[4];
    int n = 0;
    if (r.minY() + cornerZone <= p.y && p.y <= r.maxY() - cornerZone) {
        candidates[n++] = {Edge::left, (p.x - r.minX()) / bx};
        candidates[n++] = {Edge::right, (r.maxX() - p.x) / bx};
    }
    if (r.minX() + cornerZone <= p.x && p.x <= r.maxX() - cornerZone) {
        candidates[n++] = {Edge::bottom, (p.y - r.minY()) / by};
        candidates[n++] = {Edge::top, (r.maxY() - p.y) / by};
    }
    std::optional<Edge> best;
    double bestDistance = 1;
    for (int i = 0; i < n; ++i) {
        if (candidates[i].second < bestDistance) {
            best = candidates[i].first;
            bestDistance = candidates[i].second;
        }
    }
    return best;
}

UpRect StackBands::rect(Edge of) const
{
    if (!enlarge)
        return EdgeBands::rect(of, bounds);

    const auto [r, bx, by] = enlargedBands(bounds, *enlarge);
    switch (of) {
    case Edge::left:
        return UpRect {r.minX(), r.minY() + cornerZone, bx, r.height - 2 * cornerZone};
    case Edge::right:
        return UpRect {r.maxX() - bx, r.minY() + cornerZone, bx, r.height - 2 * cornerZone};
    case Edge::bottom:
        return UpRect {r.minX() + cornerZone, r.minY(), r.width - 2 * cornerZone, by};
    case Edge::top:
        return UpRect {r.minX() + cornerZone, r.maxY() - by, r.width - 2 * cornerZone, by};
    }
    return r;
}

} // namespace pinwick
