#pragma once

#include "card/EnlargeLimits.h"
#include "model/Desk.h"
#include "model/Faces.h"
#include "model/UpGeometry.h"
#include "stack/Arrangement.h"
#include "stack/SpreadPicker.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QMenu;
class QWidget;

namespace pinwick {

// A selection in an editor's text, in UTF-16 units.
struct EditorRange {
    qsizetype location = 0;
    qsizetype length = 0;
    friend bool operator==(const EditorRange&, const EditorRange&) = default;
};

// How a dragged window reports to the desk: its frame at every step, and once
// at the release. For the stack both are the rectangle of its card page.
struct WindowDragHooks {
    std::function<void(const UpRect&)> moved;
    std::function<void(const UpRect&)> dropped;
};

// What the desk hands a card window when it makes one.
struct CardWindowHooks {
    std::function<void(const Command&)> send;
    std::function<void(bool)> setEnlarged;
    // A resize by the window's edges ended with this frame.
    std::function<void(const UpRect&)> resized;
    WindowDragHooks drag;
};

// What the desk hands the stack window.
struct StackWindowHooks {
    std::function<void(const Command&)> send;
    std::function<QMenu*()> menu;
    std::function<void()> toggleHidden;
    std::function<void()> spread;
    std::function<void(const SpreadPickerAction&)> pickerAction;
    std::function<void()> arrangerChanged;
    std::function<void(bool)> setEnlarged;
    std::function<void(const UpRect&)> resized;
    WindowDragHooks drag;
};

// The window operations the desk controller needs of the windows it owns.
// Frames are in the desk's y-up screen space. Every window here is shown
// without taking the focus unless asked to become key.
class DeskWindow {
public:
    virtual ~DeskWindow() = default;

    virtual bool isVisible() const = 0;
    // The window has the keyboard focus (the active window).
    virtual bool isKey() const = 0;
    // The live frame.
    virtual UpRect frame() const = 0;
    virtual void setFrame(const UpRect& frame, bool animate) = 0;
    // Where the desk last placed the window.
    virtual UpRect placed() const = 0;
    virtual void setPlaced(const UpRect& frame) = 0;
    // Moved by the user's drag or resize: the desk leaves its frame alone.
    virtual bool isDragging() const = 0;
    virtual void setHoldsHover(bool holds) = 0;
    // Shows the window without activating it, in front of the others.
    virtual void orderFront() = 0;
    virtual void orderOut() = 0;
    virtual void makeKeyAndOrderFront() = 0;
    // Resizing by the edges: limits while enlarged, none otherwise. Clearing
    // them takes back a resize cursor the window set.
    virtual std::optional<EnlargeLimits> limits() const = 0;
    virtual void setLimits(const std::optional<EnlargeLimits>& limits) = 0;
    // The screen rectangle of the hover buttons; none while they cannot show.
    virtual std::optional<UpRect> hoverCornerRect() const = 0;
    // An input method is composing text in the window's editor.
    virtual bool isComposing() const = 0;
    virtual void commitComposition() = 0;
    // The widget behind the window; none for windows that are not widgets.
    virtual QWidget* widget() const = 0;
};

// One card out on the desktop. Destroying it retires the window: hidden,
// its pickers and dialogs closed, and deleted later (never inside its own event).
class DeskCardWindow : public DeskWindow {
public:
    virtual void apply(const CardFace& face, bool desktopFull, bool enlarged) = 0;
    virtual void focusEditor(const std::optional<EditorRange>& range) = 0;
    // Where the caret and selection of the card's text are.
    virtual std::optional<EditorRange> editorSelection() const { return std::nullopt; }
    // The card goes on in another window: once let go, this one keeps the keyboard, if it has it,
    // until that window takes it.
    virtual void handOverKeys() { }
    virtual bool hoverShown() const = 0;
    // Shows or hides the hover buttons with their fade.
    virtual void setHoverShown(bool shown) = 0;
    // The pointer moved: a resize cursor while the key window is enlarged.
    virtual void pointerMoved(UpPoint at) = 0;
};

// The stack window with its page, ribbon, arranger and spread picker.
class DeskStackWindow : public DeskWindow {
public:
    virtual void setCardFrame(const UpRect& frame) = 0;
    virtual void apply(const StackFace& face, const Arrangement& arrangement, const Visibility& visibility,
        const std::optional<EnlargeLimits>& enlarge)
        = 0;
    virtual bool pageIsEditing() const = 0;
    virtual std::optional<EditorRange> pageSelection() const = 0;
    virtual void focusPage(const std::optional<EditorRange>& range) = 0;
    // Hover buttons of the page and the resize cursor. `shows`: the stack window is what shows at
    // that point (not another window over it, nor the desktop where its shape leaves a corner out).
    virtual void pointerMoved(UpPoint at, bool shows) = 0;
    virtual void closeArranger() = 0;
    virtual bool spreadPickerShown() const = 0;
    // A press on that widget asks for a new card: the + button, or Pop while the page is typed in.
    virtual bool asksForCard(const QWidget*) const { return false; }
    // The new-lessons dot on the menu button, set by the application.
    virtual void setShowsLessonsDot(bool) { }
    // Opens the picker below the spread button, or refreshes it when it shows.
    virtual void showSpreadPicker(const SpreadPicker& picker) = 0;
    virtual void closeSpreadPicker() = 0;
};

// The outline of the slot a dragged window would land in.
class DeskSlotGuide {
public:
    virtual ~DeskSlotGuide() = default;
    virtual UpRect frame() const = 0;
    virtual void setFrame(const UpRect& frame) = 0;
    virtual bool snaps() const = 0;
    virtual void setSnaps(bool snaps) = 0;
    virtual bool isVisible() const = 0;
    virtual void orderFront() = 0;
};

// Makes the desk's windows, so that the controller runs with stand-ins in tests.
class DeskWindows {
public:
    virtual ~DeskWindows() = default;
    virtual std::unique_ptr<DeskCardWindow> makeCardWindow(const CardID& id, CardWindowHooks hooks) = 0;
    // A card window shown again after it was ordered out: a window around
    // the same card view, undo history and hooks. May give the old one back
    // where showing it again is as good as new.
    virtual std::unique_ptr<DeskCardWindow> renewCardWindow(std::unique_ptr<DeskCardWindow> old) = 0;
    virtual std::unique_ptr<DeskStackWindow> makeStackWindow(StackWindowHooks hooks) = 0;
    virtual std::unique_ptr<DeskSlotGuide> makeSlotGuide() = 0;
};

} // namespace pinwick
