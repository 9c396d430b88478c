/*
 * Puts real Qt windows behind the abstract window interfaces that the desk works with. The factory
 * methods at the end build a widget, wire the caller's hooks into it and wrap it in an adapter,
 * which forwards each call to the widget or to a view inside it. Adapters hold their widget
 * through a QPointer and retire it when they are destroyed, so the widget outlives its adapter by
 * a turn of the event loop. Card windows also receive the one undo group that the factory owns,
 * which must therefore exist before the first of them is made.
 */
#include "app/LiveDeskWindows.h"

#include "desk/CardView.h"
#include "desk/CardWindow.h"
#include "desk/EnlargeResizer.h"
#include "desk/HoverButtons.h"
#include "desk/SlotGuide.h"
#include "editor/CardTextView.h"
#include "platform/ResizeTracker.h"
#include "platform/ScreenSpace.h"
#include "stack/StackView.h"
#include "stack/StackWindow.h"

#include <QPointer>
#include <QPropertyAnimation>
#include <QTextCursor>
#include <QUndoGroup>

namespace pinwick {

namespace {

// Reads the geometry the widget has at this moment, so during an animated move it returns a frame
// somewhere on the way, not the final one.
UpRect liveFrame(const QWidget& window)
{
    return ScreenSpace::current().toUp(QRectF(window.geometry()));
}

// Compares in Qt's whole-pixel coordinates, after conversion, so two frames that map to the same
// QRect cause no move and start no animation. A hidden window is placed at once even when animate
// is true, since nobody would see it travel.
void moveWindow(QWidget& window, const UpRect& frame, bool animate)
{
    const QRect target = ScreenSpace::current().toQtRect(frame);
    if (target == window.geometry())
        return;
    if (animate && window.isVisible()) {
        // No start value is set, so Qt starts from the geometry the window has when the animation
        // starts. The window is the parent, which ends the animation if the window is deleted
        // first; otherwise DeleteWhenStopped frees it after its 200 ms.
        auto* animation = new QPropertyAnimation(&window, "geometry", &window);
        animation->setDuration(200);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        window.setGeometry(target);
    }
}

// Raises the window without activating it, so keyboard focus is not asked for here;
// makeKeyAndOrderFront adds that step.
void orderFrontWindow(QWidget& window)
{
    if (!window.isVisible())
        window.show();
    window.raise();
}

// Retires a window: hidden now, deleted on a later turn, never inside one of its own events.
void retire(QWidget* window)
{
    if (!window)
        return;
    window->hide();
    window->deleteLater();
}

// Turns the cursor into a start and a length. Qt orders selectionStart before selectionEnd
// whichever way the user dragged, so the length is never negative: a drag from 9 back to 4 gives
// location 4, length 5. A bare caret gives length 0, while a missing editor gives no range at all.
std::optional<EditorRange> selectionOf(const CardTextView* editor)
{
    if (!editor)
        return std::nullopt;
    const QTextCursor cursor = editor->textCursor();
    return EditorRange {cursor.selectionStart(), cursor.selectionEnd() - cursor.selectionStart()};
}

// Translates the desk's range type into the card view's, with no range staying no range, so that
// focusEditor can tell it from an empty selection at some position.
std::optional<CardView::Range> rangeOf(const std::optional<EditorRange>& range)
{
    if (!range)
        return std::nullopt;
    return CardView::Range {int(range->location), int(range->length)};
}

// Adapter for one card's window. isVisible and isKey answer false once the widget is gone, but the
// other calls dereference m_window and need it alive. Editor and hover calls reach through the
// window to its card view, and enlarging limits go to its resizer.
class LiveCardWindow final : public DeskCardWindow {
public:
    explicit LiveCardWindow(CardWindow* window)
        : m_window(window)
    { }
    ~LiveCardWindow() override
    {
        // Popups are closed while the card view can still be reached. The window itself may
        // already be gone here, hence the check; retire accepts null on its own.
        if (m_window)
            m_window->cardView()->closePopups();
        retire(m_window);
    }

