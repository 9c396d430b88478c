#pragma once

#include <algorithm>

namespace pinwick {

// Screen geometry in points with the origin at the bottom left of the primary
// screen and y growing upwards. The model keeps this convention so that its
// numbers read as the desk's rules are stated; platform/ScreenSpace converts
// to and from Qt's y-down space.
struct UpPoint {
    double x = 0;
    double y = 0;
    friend constexpr bool operator==(const UpPoint&, const UpPoint&) = default;
};

struct UpRect {
    double x = 0;
    double y = 0;
    double width = 0;
    double height = 0;

    constexpr double minX() const { return x; }
    constexpr double maxX() const { return x + width; }
    constexpr double minY() const { return y; }
    constexpr double maxY() const { return y + height; }
    constexpr double midX() const { return x + width / 2; }
    constexpr double midY() const { return y + height / 2; }
    constexpr bool isEmpty() const { return !(width > 0 && height > 0); }

    // Half-open on the far edges, so neighbouring rectangles never both hold a point.
    constexpr bool contains(UpPoint p) const
    {
        return !isEmpty() && p.x >= minX() && p.x < maxX() && p.y >= minY() && p.y < maxY();
    }

    friend constexpr bool operator==(const UpRect&, const UpRect&) = default;
};

} // namespace pinwick
