/*
 * Wraps the real Qt windows (cards, the stack, the slot guide) in the interfaces the desk
 * controller works with, and builds them through one factory. Each wrapper holds its widget in a
 * QPointer and forwards calls to it, so a call after Qt has deleted the widget does nothing or
 * gives an empty answer. Calls run from the controller through a wrapper to the widget; user
 * actions run back through the hooks given at creation. Destroying a wrapper does not delete its
 * widget at once: the widget is hidden and left to the event loop, and a card window that is
 * handing over the keyboard goes later still.
 */
#include "desk/DeskWindowsQt.h"

#include "card/ActionButton.h"
#include "card/CardView.h"
#include "card/CardWindow.h"
#include "card/EnlargeResizer.h"
#include "card/HoverButtons.h"
#include "card/SlotGuide.h"
#include "editor/CardTextView.h"
#include "platform/ResizeTracker.h"
#include "platform/ScreenSpace.h"
#include "stack/StackView.h"
#include "stack/StackWindow.h"

#include <QGuiApplication>
#include <QPointer>
#include <QPropertyAnimation>
#include <QTextCursor>
#include <QTimer>
#include <QUndoGroup>
#include <QWindow>

#include <chrono>

namespace pinwick {

namespace {

// For top-level windows only, since geometry() is in screen coordinates just for those. It leaves
// out any window manager frame.
UpRect upFrame(const QWidget* window)
{
    return ScreenSpace::current().toUp(QRectF(window->geometry()));
}

// A visible window glides to its new frame; a hidden one jumps there.
void place(QWidget* window, const UpRect& frame, bool animate)
{
    // Compared after conversion to whole Qt pixels, so a frame that differs only by less than the
    // conversion keeps causes no move and no animation.
    const QRect target = ScreenSpace::current().toQtRect(frame);
    if (window->geometry() == target)
        return;
    if (animate && window->isVisible()) {
        // With no start value set, the glide begins at the geometry the window has when it starts.
        // The window is the animation's parent, so deleting the window midway takes the animation
        // with it.
        auto* glide = new QPropertyAnimation(window, "geometry", window);
        glide->setDuration(200);
        glide->setEndValue(target);
        glide->start(QAbstractAnimation::DeleteWhenStopped);
        return;
    }
    window->setGeometry(target);
}

// Never deleted inside its own event: hidden now, deleted on a later turn.
// How long a window that hands over the keyboard stays at most.
constexpr std::chrono::milliseconds handOverWait {3000};

// Accepts null because the wrappers pass a QPointer that may have emptied. After this call the
// widget is hidden but still exists until the event loop deletes it.
void retire(QWidget* window)
{
    if (!window)
        return;
    window->hide();
    window->deleteLater();
}

// A window that holds the keyboard while its card goes on in another window: it stays up, taking
// the keys, until another window of ours has the keyboard, so that none typed meanwhile goes nowhere.
void retireOnceReplaced(QWidget* window)
{
    if (!window)
        return;
    // Without the keyboard there is nothing to hand over, so the window goes the ordinary way.
    if (!window->isActiveWindow()) {
        retire(window);
        return;
    }
    const QPointer<QWidget> kept(window);
    // Context for the connection and the timer below. As a child of the window it dies with it,
    // which ends both.
    auto* watch = new QObject(window);
    // Keys the server sent it before the other window took the keyboard may still be on their way:
    // it goes out of sight at once, but stays to take them for a while (see KeyCard::movedTo).
    const auto done = [kept] {
        // Runs from the focus change or from the timer, whichever is first. The window is hidden
        // by then, so the later call stops here and starts no second deletion timer.
        if (!kept || !kept->isVisible())
            return;
        kept->hide();
        // Counted from the hide, not from the start: if no other window takes the keyboard, the
        // window hides after 3000 ms and is deleted after about 6000 ms.
        QTimer::singleShot(handOverWait, kept, [kept] {
            if (kept)
                kept->deleteLater();
        });
    };
    // A null window means that no window of this application has the focus, as when the user
    // switches to another program. That is no replacement, so the wait goes on.
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, watch, [kept, done](QWindow* now) {
        if (now && kept && now != kept->windowHandle())
            done();
    });
    // However the window manager answers, never for long.
    QTimer::singleShot(handOverWait, watch, done);
}

// None stays none, which leaves the choice of caret to the card view. Otherwise the numbers pass
// unchanged, narrowed to the int that Qt's text positions use: location 4 with length 3 becomes
// {4, 3}.
std::optional<CardView::Range> rangeOf(const std::optional<EditorRange>& range)
{
    if (!range)
        return std::nullopt;
    return CardView::Range {int(range->location), int(range->length)};
}

// What card and stack windows answer alike. The window may be gone already (a
// QPointer); the card view is the card's own or the stack's page.
template <typename Window, typename Base> class QtWindow : public Base {
public:
    explicit QtWindow(Window* window)
        : m_window(window)
    { }

    bool isVisible() const override { return m_window && m_window->isVisible(); }
    UpRect placed() const override { return m_window ? m_window->placed() : UpRect(); }
    void setPlaced(const UpRect& frame) override
    {
        if (m_window)
            m_window->setPlaced(frame);
    }
    bool isDragging() const override { return m_window && m_window->isDragging(); }
    void setHoldsHover(bool holds) override
    {
        if (m_window)
            m_window->setHoldsHover(holds);
    }
    std::optional<UpRect> hoverCornerRect() const override
    {
        return m_window ? m_window->hoverCornerRect() : std::nullopt;
    }
    bool isComposing() const override { return view() && view()->editor()->isComposing(); }
    void commitComposition() override
    {
        if (view())
            view()->editor()->commitComposition();
    }
    QWidget* widget() const override { return m_window; }

protected:
    // Null once the window is gone, or while a card window has no view because it was taken for a
    // renewal. Callers must check it before each use.
    virtual CardView* view() const = 0;

    // Empties itself when Qt deletes the widget, which can happen before the wrapper goes. This is
    // why the methods test it first.
    QPointer<Window> m_window;
};

// A card window is driven here through plain QWidget calls. The keyboard hand-over spans three
// methods: handOverKeys() sets a flag, which orderOut() and the destructor then read, so it has to
// be called before them.
class QtCardWindow final : public QtWindow<CardWindow, DeskCardWindow> {
public:
    QtCardWindow(CardWindow* window, CardWindowHooks hooks)
        : QtWindow(window)
        , m_hooks(std::move(hooks))
    { }
    ~QtCardWindow() override
    {
        // Popups close first, while the view is still in reach. After takeView() there may be no
        // view, and then the popups are left to the window that shows it next.
        if (m_window && m_window->cardView())
            m_window->cardView()->closePopups();
        if (m_handsOver)
            retireOnceReplaced(m_window);
        else
            retire(m_window);
    }