    bool isVisible() const override { return m_window && m_window->isVisible(); }
    bool isKey() const override { return m_window && m_window->isActiveWindow(); }
    UpRect frame() const override { return liveFrame(*m_window); }
    void setFrame(const UpRect& frame, bool animate) override { moveWindow(*m_window, frame, animate); }
    UpRect placed() const override { return m_window->placed(); }
    void setPlaced(const UpRect& frame) override { m_window->setPlaced(frame); }
    bool isDragging() const override { return m_window->isDragging(); }
    void setHoldsHover(bool holds) override { m_window->setHoldsHover(holds); }
    void orderFront() override { orderFrontWindow(*m_window); }
    void orderOut() override { m_window->hide(); }
    void makeKeyAndOrderFront() override
    {
        orderFrontWindow(*m_window);
        m_window->activateWindow();
    }
    std::optional<EnlargeLimits> limits() const override { return m_window->resizer()->limits(); }
    void setLimits(const std::optional<EnlargeLimits>& limits) override
    {
        m_window->resizer()->setLimits(limits);
    }
    std::optional<UpRect> hoverCornerRect() const override { return m_window->hoverCornerRect(); }
    bool isComposing() const override { return m_window->cardView()->editor()->isComposing(); }
    void commitComposition() override { m_window->cardView()->editor()->commitComposition(); }
    QWidget* widget() const override { return m_window; }

    void apply(const CardFace& face, bool desktopFull, bool enlarged) override
    {
        m_window->cardView()->apply(face, desktopFull, enlarged);
    }
    void focusEditor(const std::optional<EditorRange>& range) override
    {
        m_window->cardView()->focusEditor(rangeOf(range));
    }
    bool hoverShown() const override { return m_window->cardView()->hoverButtons()->shown(); }
    void setHoverShown(bool shown) override { m_window->cardView()->hoverButtons()->setShown(shown); }
    void pointerMoved(UpPoint at) override
    {
        // Pointer moves reach the resizer just while this window is active; moves over an inactive
        // card are dropped.
        if (m_window->isActiveWindow())
            m_window->resizer()->pointerMoved(at);
    }

private:
    QPointer<CardWindow> m_window;
};

// Adapter for the stack window. Unlike the card adapter, it leaves geometry and ordering to
// StackWindow's own methods instead of the helpers above. Editing calls go through page() to the
// card view inside the stack.
class LiveStackWindow final : public DeskStackWindow {
public:
    explicit LiveStackWindow(StackWindow* window)
        : m_window(window)
    { }
    ~LiveStackWindow() override
    {
        // The arranger and the spread picker are closed first, because retire hides the window now
        // but deletes it later.
        if (m_window) {
            m_window->closeArranger();
            m_window->closeSpreadPicker();
        }
        retire(m_window);
    }

    bool isVisible() const override { return m_window && m_window->isVisible(); }
    bool isKey() const override { return m_window && m_window->isKey(); }
    UpRect frame() const override { return m_window->frame(); }
    void setFrame(const UpRect& frame, bool animate) override { m_window->setFrame(frame, animate); }
    UpRect placed() const override { return m_window->placed(); }
    void setPlaced(const UpRect& frame) override { m_window->setPlaced(frame); }
    bool isDragging() const override { return m_window->isDragging(); }
    void setHoldsHover(bool holds) override { m_window->setHoldsHover(holds); }
    void orderFront() override { m_window->orderFront(); }
    void orderOut() override { m_window->orderOut(); }
    void makeKeyAndOrderFront() override { m_window->makeKeyAndOrderFront(); }
    std::optional<EnlargeLimits> limits() const override { return m_window->limits(); }
    void setLimits(const std::optional<EnlargeLimits>& limits) override { m_window->setLimits(limits); }
    std::optional<UpRect> hoverCornerRect() const override { return m_window->hoverCornerRect(); }
    bool isComposing() const override { return page()->editor()->isComposing(); }
    void commitComposition() override { page()->editor()->commitComposition(); }
    QWidget* widget() const override { return m_window; }

