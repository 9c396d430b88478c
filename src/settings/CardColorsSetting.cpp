/*
 * Keeps the card-colour switch in memory, starting from the stored boolean or off, and sends each
 * real change to the store first, then to the listener.
 */
#include "settings/CardColorsSetting.h"

namespace pinwick {

CardColorsSetting::CardColorsSetting(Preferences preferences)
    : preferences_(std::move(preferences))
{
    if (DefaultsStore* defaults = preferences_.defaults())
        isOn_ = defaults->boolValue(DefaultsKey::cardColors).value_or(false);
}

void CardColorsSetting::setOn(bool on)
{
    if (on == isOn_)
        return;
    isOn_ = on;
    if (DefaultsStore* defaults = preferences_.defaults())
        defaults->setValue(DefaultsKey::cardColors, on);
    // Without a listener, a later turn-off also clears the waiting turn-on.
    if (listener_)
        listener_(on);
    else
        unheardTurnOn_ = on;
}

} // namespace pinwick
