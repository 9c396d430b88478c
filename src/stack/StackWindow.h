#pragma once

#include "card/EnlargeLimits.h"
#include "card/WindowDrag.h"
#include "model/Desk.h"
#include "model/Faces.h"
#include "model/UpGeometry.h"
#include "stack/Arrangement.h"
#include "stack/RibbonControl.h"
#include "stack/SpreadPicker.h"
#include "stack/SwipeTracker.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMenu;

namespace pinwick {

class EnlargeResizer;
class PressTracker;
class StackView;

// The one stack window: a frameless card-shaped window at the stack's place in
// the grid, shown without taking the focus, on every workspace and off
// taskbars. It is dragged by its ribbon and, while enlarged, resized by its
// edges; it flips pages on Left and Right, on horizontal swipes and wheel
// steps. It never changes the desk: the desk controller places it (all
// frames here are in the desk's y-up screen space) and hands it what to show.
class StackWindow : public QWidget {
    Q_OBJECT
public:
    struct Hooks {
        std::function<void(const Command&)> send;
        // The menu of the ribbon's menu button (the caller keeps it).
        std::function<QMenu*()> menu;
        std::function<void()> toggleHidden;
        // The spread button: act at once or show the picker (showSpreadPicker).
        std::function<void()> spread;
        std::function<void(const SpreadPickerAction&)> pickerAction;
        // The arranger opened or closed.
        std::function<void()> arrangerChanged;
        // Ribbon drags report the full card rectangle, also while the window shows only its ribbon.
        WindowDrag drag;
        // The page's enlarge button.
        std::function<void(bool)> setEnlarged;
        // A resize by the edges of the enlarged stack ended with this frame.
        std::function<void(const UpRect&)> resized;
    };

    explicit StackWindow(Hooks hooks);
    ~StackWindow() override;

    StackView* stackView() const { return m_view; }
    EnlargeResizer* resizer() const { return m_resizer; }
    const SwipeTracker& swipes() const { return m_swipes; }

    // What the desk controller writes on every render.
    void setCardFrame(const UpRect& frame) { m_cardFrame = frame; }
    const UpRect& cardFrame() const { return m_cardFrame; }
    // The whole card frame, or its top 46 points while only the ribbon shows.
    void setPlaced(const UpRect& frame) { m_placed = frame; }
    const UpRect& placed() const { return m_placed; }
    void apply(const StackFace& face, const Arrangement& arrangement, const Visibility& visibility,
        const std::optional<EnlargeLimits>& enlarge);
    // Resizing by the edges: limits while enlarged, none otherwise.
    std::optional<EnlargeLimits> limits() const;
    void setLimits(const std::optional<EnlargeLimits>& limits);
    void setHoldsHover(bool holds) { m_holdsHover = holds; }
    bool holdsHover() const { return m_holdsHover; }

    // Dragged by the ribbon or resized by an edge: the desk leaves the frame alone.
    bool isDragging() const;
    // The live frame, and moving it (animated or at once).
    UpRect frame() const;
    void setFrame(const UpRect& frame, bool animate);
    bool isKey() const { return isActiveWindow(); }
    void orderFront();
    void orderOut();
    void makeKeyAndOrderFront();

    // The pointer moved to a screen point (anywhere): hover bands, hover buttons, resize cursor.
    // Hovering needs the window to show there: not under another window, nor beside its shape.
    void pointerMoved(UpPoint at, bool shows = true);

    // Screen rectangles for the tour and the desk; none before the first
    // placing and while the control is hidden.
    std::optional<UpRect> screenRect(RibbonControl control) const;
    std::optional<UpRect> screenRectOfCountBadge() const;
    std::optional<UpRect> hoverCornerRect() const;

    bool arrangerShown() const;
    void closeArranger();
    bool spreadPickerShown() const;
    // Below the spread button; refreshes the picker when it shows.
    void showSpreadPicker(const SpreadPicker& picker);
    void closeSpreadPicker();

    // One scroll step; true when the window used it (tests drive it).
    bool scrolled(const SwipeTracker::Event& event);

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UpRect cardRect(const QRect& qtFrame) const;
    std::optional<UpRect> onScreen(const QWidget* child) const;
    void flip(double by);

    Hooks m_hooks;
    StackView* m_view = nullptr;
    EnlargeResizer* m_resizer = nullptr;
    PressTracker* m_tracker = nullptr;
    SwipeTracker m_swipes;
    UpRect m_cardFrame;
    UpRect m_placed;
    bool m_holdsHover = false;
    bool m_moving = false;
    bool m_resizing = false;
};

} // namespace pinwick
