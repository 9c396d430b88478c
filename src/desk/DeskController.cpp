/*
 * Takes each desk command from the window hooks, finished drags and settings, applies it to the
 * desk value, and then makes the windows match that value. Control runs through send(), which
 * changes m_desk, schedules a save, calls render() and only then moves the keyboard, because a
 * card that arrives has its window only after the render. A drag shows a slot guide while it moves
 * and becomes a Move command at the drop, unless the window is enlarged. The stacking record
 * behind raiseGroup() is kept by front(), makeKey() and the event filter together. Closures handed
 * out hold a guarded pointer to the controller and do nothing once it is gone.
 */
#include "desk/DeskController.h"

#include "desk/KeyCard.h"
#include "platform/x11/Activation.h"
#include "settings/CardColorsSetting.h"
#include "settings/EnlargeSizeSetting.h"
#include "settings/GridShapeSetting.h"
#include "store/FolderWatch.h"

#include <QApplication>
#include <QEvent>
#include <QKeyEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <limits>

namespace pinwick {

namespace {

// The grid when no screen is attached.
const Screen fallbackScreen {UpRect {0, 0, 1512, 949}, UpRect {0, 0, 1512, 949}};

// A drop this close to a slot's centre (in cells) snaps into it. The small
// allowance keeps a drop at exactly this distance snapping despite rounding.
constexpr double snapDistance = 0.15;
constexpr double snapAllowance = 1e-9;

} // namespace

// The order in the body matters: the timers, the desk and the screen must be in place before the
// first render(), which builds its grid from the last two. The services argument has been moved
// from by then, so the body reads m_services.
DeskController::DeskController(std::unique_ptr<Library> library, DeskSettings settings,
    std::function<QMenu*()> appMenu, std::unique_ptr<DeskWindows> windows, DeskServices services,
    std::function<void(const SpreadPicker&)> openPicker)
    : m_library(std::move(library))
    , m_settings(settings)
    , m_appMenu(std::move(appMenu))
    , m_windows(std::move(windows))
    , m_services(std::move(services))
    , m_openPicker(std::move(openPicker))
    , m_screen(fallbackScreen)
{
    // A QPointer turns null once the QObject is destroyed, so a closure that outlives the
    // controller finds nothing to call. It is captured by value in every closure below.
    QPointer<DeskController> self(this);
    m_keyCard = std::make_unique<KeyCard>(KeyCard::Desk {
        [self](const QWidget* window) { return self && self->itemOf(window).has_value(); },
        [self]() -> QWidget* {
            return self && self->m_stackWindow ? self->m_stackWindow->widget() : nullptr;
        },
        [self](const QWidget* pressed) {
            return self && self->m_stackWindow && self->m_stackWindow->asksForCard(pressed);
        },
        [self](const QWidget* window) -> std::optional<CardID> {
            const std::optional<Movable> item = self ? self->itemOf(window) : std::nullopt;
            if (!item)
                return std::nullopt;
            if (!item->isStack())
                return item->cardID();
            // The stack window stands for the card its selection points at. A blank page has no
            // such card, so this test must come before the selection is used as an index.
            if (self->m_desk.showsBlankPage())
                return std::nullopt;
            return self->m_desk.stack()[self->m_desk.selection()].id;
        },
        [self](const CardID& id) -> QWidget* {
            DeskCardWindow* window = self ? self->cardWindow(id) : nullptr;
            return window ? window->widget() : nullptr;
        },
    });
    // Whatever brings Pinwick forward (the start, a second start, Show All) asks the key card first.
    x11::Activation::setChooser([self](QWindow* last) -> QWindow* {
        if (!self)
            return nullptr;
        // The chooser deals in QWindow handles while the key card deals in widgets, so the last
        // window is translated here. It stays null when there was no last window or when no
        // top-level widget owns it.
        QWidget* lastWidget = nullptr;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            if (last && widget->windowHandle() == last)
                lastWidget = widget;
        }
        QWidget* window = self->m_keyCard->window(lastWidget);
        return window ? window->windowHandle() : nullptr;
    });

