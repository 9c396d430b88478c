#pragma once

#include "settings/Preferences.h"

#include <functional>

namespace pinwick {

// Whether cards show their colours. A turn-on that no listener heard yet is kept
// for the desk controller, which attaches its listener later.
class CardColorsSetting {
public:
    explicit CardColorsSetting(Preferences preferences);

    bool isOn() const { return isOn_; }
    void setOn(bool on);

    void setListener(std::function<void(bool)> listener) { listener_ = std::move(listener); }

    bool unheardTurnOn() const { return unheardTurnOn_; }
    // Gives the unheard turn-on and clears it.
    bool takeUnheardTurnOn() { return std::exchange(unheardTurnOn_, false); }

private:
    Preferences preferences_;
    std::function<void(bool)> listener_;
    bool unheardTurnOn_ = false;
    bool isOn_ = false;
};

} // namespace pinwick
