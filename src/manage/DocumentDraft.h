#pragma once

#include "stack/Arrangement.h"
#include "store/Pile.h"

#include <QList>
#include <QString>

namespace pinwick {

// The document being made, as the order sheet edits it: the cards in document
// order, the title as typed, and whether the cards go to the Archive afterwards.
struct DocumentDraft {
    Pile source = Pile::current();
    QList<PileCard> cards;
    QString title;
    QString defaultTitle;
    bool archives = false;

    QList<CardID> ids() const;
    // Moves the first card with the identity to the index, clamped; an unknown
    // identity changes nothing.
    void move(const CardID& id, qsizetype to);
    // Where one step would take the card; never past either end.
    Arrangement::Nudge nudge(const CardID& id, Arrangement::Step step) const;

    friend bool operator==(const DocumentDraft&, const DocumentDraft&) = default;
};

} // namespace pinwick
