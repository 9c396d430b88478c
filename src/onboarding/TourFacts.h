#pragma once

#include "model/Desk.h"
#include "onboarding/TourPhase.h"

#include <QList>

#include <optional>
#include <set>

namespace pinwick {

// What the tour compares between two settled states of the desk.
struct TourFacts {
    bool isHidden = false;
    // Cards out that are not in the spread set, in reading order.
    QList<CardID> loose;
    // Every card out, spread or not.
    std::set<CardID> out;
    QList<CardID> stacked;
    // The card the stack shows; none on the blank page.
    std::optional<CardID> page;
    qsizetype total = 0;
    bool arrangerOpen = false;

    // Loose cards that were stacked before.
    QList<CardID> popped(const TourFacts& old) const;
    // Loose cards that were nowhere before, when the number of cards grew.
    QList<CardID> made(const TourFacts& old) const;
    // Typing on the blank page made a new last page.
    bool typed(const TourFacts& old) const;

    // The desk events between two settled states, in a fixed order, each at most once.
    static QList<TourEvent> events(const TourFacts& from, const TourFacts& to, const QList<CardID>& readers);

    friend bool operator==(const TourFacts&, const TourFacts&) = default;
};

} // namespace pinwick
