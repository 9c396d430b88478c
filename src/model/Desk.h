#pragma once

#include "model/CardColor.h"
#include "model/CardID.h"
#include "model/ColorDealer.h"
#include "model/Grid.h"
#include "model/Landing.h"
#include "model/Note.h"
#include "model/SavedDesk.h"
#include "model/Spread.h"

#include <QDateTime>
#include <QList>
#include <QSet>

#include <cstdint>
#include <QMap>
#include <QSet>

#include <cstdint>
#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace pinwick {

struct Card {
    CardID id;
    Note note;
    CardColor color = CardColor::clay;
    friend bool operator==(const Card&, const Card&) = default;
};

// A card out on the desktop.
struct PoppedCard {
    Card card;
    Place place;
    friend bool operator==(const PoppedCard&, const PoppedCard&) = default;
};

// What a move command moves: a card or the stack window.
class Movable {
public:
    static Movable card(CardID id) { return Movable(std::move(id)); }
    static Movable stack() { return Movable(std::nullopt); }

    bool isStack() const { return !m_card.has_value(); }
    const std::optional<CardID>& cardID() const { return m_card; }

    friend bool operator==(const Movable&, const Movable&) = default;

private:
    explicit Movable(std::optional<CardID> id)
        : m_card(std::move(id))
    { }
    std::optional<CardID> m_card;
};

enum class Direction { previous, next };

// A card brought back to the desk from a shelf or the Trash.
struct ReturningCard {
    CardID id;
    Note note;
    std::optional<CardColor> color;
    std::optional<Place> place;
    friend bool operator==(const ReturningCard&, const ReturningCard&) = default;
};

// The notes of every card file, in ascending identity order.
using NoteMap = QMap<CardID, Note>;

// The operations that change the desk's content.
namespace commands {
struct New {
    QDateTime at;
};
struct ReturnToStack {
    CardID id;
};
struct FlipStack {
    Direction direction;
};
struct Arrange {
    CardID id;
    qsizetype at;
};
struct ShowStacked {
    CardID id;
};
// Typing on the stack's blank page.
struct WriteBlank {
    Note note;
    QDateTime at;
};
struct Move {
    Movable item;
    Place to;
};
struct Delete {
    CardID id;
};
struct Edit {
    CardID id;
    Note note;
};
// Every card file of the notes folder after outside changes.
struct SyncFiles {
    NoteMap notes;
};
struct AddFromTool {
    Note note;
    std::optional<CardColor> color;
    QDateTime at;
    Landing to;
    // The user is typing on the stack's page.
    bool typing;
};
struct SpreadOnto {
    SpreadCells cells;
    QDateTime at;
};
struct ShowColors {
    bool value;
};
struct SetColor {
    CardID id;
    CardColor color;
};
struct Resize {
    GridShape shape;
};
struct SetSpreadMember {
    CardID id;
    bool member;
};
struct Restore {
    QList<ReturningCard> cards;
    // The stack keeps showing the page it showed (a card the user may be typing on).
    bool keepPage = false;
};
struct Pop { };
// The stack's spread button pressed.
struct Spread { };
struct ClearSpread { };
} // namespace commands

using Command = std::variant<commands::New, commands::ReturnToStack, commands::FlipStack, commands::Arrange,
    commands::ShowStacked, commands::WriteBlank, commands::Move, commands::Delete, commands::Edit,
    commands::SyncFiles, commands::AddFromTool, commands::SpreadOnto, commands::ShowColors,
    commands::SetColor, commands::Resize, commands::SetSpreadMember, commands::Restore, commands::Pop,
    commands::Spread, commands::ClearSpread>;

struct PlacedFace;
struct StackFace;
struct CardFace;
enum class ColorsLook;

// The value model of the desk: the cards out on the desktop with their places,
// the stack with its shown page, the stack window's place, the spread set,
// whether colours show, and the colour dealer. It changes only through apply().
class Desk {
public:
    // The empty desk: standard shape, stack at slot 7, blank page shown, colours shown.
    Desk() = default;

    // Rebuilds the desk from every card file's note and the saved arrangement
    // (the empty arrangement when there is none), for the shape of the setting.
    // Never fails: whatever in the arrangement contradicts the files or the grid
    // is dropped, and every card file ends up out on the desktop or stacked.
    // The dealer is normally ColorDealer::fresh().
    Desk(const NoteMap& notes, const SavedDesk& saved, GridShape shape, ColorDealer dealer);

    // The one mutator. Gives the identity of a card the command created or
    // brought out onto the desktop. A command that cannot take effect changes
    // nothing (or only what its rule says) and gives none.
    std::optional<CardID> apply(const Command& command);

