#pragma once

#include "model/Desk.h"

#include <QList>

#include <optional>

namespace pinwick {

struct TourFacts;

// The cards the tour follows: the one the user popped and the one the user
// made during the tour, each only while it stays out on the desktop.
struct ReaderCards {
    std::optional<CardID> popped;
    std::optional<CardID> made;

    // The present ones, popped first.
    QList<CardID> all() const;
    bool isEmpty() const { return !popped && !made; }
    // When several cards come out at once, the first in reading order is followed.
    ReaderCards updated(const TourFacts& from, const TourFacts& to) const;

    friend bool operator==(const ReaderCards&, const ReaderCards&) = default;
};

} // namespace pinwick
