/*
 * Turns one frozen copy of the desk into the facts the tour reads: which cards are popped out,
 * which of them lie loose, and what the stack shows. facts() derives them from the constructor's
 * copies; cardsWithButtons() takes the stack's page from there, but the reader cards from a public
 * member that is filled from outside.
 */
#include "onboarding/TourWorld.h"

#include "fs/Folders.h"
#include "settings/Launch.h"

#include <QDir>

#include <algorithm>

namespace pinwick {

TourWorld::TourWorld(
    Desk desk, Grid grid, Visibility visibility, ShortcutReading shortcut, bool arrangerIsOpen)
    : m_desk(std::move(desk))
    , m_grid(std::move(grid))
    , m_visibility(std::move(visibility))
    , m_shortcut(std::move(shortcut))
    , m_arrangerIsOpen(arrangerIsOpen)
{ }

QString TourWorld::shownNotesFolder() const
{
    // The default folder is looked up when asked: the user's folders name the Documents folder.
    return Launch::shownFolder(notesFolder.value_or(defaultNotesFolder()), QDir::homePath());
}

const TourFacts& TourWorld::facts() const
{
    // Nothing changes m_desk or m_visibility after construction, so the kept facts cannot go
    // stale.
    if (m_facts)
        return *m_facts;

    TourFacts f;
    f.isHidden = !m_visibility.isAll();

    const GridShape shape = m_desk.shape();
    QList<PoppedCard> loose;
    for (const PoppedCard& p : m_desk.popped()) {
        // Popped cards all count as out, but a card in the spread set is not loose; without a
        // spread set they are all loose.
        f.out.insert(p.card.id);
        if (!m_desk.spreadSet() || !m_desk.spreadSet()->contains(p.card.id))
            loose.append(p);
    }
    std::stable_sort(loose.begin(), loose.end(), [shape](const PoppedCard& a, const PoppedCard& b) {
        return Desk::inReadingOrder(shape, a.place, a.card.id, b.place, b.card.id);
    });
    for (const PoppedCard& p : loose)
        f.loose.append(p.card.id);

    for (const Card& card : m_desk.stack())
        f.stacked.append(card.id);
    const qsizetype selection = m_desk.selection();
    // A selection outside the stack leaves page empty, and cardsWithButtons() then returns no card
    // for the stack's buttons.
    if (selection >= 0 && selection < m_desk.stack().size())
        f.page = m_desk.stack()[selection].id;
    f.total = m_desk.stack().size() + m_desk.popped().size();
    f.arrangerOpen = m_arrangerIsOpen;

    m_facts = std::move(f);
    return *m_facts;
}

QList<CardID> TourWorld::cardsWithButtons(std::optional<RingTarget> ringed) const
{
    if (!ringed)
        return {};
    switch (ringed->which()) {
    case RingTarget::Case::readerCardButtons:
        return readerCards.all();
    case RingTarget::Case::stackCardButtons:
        if (const std::optional<CardID>& page = facts().page)
            return {*page};
        return {};
    default:
        return {};
    }
}

} // namespace pinwick
