#pragma once

#include "model/CardColor.h"
#include "model/CardID.h"
#include "model/Grid.h"
#include "model/Note.h"

#include <QHashFunctions>
#include <QList>
#include <QString>

#include <array>
#include <optional>
#include <utility>
#include <variant>

namespace pinwick {

// The two shelves: subfolders of the notes folder whose cards are kept off the desk.
enum class Shelf { backlog, archive };

// "Backlog" or "Archive".
QString folderName(Shelf shelf);

// Where a card lives: the desk (the current pile) or a shelf.
class Pile {
public:
    static Pile current() { return Pile(std::nullopt); }
    static Pile shelf(Shelf s) { return Pile(s); }
    // Current, Backlog, Archive: the sidebar's order.
    static std::array<Pile, 3> all() { return {current(), shelf(Shelf::backlog), shelf(Shelf::archive)}; }

    bool isCurrent() const { return !m_shelf.has_value(); }
    const std::optional<Shelf>& shelfCase() const { return m_shelf; }

    friend bool operator==(const Pile&, const Pile&) = default;

private:
    explicit Pile(std::optional<Shelf> s)
        : m_shelf(s)
    { }
    std::optional<Shelf> m_shelf;
};

// Where a card can be sent: a pile or the Trash.
class Location {
public:
    static Location pile(Pile p) { return Location(p); }
    static Location trash() { return Location(std::nullopt); }

    bool isTrash() const { return !m_pile.has_value(); }
    const std::optional<Pile>& pileCase() const { return m_pile; }

    friend bool operator==(const Location&, const Location&) = default;

private:
    explicit Location(std::optional<Pile> p)
        : m_pile(p)
    { }
    std::optional<Pile> m_pile;
};

// Where one card's file is now. A file keeps its real name through every
// move: "notes.MD" stays "notes.MD", so that it never meets "notes.md".
struct CardFile {
    // A card of the desk: the file the store recorded for the identity.
    struct Top {
        CardID id;
        friend bool operator==(const Top&, const Top&) = default;
    };
    // A file in a shelf's folder.
    struct Shelved {
        Shelf shelf;
        QString fileName;
        QString stem() const;
        friend bool operator==(const Shelved&, const Shelved&) = default;
    };
    // A file in the Trash, and the name it had.
    struct Trashed {
        QString path;
        QString fileName;
        QString stem() const;
        friend bool operator==(const Trashed&, const Trashed&) = default;
    };

    std::variant<Top, Shelved, Trashed> where;

    static CardFile top(CardID id) { return {Top {std::move(id)}}; }
    static CardFile shelved(Shelf shelf, QString fileName) { return {Shelved {shelf, std::move(fileName)}}; }
    static CardFile trashed(QString path, QString fileName)
    {
        return {Trashed {std::move(path), std::move(fileName)}};
    }

    friend bool operator==(const CardFile&, const CardFile&) = default;
};

size_t qHash(const Pile& pile, size_t seed = 0) noexcept;
size_t qHash(const Location& location, size_t seed = 0) noexcept;
size_t qHash(const CardFile& file, size_t seed = 0) noexcept;

// A card read from a pile.
struct PileCard {
    CardID id;
    CardFile file;
    Note note;
    friend bool operator==(const PileCard&, const PileCard&) = default;
};

// The cards of a pile, or the fact that its folder exists but cannot be listed.
struct PileList {
    bool unreadable = false;
    QList<PileCard> cards;

    static PileList of(QList<PileCard> cards) { return {false, std::move(cards)}; }
    static PileList unreadableList() { return {true, {}}; }

    // Later edits first; equal times by identity.
    static QList<PileCard> newestFirst(QList<std::pair<PileCard, qint64>> cardsWithEditMs);

    friend bool operator==(const PileList&, const PileList&) = default;
};

// What changed the piles: the desk, or the notes folder outside the program.
enum class PileChange { desk, folder };

// Why a card did not move.
struct StayReason {
    enum class Case {
        shelfUnreadable, // that shelf's folder cannot be listed, or made as the destination
        notSaved, // the desk could not be saved before the move
        folderUnread, // the notes folder could not be listed at start-up
        gone, // the card's file is no longer where it was
        nameTaken, // another file has the card's name at the destination
        alreadyCurrent, // a card with the same identity is on the desk
        failed, // read, moved, trashed or written failed otherwise (logged)
    };
    Case reason = Case::failed;
    Shelf shelf = Shelf::backlog; // for shelfUnreadable

    static StayReason shelfUnreadable(Shelf s) { return {Case::shelfUnreadable, s}; }
    static StayReason of(Case c) { return {c, Shelf::backlog}; }

    friend bool operator==(const StayReason& a, const StayReason& b)
    {
        return a.reason == b.reason && (a.reason != Case::shelfUnreadable || a.shelf == b.shelf);
    }
};

// The result of moving a set of cards, kept for undo.
struct Shift {
    struct Moved {
        CardFile file; // where the card's file is now
        Note note;
        std::optional<CardColor> color;
        std::optional<Place> place; // where it sat on the desktop before it left
        friend bool operator==(const Moved&, const Moved&) = default;
    };
    struct Stayed {
        CardID id;
        StayReason reason;
        friend bool operator==(const Stayed&, const Stayed&) = default;
    };

    Location from;
    Location to;
    QList<Moved> moved;
    QList<Stayed> stayed;

    friend bool operator==(const Shift&, const Shift&) = default;
};

} // namespace pinwick
