#pragma once

#include "settings/Preferences.h"
#include "settings/TextSize.h"

namespace pinwick {

// The text size as a setting: reads and changes the process-wide size and stores it.
class TextSizeSetting {
public:
    explicit TextSizeSetting(Preferences preferences)
        : preferences_(std::move(preferences))
    { }

    TextSize value() const { return TextSizes::current(); }
    // Announces a change; stores the size even when it did not change.
    void setValue(TextSize size);

private:
    Preferences preferences_;
};

} // namespace pinwick
