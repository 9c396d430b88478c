#pragma once

#include "model/Grid.h"
#include "settings/Preferences.h"

#include <functional>

namespace pinwick {

// The shape of the slot grid; the desk controller listens.
class GridShapeSetting {
public:
    explicit GridShapeSetting(Preferences preferences);

    GridShape value() const { return value_; }
    void setValue(GridShape shape);

    void setListener(std::function<void(GridShape)> listener) { listener_ = std::move(listener); }

private:
    Preferences preferences_;
    std::function<void(GridShape)> listener_;
    GridShape value_;
};

} // namespace pinwick