    GridShape shape() const { return m_shape; }
    // The card with this identity, out on the desktop or stacked; none when the desk has none.
    const Card* card(const CardID& id) const;
    // In the order the cards came out, later cards last.
    const QList<PoppedCard>& popped() const { return m_popped; }
    const Place& stackPlace() const { return m_stackPlace; }
    // Index 0 is the top.
    const QList<Card>& stack() const { return m_stack; }
    // The stack page shown: an index into stack, or stack().size() for the blank page.
    qsizetype selection() const { return m_selection; }
    bool showsBlankPage() const { return m_selection == m_stack.size(); }
    const std::optional<SpreadSet>& spreadSet() const { return m_spreadSet; }
    bool colorsShown() const { return m_colorsShown; }
    const ColorDealer& dealer() const { return m_dealer; }

    // The first slot of the shape not taken by the stack or a card (a free
    // card takes the slot that holds its point), while the card limit allows.
    std::optional<Slot> firstFreeSlot() const;
    QList<Card> poppedCards() const;
    // "yyyy-MM-dd HHmmss" in local time, with " 2", " 3"... appended while a
    // card on the desk has it, or an identity held elsewhere. Cards on the
    // shelves are not considered.
    CardID freshID(const QDateTime& at) const;

    // Identities that something outside the desk still holds, which a fresh
    // identity must skip: the store's card files until its next save, so that
    // a card made in the second a deleted one was made never takes over its
    // file. Shared by every copy of the desk; no part of its value.
    void holdElsewhere(std::shared_ptr<const QSet<CardID>> ids) { m_heldElsewhere.ids = std::move(ids); }

    // Reading order of (place, identity) pairs: by slot (a free point counts
    // as its cell), then higher on the screen, then further left, then identity.
    static bool inReadingOrder(
        GridShape on, const Place& aPlace, const CardID& aID, const Place& bPlace, const CardID& bID);

    SpreadButton spreadButton() const;
    PutBackPlan putBackPlan() const;

    // What the windows show (Faces.h).
    QList<PlacedFace> cardFaces(bool colorsSetting) const;
    StackFace stackFace(bool colorsSetting) const;

    // The arrangement to save; card references are identities.
    SavedDesk saved() const;

    // What changed since a store last saved everything the desk held: the
    // identities whose notes were edited, and whether anything else changed.
    // Copies carry it along; no part of the desk's value.
    struct Changes {
        QSet<CardID> edited;
        bool other = true;
        // The store's mark for the save that settled the desk; 0 for none.
        std::uint64_t settledAt = 0;
    };
    const Changes& changes() const { return m_changes.value; }
    // Called by a store that saved everything the desk holds.
    void settled(std::uint64_t mark) { m_changes.value = Changes {{}, false, mark}; }

    friend bool operator==(const Desk&, const Desk&) = default;

private:
    qsizetype poppedIndex(const CardID& id) const;
    qsizetype stackIndex(const CardID& id) const;
    bool contains(const CardID& id) const;
    bool deleteCard(const CardID& id);
    void homeAt(const CardID& id, const Place& place);
    void fit(GridShape shape);
    void stackAtBottom(const QList<CardID>& ids);
    void putBack();
    ColorsLook look(bool colorsSetting) const;
    CardFace face(const Card& card, ColorsLook look) const;

    std::optional<CardID> spreadOnto(const commands::SpreadOnto& c);
    void setSpreadMember(const commands::SetSpreadMember& c);
    void pressSpread();
    void restore(const commands::Restore& c);
    void move(const commands::Move& c);
    void syncFiles(const commands::SyncFiles& c);

    GridShape m_shape = GridShape::standard;
    QList<PoppedCard> m_popped;
    Place m_stackPlace = Place::slot(Slot {7});
    QList<Card> m_stack;
    qsizetype m_selection = 0;
    std::optional<SpreadSet> m_spreadSet;
    bool m_colorsShown = true;
    ColorDealer m_dealer;
    struct HeldElsewhere {
        std::shared_ptr<const QSet<CardID>> ids;
        friend bool operator==(const HeldElsewhere&, const HeldElsewhere&) { return true; }
    } m_heldElsewhere;
    struct ChangeLog {
        Changes value;
        friend bool operator==(const ChangeLog&, const ChangeLog&) { return true; }
    } m_changes;
    // Where the last edit found its card in the stack: typing sends edit after
    // edit to one card, and nothing moves between them. Any other command
    // forgets it, so it always agrees with a search from the top.
    struct LastEdit {
        qsizetype stackIndex = -1;
        friend bool operator==(const LastEdit&, const LastEdit&) { return true; }
    } m_lastEdit;
};

} // namespace pinwick
