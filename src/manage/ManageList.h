#pragma once

#include "model/CardID.h"
#include "store/Pile.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <optional>

namespace pinwick {

// What the Manage Cards window shows: the pile in view, the last list read of
// every pile, the ticked cards, where a Shift-click extends from and which
// previews are open. Ticks and the anchor only ever name cards of the shown pile.
struct ManageList {
    // An open preview belongs to one card in one pile.
    struct Row {
        Pile pile;
        CardID id;
        friend bool operator==(const Row&, const Row&) = default;
    };

    // The state of the select-all tick box.
    enum class SelectAll { none, mixed, all };

    Pile shown = Pile::current();
    QHash<Pile, PileList> piles;
    QSet<CardID> ticked;
    // The card of the last plain click, whether it ticked or unticked it.
    std::optional<CardID> anchor;
    QSet<Row> open;

    void show(const Pile& pile);
    // Shift-click (extending) ticks the whole range from the anchor and never unticks.
    void click(const CardID& id, bool extending);
    void toggleAll();
    // Stores a freshly read list and forgets ticks, anchor and previews of cards no longer in it.
    void update(const Pile& pile, const PileList& list);

    // None when the shown pile has no cards (empty, unreadable or not read yet).
    std::optional<SelectAll> selectAll() const;
    // Every other pile, then the Trash.
    QList<Location> destinations() const;
    // In the list's order, not the order of ticking.
    QList<PileCard> tickedCards() const;
    QList<CardID> tickedInOrder() const;

    // The cards of the shown pile, in its order.
    QList<PileCard> shownCards() const;

    friend bool operator==(const ManageList&, const ManageList&) = default;

private:
    QList<CardID> shownIDs() const;
};

size_t qHash(const ManageList::Row& row, size_t seed = 0) noexcept;

} // namespace pinwick
