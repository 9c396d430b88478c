#pragma once

#include "model/CardID.h"
#include "model/Grid.h"

#include <QList>
#include <QMap>
#include <QSet>

#include <optional>
#include <utility>

namespace pinwick {

class Desk;

// The cards of the last spread, each with its home: the place it was spread to
// or last had on the desktop. A desk holds a spread set only while it has a member.
struct SpreadSet {
    // at(place), or unplaced: never on the desktop since it joined.
    struct Home {
        std::optional<Place> place;

        static Home at(const Place& p) { return Home {p}; }
        static Home unplaced() { return Home {}; }
        bool isUnplaced() const { return !place.has_value(); }

        friend bool operator==(const Home&, const Home&) = default;
    };

    // Keyed in code-point order of the identities.
    QMap<CardID, Home> homes;

    bool contains(const CardID& id) const { return homes.contains(id); }
    // The members with a place, as (identity, place), stably in reading order.
    QList<std::pair<CardID, Place>> inReadingOrder(GridShape on) const;
    // The members without a place, in ascending identity order.
    QList<CardID> unplaced() const;
    // A copy in which the card has the home, unless it is a member already.
    SpreadSet adding(const CardID& id, const Home& home) const;

    friend bool operator==(const SpreadSet&, const SpreadSet&) = default;
};

// Which cells of the grid can still take a card.
struct Occupancy {
    GridShape shape;
    // The stack's slot and every popped card's slot; a free point counts as the slot that holds it.
    QSet<Slot> taken;
    // Cards out on the desktop, the stack not counted.
    int count = 0;

    Occupancy(GridShape shape, QSet<Slot> taken, int count);
    explicit Occupancy(const Desk& desk);

    // The slots spreading onto the cells would fill, ascending: valid for the
    // shape, not taken, and only while the card limit allows.
    QList<Slot> filling(SpreadCells cells) const;
    // A copy with the cells taken and the count raised by their number.
    Occupancy taking(SpreadCells cells) const;

    friend bool operator==(const Occupancy&, const Occupancy&) = default;
};

// The stack's spread button: gather the spread back (deleting it when every
// member is still blank), spread new cards, or put the spread back out.
struct SpreadButton {
    enum Kind { gather, spread, putBack };
    Kind kind = spread;
    // Only for gather.
    bool deletes = false;

    friend bool operator==(const SpreadButton&, const SpreadButton&) = default;
};

// What putting a stacked spread back onto the desktop does.
struct PutBackPlan {
    struct Arrival {
        CardID id;
        Place place;
        friend bool operator==(const Arrival&, const Arrival&) = default;
    };

    GridShape shape;
    // Arrivals at slots first, then those at free points.
    QList<Arrival> returning;
    // Cards sitting at arrivals' homes, moved to the bottom of the stack.
    QList<CardID> displaced;
    // Remembered cells the put-back will not fill.
    SpreadCells heldBack;
    // Every member's home is the stack's own cell.
    bool stackBlocks = false;

    // The slots of the returning places (a free point counts as the slot that holds it).
    SpreadCells cells() const;

    friend bool operator==(const PutBackPlan&, const PutBackPlan&) = default;
};

} // namespace pinwick
