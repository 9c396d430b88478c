/*
 * Changes what the desk shows: hiding and showing, hover, the one enlarged card or stack, screen
 * changes and the turn to the blank page. View state lives in m_visibility, m_enlarged and
 * m_screen; the code here changes one of them and then calls render(), which has to come before
 * the keyboard is handed to a window. Hover is the exception, set directly on the windows from the
 * pointer's place. Outside effects such as activation, announcements and the pointer go through
 * m_services.
 */
#include "desk/DeskController.h"
#include "desk/KeyCard.h"

#include "settings/EnlargeSizeSetting.h"

#include <QGuiApplication>
#include <QScreen>

#include <algorithm>
#include <cmath>

namespace pinwick {

namespace {

// Whole points, halves away from zero.
double rounded(double v)
{
    return std::round(v);
}

} // namespace

// When showing, the keyboard steps form a chain in which each is tried only if the one before
// returned false; activation is the last resort.
void DeskController::setHidden(bool hide)
{
    if (hide) {
        m_visibility = Visibility::hideAll();
        render();
    } else {
        m_visibility = Visibility::all();
        render();
        // The cards show in renewed windows: the one typed in gets the keyboard back, caret and all,
        // unless another window of ours has it (a Settings field the user types in). Before any card
        // was typed in, the stack's page takes the keys, never a window that takes no text.
        if (!m_keyCard->keyboardElsewhere() && !m_keyCard->giveBack() && !m_keyCard->giveToStackPage())
            m_services.activate();
        raiseGroup();
    }
}

void DeskController::updateHover()
{
    const UpPoint p = m_services.pointer();
    // The pointer is over a window only where that window shows: not where another of ours lies
    // over it (a menu, settings, the tour's panel), nor in the margin its shape leaves to the desktop.
    const bool known = bool(m_services.windowAt);
    QWidget* const under = known ? m_services.windowAt(p) : nullptr;
    // Without a windowAt service, or for a window that has no widget yet, the placed frame alone
    // decides.
    const auto shows
        = [&](const DeskWindow& window) { return !known || !window.widget() || under == window.widget(); };
    const auto over = [&](const DeskWindow& window) { return window.placed().contains(p) && shows(window); };
    for (const auto& [id, window] : m_cardWindows) {
        const bool holds = heldHover.contains(id);
        window->setHoldsHover(holds);
        // A held card counts as hovered wherever the pointer is, but still only while its window
        // is visible.
        const bool shown = window->isVisible() && (holds || over(*window));
        if (shown != window->hoverShown())
            window->setHoverShown(shown);
        if (window->isKey() && window->limits())
            window->pointerMoved(p);
    }
    if (m_stackWindow) {
        // The blank page has no card behind it, so the selection may index the stack only after
        // this test.
        const bool onCard = !m_desk.showsBlankPage();
        m_stackWindow->setHoldsHover(onCard && heldHover.contains(m_desk.stack()[m_desk.selection()].id));
        m_stackWindow->pointerMoved(p, shows(*m_stackWindow));
    }
}

std::optional<UpRect> DeskController::hoverCorner(const CardID& id) const
{
    if (DeskCardWindow* window = cardWindow(id))
        return window->hoverCornerRect();
    if (m_stackWindow && !m_desk.showsBlankPage() && m_desk.stack()[m_desk.selection()].id == id)
        return m_stackWindow->hoverCornerRect();
    return std::nullopt;
}

// Only stores the state and announces a change of item; callers render. A new frame for the same
// item stays silent, and moving straight from one item to another announces "Enlarged".
void DeskController::setEnlarged(std::optional<Enlarged> value)
{
    const std::optional<Movable> before
        = m_enlarged ? std::optional<Movable>(m_enlarged->item) : std::nullopt;
    m_enlarged = std::move(value);
    const std::optional<Movable> after = m_enlarged ? std::optional<Movable>(m_enlarged->item) : std::nullopt;
    if (before != after && m_services.announce)
        m_services.announce(after ? QStringLiteral("Enlarged") : QStringLiteral("Shrunk back"));
}

// Asking for the state the item already has does nothing. An item that is hidden and not
// individually revealed, or a card without a frame, cannot be enlarged.
void DeskController::setEnlarged(const Movable& item, bool on)
{
    if (isEnlarged(item)) {
        if (!on) {
            setEnlarged(std::nullopt);
            render();
        }
        return;
    }
    if (!on)
        return;

    UpRect current;
    if (item.isStack()) {
        if (m_visibility.hidden && !m_visibility.stackCard)
            return;
        DeskStackWindow& stack = stackWindow();
        // In mid-drag the stack's live frame is the starting point, not its placed one.
        current = stack.isDragging() ? stack.frame() : stack.placed();
        stack.closeArranger();
        if (stack.spreadPickerShown())
            stack.closeSpreadPicker();
    } else {
        const CardID& id = *item.cardID();
        const auto frame = cardFrame(id);
        if (!frame || (m_visibility.hidden && !m_visibility.revealed.contains(id)))
            return;
        current = *frame;
    }
    commitComposition();

    const EnlargeLimits bounds = limits();
    const QSizeF cell = bounds.least;
    const UpRect& room = bounds.room;
    // The room wins over the least size, as its minimum is taken last: a room narrower than one
    // cell gives the room's width.
    auto clampToRoom = [&](QSizeF size) {
        return QSizeF(rounded(std::min(room.width, std::max(size.width(), cell.width()))),
            rounded(std::min(room.height, std::max(size.height(), cell.height()))));
    };
    // Without a remembered size, a room of 1440 by 900 gives 634 by 630 (633.6 rounded); from
    // about 1491 wide the width stays at 656. A remembered size is clamped too, since it may come
    // from a larger screen.
    QSizeF wanted;
    if (const auto& remembered = m_settings.enlargeSize.value())
        wanted = *remembered;
    else
        wanted = clampToRoom(QSizeF(rounded(std::min(656.0, room.width * 0.44)), rounded(room.height * 0.7)));
    const QSizeF size = clampToRoom(wanted);

    // Y grows upwards, so the top left corner is kept and the frame grows down and right, shifted
    // only as far as the room demands. In a room 1440 wide starting at 0, a card at x 1200
    // enlarged to 634 wide moves to 806.
    const double x = std::min(room.maxX() - size.width(), std::max(current.minX(), room.minX()));
    const double top = std::min(room.maxY(), std::max(current.maxY(), room.minY() + size.height()));
    const UpRect frame {rounded(x), rounded(top - size.height()), size.width(), size.height()};

    setEnlarged(Enlarged {item, frame});
    render();
    // Looked up only after render(), which brings the windows in line with the new state.
    if (DeskWindow* window = windowOf(item))
        makeKey(*window);
}

void DeskController::resized(const Movable& item, const UpRect& frame)
{
    if (!isEnlarged(item))
        return;
    const EnlargeLimits bounds = limits();
    if (frame.width == rounded(bounds.least.width()) && frame.height == rounded(bounds.least.height())) {
        // Resized down to one cell: shrink back.
        setEnlarged(std::nullopt);
    } else {
        m_enlarged->frame = bounds.fitted(frame);
    }
    // Shrinking back has cleared m_enlarged by now, so the one-cell size is not remembered and the
    // next enlarging uses the earlier size.
    if (m_enlarged)
        m_settings.enlargeSize.setValue(QSizeF(m_enlarged->frame.width, m_enlarged->frame.height));
    render();
}

// Returns true only when the key was used, so that the caller can pass others on. Masking the
// modifiers drops extras such as the keypad flag, which would defeat the exact comparisons. Escape
// is left alone during composition, where the input method needs it.
bool DeskController::takeEnlargeKey(
    int key, Qt::KeyboardModifiers modifiers, const std::optional<Movable>& target)
{
    DeskWindow* window = target ? windowOf(*target) : nullptr;
    const bool composing = window && window->isComposing();
    const Qt::KeyboardModifiers mods
        = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

    if (mods == (Qt::ControlModifier | Qt::ShiftModifier) && key != Qt::Key_Escape) {
        if (key != Qt::Key_E || !target || !window)
            return false;
        // Composition does not block the toggle.
        setEnlarged(*target, !isEnlarged(*target));
        return true;
    }
    if (key == Qt::Key_Escape && mods == Qt::NoModifier) {
        if (!m_enlarged || !target || !window || !isEnlarged(*target) || composing)
            return false;
        setEnlarged(*target, false);
        return true;
    }
    return false;
}

// To be called once: connections to lambdas cannot be made unique, so a second call would double
// every update.
void DeskController::watchScreens()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::primaryScreenChanged, this, [this](QScreen* screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(app, &QGuiApplication::screenAdded, this, [this](QScreen* screen) {
        watchScreen(screen);
        screensChanged();
    });
    connect(app, &QGuiApplication::screenRemoved, this, [this](QScreen*) { screensChanged(); });
    for (QScreen* screen : QGuiApplication::screens())
        watchScreen(screen);
}

// The primary screen can be null when none is left, hence the test.
void DeskController::watchScreen(QScreen* screen)
{
    if (!screen)
        return;
    // Unique connections: a screen can be announced twice (added, then primary).
    connect(screen, &QScreen::geometryChanged, this, &DeskController::screensChanged, Qt::UniqueConnection);
    connect(screen, &QScreen::availableGeometryChanged, this, &DeskController::screensChanged,
        Qt::UniqueConnection);
}

// With no primary screen reported, the last known m_screen stays in use.
void DeskController::screensChanged()
{
    if (auto screen = m_services.primaryScreen())
        m_screen = *screen;
    render();
}

// Goes to the last stacked card and then one step on. Empty when the blank page already shows or
// the stack has no cards.
QList<Command> DeskController::turnToBlankPage(const Desk& desk)
{
    if (desk.showsBlankPage() || desk.stack().isEmpty())
        return {};
    return {commands::ShowStacked {desk.stack().last().id}, commands::FlipStack {Direction::next}};
}

void DeskController::showBlankPage()
{
    commitComposition();
    for (const Command& command : turnToBlankPage(m_desk))
        send(command);
    // While the desk is hidden, only the stack is revealed; the other cards stay as they were.
    if (m_visibility.hidden && !m_visibility.stackCard) {
        m_visibility.stackCard = true;
        render();
    }
    // The keyboard is taken only if the application is already active, so focus is not pulled from
    // another program.
    if (m_services.isActive()) {
        DeskStackWindow& stack = stackWindow();
        makeKey(stack);
        stack.focusPage(std::nullopt);
    }
}

} // namespace pinwick
