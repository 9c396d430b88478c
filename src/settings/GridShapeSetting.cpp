/*
 * Loads the grid shape from its stored text and, on a real change, updates the value, the store
 * and the listener in that order, so the listener already sees the new shape.
 */
#include "settings/GridShapeSetting.h"

namespace pinwick {

GridShapeSetting::GridShapeSetting(Preferences preferences)
    : preferences_(std::move(preferences))
{
    // Only exactly "bigger" counts; anything else is the standard grid.
    const DefaultsStore* defaults = preferences_.defaults();
    // Without a store the result is the standard grid.
    const bool bigger = defaults && defaults->stringValue(DefaultsKey::deskGrid) == QLatin1String("bigger");
    value_ = bigger ? GridShape::bigger : GridShape::standard;
}

void GridShapeSetting::setValue(GridShape shape)
{
    if (shape == value_)
        return;
    value_ = shape;
    if (DefaultsStore* defaults = preferences_.defaults())
        defaults->setValue(DefaultsKey::deskGrid, shape.rawValue());
    if (listener_)
        listener_(shape);
}

} // namespace pinwick
