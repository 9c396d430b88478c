#pragma once

#include "model/SavedDesk.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

namespace pinwick {

// A shelf's ".colors.json": the colour of each coloured card on the shelf,
// keyed by the card file's stem, sorted by stem.
struct ShelfColors {
    static constexpr qint64 currentVersion = 1;

    qint64 version = currentVersion;
    QList<SavedCardColor> colors;

    // Pretty-printed with sorted keys, like the saved arrangement.
    QByteArray encoded() const;
    // Both keys required, every value of its type; none otherwise.
    static std::optional<ShelfColors> decoded(QByteArrayView json);

    friend bool operator==(const ShelfColors&, const ShelfColors&) = default;
};

} // namespace pinwick