    m_saveTimer = m_services.makeTimer();
    m_saveCapTimer = m_services.makeTimer();
    m_retryTimer = m_services.makeTimer();
    m_desk = m_library->load(m_settings.gridShape.value());
    // With no screen attached, m_screen keeps the fallback from the initializer list, so the grid
    // still has an area to divide.
    if (auto screen = m_services.primaryScreen())
        m_screen = *screen;

    render();
    // Pointer and enlarge keys: our windows' own events (X11 reports pointer
    // motion to inactive applications), watched application-wide.
    if (qApp)
        qApp->installEventFilter(this);
    watchScreens();
    scheduleSave();

    // Turning colours on is a command, since it goes through the desk and its save. Turning them
    // off only needs a render, which reads the setting afresh.
    m_settings.colors.setListener([self](bool on) {
        if (!self)
            return;
        if (on)
            self->send(commands::ShowColors {true});
        else
            self->render();
    });
    if (m_settings.colors.takeUnheardTurnOn())
        send(commands::ShowColors {true});
    m_settings.gridShape.setListener([self](GridShape shape) {
        if (self)
            self->send(commands::Resize {shape});
    });
    m_folderWatch = FolderWatch::create(m_library->folder(), [self] {
        if (self)
            self->outsideChangeReported();
    });
    // These wait for a later turn of the event loop, so none of them runs inside the constructor.
    // The controller may be gone by that turn, hence the test.
    m_services.later([self] {
        if (!self)
            return;
        // What the start met, such as files too large to be cards.
        self->takeInStoreNews();
        self->warnIfLayoutIsLocked();
        self->takeBackRescued();
    });
}

// Moves are finished first, while the library, the windows and the timers still exist. After that
// come the sources of callbacks, and the windows go last, because the key card's closures look
// into the window table.
DeskController::~DeskController()
{
    // A move under way ends with its files and the desk in step.
    finishMoves();
    if (qApp)
        qApp->removeEventFilter(this);
    // A QPointer to this object is still set while this body runs, so the guards in the closures
    // do not help yet. The chooser, the listeners and the folder watch have to be detached by
    // hand.
    x11::Activation::setChooser({});
    m_keyCard.reset();
    m_settings.colors.setListener({});
    m_settings.gridShape.setListener({});
    m_folderWatch.reset();
    m_saveTimer.reset();
    m_saveCapTimer.reset();
    m_retryTimer.reset();
    m_guide.reset();
    m_cardWindows.clear();
    m_stackWindow.reset();
}

// Built anew on each call from the current screen and shape, so a Grid kept across a command that
// changes the shape is out of date.
Grid DeskController::grid() const
{
    return Grid(m_screen, m_desk.shape());
}

// The size passed first is that of one grid cell: the columns vary with the shape, the rows are
// fixed at four. An area of 1200 by 800 with three columns gives 400 by 200.
EnlargeLimits DeskController::limits() const
{
    const Grid g = grid();
    return EnlargeLimits {
        QSizeF(g.area().width / m_desk.shape().columns(), g.area().height / 4), g.reachable()};
}

