#include "desk/DeskController.h"

#include "store/CardFileName.h"

#include <QHash>
#include <QPointer>

#include <chrono>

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

void DeskController::fromWindow(const Command& command)
{
    if (const auto* deletion = std::get_if<commands::Delete>(&command))
        deleteCard(deletion->id);
    else
        send(command);
}

void DeskController::deleteCard(const CardID& id)
{
    // A card with a file leaves the desk only once the file is in the Trash: where no Trash takes it,
    // the card stays in its pile rather than vanish until the next start.
    if (m_library->fileOf(id)) {
        const Shift moved = shift({id}, Pile::current(), Location::trash());
        if (!moved.stayed.isEmpty() && moved.stayed.first().reason.reason == StayReason::Case::failed) {
            m_trashNotice.reset();
            m_trashNotice = m_services.notify(trashFailureAlert());
            return;
        }
        if (moved.stayed.isEmpty())
            return;
    }
    // No file to move (a card never saved, or one whose file went meanwhile), or the desk cannot be
    // saved now: the card leaves, and a later save sends any file it had to the Trash.
    send(commands::Delete {id});
}

AlertSpec DeskController::trashFailureAlert()
{
    AlertSpec alert;
    alert.style = AlertSpec::Style::warning;
    alert.message = QStringLiteral("Pinwick can't move the card to the Trash");
    alert.informative
        = QStringLiteral("Pinwick couldn't move the card's file to the Trash, so the card and its file stay "
                         "where they are.");
    return alert;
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

namespace {

// Cards moved between two looks at the clock.
constexpr qsizetype cardsPerStep = 16;
// So few that they move in the turn that asked, so the asker sees them moved.
constexpr qsizetype cardsAtOnce = 64;

} // namespace

std::unique_ptr<DeskController::Carrying> DeskController::carrying(
    const QList<CardID>& ids, const Pile& from, const Location& to)
{
    auto job = std::make_unique<Carrying>();
    job->from = Location::pile(from);
    job->to = to;
    job->asked = ids.size();
    if (to == job->from) {
        job->saves = false;
        return job;
    }
    if (from.isCurrent()) {
        for (const CardID& id : ids)
            job->cards.append(Carried {id, CardFile::top(id), std::nullopt, std::nullopt, std::nullopt});
        return job;
    }
    job->prepare = [this, ids, shelf = *from.shelfCase()](Carrying& job) {
        const PileList listed = m_library->list(shelf);
        if (listed.unreadable) {
            job.saves = false;
            for (const CardID& id : ids)
                job.missing.append(Shift::Stayed {id, StayReason::shelfUnreadable(shelf)});
            return;
        }
        const QHash<CardID, PileCard> index = byIdentity(listed.cards);
        for (const CardID& id : ids) {
            if (auto found = index.constFind(id); found != index.constEnd())
                job.cards.append(Carried {id, found->file, std::nullopt, std::nullopt, found->note});
            else
                job.missing.append(Shift::Stayed {id, StayReason::of(StayReason::Case::gone)});
        }
    };
    return job;
}

std::unique_ptr<DeskController::Carrying> DeskController::carrying(const Shift& shift)
{
    auto job = std::make_unique<Carrying>();
    job->from = shift.to;
    job->to = shift.from;
    job->asked = shift.moved.size();
    for (const Shift::Moved& moved : shift.moved) {
        CardID id;
        if (const auto* top = std::get_if<CardFile::Top>(&moved.file.where))
            id = top->id;
        else if (const auto* shelved = std::get_if<CardFile::Shelved>(&moved.file.where))
            id = CardFileName::parse(shelved->stem()).id;
        else
            id = CardFileName::parse(std::get<CardFile::Trashed>(moved.file.where).stem()).id;
        job->cards.append(Carried {id, moved.file, moved.color, moved.place, moved.note});
    }
    return job;
}

Shift DeskController::carryNow(std::unique_ptr<Carrying> job)
{
    std::optional<Shift> result;
    job->done = [&result](const Shift& shift) { result = shift; };
    m_carrying.push_back(std::move(job));
    finishMoves();
    return *result;
}

Shift DeskController::shift(const QList<CardID>& ids, const Pile& from, const Location& to)
{
    return carryNow(carrying(ids, from, to));
}

Shift DeskController::undo(const Shift& shift)
{
    return carryNow(carrying(shift));
}

void DeskController::shiftLater(
    const QList<CardID>& ids, const Pile& from, const Location& to, ShiftDone done)
{
    auto job = carrying(ids, from, to);
    job->done = std::move(done);
    startCarrying(std::move(job));
}

void DeskController::undoLater(const Shift& shift, ShiftDone done)
{
    auto job = carrying(shift);
    job->done = std::move(done);
    startCarrying(std::move(job));
}

void DeskController::startCarrying(std::unique_ptr<Carrying> job)
{
    m_carrying.push_back(std::move(job));
    if (m_carrying.size() == 1 && !m_carryPending)
        carryTurn();
}

void DeskController::carryTurn()
{
    if (m_carrying.empty())
        return;
    carryOn(m_carrying.front()->asked <= cardsAtOnce);
    if (m_carrying.empty() || m_carryPending)
        return;
    m_carryPending = true;
    QPointer<DeskController> self(this);
    m_services.later([self] {
        if (!self)
            return;
        self->m_carryPending = false;
        self->carryTurn();
    });
}

void DeskController::finishMoves()
{
    while (!m_carrying.empty())
        carryOn(true);
}

void DeskController::carryOn(bool wholly)
{
    using Stage = Carrying::Stage;
    const auto began = std::chrono::steady_clock::now();
    const std::function<bool()> turnIsOver
        = [&] { return !wholly && std::chrono::steady_clock::now() - began >= m_services.moveTurn; };
    Carrying& job = *m_carrying.front();
    ++job.turns;
    bool ended = false;
    while (!ended) {
        switch (job.stage) {
        case Stage::saving:
            if (job.prepare)
                std::exchange(job.prepare, {})(job);
            if (job.saves) {
                commitComposition();
                cancelPendingSave();
                if (!saveNow(false)) {
                    for (const Carried& card : std::as_const(job.cards))
                        job.failed.append(
                            Shift::Stayed {card.id, StayReason::of(StayReason::Case::notSaved)});
                    job.next = job.cards.size();
                }
            }
            job.stage = Stage::moving;
            // The files begin to move on the next turn: the one that asked keeps to the asking
            // and the save.
            if (!wholly)
                return;
            break;
        case Stage::moving:
            if (job.next < job.cards.size())
                carryPart(job, turnIsOver);
            if (job.next >= job.cards.size()) {
                job.stage = Stage::colors;
                // A large shelf's colour file is written on a turn of its own.
                if (!wholly)
                    return;
            }
            break;
        case Stage::colors:
            m_library->finishMove(job.batch);
            job.stage = Stage::restoring;
            break;
        case Stage::restoring:
            if (!job.returning.isEmpty()) {
                send(commands::Restore {job.returning});
                QList<CardID> ids;
                for (const ReturningCard& card : std::as_const(job.returning))
                    ids.append(card.id);
                m_library->arrivalsTaken(ids);
            }
            job.stage = Stage::reporting;
            break;
        case Stage::reporting:
            ended = true;
            break;
        }
        if (!ended && turnIsOver())
            return;
    }

    const std::unique_ptr<Carrying> finished = std::move(m_carrying.front());
    m_carrying.pop_front();
    const bool reportedLater = finished->done && finished->turns > 1;
    if (finished->done) {
        Shift result {finished->from, finished->to, finished->moved,
            finished->gone + finished->failed + finished->missing};
        // A move that took several turns is reported on a turn of its own: the asker re-reads the piles.
        if (reportedLater)
            m_services.later(
                [done = std::move(finished->done), result = std::move(result)] { done(result); });
        else
            finished->done(result);
    }
    if (m_carrying.empty() && m_outsideWaiting != OutsideWaiting::none) {
        // On a turn of its own, after the report's: it looks at the whole folder.
        QPointer<DeskController> self(this);
        const auto look = [self] {
            if (!self || self->isMoving())
                return;
            switch (std::exchange(self->m_outsideWaiting, OutsideWaiting::none)) {
            case OutsideWaiting::none:
                break;
            case OutsideWaiting::check:
                self->outsideChangeReported();
                break;
            case OutsideWaiting::takeIn:
                self->takeInOutsideChanges();
                break;
            }
        };
        if (reportedLater)
            m_services.later([self, look] {
                if (self)
                    self->m_services.later(look);
            });
        else
            m_services.later(look);
    }
}

void DeskController::carryPart(Carrying& job, const std::function<bool()>& turnIsOver)
{
    const bool fromDesk = job.from == Location::pile(Pile::current());
    // The desk's cards by identity, looked up once each however many cards move. The desk does
    // not change until the end of this turn's part.
    QHash<CardID, const PoppedCard*> popped;
    QHash<CardID, const Card*> stacked;
    const auto index = [&] {
        popped.clear();
        stacked.clear();
        for (const PoppedCard& p : m_desk.popped())
            popped.insert(p.card.id, &p);
        stacked.reserve(m_desk.stack().size());
        for (const Card& c : m_desk.stack())
            stacked.insert(c.id, &c);
    };
    const auto cardOf = [&](const CardID& id) -> const Card* {
        if (const PoppedCard* out = popped.value(id))
            return &out->card;
        return stacked.value(id);
    };
    if (fromDesk) {
        index();
        // A card edited since the move began is saved before its file moves.
        bool unsaved = false;
        for (qsizetype i = job.next; i < job.cards.size() && !unsaved; ++i) {
            const Card* card = cardOf(job.cards[i].id);
            unsaved = card && !m_library->holds(card->id, card->note);
        }
        if (unsaved) {
            commitComposition();
            cancelPendingSave();
            if (!saveNow(false)) {
                for (qsizetype i = job.next; i < job.cards.size(); ++i)
                    job.failed.append(
                        Shift::Stayed {job.cards[i].id, StayReason::of(StayReason::Case::notSaved)});
                job.next = job.cards.size();
                return;
            }
            index();
        }
    }

    QList<CardID> left;
    do {
        const qsizetype end = std::min(job.cards.size(), job.next + cardsPerStep);
        QList<Carried> going;
        for (qsizetype i = job.next; i < end; ++i) {
            Carried card = job.cards[i];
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
                job.gone.append(Shift::Stayed {card.id, StayReason::of(StayReason::Case::gone)});
            }
        }
        job.next = end;

        QList<Library::FileMove> moves;
        for (const Carried& card : std::as_const(going))
            moves.append(Library::FileMove {card.file, job.to, card.color, card.note});
        const QList<Library::MoveResult> results = m_library->moveSome(job.batch, moves);

        for (qsizetype i = 0; i < going.size(); ++i) {
            const Carried& card = going[i];
            if (i >= results.size()) {
                job.failed.append(Shift::Stayed {card.id, StayReason::of(StayReason::Case::failed)});
                continue;
            }
            if (const auto* reason = std::get_if<StayReason>(&results[i])) {
                job.failed.append(Shift::Stayed {card.id, *reason});
                continue;
            }
            const auto& moved = std::get<Library::FileMoved>(results[i]);
            const auto* top = std::get_if<CardFile::Top>(&card.file.where);
            if (top)
                left.append(top->id);
            const std::optional<CardColor> color = card.color ? card.color : moved.keptColor;
            if (const auto* arrivedTop = std::get_if<CardFile::Top>(&moved.file.where))
                job.returning.append(ReturningCard {arrivedTop->id, moved.note, color, card.place});
            job.moved.append(
                Shift::Moved {moved.file, moved.note, color, top ? card.place : std::optional<Place>()});
        }
    } while (job.next < job.cards.size() && !turnIsOver());
    m_library->syncMoves(job.batch);

    // Off the desk in the turn their files left it, so that no edit falls in between, and in
    // one render and one save for the turn, not one per card.
    if (left.isEmpty())
        return;
    for (const CardID& id : std::as_const(left)) {
        const Command command = commands::Delete {id};
        if (Enlarged::ends(command))
            setEnlarged(std::nullopt);
        m_desk.apply(command);
        m_visibility.reveal(command, std::nullopt, m_desk);
    }
    scheduleSave();
    render();
}

} // namespace pinwick
