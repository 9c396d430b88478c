#pragma once

#include "model/CardID.h"
#include "model/Grid.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace pinwick {

// One card out on the desktop, or one spread member: "slot" or "free" (or, for
// a member that has no home, neither) and "card".
struct SavedPlacement {
    std::optional<qint64> slot;
    std::optional<GridPoint> free;
    CardID card;

    friend bool operator==(const SavedPlacement&, const SavedPlacement&) = default;
};

struct SavedSpread {
    QList<SavedPlacement> members;
    friend bool operator==(const SavedSpread&, const SavedSpread&) = default;
};

struct SavedCardColor {
    CardID card;
    // The colour's name as written ("Clay" ...); read ignoring letter case.
    QString color;
    friend bool operator==(const SavedCardColor&, const SavedCardColor&) = default;
};

// A card file Pinwick wrote past the limit for other programs' files: only a file of exactly these
// bytes is read back as that card at the next start.
struct SavedWritten {
    CardID card;
    qint64 size = 0;
    // The SHA-256 of the bytes, in lower-case hex.
    QString sha256;
    friend bool operator==(const SavedWritten&, const SavedWritten&) = default;
};

class IndentedJson;
// Card colours as the desk's file and a shelf's colour file both write them: an array of
// {"card", "color"} objects.
void writeColors(IndentedJson& json, const QList<SavedCardColor>& colors);

// The saved arrangement of the desk, the notes folder's ".cards.json". Card
// references are identities inside the program and file stems in the file;
// the store maps one to the other with mapped(). A default-made value is the
// empty arrangement used when there is no file.
struct SavedDesk {
    static constexpr qint64 currentVersion = 3;

    qint64 version = currentVersion;
    std::optional<qint64> stackSlot;
    std::optional<GridPoint> stackFree;
    QList<SavedPlacement> placements;
    // Top first.
    QList<CardID> stack;
    std::optional<SavedSpread> spread;
    std::optional<QList<SavedCardColor>> colors;
    std::optional<bool> colorsShown;
    std::optional<QString> lastColorDealt;
    // "written": left out when empty, and ignored by versions that do not know it.
    QList<SavedWritten> written;

    // Pretty-printed JSON with sorted keys and absent fields left out. Arrays keep
    // their order (Desk::saved sorts "colors" and "spread" by identity).
    QByteArray encoded() const;

    // Strict reading: none when the bytes are not a JSON object, a required key
    // is missing, or any value has the wrong type (integers must be integral).
    // Unknown keys are ignored and null counts as absent for optional keys.
    // Points are sanitised. What to do about a file that cannot be read is the
    // caller's (the store takes the empty arrangement).
    static std::optional<SavedDesk> decoded(QByteArrayView json);

    // A copy with the function applied to every card reference.
    SavedDesk mapped(const std::function<CardID(const CardID&)>& f) const;

    friend bool operator==(const SavedDesk&, const SavedDesk&) = default;
};

} // namespace pinwick
