#include "desk/DeskController.h"

#include "store/CardFileName.h"

#include <QHash>

namespace pinwick {

void DeskController::showPicker()
{
    const SpreadPicker picker(m_desk);
    if (m_openPicker) {
        m_openPicker(picker);
        return;
    }
    stackWindow().showSpreadPicker(picker);
}

void DeskController::spread()
{
    commitComposition();
    const SpreadButton button = m_desk.spreadButton();
    if (button.kind == SpreadButton::gather)
        perform(commands::Spread {});
    else
        showPicker();
}

void DeskController::respond(const SpreadPickerAction& action)
{
    commitComposition();
    switch (action.which()) {
    case SpreadPickerAction::Case::spread:
        perform(commands::SpreadOnto {action.cells(), m_services.now()});
        break;
    case SpreadPickerAction::Case::putBack:
        if (m_desk.spreadButton().kind == SpreadButton::putBack) {
            perform(commands::Spread {});
        } else {
            m_services.beep();
            showPicker();
        }
        break;
    case SpreadPickerAction::Case::clear:
        send(commands::ClearSpread {});
        showPicker();
        break;
    }
}

ToolReply DeskController::add(const AddCard& card, Landing landing)
{
    const bool typing = m_services.isActive() && m_stackWindow && m_stackWindow->pageIsEditing();
    const Command command
        = commands::AddFromTool {card.note(), card.color, m_services.now(), landing, typing};
    const std::optional<CardID> arrived = m_desk.apply(command);
    m_visibility.reveal(command, arrived, m_desk);
    cancelPendingSave();
    // The card stays on the desk either way; a failed save says so in the reply.
    const bool saved = saveNow(true);
    // The windows show the card on a later turn, once the reply is out: however long the card takes to
    // lay out, the tool has its answer and the file is written.
    QPointer<DeskController> self(this);
    m_services.later([self] {
        if (self)
            self->render();
    });
    if (saved)
        return ToolReply::added(card.title, landing);
    return ToolReply::notSaved(card.title, m_library->folder());
}

PileList DeskController::list(const Pile& pile)
{
    if (auto shelf = pile.shelfCase())
        return m_library->list(*shelf);
    QList<PileCard> cards;
    for (const PoppedCard& popped : m_desk.popped())
        cards.append(PileCard {popped.card.id, CardFile::top(popped.card.id), popped.card.note});
    for (const Card& card : m_desk.stack())
        cards.append(PileCard {card.id, CardFile::top(card.id), card.note});
    return PileList::of(cards);
}

namespace {

// The first listed card of each identity.
QHash<CardID, PileCard> byIdentity(const QList<PileCard>& cards)
{
    QHash<CardID, PileCard> index;
    for (const PileCard& card : cards) {
        if (!index.contains(card.id))
            index.insert(card.id, card);
    }
    return index;
}

} // namespace

QList<PileCard> DeskController::read(const QList<CardID>& ids, const Pile& pile)
{
    if (pile.isCurrent())
        commitComposition();
    const PileList listed = list(pile);
    const QHash<CardID, PileCard> index = byIdentity(listed.unreadable ? QList<PileCard>() : listed.cards);
    QList<PileCard> cards;
    for (const CardID& id : ids) {
        if (auto found = index.constFind(id); found != index.constEnd())
            cards.append(*found);
    }
    return cards;
}

Shift DeskController::shift(const QList<CardID>& ids, const Pile& from, const Location& to)
{
    const Location source = Location::pile(from);
    if (to == source)
        return Shift {source, to, {}, {}};
    if (from.isCurrent()) {
        QList<Carried> cards;
        for (const CardID& id : ids)
            cards.append(Carried {id, CardFile::top(id), std::nullopt, std::nullopt, std::nullopt});
        return carry(cards, source, to);
    }
    const Shelf shelf = *from.shelfCase();
    const PileList listed = m_library->list(shelf);
    if (listed.unreadable) {
        Shift result {source, to, {}, {}};
        for (const CardID& id : ids)
            result.stayed.append(Shift::Stayed {id, StayReason::shelfUnreadable(shelf)});
        return result;
    }
    const QHash<CardID, PileCard> index = byIdentity(listed.cards);
    QList<Carried> cards;
    QList<CardID> missing;
    for (const CardID& id : ids) {
        if (auto found = index.constFind(id); found != index.constEnd())
            cards.append(Carried {id, found->file, std::nullopt, std::nullopt, found->note});
        else
            missing.append(id);
    }
    Shift result = carry(cards, source, to);
    for (const CardID& id : missing)
        result.stayed.append(Shift::Stayed {id, StayReason::of(StayReason::Case::gone)});
    return result;
}

Shift DeskController::carry(const QList<Carried>& cards, const Location& from, const Location& to)
{
    commitComposition();
    cancelPendingSave();
    Shift result {from, to, {}, {}};
    if (!saveNow(false)) {
        for (const Carried& card : cards)
            result.stayed.append(Shift::Stayed {card.id, StayReason::of(StayReason::Case::notSaved)});
        return result;
    }

    // The desk's cards by identity, looked up once each however many cards move.
    QHash<CardID, const PoppedCard*> popped;
    QHash<CardID, const Card*> stacked;
    for (const Carried& card : cards) {
        if (std::holds_alternative<CardFile::Top>(card.file.where)) {
            for (const PoppedCard& p : m_desk.popped())
                popped.insert(p.card.id, &p);
            for (const Card& c : m_desk.stack())
                stacked.insert(c.id, &c);
            break;
        }
    }
    QList<Carried> going;
    QList<Shift::Stayed> gone;
    for (Carried card : cards) {
        const auto* top = std::get_if<CardFile::Top>(&card.file.where);
        if (!top) {
            going.append(card);
            continue;
        }
        if (const PoppedCard* out = popped.value(top->id)) {
            card.color = out->card.color;
            card.note = out->card.note;
            card.place = out->place;
            going.append(card);
        } else if (const Card* in = stacked.value(top->id)) {
            card.color = in->color;
            card.note = in->note;
            card.place = std::nullopt;
            going.append(card);
        } else {
            gone.append(Shift::Stayed {card.id, StayReason::of(StayReason::Case::gone)});
        }
    }

    QList<Library::FileMove> moves;
    for (const Carried& card : going)
        moves.append(Library::FileMove {card.file, to, card.color, card.note});
    const QList<Library::MoveResult> results = m_library->move(moves);

    QList<ReturningCard> returning;
    QList<Shift::Stayed> failed;
    QList<CardID> left;
    for (qsizetype i = 0; i < going.size(); ++i) {
        const Carried& card = going[i];
        if (i >= results.size()) {
            failed.append(Shift::Stayed {card.id, StayReason::of(StayReason::Case::failed)});
            continue;
        }
        if (const auto* reason = std::get_if<StayReason>(&results[i])) {
            failed.append(Shift::Stayed {card.id, *reason});
            continue;
        }
        const auto& moved = std::get<Library::FileMoved>(results[i]);
        const auto* top = std::get_if<CardFile::Top>(&card.file.where);
        if (top)
            left.append(top->id);
        const std::optional<CardColor> color = card.color ? card.color : moved.keptColor;
        if (const auto* arrivedTop = std::get_if<CardFile::Top>(&moved.file.where))
            returning.append(ReturningCard {arrivedTop->id, moved.note, color, card.place});
        result.moved.append(
            Shift::Moved {moved.file, moved.note, color, top ? card.place : std::optional<Place>()});
    }
    // The cards that left the desk go in one render and one save, not one per card.
    if (!left.isEmpty()) {
        for (const CardID& id : left) {
            const Command command = commands::Delete {id};
            if (Enlarged::ends(command))
                setEnlarged(std::nullopt);
            m_desk.apply(command);
            m_visibility.reveal(command, std::nullopt, m_desk);
        }
        scheduleSave();
        render();
    }
    if (!returning.isEmpty())
        send(commands::Restore {returning});
    result.stayed = gone + failed;
    return result;
}

Shift DeskController::undo(const Shift& shift)
{
    QList<Carried> cards;
    for (const Shift::Moved& moved : shift.moved) {
        CardID id;
        if (const auto* top = std::get_if<CardFile::Top>(&moved.file.where))
            id = top->id;
        else if (const auto* shelved = std::get_if<CardFile::Shelved>(&moved.file.where))
            id = CardFileName::parse(shelved->stem()).id;
        else
            id = CardFileName::parse(std::get<CardFile::Trashed>(moved.file.where).stem()).id;
        cards.append(Carried {id, moved.file, moved.color, moved.place, moved.note});
    }
    return carry(cards, shift.to, shift.from);
}

} // namespace pinwick