// Whatever has to be known about the old state is read before the command is applied, since the
// render may close the very windows it is read from. When a render is already running, the one
// asked for here is skipped, and an arrived card may then have no window to focus.
void DeskController::send(const Command& command)
{
    // The selection in the stack's page is taken before the card leaves it, so that typing can go
    // on at the same place in the card's own window.
    std::optional<EditorRange> typedRange;
    if (std::holds_alternative<commands::Pop>(command) && m_stackWindow && m_stackWindow->pageIsEditing())
        typedRange = m_stackWindow->pageSelection();
    const bool spreading = std::holds_alternative<commands::Spread>(command)
        || std::holds_alternative<commands::SpreadOnto>(command);
    const auto* returning = std::get_if<commands::ReturnToStack>(&command);
    // Asked now because the render destroys the window of a card that went back into the stack.
    // Afterwards the keyboard moves to the stack only if this was true and the window is really
    // gone.
    const bool returningKey = returning && cardWindow(returning->id) && cardWindow(returning->id)->isKey();
    std::optional<Desk> before;
    // The whole desk is copied only for spreading, the one case that has to tell whether anything
    // changed at all.
    if (spreading)
        before = m_desk;
    if (Enlarged::ends(command))
        setEnlarged(std::nullopt);

    if (const auto* edit = std::get_if<commands::Edit>(&command)) {
        m_typedCard = edit->id;
        m_typedAt = m_services.now();
    }
    const std::optional<CardID> arrived = m_desk.apply(command);
    const bool unchanged = before && *before == m_desk;
    // Tells a lack of room from other reasons for no card arriving. A command that takes the last
    // free slot has an arrived card, so it does not count as full.
    const bool desktopFull = !arrived && !m_desk.firstFreeSlot();
    m_visibility.reveal(command, arrived, m_desk);

    scheduleSave();
    render();

    // Gives false when no card arrived or its window does not exist, which lets the caller fall
    // back. The window becomes key before its editor takes the focus, and the key card is told
    // last.
    auto focusArrived = [&](const std::optional<EditorRange>& range) {
        if (!arrived)
            return false;
        DeskCardWindow* window = cardWindow(*arrived);
        if (!window)
            return false;
        makeKey(*window);
        window->focusEditor(range);
        m_keyCard->handedTo(window->widget());
        return true;
    };

    if (std::holds_alternative<commands::New>(command)) {
        // With no free slot the keyboard goes to the stack's page instead of a new card window,
        // along with a beep.
        if (!focusArrived(std::nullopt) && desktopFull) {
            m_services.beep();
            DeskStackWindow& stack = stackWindow();
            makeKey(stack);
            stack.focusPage(std::nullopt);
            m_keyCard->handedTo(stack.widget());
        }
    } else if (spreading) {
        // A spread that leaves the desk equal to its copy beeps and offers the picker. It returns
        // early because the lines below would close a picker that is open.
        if (unchanged) {
            m_services.beep();
            showPicker();
            return;
        }
        if (m_stackWindow && m_stackWindow->spreadPickerShown())
            m_stackWindow->closeSpreadPicker();
        focusArrived(std::nullopt);
    } else if (std::holds_alternative<commands::SetSpreadMember>(command)
        || std::holds_alternative<commands::Resize>(command)) {
        if (m_stackWindow && m_stackWindow->spreadPickerShown())
            m_stackWindow->closeSpreadPicker();
    } else if (std::holds_alternative<commands::Pop>(command)) {
        // The keyboard follows a popped card only if its page was being edited. Otherwise the card
        // comes out without taking the focus.
        if (arrived && typedRange)
            focusArrived(typedRange);
        else if (!arrived && desktopFull)
            m_services.beep();
    } else if (returningKey && !cardWindow(returning->id)) {
        // The keyboard follows the card into the stack, whose arrows then flip at once.
        makeKey(stackWindow());
    }
}

void DeskController::perform(const Command& command)
{
    if (m_visibility.hidden) {
        // The command is tried on a copy first, so a hidden desk opens up only for a command that
        // changes something. One without effect is still sent, for its beep or focus, and the
        // cards stay hidden.
        Desk copy = m_desk;
        copy.apply(command);
        if (!(copy == m_desk)) {
            m_visibility = Visibility::all();
            // Showing and raising the cards comes before the command is sent, so the focus that
            // send() chooses has the last word.
            render();
            m_services.activate();
            raiseGroup();
        }
    }
    send(command);
}

