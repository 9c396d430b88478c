#pragma once

#include "settings/AIToolSettings.h"
#include "settings/Preferences.h"

namespace pinwick {

// The AI-tool settings the whole application shares: the settings pane changes value and
// writes it through preferences; the application reads value for every card and instruction
// request. Main thread only.
struct AIToolsChoice {
    explicit AIToolsChoice(Preferences preferences)
        : preferences(std::move(preferences))
        , value(this->preferences.aiTools())
    { }

    // Stores the whole value.
    void save() { preferences.setAITools(value); }

    Preferences preferences;
    AIToolSettings value;
};

} // namespace pinwick
