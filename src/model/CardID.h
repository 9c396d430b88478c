#pragma once

#include "text/Text.h"

#include <QHashFunctions>
#include <QString>

#include <compare>
#include <functional>
#include <utility>

namespace pinwick {

// A card's identity. Equal only when the strings are the same code units (no
// normalisation: file names are bytes); ordered by code point, never by
// UTF-16 unit, so that identities above U+FFFF sort as everywhere else.
struct CardID {
    QString rawValue;

    CardID() = default;
    explicit CardID(QString raw)
        : rawValue(std::move(raw))
    { }

    friend bool operator==(const CardID& a, const CardID& b) { return a.rawValue == b.rawValue; }
    friend std::strong_ordering operator<=>(const CardID& a, const CardID& b)
    {
        return text::compareCodePoints(a.rawValue, b.rawValue) <=> 0;
    }
};

inline size_t qHash(const CardID& id, size_t seed = 0) noexcept
{
    return ::qHash(id.rawValue, seed);
}

} // namespace pinwick

template <> struct std::hash<pinwick::CardID> {
    size_t operator()(const pinwick::CardID& id) const noexcept { return ::qHash(id.rawValue); }
};
