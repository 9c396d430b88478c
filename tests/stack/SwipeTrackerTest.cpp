/*
 * Feeds scripted scroll events to a SwipeTracker and writes its answers down as one letter per
 * event, so a whole gesture reads as a short string. Small builders make the four kinds of event:
 * the start of a gesture, its updates, the momentum after it and plain wheel steps. The tracker
 * keeps state from one event to the next, so their order matters.
 */
#include "stack/SwipeTracker.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace pinwick;

namespace {

using Event = SwipeTracker::Event;
using Outcome = SwipeTracker::Outcome;

// Gesture and momentum events carry time 0, since they are judged by distance and direction. Wheel
// steps alone are given a time.
Event begin(double dx, double dy)
{
    return Event {dx, dy, true, true, false, 0};
}
Event update(double dx, double dy)
{
    return Event {dx, dy, false, true, false, 0};
}
Event momentum(double dx, double dy)
{
    return Event {dx, dy, false, false, true, 0};
}
Event wheel(double dx, double dy, double at)
{
    return Event {dx, dy, false, false, false, at};
}

// P pass, C consume, F flip.
std::string run(SwipeTracker& tracker, const std::vector<Event>& events, std::vector<double>* flips = nullptr)
{
    // The tracker belongs to the caller and is not reset, so a second run continues where the
    // first stopped. Flip distances are appended to the caller's list.
    std::string trace;
    for (const Event& e : events) {
        const Outcome o = tracker.track(e);
        switch (o.which) {
        case Outcome::Case::pass:
            trace += 'P';
            break;
        case Outcome::Case::consume:
            trace += 'C';
            break;
        case Outcome::Case::flip:
            trace += 'F';
            if (flips)
                flips->push_back(o.by);
            break;
        }
    }
    return trace;
}

struct Case {
    const char* name;
    std::vector<Event> events;
    std::string trace;
};

TEST(SwipeTrackerTest, Table)
{
    // A gesture passes until its direction is clear, and what it travelled until then still
    // counts: 0.5 + 0.5 + 29 reaches the 30 that flips. With 0.6 across and 1.3 down it turns
    // vertical, and 40 across afterwards changes nothing.
    const std::vector<Case> cases = {
        {"29 points flip nothing", {begin(10, 0), update(10, 0), update(9, 0)}, "CCC"},
        {"30 points flip one page however far",
            {begin(10, 0), update(10, 0), update(10, 0), update(40, 0), update(40, 0)}, "CCFCC"},
        {"leftwards the same", {begin(-20, 0), update(-10, 0), update(-10, 0)}, "CFC"},
        {"momentum after a horizontal gesture is swallowed",
            {begin(20, 0), update(20, 0), momentum(30, 0), momentum(5, 0)}, "CFCC"},
        {"momentum after a vertical gesture passes", {begin(0, 5), update(0, 5), momentum(0, 30)}, "PPP"},
        {"momentum with no gesture yet passes", {momentum(40, 0)}, "P"},
        {"tiny deltas stay undecided then turn vertical", {begin(0.6, 0.6), update(0.6, 0.7), update(40, 0)},
            "PPP"},
        {"the deciding event counts once", {begin(0.5, 0), update(0.5, 0), update(29, 0)}, "PCF"},
        {"a vertical gesture never flips", {begin(1, 5), update(50, 0), update(50, 0)}, "PPP"},
        {"a new gesture flips again", {begin(35, 0), update(5, 0), begin(35, 0)}, "FCF"},
        {"plain wheel notches 0.2 s apart flip once", {wheel(120, 0, 1.0), wheel(120, 0, 1.2)}, "FC"},
        {"plain wheel notches 0.3 s apart flip twice", {wheel(120, 0, 1.0), wheel(120, 0, 1.3)}, "FF"},
        {"the pause counts from the last flip, not the last notch",
            {wheel(120, 0, 1.0), wheel(120, 0, 1.2), wheel(120, 0, 1.35)}, "FCF"},
        {"a vertical wheel passes", {wheel(0, -120, 1.0), wheel(60, 120, 1.1), wheel(120, 120, 1.2)}, "PPP"},
        {"a gesture does not reset the wheel's pause", {wheel(120, 0, 1.0), begin(0, 3), wheel(120, 0, 1.1)},
            "FPC"},
    };
    for (const Case& c : cases) {
        // A new tracker for each case, so no pause or gesture carries over.
        SwipeTracker tracker;
        EXPECT_EQ(run(tracker, c.events), c.trace) << c.name;
    }
}

TEST(SwipeTrackerTest, FlipsByTheTravelledDistanceAndTheWheelsDelta)
{
    SwipeTracker tracker;
    std::vector<double> flips;
    run(tracker, {begin(-12, 0), update(-20, 0.5)}, &flips);
    run(tracker, {wheel(-15, 0, 5)}, &flips);
    // A gesture reports its whole way across, -12 - 20 = -32, not the threshold or the last step.
    // A wheel flip reports its own delta.
    EXPECT_EQ(flips, (std::vector<double> {-32, -15}));
}

} // namespace
