/*
 * Turns the desk's state into plain values for its windows to show, and works out which windows
 * reappear after a command while all are hidden. Both face builders settle the colour look once,
 * from the setting and the desk's own switch, then build card faces with it.
 */
#include "model/Faces.h"

#include "text/Text.h"

namespace pinwick {

ColorsLook Desk::look(bool colorsSetting) const
{
    if (!colorsSetting)
        return ColorsLook::off;
    return m_colorsShown ? ColorsLook::shown : ColorsLook::hidden;
}

CardFace Desk::face(const Card& card, ColorsLook look) const
{
    CardFace face {card.id, card.note, std::nullopt, std::nullopt};
    if (look == ColorsLook::shown)
        face.color = card.color;
    if (m_spreadSet)
        face.spreadMark = m_spreadSet->contains(card.id) ? SpreadMark::member : SpreadMark::outside;
    return face;
}

QList<PlacedFace> Desk::cardFaces(bool colorsSetting) const
{
    const ColorsLook colors = look(colorsSetting);
    QList<PlacedFace> faces;
    faces.reserve(m_popped.size());
    for (const PoppedCard& p : m_popped)
        faces.append(PlacedFace {p.place, face(p.card, colors)});
    return faces;
}

StackFace Desk::stackFace(bool colorsSetting) const
{
    StackFace result;
    result.colors = look(colorsSetting);
    for (const Card& card : m_stack) {
        // A header of nothing but spaces and tabs is listed as "Untitled"; the card's note keeps
        // it as it is.
        const QStringView title = text::trimSpacesAndTabs(card.note.header);
        result.stacked.append(
            StackRow {card.id, title.isEmpty() ? QStringLiteral("Untitled") : title.toString()});
    }
    // With three stacked cards, selection 3 is the blank page and no valid index, so selected
    // stays none.
    if (!showsBlankPage())
        result.selected = face(m_stack[m_selection], result.colors);
    result.desktopFull = !firstFreeSlot().has_value();
    result.spreadButton = spreadButton();
    return result;
}

void Visibility::reveal(const Command& after, const std::optional<CardID>& arrived, const Desk& in)
{
    if (!hidden)
        return;
    if (arrived)
        revealed.insert(*arrived);
    if (auto show = std::get_if<commands::ShowStacked>(&after)) {
        // The blank page is ruled out first, as its selection lies past the last card. A requested
        // card that isn't the page shown leaves stackCard as it was.
        if (!in.showsBlankPage() && in.stack()[in.selection()].id == show->id)
            stackCard = true;
    } else if (std::holds_alternative<commands::New>(after) && !arrived) {
        // A full desktop: the new card is typed on the stack's blank page.
        stackCard = true;
    }
}

} // namespace pinwick
