/*
 * Sorts each scroll event into pass, consume or flip from state kept between calls: plain wheel
 * steps turn on the time of the last flip, gesture events on an axis that is chosen once and holds
 * until the next begin.
 */
#include "stack/SwipeTracker.h"

#include <cmath>

namespace pinwick {

SwipeTracker::Outcome SwipeTracker::track(const Event& e)
{
    if (!e.gesture && !e.momentum) {
        if (std::abs(e.dx) <= std::abs(e.dy))
            return Outcome::pass();
        // One flip per burst of notches: a wheel sends several events per turn.
        if (lastWheelFlip && e.timestamp - *lastWheelFlip < wheelPause)
            return Outcome::consume();
        // Swallowed notches leave this time alone, so a wheel kept turning still flips: notches at
        // 0, 0.2 and 0.4 s flip at 0 and 0.4.
        lastWheelFlip = e.timestamp;
        return Outcome::flip(e.dx);
    }

    if (e.begins) {
        axis = Axis::undecided;
        travelledX = travelledY = 0;
        flipped = false;
    }
    if (e.momentum)
        return axis == Axis::horizontal ? Outcome::consume() : Outcome::pass();

    bool added = false;
    if (axis == Axis::undecided) {
        travelledX += e.dx;
        travelledY += e.dy;
        added = true;
        if (std::abs(travelledX) < 1 && std::abs(travelledY) < 1)
            return Outcome::pass();
        axis = std::abs(travelledX) > std::abs(travelledY) ? Axis::horizontal : Axis::vertical;
    }
    if (axis == Axis::vertical)
        return Outcome::pass();

    if (!added)
        travelledX += e.dx;
    if (!flipped && std::abs(travelledX) >= flipDistance) {
        flipped = true;
        return Outcome::flip(travelledX);
    }
    return Outcome::consume();
}

} // namespace pinwick
