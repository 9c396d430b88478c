#pragma once

#include <QImage>

#include <functional>
#include <optional>

namespace pinwick {

// A ribbon image rendered for one device pixel ratio and measured, so that
// the ribbon can space its buttons by their visible ink.
struct RibbonIcon {
    // Draws the source image at a device pixel ratio (its size in points
    // stays the same at every ratio).
    using Source = std::function<QImage(double scale)>;

    QImage image; // the rendered bitmap, its device pixel ratio the scale
    double scale = 1;
    double lead = 0; // points of blank space left of the leftmost inked column
    double trail = 0; // points of blank space right of the rightmost inked column

    // None when the image is empty or holds no pixel above alpha 0.1.
    static std::optional<RibbonIcon> make(const Source& source, double scale);
    static std::optional<RibbonIcon> make(const QImage& rendered, double scale);
};

} // namespace pinwick
