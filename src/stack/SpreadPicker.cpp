/*
 * Holds what is picked on the slot grid and turns presses, drags and keys into a new state plus an
 * Effect for the caller to carry out. A mouse drag changes only the gesture and the focus:
 * preview() computes the outcome and release() copies it into selection. Shift-arrow extensions
 * write selection at once, rebuilt from gesture.base on each step. Cells being added pass through
 * fitted(), so they obey the occupancy in room. In put-back mode input leaves selection as the
 * plan set it, and launching asks for the put-back.
 */
#include "stack/SpreadPicker.h"

#include <Qt>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

SpreadCells minus(SpreadCells a, SpreadCells b)
{
    return SpreadCells(a.bits & ~b.bits);
}

SpreadCells plus(SpreadCells a, SpreadCells b)
{
    return SpreadCells(a.bits | b.bits);
}

Slot stackSlot(const Desk& desk)
{
    return desk.stackPlace().heldSlot(desk.shape());
}

} // namespace

std::optional<SpreadPickerKey> SpreadPickerKey::from(int qtKey, bool shift)
{
    switch (qtKey) {
    case Qt::Key_Left:
        return move(-1, 0, shift);
    case Qt::Key_Right:
        return move(1, 0, shift);
    case Qt::Key_Down:
        return move(0, 1, shift);
    case Qt::Key_Up:
        return move(0, -1, shift);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return shift ? std::nullopt : std::optional(launch());
    case Qt::Key_Space:
        return shift ? std::nullopt : std::optional(toggle());
    case Qt::Key_Escape:
        return shift ? std::nullopt : std::optional(close());
    default:
        return std::nullopt;
    }
}

SpreadPicker::SpreadPicker(
    Mode mode, Slot stackCell, Occupancy room, SpreadCells selection, int comingBack, SpreadCells heldBack)
    : mode(mode)
    , stackCell(stackCell)
    , room(std::move(room))
    , selection(selection)
    , comingBack(comingBack)
    , heldBack(heldBack)
{ }

// Starts as an empty pick, then overwrites the mode, cells and counts if the desk's spread button
// currently offers to put a set back.
SpreadPicker::SpreadPicker(const Desk& desk)
    : SpreadPicker(Mode::pick(), stackSlot(desk), Occupancy(desk))
{
    if (desk.spreadButton().kind == SpreadButton::putBack) {
        const PutBackPlan plan = desk.putBackPlan();
        mode = Mode::putBack(plan.stackBlocks);
        selection = plan.cells();
        comingBack = int(plan.returning.size());
        heldBack = plan.heldBack;
    }
}

SpreadCells SpreadPicker::fitted(SpreadCells cells, const Occupancy& over) const
{
    return SpreadCells::of(over.filling(cells));
}

// The focus is kept in both branches. An extension's base must be fitted along with the selection,
// or the next Shift-arrow would build on cells that are now taken. When either side is in put-back
// mode the gesture is dropped, so a mouse release that arrives later does nothing.
void SpreadPicker::refresh(const SpreadPicker& fresh)
{
    const bool bothPick = mode.isPick() && fresh.mode.isPick();
    mode = fresh.mode;
    stackCell = fresh.stackCell;
    room = fresh.room;
    if (bothPick) {
        selection = fitted(selection, room);
        if (gesture.which == Gesture::Case::extending)
            gesture.base = fitted(gesture.base, room);
    } else {
        selection = fresh.selection;
        comingBack = fresh.comingBack;
        heldBack = fresh.heldBack;
        gesture = Gesture::idle();
    }
}

SpreadCells SpreadPicker::preview() const
{
    if (!mode.isPick() || gesture.which != Gesture::Case::dragging)
        return selection;
    const SpreadCells rect = SpreadCells::rectangle(gesture.from, gesture.to);
    if (gesture.clears)
        return minus(selection, rect);
    // Cells already selected keep their place, and only the new ones compete for the room left.
    // With room for two more cards, dragging over one selected and three free cells adds two.
    return plus(selection, fitted(minus(rect, selection), room.taking(selection)));
}