    void setCardFrame(const UpRect& frame) override { m_window->setCardFrame(frame); }
    void apply(const StackFace& face, const Arrangement& arrangement, const Visibility& visibility,
        const std::optional<EnlargeLimits>& enlarge) override
    {
        m_window->apply(face, arrangement, visibility, enlarge);
    }
    bool pageIsEditing() const override { return page()->isEditing(); }
    std::optional<EditorRange> pageSelection() const override { return selectionOf(page()->editor()); }
    void focusPage(const std::optional<EditorRange>& range) override { page()->focusEditor(rangeOf(range)); }
    void pointerMoved(UpPoint at) override { m_window->pointerMoved(at); }
    void closeArranger() override { m_window->closeArranger(); }
    bool spreadPickerShown() const override { return m_window->spreadPickerShown(); }
    void showSpreadPicker(const SpreadPicker& picker) override { m_window->showSpreadPicker(picker); }
    void closeSpreadPicker() override { m_window->closeSpreadPicker(); }

private:
    // Looked up on each call and not stored, so callers get whichever card view the stack view
    // returns at that time.
    CardView* page() const { return m_window->stackView()->cardView(); }

    QPointer<StackWindow> m_window;
};

// Adapter for the slot guide. It creates its own widget, with no parent, so the retire call in the
// destructor is what frees it.
class LiveSlotGuide final : public DeskSlotGuide {
public:
    LiveSlotGuide()
        : m_guide(new SlotGuide)
    { }
    ~LiveSlotGuide() override { retire(m_guide); }

    UpRect frame() const override { return m_frame; }
    void setFrame(const UpRect& frame) override
    {
        m_frame = frame;
        m_guide->place(frame);
    }
    bool snaps() const override { return m_guide->snaps(); }
    void setSnaps(bool snaps) override { m_guide->setSnaps(snaps); }
    bool isVisible() const override { return m_guide && m_guide->isVisible(); }
    void orderFront() override { orderFrontWindow(*m_guide); }

private:
    QPointer<SlotGuide> m_guide;
    // The frame as last passed to setFrame. frame() returns it unchanged, with no round trip
    // through the widget's pixel geometry; until the first setFrame it is a default UpRect.
    UpRect m_frame;
};

} // namespace

LiveDeskWindows::LiveDeskWindows()
    : m_history(std::make_unique<QUndoGroup>())
{ }

// Defined here, where QUndoGroup is a complete type: the header just forward-declares it, and
// unique_ptr needs the full type to delete it.
LiveDeskWindows::~LiveDeskWindows() = default;

// The id is not used: the window learns what to show later, through apply. hooks.setEnlarged goes
// to both the view and the window, so it is copied, not moved. The undo group is lent as a raw
// pointer and stays owned by this object.
std::unique_ptr<DeskCardWindow> LiveDeskWindows::makeCardWindow(const CardID&, CardWindowHooks hooks)
{
    auto* view = new CardView(CardView::Home::desktop(WindowDrag {hooks.drag.moved, hooks.drag.dropped}),
        hooks.send, hooks.setEnlarged);
    auto* window = new CardWindow(view, WindowEnlarge {hooks.setEnlarged, hooks.resized}, m_history.get());
    return std::make_unique<LiveCardWindow>(window);
}

// Ownership passes straight through: the caller gets back the same adapter around the same widget,
// so the window's state is kept.
std::unique_ptr<DeskCardWindow> LiveDeskWindows::renewCardWindow(std::unique_ptr<DeskCardWindow> old)
{
    // Shown again, the same window is as good as new: its hints are applied again on every show.
    return old;
}

// Copies the hooks field by field into StackWindow's own type. A hook added to StackWindowHooks
// has no effect until it is also copied here.
std::unique_ptr<DeskStackWindow> LiveDeskWindows::makeStackWindow(StackWindowHooks hooks)
{
    StackWindow::Hooks windowHooks;
    windowHooks.send = hooks.send;
    windowHooks.menu = hooks.menu;
    windowHooks.toggleHidden = hooks.toggleHidden;
    windowHooks.spread = hooks.spread;
    windowHooks.pickerAction = hooks.pickerAction;
    windowHooks.arrangerChanged = hooks.arrangerChanged;
    windowHooks.drag = WindowDrag {hooks.drag.moved, hooks.drag.dropped};
    windowHooks.setEnlarged = hooks.setEnlarged;
    windowHooks.resized = hooks.resized;
    return std::make_unique<LiveStackWindow>(new StackWindow(std::move(windowHooks)));
}

std::unique_ptr<DeskSlotGuide> LiveDeskWindows::makeSlotGuide()
{
    return std::make_unique<LiveSlotGuide>();
}

} // namespace pinwick
