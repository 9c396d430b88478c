#pragma once

#include "model/CardID.h"
#include "model/UpGeometry.h"
#include "onboarding/TourAim.h"

#include <QList>
#include <QSizeF>

#include <functional>
#include <map>
#include <optional>

namespace pinwick {

class TourWorld;

// A question put to the live windows: where is this on screen?
class Measure {
public:
    enum class Case { control, hoverCorner, card, countBadge, stack };

    static Measure control(RibbonControl c) { return Measure(Case::control, c, {}); }
    // The corner of the card's window where its hover buttons are.
    static Measure hoverCorner(CardID id) { return Measure(Case::hoverCorner, {}, std::move(id)); }
    static Measure card(CardID id) { return Measure(Case::card, {}, std::move(id)); }
    static Measure countBadge() { return Measure(Case::countBadge, {}, {}); }
    static Measure stack() { return Measure(Case::stack, {}, {}); }

    Case which() const { return m_case; }
    RibbonControl ribbonControl() const { return m_control; }
    const CardID& cardID() const { return m_id; }

    friend bool operator==(const Measure&, const Measure&) = default;

private:
    Measure(Case c, RibbonControl control, CardID id)
        : m_case(c)
        , m_control(control)
        , m_id(std::move(id))
    { }
    Case m_case;
    RibbonControl m_control = RibbonControl::new_;
    CardID m_id;
};

// Answers a Measure with a screen rectangle, or none when the thing is not on screen.
using Measuring = std::function<std::optional<UpRect>(const Measure&)>;

// Where the panel stands relative to the thing it talks about.
enum class Side { above, right, left, below };

// The small notch on the panel's edge facing the target. `at` runs along that
// edge: from its left end for above and below, down from its top for right and left.
struct Notch {
    Side side = Side::above;
    double at = 0;
    friend bool operator==(const Notch&, const Notch&) = default;
};

struct RingShape {
    UpRect rect;
    double radius = 0;
    friend bool operator==(const RingShape&, const RingShape&) = default;
};

// The placed hint panel (its whole window), its notch and the rings, in y-up screen space.
struct Pointing {
    UpRect panel;
    Notch notch;
    QList<RingShape> rings;
    friend bool operator==(const Pointing&, const Pointing&) = default;
};

// The screen rectangles of everything the tour may point at.
struct Surfaces {
    UpRect visible;
    UpRect stack; // inset by 3
    bool allHidden = false;
    std::map<RibbonControl, UpRect> controls;
    std::map<ReaderCard, UpRect> readers; // inset by 3
    std::optional<UpRect> popCorner;
    QList<UpRect> hoverCorners;
    std::optional<UpRect> countBadge;
    std::optional<UpRect> arranger; // where the arranger's popover is expected to open

    // Asks only what the aim needs beyond the stack, its controls and the reader cards.
    static Surfaces make(const TourWorld& world, const Aim& aim, const Measuring& measure);

    friend bool operator==(const Surfaces&, const Surfaces&) = default;
};

// Where the hint panel goes beside its host, and the rings.
namespace TourLayout {

// The panel size is its whole window, 3-point margin included.
Pointing point(const Aim& aim, const Surfaces& surfaces, QSizeF panel, std::optional<Side> keeping);

// A placed panel grown to a new height where it stands: its foot (the More link and the buttons) stays
// under the pointer, so the panel grows upwards, as far as the visible area lets it; below its host it
// can only grow downwards. The notch keeps pointing at the same place.
Pointing grownTo(const Pointing& placed, double height, const UpRect& visible);

// Sorted closed intervals of allowed positions along one axis.
struct Positions {
    struct Interval {
        double low = 0;
        double high = 0;
    };
    QList<Interval> intervals;

    // The value closest to `preferred` in any interval; on a tie the lower
    // interval. None without intervals.
    std::optional<double> nearest(double preferred) const;
};

// The area two rectangles share, 0 unless both extents exceed half a point.
double overlapArea(const UpRect& a, const UpRect& b);

} // namespace TourLayout

} // namespace pinwick
