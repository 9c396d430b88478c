#pragma once

#include <QRectF>

#include <optional>

namespace pinwick {

// Where the ribbon's controls go. Buttons are spaced by their visible ink,
// not by their image boxes: each icon's blank columns (lead, trail) are known.
// Coordinates are the stack view's (origin top left, y down).
struct RibbonLayout {
    // One button's image: its width and the blank points left and right of its ink.
    struct Icon {
        double width = 0;
        double lead = 0;
        double trail = 0;
    };

    struct Input {
        QRectF bounds;
        QRectF inner; // the inner page
        double scale = 2; // the device pixel ratio
        Icon newIcon;
        Icon toggleIcon;
        Icon spreadIcon;
        std::optional<Icon> colorsIcon; // none while the colours button is hidden
        double badgeFit = 0; // the badge's fitting width
        double noticeFit = 0; // the "Desktop full" notice's fitting width
    };

    QRectF newButton;
    QRectF toggleButton;
    QRectF spreadButton;
    QRectF colorsButton; // empty while hidden
    QRectF menuButton;
    QRectF badge;
    bool badgeHidden = false;
    QRectF notice;

    static constexpr double buttonHeight = 18;
    static constexpr double minimumBadgeWidth = 30;

    static RibbonLayout make(const Input& input);

    // The badge's width for its fitting width: 10 points of room, at least 30.
    static double badgeWidth(double fit);
};

} // namespace pinwick