// The pressed cell settles the whole gesture: on the stack's cell it can only launch, elsewhere
// the drag either adds or removes throughout, whatever cells it crosses.
SpreadPicker::Effect SpreadPicker::press(Slot cell)
{
    focus = cell;
    if (cell == stackCell)
        gesture = Gesture::launching(true);
    else
        gesture = Gesture::dragging(cell, cell, selection.contains(cell));
    return Effect::redraw();
}

SpreadPicker::Effect SpreadPicker::drag(Slot cell, bool onGrid)
{
    switch (gesture.which) {
    case Gesture::Case::launching:
        // Leaving the cell disarms the launch and coming back arms it again, so the pointer's
        // place at release decides. onGrid is needed because a pointer outside the grid is clamped
        // to an edge cell, which may be the stack's.
        gesture.over = onGrid && cell == stackCell;
        return Effect::nothing();
    case Gesture::Case::dragging:
        if (cell == gesture.to)
            return Effect::nothing();
        gesture.to = cell;
        focus = cell;
        return Effect::redraw();
    default:
        return Effect::nothing();
    }
}

SpreadPicker::Effect SpreadPicker::release()
{
    switch (gesture.which) {
    case Gesture::Case::extending:
    case Gesture::Case::idle:
        return Effect::nothing();
    case Gesture::Case::launching: {
        const bool over = gesture.over;
        gesture = Gesture::idle();
        return over ? launch() : Effect::nothing();
    }
    case Gesture::Case::dragging: {
        // preview() reads the gesture, so it must run before the gesture is reset.
        const SpreadCells next = preview();
        gesture = Gesture::idle();
        // A waiting set's cells cannot be changed.
        if (!mode.isPick())
            return Effect::beep();
        if (next == selection)
            return Effect::beep();
        selection = next;
        return Effect::selectionChanged();
    }
    }
    return Effect::nothing();
}

// Runs a full press and release, so a toggle by key follows the same rules as the mouse, including
// launching from the stack's cell.
SpreadPicker::Effect SpreadPicker::click(Slot cell)
{
    press(cell);
    return release();
}

SpreadPicker::Effect SpreadPicker::launch() const
{
    if (selection.isEmpty())
        return Effect::beep();
    if (mode.isPick())
        return Effect::act(SpreadPickerAction::spread(selection));
    return Effect::act(SpreadPickerAction::putBack());
}

SpreadPicker::Effect SpreadPicker::key(const SpreadPickerKey& key)
{
    switch (key.which()) {
    case SpreadPickerKey::Case::close:
        return Effect::close();
    case SpreadPickerKey::Case::launch:
        return launch();
    case SpreadPickerKey::Case::toggle:
        return click(focus.value_or(Slot {0}));
    case SpreadPickerKey::Case::move:
        break;
    }

    // With no focus yet, the first arrow only shows it at slot 0; it neither moves nor extends.
    if (!focus) {
        focus = Slot {0};
        return Effect::redraw();
    }
    const bool extending = gesture.which == Gesture::Case::extending;
    if (key.extending() && !extending)
        gesture = Gesture::extending(*focus, selection);
    else if (!key.extending() && extending)
        gesture = Gesture::idle();

    const int column = std::clamp(focus->column() + key.columns(), 0, room.shape.columns() - 1);
    const int row = std::clamp(focus->row() + key.rows(), 0, 3);
    // Rows are five slots apart in every shape, so a four-column grid skips slot 4. There Right
    // from slot 3 stays at 3, and Down from it goes to 8.
    focus = Slot {row * 5 + column};

    if (gesture.which != Gesture::Case::extending)
        return Effect::redraw();

    SpreadCells next = gesture.base;
    if (mode.isPick()) {
        const SpreadCells rect = SpreadCells::rectangle(gesture.anchor, *focus);
        // Built from the base and not from the last selection, so moving back toward the anchor
        // gives up the cells the extension had added.
        next = plus(gesture.base, fitted(minus(rect, gesture.base), room.taking(gesture.base)));
    }
    if (next == selection)
        return Effect::redraw();
    selection = next;
    return Effect::selectionChanged();
}

