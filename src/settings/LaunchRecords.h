#pragma once

namespace pinwick {

// How far the user got with the lessons: nothing offered yet; the tour was offered and
// the lessons wait behind a dot; the lessons were opened.
enum class WalkthroughSeen { notShown, dotPending, seen };

// What the first-run decision needs, read in one go.
struct LaunchRecords {
    bool welcomeSeen = true;
    bool tourSeen = true;
    WalkthroughSeen walkthrough = WalkthroughSeen::seen;

    friend bool operator==(const LaunchRecords&, const LaunchRecords&) = default;
};

} // namespace pinwick