    void handOverKeys() override { m_handsOver = true; }

    // The view, out of its window, for a renewed window.
    CardView* takeView() { return m_window ? m_window->takeView() : nullptr; }
    // Kept for renewCardWindow(), which builds the next window and wrapper from them.
    const CardWindowHooks& hooks() const { return m_hooks; }

    bool isKey() const override { return m_window && m_window->isActiveWindow(); }
    UpRect frame() const override { return m_window ? upFrame(m_window) : UpRect(); }
    void setFrame(const UpRect& frame, bool animate) override
    {
        if (m_window)
            place(m_window, frame, animate);
    }
    // Does not ask for activation; makeKeyAndOrderFront() adds that step.
    void orderFront() override
    {
        if (!m_window)
            return;
        m_window->show();
        m_window->raise();
    }
    void orderOut() override
    {
        if (!m_window)
            return;
        // Let go soon after, once the keys have somewhere to go.
        if (m_handsOver && m_window->isActiveWindow()) {
            // The window stays up here, so isVisible() still answers true after this call. Only
            // its popups close; the hide comes once the wrapper is destroyed and
            // retireOnceReplaced() takes over.
            if (m_window->cardView())
                m_window->cardView()->closePopups();
            return;
        }
        m_window->hide();
    }
    void makeKeyAndOrderFront() override
    {
        if (!m_window)
            return;
        orderFront();
        m_window->activateWindow();
    }
    std::optional<EnlargeLimits> limits() const override
    {
        return m_window ? m_window->resizer()->limits() : std::nullopt;
    }
    void setLimits(const std::optional<EnlargeLimits>& limits) override
    {
        // Equal limits are not set again, so the desk can call this repeatedly without disturbing
        // the resizer.
        if (m_window && m_window->resizer()->limits() != limits)
            m_window->resizer()->setLimits(limits);
    }