SpreadPicker::Look SpreadPicker::look(Slot cell) const
{
    const SpreadCells shown = preview();
    if (cell == stackCell) {
        const int n = mode.isPick() ? shown.count() : comingBack;
        return Look::stack(n >= 1 ? std::optional(n) : std::nullopt);
    }
    if (!mode.isPick())
        return Look::of(selection.contains(cell) ? Look::Case::chosen : Look::Case::outside);

    if (room.taken.contains(cell))
        return Look::of(Look::Case::taken);
    // The two flags differ only during a drag: selected but not previewed is being removed,
    // previewed but not selected is being added.
    const bool selected = selection.contains(cell);
    const bool previewed = shown.contains(cell);
    if (selected)
        return Look::of(previewed ? Look::Case::chosen : Look::Case::dropping);
    if (previewed)
        return Look::of(Look::Case::adding);
    // A cell is free only if one more card would fit on top of the previewed ones. With a limit of
    // 10 and seven cards out, previewing three cells turns the other open cells to noRoom.
    const bool fits = room.shape.isValid(cell) && room.taking(shown).count < room.shape.cardLimit();
    return Look::of(fits ? Look::Case::free : Look::Case::noRoom);
}

int SpreadPicker::count() const
{
    return mode.isPick() ? preview().count() : comingBack;
}

bool SpreadPicker::isReady() const
{
    return count() > 0;
}

QString SpreadPicker::buttonTitle() const
{
    const int n = count();
    if (mode.isPick())
        return n == 0 ? u"Spread"_s : u"Spread "_s + QString::number(n);
    return comingBack < 1 ? u"Put back"_s : u"Put back "_s + QString::number(n);
}

QString SpreadPicker::launchLabel() const
{
    if (!mode.isPick())
        return buttonTitle();
    const int n = count();
    if (n == 0)
        return u"Spread"_s;
    return u"Spread, "_s + QString::number(n) + (n == 1 ? u" card"_s : u" cards"_s);
}

QString SpreadPicker::noRoomText() const
{
    return u"No room: "_s + QString::number(room.shape.cardLimit()) + u" cards is the most"_s;
}

// Gives a reason only when there is nothing to launch. In put-back mode a stack sitting on the
// set's cell is reported ahead of the card limit.
std::optional<QString> SpreadPicker::launchHelp() const
{
    if (mode.isPick())
        return count() == 0 ? std::optional(u"Select cells first"_s) : std::nullopt;
    if (comingBack > 0)
        return std::nullopt;
    if (mode.stackBlocks)
        return u"The stack is on this set's cell"_s;
    return noRoomText();
}

QString SpreadPicker::cellHelp(Slot cell) const
{
    switch (look(cell).which) {
    case Look::Case::free:
    case Look::Case::adding:
    case Look::Case::dropping:
        return u"Free: a new card goes here"_s;
    case Look::Case::chosen:
        return mode.isPick() ? u"Free: a new card goes here"_s : u"In the set: it comes back"_s;
    case Look::Case::noRoom:
        return noRoomText();
    case Look::Case::taken:
        return u"Has a card: no new card goes here"_s;
    case Look::Case::outside:
        if (heldBack.contains(cell))
            return u"In the set, but there's no room for it: "_s + QString::number(room.shape.cardLimit())
                + u" cards is the most"_s;
        return u"Not in the set: can't be picked while a set waits"_s;
    case Look::Case::stack:
        // The stack's cell shows the launch label and help instead.
        return launchHelp().value_or(launchLabel());
    }
    return {};
}

QString SpreadPicker::cellLabel(Slot cell)
{
    return u"Row "_s + QString::number(cell.row() + 1) + u", column "_s + QString::number(cell.column() + 1);
}

} // namespace pinwick