// Works from the model outwards: check the enlargement, drop windows whose card is no longer out,
// place each remaining card, then the stack, then tell the listeners. It can be repeated without
// harm to the stacking, since only windows not yet visible are brought to the front. A nested call
// is dropped and not made up for later.
void DeskController::render()
{
    // A render asked for while one runs (a window reporting back as it is
    // placed) would work on a half-updated window table.
    if (m_rendering)
        return;
    m_rendering = true;

    const Grid g = grid();
    const bool colorsOn = m_settings.colors.isOn();
    const QList<PlacedFace> faces = m_desk.cardFaces(colorsOn);
    QSet<CardID> ids;
    for (const PlacedFace& placed : faces)
        ids.insert(placed.face.id);
    const EnlargeLimits enlargeLimits = limits();

    // An enlargement ends when its card has left the desktop or is hidden, or when the stack shows
    // only its ribbon. Otherwise its frame is fitted again, because the screen or the grid shape
    // may have changed since it was set.
    if (m_enlarged) {
        const Movable& item = m_enlarged->item;
        bool ends = false;
        if (item.isStack())
            ends = m_visibility.hidden && !m_visibility.stackCard;
        else
            ends = !ids.contains(*item.cardID())
                || (m_visibility.hidden && !m_visibility.revealed.contains(*item.cardID()));
        if (ends)
            setEnlarged(std::nullopt);
        else
            m_enlarged->frame = enlargeLimits.fitted(m_enlarged->frame);
    }

    for (auto it = m_cardWindows.begin(); it != m_cardWindows.end();) {
        if (ids.contains(it->first)) {
            ++it;
            continue;
        }
        // Ordering out closes the card's colour picker; destroying the
        // window handle retires the window.
        it->second->orderOut();
        // The stacking record is keyed by address. An entry left behind could be taken over by a
        // new window allocated at the same place.
        forget(it->second.get());
        it = m_cardWindows.erase(it);
    }

    for (const PlacedFace& placed : faces) {
        const CardID& id = placed.face.id;
        const bool shows = !m_visibility.hidden || m_visibility.revealed.contains(id);
        DeskCardWindow* window = nullptr;
        // Each face gets a window even while the desk is hidden. A hidden card keeps the window it
        // has, or gets one that is made and then ordered out below.
        if (shows)
            window = &neverHiddenWindow(id);
        else if (auto found = m_cardWindows.find(id); found != m_cardWindows.end())
            window = found->second.get();
        else
            window = &makeCardWindow(id);

        const bool enlarged = m_enlarged && m_enlarged->item == Movable::card(id);
        const UpRect target = enlarged ? m_enlarged->frame : g.frame(placed.place);
        window->setLimits(enlarged ? std::optional<EnlargeLimits>(enlargeLimits) : std::nullopt);
        window->setPlaced(target);
        // A window under the pointer keeps its live frame, and only its placed frame is updated.
        // Setting the frame here would pull it away in the middle of a drag.
        if (!window->isDragging() && !(window->frame() == target))
            window->setFrame(target, window->isVisible());
        window->apply(placed.face, false, enlarged);
        if (shows) {
            // Only a window that was not showing is raised, so a render never reshuffles the cards
            // that already are.
            if (!window->isVisible())
                front(*window);
        } else {
            window->orderOut();
        }
    }

    DeskStackWindow& stack = stackWindow();
    const StackFace face = m_desk.stackFace(colorsOn);
    const Arrangement arrangement = Arrangement::of(m_desk, colorsOn);
    const bool stackEnlarged = m_enlarged && m_enlarged->item.isStack();
    const UpRect cardFrame = stackEnlarged ? m_enlarged->frame : g.frame(m_desk.stackPlace());
    // Read before setLimits() replaces it. Comparing it with stackEnlarged shows whether
    // enlargement has just begun or ended: false before and true now animates the frame even
    // though the size changes.
    const bool hadLimits = stack.limits().has_value();
    stack.setLimits(stackEnlarged ? std::optional<EnlargeLimits>(enlargeLimits) : std::nullopt);
    stack.setCardFrame(cardFrame);
    stack.apply(face, arrangement, m_visibility,
        stackEnlarged ? std::optional<EnlargeLimits>(enlargeLimits) : std::nullopt);
    UpRect stackPlaced = cardFrame;
    if (m_visibility.hidden && !m_visibility.stackCard) {
        constexpr double ribbon = 46;
        // In up-space the top edge is maxY, so the ribbon hangs from there. A card frame with y
        // 100 and height 200 gives a ribbon from 254 to 300, leaving the top edge where it was.
        stackPlaced = UpRect {cardFrame.x, cardFrame.maxY() - ribbon, cardFrame.width, ribbon};
    }
    stack.setPlaced(stackPlaced);
    if (!stack.isDragging() && !(stack.frame() == stackPlaced)) {
        const UpRect now = stack.frame();
        const bool sameSize = now.width == stackPlaced.width && now.height == stackPlaced.height;
        // Showing or hiding the page changes the size at once.
        const bool animate = stack.isVisible() && (sameSize || hadLimits != stackEnlarged);
        stack.setFrame(stackPlaced, animate);
    }
    if (!stack.isVisible())
        front(stack);

    // Cleared before the hover update and the callbacks, so that any of them may ask for a render
    // and get one. A callback that does so every time would never come to an end.
    m_rendering = false;

    updateHover();
    if (onSettle)
        onSettle();
    if (onPilesChange)
        onPilesChange(PileChange::desk);
}