    void apply(const CardFace& face, bool desktopFull, bool enlarged) override
    {
        if (CardView* shown = view())
            shown->apply(face, desktopFull, enlarged);
    }
    void focusEditor(const std::optional<EditorRange>& range) override
    {
        if (view())
            view()->focusEditor(rangeOf(range));
    }
    std::optional<EditorRange> editorSelection() const override
    {
        if (!view())
            return std::nullopt;
        const QTextCursor cursor = view()->editor()->textCursor();
        // selectionStart() is never after selectionEnd(), so the length is never negative and a
        // bare caret gives 0. Text selected backwards from 7 to 3 gives {3, 4}; which end the
        // caret was at is lost.
        return EditorRange {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }
    bool hoverShown() const override { return view() && view()->hoverButtons()->shown(); }
    void setHoverShown(bool shown) override
    {
        if (!view())
            return;
        view()->hoverButtons()->setShown(shown);
        view()->hoverButtons()->fade();
    }
    void pointerMoved(UpPoint at) override
    {
        if (m_window)
            m_window->resizer()->pointerMoved(at);
    }

private:
    CardView* view() const override { return m_window ? m_window->cardView() : nullptr; }

    CardWindowHooks m_hooks;
    // Once set it is never cleared: a wrapper that has begun to hand over is meant to be let go.
    bool m_handsOver = false;
};

// Unlike a card window, the stack window answers for its own frame, focus, order and limits,
// because its frame is not treated as plain widget geometry here. This wrapper mostly checks that
// the window still exists and forwards.
class QtStackWindow final : public QtWindow<StackWindow, DeskStackWindow> {
public:
    using QtWindow::QtWindow;
    ~QtStackWindow() override
    {
        // The arranger and the picker close before the window hides, so neither is left showing
        // without it.
        if (m_window) {
            m_window->closeArranger();
            m_window->closeSpreadPicker();
        }
        retire(m_window);
    }

    bool isKey() const override { return m_window && m_window->isKey(); }
    UpRect frame() const override { return m_window ? m_window->frame() : UpRect(); }
    void setFrame(const UpRect& frame, bool animate) override
    {
        if (m_window)
            m_window->setFrame(frame, animate);
    }
    void orderFront() override
    {
        if (m_window)
            m_window->orderFront();
    }
    void orderOut() override
    {
        if (m_window)
            m_window->orderOut();
    }
    void makeKeyAndOrderFront() override
    {
        if (m_window)
            m_window->makeKeyAndOrderFront();
    }
    std::optional<EnlargeLimits> limits() const override
    {
        return m_window ? m_window->limits() : std::nullopt;
    }
    void setLimits(const std::optional<EnlargeLimits>& limits) override
    {
        if (m_window)
            m_window->setLimits(limits);
    }

    void setCardFrame(const UpRect& frame) override
    {
        if (m_window)
            m_window->setCardFrame(frame);
    }
    void apply(const StackFace& face, const Arrangement& arrangement, const Visibility& visibility,
        const std::optional<EnlargeLimits>& enlarge) override
    {
        if (m_window)
            m_window->apply(face, arrangement, visibility, enlarge);
    }
    bool pageIsEditing() const override { return view() && view()->isEditing(); }
    std::optional<EditorRange> pageSelection() const override
    {
        if (!view())
            return std::nullopt;
        const QTextCursor cursor = view()->editor()->textCursor();
        return EditorRange {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
    }
    void focusPage(const std::optional<EditorRange>& range) override
    {
        if (view())
            view()->focusEditor(rangeOf(range));
    }
    void pointerMoved(UpPoint at, bool shows) override
    {
        if (m_window)
            m_window->pointerMoved(at, shows);
    }
    void closeArranger() override
    {
        if (m_window)
            m_window->closeArranger();
    }
    bool spreadPickerShown() const override { return m_window && m_window->spreadPickerShown(); }
    bool asksForCard(const QWidget* pressed) const override
    {
        if (!m_window || !pressed)
            return false;
        // A press can land on a child of the button, so descendants count too. isAncestorOf() is
        // false for the widget itself, hence the separate comparison.
        const auto on = [pressed](const QWidget* button) {
            return button && (pressed == button || button->isAncestorOf(pressed));
        };
        // Pop while the page is typed in: the popped card takes the typing with it.
        const CardView* page = view();
        // The + button counts at any time. The move button counts only while the page is being
        // edited and the button is enabled; otherwise a press on it brings no card that should
        // receive the typing.
        return on(m_window->stackView()->newButton())
            || (page && page->isEditing() && page->moveButton()->isEnabled() && on(page->moveButton()));
    }
    void setShowsLessonsDot(bool shows) override
    {
        if (m_window)
            m_window->stackView()->setShowsLessonsDot(shows);
    }
    void showSpreadPicker(const SpreadPicker& picker) override
    {
        if (m_window)
            m_window->showSpreadPicker(picker);
    }
    void closeSpreadPicker() override
    {
        if (m_window)
            m_window->closeSpreadPicker();
    }

private:
    // The page's card view, which the shared isComposing() and commitComposition() work on as
    // well.
    CardView* view() const override { return m_window ? m_window->stackView()->cardView() : nullptr; }
};

class QtSlotGuide final : public DeskSlotGuide {
public:
    // Created without a parent, so nothing in Qt deletes it by ownership; the destructor's
    // retire() does.
    QtSlotGuide()
        : m_guide(new SlotGuide())
    { }
    ~QtSlotGuide() override { retire(m_guide); }

