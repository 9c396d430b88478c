/*
 * Keeps the enlarged size in memory and mirrors changes to the store as a [width, height] array;
 * clearing it removes the key.
 */
#include "settings/EnlargeSizeSetting.h"

#include <QJsonArray>

namespace pinwick {

EnlargeSizeSetting::EnlargeSizeSetting(Preferences preferences)
    : preferences_(std::move(preferences))
    , value_(preferences_.enlargeSize())
{ }

void EnlargeSizeSetting::setValue(const std::optional<QSizeF>& value)
{
    const std::optional<QSizeF> old = std::exchange(value_, value);
    DefaultsStore* defaults = preferences_.defaults();
    if (!value) {
        if (old && defaults)
            defaults->remove(DefaultsKey::enlargeSize);
        return;
    }
    // Compares the sides exactly, because QSizeF's own == is fuzzy and would skip very small
    // changes.
    if (old && old->width() == value->width() && old->height() == value->height())
        return;
    if (defaults)
        defaults->setValue(DefaultsKey::enlargeSize, QJsonArray {value->width(), value->height()});
}

} // namespace pinwick
