#pragma once

#include "model/CardColor.h"
#include "model/CardID.h"
#include "model/Desk.h"
#include "model/Grid.h"
#include "model/Note.h"
#include "model/Spread.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace pinwick {

// How card colours look: the setting is off (no colours anywhere), on but the
// desk's colours switched off, or shown.
enum class ColorsLook { off, hidden, shown };

enum class SpreadMark { outside, member };

// What one card window shows.
struct CardFace {
    CardID id;
    Note note;
    // None unless colours are shown.
    std::optional<CardColor> color;
    // None while the desk has no spread set.
    std::optional<SpreadMark> spreadMark;

    friend bool operator==(const CardFace&, const CardFace&) = default;
};

struct PlacedFace {
    Place place;
    CardFace face;
    friend bool operator==(const PlacedFace&, const PlacedFace&) = default;
};

// One row of the stack as the stack window and its arranger list it.
struct StackRow {
    CardID id;
    QString title;
    friend bool operator==(const StackRow&, const StackRow&) = default;
};

// What the stack window shows.
struct StackFace {
    QList<StackRow> stacked;
    // The shown stacked card; none on the blank page.
    std::optional<CardFace> selected;
    bool desktopFull = false;
    SpreadButton spreadButton;
    ColorsLook colors = ColorsLook::off;

    friend bool operator==(const StackFace&, const StackFace&) = default;
};

// Which windows show: all of them, or while the user has hidden every card,
// only the cards revealed since (and the stack's page when stackCard is set).
struct Visibility {
    bool hidden = false;
    QSet<CardID> revealed;
    bool stackCard = false;

    static Visibility all() { return {}; }
    static Visibility hideAll() { return Visibility {true, {}, false}; }
    bool isAll() const { return !hidden; }

    // After a command while hidden: a card the command created or brought out
    // shows, and so does the stack's page when it now shows a card the user
    // asked for or the blank page of a full desktop.
    void reveal(const Command& after, const std::optional<CardID>& arrived, const Desk& in);

    friend bool operator==(const Visibility&, const Visibility&) = default;
};

} // namespace pinwick
