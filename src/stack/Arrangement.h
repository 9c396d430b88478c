#pragma once

#include "model/CardColor.h"
#include "model/CardID.h"
#include "model/Desk.h"
#include "model/Faces.h"

#include <QList>
#include <QMap>
#include <QString>

#include <optional>

namespace pinwick {

// What the stack arranger lists, made from the desk on every render: the
// stacked cards in stack order (the first row is the top), the card whose page
// shows, and each card's colour dot while colours are shown.
struct Arrangement {
    QList<StackRow> rows;
    // None while the blank last page shows.
    std::optional<CardID> current;
    // Empty unless card colours are shown.
    QMap<CardID, CardColor> dots;

    enum class Step { up, down };

    // The outcome of asking to move a card one step.
    struct Nudge {
        enum class Case { move, atTop, atBottom, notFound };
        Case which = Case::notFound;
        qsizetype to = 0; // move: the card's new index

        static Nudge move(qsizetype to) { return {Case::move, to}; }
        static Nudge atTop() { return {Case::atTop, 0}; }
        static Nudge atBottom() { return {Case::atBottom, 0}; }
        static Nudge notFound() { return {Case::notFound, 0}; }
        // What a refused step says ("Already at the top"); none for a move or an unknown card.
        std::optional<QString> refusal() const;
        friend bool operator==(const Nudge&, const Nudge&) = default;
    };

    // No rows, no current card, no dots: what the arranger starts with.
    static Arrangement empty() { return {}; }
    // The arrangement of a desk, given whether the card-colour setting is on.
    static Arrangement of(const Desk& desk, bool colorsSetting);

    // The row's colour; none while colours do not show. The row must exist.
    std::optional<CardColor> dot(qsizetype row) const;
    // A step past either end is refused: a card never wraps to the other end.
    Nudge nudge(const CardID& id, Step step) const;
    // "3 of 7"; none when the card is not listed.
    std::optional<QString> spokenPlace(const CardID& id) const;
    // "Groceries, 2 of 5, current card". The row must exist.
    QString spokenRow(qsizetype row) const;

    friend bool operator==(const Arrangement&, const Arrangement&) = default;

private:
    qsizetype indexOf(const CardID& id) const;
};

} // namespace pinwick
