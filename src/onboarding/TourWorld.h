#pragma once

#include "model/Desk.h"
#include "model/Faces.h"
#include "model/Grid.h"
#include "onboarding/ReaderCards.h"
#include "onboarding/TourAim.h"
#include "onboarding/TourFacts.h"

#include <QString>

#include <optional>

namespace pinwick {

// The global shortcut as the tour mentions it.
struct ShortcutReading {
    QString display; // modifier symbols, then the key's name
    bool works = false; // registered with the system
    friend bool operator==(const ShortcutReading&, const ShortcutReading&) = default;
};

// One snapshot of the desk, made afresh for every step of the tour.
class TourWorld {
public:
    TourWorld(Desk desk, Grid grid, Visibility visibility, ShortcutReading shortcut, bool arrangerIsOpen);

    const Desk& desk() const { return m_desk; }
    const Grid& grid() const { return m_grid; }
    const Visibility& visibility() const { return m_visibility; }
    const ShortcutReading& shortcut() const { return m_shortcut; }
    bool arrangerIsOpen() const { return m_arrangerIsOpen; }

    // The reader cards still out; written by the flow.
    ReaderCards readerCards;
    // The folder the desk keeps its cards in; none for the default notes folder.
    std::optional<QString> notesFolder;
    // That folder as the tour names it, with ~ for the home folder.
    QString shownNotesFolder() const;

    // Worked out on first use and kept for the life of the snapshot.
    const TourFacts& facts() const;

    // The cards whose hover buttons stay shown for a ring target.
    QList<CardID> cardsWithButtons(std::optional<RingTarget> ringed) const;

private:
    Desk m_desk;
    Grid m_grid;
    Visibility m_visibility;
    ShortcutReading m_shortcut;
    bool m_arrangerIsOpen = false;
    mutable std::optional<TourFacts> m_facts;
};

} // namespace pinwick
