#pragma once

#include "settings/AIToolSettings.h"
#include "settings/Preferences.h"

namespace pinwick {

// The one AI-tool settings object the application and the settings pane share. Every change is
// written back whole at once; readers read value() when they need it.
class AIToolsChoice {
public:
    explicit AIToolsChoice(Preferences preferences)
        : m_preferences(std::move(preferences))
        , m_value(m_preferences.aiTools())
    { }

    const AIToolSettings& value() const { return m_value; }
    void setValue(const AIToolSettings& value)
    {
        m_value = value;
        m_preferences.setAITools(m_value);
    }

private:
    Preferences m_preferences;
    AIToolSettings m_value;
};

} // namespace pinwick
