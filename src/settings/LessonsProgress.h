#pragma once

#include "settings/LaunchRecords.h"
#include "settings/Preferences.h"

#include <functional>

namespace pinwick {

// How far the user got with the lessons. It only moves forward.
class LessonsProgress {
public:
    // present opens the lessons window.
    LessonsProgress(Preferences preferences, std::function<void()> present);

    WalkthroughSeen stage() const { return stage_; }
    void setListener(std::function<void()> listener) { listener_ = std::move(listener); }

    // The tour was offered: the lessons wait behind a dot.
    void tourOffered();
    // Marks the lessons as seen and opens them.
    void open();

private:
    void advance(qint64 storedAtLeast, WalkthroughSeen stage);

    Preferences preferences_;
    std::function<void()> present_;
    std::function<void()> listener_;
    WalkthroughSeen stage_;
};

} // namespace pinwick
