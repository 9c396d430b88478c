#pragma once

#include "model/CardID.h"

#include <QMap>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

// The rules that tie a card's file name to its title and identity. A stem is
// a file name without its ".md".
namespace pinwick::CardFileName {

// A space, an em dash and a space: between the title and the identity.
inline constexpr QStringView separator = u" — ";

// The whole string is an identity the program makes: "2024-03-07 091500",
// optionally followed by a space and a number.
bool isID(QStringView s);

// The file-name part for a card title: "/" and ":" become "-", runs of
// white space and control characters one space, no leading dot, at most 60
// characters and 200 bytes of UTF-8, cut at a space where it can be;
// "Untitled" when nothing is left.
QString title(QStringView header);

struct Parsed {
    CardID id;
    // The identity has the program's pattern.
    bool isPinwickNamed = false;
    friend bool operator==(const Parsed&, const Parsed&) = default;
};

// The identity a stem names: the text after its last separator when that is
// an identity, else the whole stem.
Parsed parse(const QString& stem);

// The stem of a card: its cleaned title, the separator and its identity for
// a card the program named; the identity itself for any other card.
QString stem(const CardID& id, QStringView header);

// One identity per stem. When two stems claim the same identity, the stem
// that is the bare identity wins, then the one first in code-point order;
// the other becomes a card under its whole stem.
QMap<CardID, QString> ids(const QStringList& stems);

// The file a sync engine's conflict copy was made of: "notes.sync-conflict-20240307-091530-ABCDEFG.md"
// is a copy of "notes.md" that the engine set aside. None for any other name.
std::optional<QString> conflictOf(const QString& fileName);

// The moment written in a sync engine's conflict copy's name, as an identity: "2024-03-07 091530" for
// "notes.sync-conflict-20240307-091530-ABCDEFG.md". None for any other name.
std::optional<CardID> conflictMoment(const QString& fileName);

} // namespace pinwick::CardFileName
