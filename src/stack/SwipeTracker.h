#pragma once

#include <optional>

namespace pinwick {

// Turns scroll events over the stack into page flips: a horizontal gesture
// flips at most one page once it has travelled 30 points, a vertical one is
// left to the page's text, and a plain wheel flips once per burst of notches.
struct SwipeTracker {
    enum class Axis { undecided, vertical, horizontal };

    // One scroll event. Deltas are as delivered (natural scrolling already
    // applied by the system), in points; positive dx scrolls towards the left.
    struct Event {
        double dx = 0;
        double dy = 0;
        // The event starts a gesture (its phase is a begin).
        bool begins = false;
        // Part of a gesture (any phase, momentum included); false for a plain wheel.
        bool gesture = false;
        // Momentum after the fingers lifted.
        bool momentum = false;
        // Event time in seconds.
        double timestamp = 0;
    };

    // What to do with an event: pass it on (the page's text scrolls), swallow
    // it, or swallow it and flip by the value.
    struct Outcome {
        enum class Case { pass, consume, flip };
        Case which = Case::pass;
        double by = 0; // flip: <= 0 is the next page, > 0 the previous

        static Outcome pass() { return {}; }
        static Outcome consume() { return {Case::consume, 0}; }
        static Outcome flip(double by) { return {Case::flip, by}; }
        bool operator==(const Outcome&) const = default;
    };

    static constexpr double flipDistance = 30;
    static constexpr double wheelPause = 0.3;

    Axis axis = Axis::undecided;
    double travelledX = 0;
    double travelledY = 0;
    bool flipped = false;
    std::optional<double> lastWheelFlip;

    Outcome track(const Event& event);
};

} // namespace pinwick
