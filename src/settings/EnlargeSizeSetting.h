#pragma once

#include "settings/Preferences.h"

#include <QSizeF>

#include <optional>

namespace pinwick {

// The remembered size of an enlarged card; the desk controller reads it when it enlarges one.
class EnlargeSizeSetting {
public:
    explicit EnlargeSizeSetting(Preferences preferences);

    const std::optional<QSizeF>& value() const { return value_; }
    void setValue(const std::optional<QSizeF>& value);

private:
    Preferences preferences_;
    std::optional<QSizeF> value_;
};

} // namespace pinwick