DeskCardWindow& DeskController::neverHiddenWindow(const CardID& id)
{
    auto found = m_cardWindows.find(id);
    if (found == m_cardWindows.end())
        return makeCardWindow(id);
    if (found->second->isVisible())
        return *found->second;
    // A window that was ordered out is renewed around the same view.
    DeskCardWindow* old = found->second.get();
    // Dropped before the renewal, while the old pointer still names this window. The renewed one
    // gets its own number when it is brought to the front.
    forget(old);
    found->second = m_windows->renewCardWindow(std::move(found->second));
    return *found->second;
}

// The hooks carry the card's identity and not a window pointer, so they stay right when the window
// is renewed. Both callers have checked that the card has no window yet, since storing one would
// destroy the other.
DeskCardWindow& DeskController::makeCardWindow(const CardID& id)
{
    QPointer<DeskController> self(this);
    const Movable item = Movable::card(id);
    CardWindowHooks hooks;
    hooks.send = [self](const Command& command) {
        if (self)
            self->fromWindow(command);
    };
    hooks.setEnlarged = [self, item](bool on) {
        if (self)
            self->setEnlarged(item, on);
    };
    hooks.resized = [self, item](const UpRect& frame) {
        if (self)
            self->resized(item, frame);
    };
    hooks.drag = windowDrag(item);
    auto window = m_windows->makeCardWindow(id, std::move(hooks));
    DeskCardWindow& made = *window;
    // The window enters the table only once it is made, so a hook that fires during its making
    // does not find it through cardWindow().
    m_cardWindows[id] = std::move(window);
    return made;
}

// Makes the window on first use and gives the same one from then on. Code that must not bring it
// into being tests m_stackWindow instead.
DeskStackWindow& DeskController::stackWindow()
{
    if (m_stackWindow)
        return *m_stackWindow;
    QPointer<DeskController> self(this);
    const Movable item = Movable::stack();
    StackWindowHooks hooks;
    hooks.send = [self](const Command& command) {
        if (self)
            self->fromWindow(command);
    };
    hooks.menu = [self]() -> QMenu* { return self && self->m_appMenu ? self->m_appMenu() : nullptr; };
    hooks.toggleHidden = [self] {
        if (self)
            self->setHidden(!self->m_visibility.hidden);
    };
    hooks.spread = [self] {
        if (self)
            self->spread();
    };
    hooks.pickerAction = [self](const SpreadPickerAction& action) {
        if (self)
            self->respond(action);
    };
    hooks.arrangerChanged = [self] {
        if (self && self->onSettle)
            self->onSettle();
    };
    hooks.setEnlarged = [self, item](bool on) {
        if (self)
            self->setEnlarged(item, on);
    };
    hooks.resized = [self, item](const UpRect& frame) {
        if (self)
            self->resized(item, frame);
    };
    hooks.drag = windowDrag(item);
    m_stackWindow = m_windows->makeStackWindow(std::move(hooks));
    return *m_stackWindow;
}

DeskCardWindow* DeskController::cardWindow(const CardID& id) const
{
    auto found = m_cardWindows.find(id);
    return found == m_cardWindows.end() ? nullptr : found->second.get();
}