    UpRect frame() const override { return m_guide ? upFrame(m_guide) : UpRect(); }
    void setFrame(const UpRect& frame) override
    {
        if (m_guide)
            m_guide->place(frame);
    }
    bool snaps() const override { return m_guide && m_guide->snaps(); }
    void setSnaps(bool snaps) override
    {
        if (m_guide)
            m_guide->setSnaps(snaps);
    }
    bool isVisible() const override { return m_guide && m_guide->isVisible(); }
    void orderFront() override
    {
        if (!m_guide)
            return;
        m_guide->show();
        m_guide->raise();
    }

private:
    QPointer<SlotGuide> m_guide;
};

// Takes only the two hooks the window itself needs. Sending and dragging were given to the view
// when it was made and travel with it, so a renewed window need not connect them again.
CardWindow* cardWindowAround(CardView* view, const CardWindowHooks& hooks, QUndoGroup* history)
{
    return new CardWindow(view, WindowEnlarge {hooks.setEnlarged, hooks.resized}, history);
}

} // namespace

DeskWindowsQt::DeskWindowsQt()
    : m_history(std::make_unique<QUndoGroup>())
{ }

// Defined here, where QUndoGroup is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
DeskWindowsQt::~DeskWindowsQt() = default;

std::unique_ptr<DeskCardWindow> DeskWindowsQt::makeCardWindow(const CardID&, CardWindowHooks hooks)
{
    auto* view = new CardView(CardView::Home::desktop(WindowDrag {hooks.drag.moved, hooks.drag.dropped}),
        hooks.send, hooks.setEnlarged);
    CardWindow* window = cardWindowAround(view, hooks, m_history.get());
    // The move comes last because the view and the window are both built from these hooks above.
    return std::make_unique<QtCardWindow>(window, std::move(hooks));
}

std::unique_ptr<DeskCardWindow> DeskWindowsQt::renewCardWindow(std::unique_ptr<DeskCardWindow> old)
{
    // Holds because both makeCardWindow() and renewCardWindow() hand out this type. The argument
    // must not be null and must come from this factory.
    auto* card = static_cast<QtCardWindow*>(old.get());
    // A copy, not a reference: the wrapper that owns the originals is destroyed before the last
    // use below.
    const CardWindowHooks hooks = card->hooks();
    CardView* view = card->takeView();
    // The window or its view is already gone, so there is nothing to build around and the caller
    // keeps the wrapper it had.
    if (!view)
        return old;
    // The same view, with its text, editor state and undo history, in a new window.
    CardWindow* window = cardWindowAround(view, hooks, m_history.get());
    // The view has moved to the new window by now, so retiring the old one cannot take the card's
    // text along. If handOverKeys() was called, the old window may still linger for the keys.
    old.reset();
    return std::make_unique<QtCardWindow>(window, hooks);
}

std::unique_ptr<DeskStackWindow> DeskWindowsQt::makeStackWindow(StackWindowHooks hooks)
{
    StackWindow::Hooks stack;
    stack.send = std::move(hooks.send);
    stack.menu = std::move(hooks.menu);
    stack.toggleHidden = std::move(hooks.toggleHidden);
    stack.spread = std::move(hooks.spread);
    stack.pickerAction = std::move(hooks.pickerAction);
    stack.arrangerChanged = std::move(hooks.arrangerChanged);
    // The callbacks are moved one by one, since the stack window has its own hook types; the
    // argument is spent afterwards.
    stack.drag = WindowDrag {std::move(hooks.drag.moved), std::move(hooks.drag.dropped)};
    stack.setEnlarged = std::move(hooks.setEnlarged);
    stack.resized = std::move(hooks.resized);
    return std::make_unique<QtStackWindow>(new StackWindow(std::move(stack)));
}

std::unique_ptr<DeskSlotGuide> DeskWindowsQt::makeSlotGuide()
{
    return std::make_unique<QtSlotGuide>();
}

} // namespace pinwick