DeskWindow* DeskController::windowOf(const Movable& item) const
{
    if (item.isStack())
        return m_stackWindow.get();
    return cardWindow(*item.cardID());
}

// Matches only the window's own widget, not a child inside it, so callers holding a child pass
// widget->window().
std::optional<Movable> DeskController::itemOf(const QWidget* widget) const
{
    if (!widget)
        return std::nullopt;
    if (m_stackWindow && m_stackWindow->widget() == widget)
        return Movable::stack();
    for (const auto& [id, window] : m_cardWindows) {
        if (window->widget() == widget)
            return Movable::card(id);
    }
    return std::nullopt;
}

// The first closure follows the steps of a drag and the second its release. The item is copied
// into both, as they outlive the argument.
WindowDragHooks DeskController::windowDrag(const Movable& item)
{
    QPointer<DeskController> self(this);
    return WindowDragHooks {
        [self, item](const UpRect& frame) {
            if (self)
                self->dragMoved(item, frame);
        },
        [self, item](const UpRect& frame) {
            if (self)
                self->dragDropped(item, frame);
        },
    };
}

namespace {

// Where a dragged frame would land: the point under its centre, the slot holding that point, and
// whether it is near enough to the slot's centre to snap. Whether the slot is already taken is not
// considered here.
struct DropTarget {
    GridPoint point;
    Slot slot;
    bool snaps = false;
};

DropTarget dropTarget(const Grid& grid, const UpRect& frame)
{
    const GridPoint point = grid.point(UpPoint {frame.midX(), frame.midY()});
    const GridShape shape = grid.shape();
    const Slot slot = shape.slot(point);
    const GridPoint centre = shape.center(slot);
    // The offsets are scaled by columns and rows to count in cells, so nearness means the same in
    // both directions. With three columns, offsets of 0.04 across and 0.02 up become 0.12 and 0.08
    // cells, about 0.144 apart, which snaps; 0.06 across alone makes 0.18 and does not.
    const double distance
        = std::hypot((point.x() - centre.x()) * shape.columns(), (point.y() - centre.y()) * 4);
    return DropTarget {point, slot, distance <= snapDistance + snapAllowance};
}

} // namespace

// Only the guide changes during a drag; the desk stays as it was until the drop. The guide is made
// at the first step and then reused, and its setters are called only when a value differs. An
// enlarged window belongs to no slot, so it gets none.
void DeskController::dragMoved(const Movable& item, const UpRect& frame)
{
    if (!isEnlarged(item)) {
        const Grid g = grid();
        const DropTarget target = dropTarget(g, frame);
        if (!m_guide)
            m_guide = m_windows->makeSlotGuide();
        const UpRect cell = g.cell(target.slot.column(), target.slot.row());
        if (!(m_guide->frame() == cell))
            m_guide->setFrame(cell);
        if (m_guide->snaps() != target.snaps)
            m_guide->setSnaps(target.snaps);
        if (!m_guide->isVisible())
            m_guide->orderFront();
    }
    if (onSettle)
        onSettle();
}

void DeskController::dragDropped(const Movable& item, const UpRect& frame)
{
    m_guide.reset();
    // An enlarged window stays enlarged where it was dropped, held within the limits. No command
    // is sent, so its place in the grid is unchanged and it returns there when it shrinks.
    if (isEnlarged(item)) {
        m_enlarged->frame = limits().fitted(frame);
        render();
        return;
    }
    // Worked out by the same function as the guide, so a drop at the last reported frame lands in
    // the slot the guide showed, or stays free if the guide did not snap.
    const DropTarget target = dropTarget(grid(), frame);
    send(commands::Move {item, target.snaps ? Place::slot(target.slot) : Place::free(target.point)});
}

bool DeskController::isEnlarged(const Movable& item) const
{
    return m_enlarged && m_enlarged->item == item;
}

// Raising and recording belong together: a window raised without a new number would fall back at
// the next raiseGroup(). Counting starts at 1, which leaves 0 for windows never raised.
void DeskController::front(DeskWindow& window)
{
    window.orderFront();
    m_raisedAt[&window] = ++m_raises;
}

void DeskController::makeKey(DeskWindow& window)
{
    window.makeKeyAndOrderFront();
    m_raisedAt[&window] = ++m_raises;
}

void DeskController::forget(DeskWindow* window)
{
    m_raisedAt.remove(window);
}

void DeskController::raiseGroup()
{
    QList<DeskWindow*> windows;
    if (m_stackWindow && m_stackWindow->isVisible())
        windows.append(m_stackWindow.get());
    for (const auto& [id, window] : m_cardWindows) {
        if (window->isVisible())
            windows.append(window.get());
    }
    // Furthest back first; a window we never raised counts as furthest back.
    std::stable_sort(windows.begin(), windows.end(),
        [this](DeskWindow* a, DeskWindow* b) { return m_raisedAt.value(a, 0) < m_raisedAt.value(b, 0); });
    DeskWindow* key = nullptr;
    // Raising from back to front keeps the order among the windows. With numbers 5, 2 and none,
    // the unnumbered one goes up first, then 2, then 5. The list is sorted beforehand because each
    // raise hands out a new number.
    for (DeskWindow* window : windows) {
        front(*window);
        if (window->isKey())
            key = window;
    }
    if (key)
        front(*key);
    // An open alert stays above the desk: raising the desk must not hide it.
    if (QWidget* alert = QApplication::activeModalWidget())
        alert->raise();
}

std::optional<UpRect> DeskController::cardFrame(const CardID& id) const
{
    DeskCardWindow* window = cardWindow(id);
    if (!window)
        return std::nullopt;
    // Outside a drag this is the frame the card was given, so asking during an animation gives
    // where the card will end up and not where it is passing.
    return window->isDragging() ? window->frame() : window->placed();
}

void DeskController::commitComposition()
{
    if (m_stackWindow && m_stackWindow->isComposing())
        m_stackWindow->commitComposition();
    // The commit may send an edit, which renders: walk a copy of the identities.
    QList<CardID> ids;
    for (const auto& entry : m_cardWindows)
        ids.append(entry.first);
    for (const CardID& id : ids) {
        // Looked up again for each identity, since an earlier commit may have removed the window.
        DeskCardWindow* window = cardWindow(id);
        if (window && window->isComposing())
            window->commitComposition();
    }
}

// Sees the events of the whole application, because it is installed on qApp. Apart from an enlarge
// key that was used, every event is passed on, so watching here takes nothing from the widgets.
bool DeskController::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::MouseMove:
    case QEvent::HoverMove:
    case QEvent::Enter:
    case QEvent::Leave: {
        // An open popover or menu takes every pointer move, wherever the pointer goes: the hover still
        // follows it from card to card.
        auto* widget = qobject_cast<QWidget*>(watched);
        if (widget && (itemOf(widget->window()) || widget->window()->windowType() == Qt::Popup))
            updateHover();
        break;
    }
    case QEvent::WindowActivate: {
        auto* widget = qobject_cast<QWidget*>(watched);
        // Qt hands activation on to child widgets too, so only the window itself counts. A window
        // the user activates is noted as raised, though the controller did not raise it.
        if (widget && widget->isWindow()) {
            if (auto item = itemOf(widget)) {
                if (DeskWindow* window = windowOf(*item))
                    m_raisedAt[window] = ++m_raises;
            }
        }
        break;
    }
    case QEvent::KeyPress: {
        // A key press travels from the focus widget up to its window: look
        // at it once, where it starts.
        auto* widget = qobject_cast<QWidget*>(watched);
        QWidget* focus = QApplication::focusWidget();
        // Without a focus widget the press starts at the window itself. With one, the same press
        // seen again at a parent is skipped, so a toggle cannot run twice.
        if (!widget || (focus ? widget != focus : !widget->isWindow()))
            break;
        auto* key = static_cast<QKeyEvent*>(event);
        if (auto item = itemOf(widget->window())) {
            if (takeEnlargeKey(key->key(), key->modifiers(), item))
                return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace pinwick
