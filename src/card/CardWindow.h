#pragma once

#include "model/UpGeometry.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QUndoGroup;

namespace pinwick {

class CardView;
class EnlargeResizer;

// The enlargement callbacks of one card window, made by the desk controller:
// `setEnlarged` with the wished state (the enlarge button), `resized` with the
// final up-space frame of a resize by the window's edges.
struct WindowEnlarge {
    std::function<void(bool)> setEnlarged;
    std::function<void(const UpRect&)> resized;
};

// The frameless top-level window of one card out on the desktop. It is shown
// without taking the focus, on every workspace and off taskbars and pagers;
// with a compositor it is translucent with rounded corners, without one its
// outline is a shape mask. While enlarged (the resizer has limits) its edges
// resize it. The card's undo stack joins `history`, and becomes its active
// stack whenever the window is activated, so an application-wide Undo follows
// the focused card.
//
// The window owns its view until `takeView`: the desk controller takes the view
// out before it lets an ordered-out window go (hide() + deleteLater()) and
// builds a new window around the same view later.
class CardWindow : public QWidget {
    Q_OBJECT

public:
    CardWindow(CardView* view, WindowEnlarge enlarge, QUndoGroup* history = nullptr);
    ~CardWindow() override;

    CardView* cardView() const { return m_view; }
    // Hands the view back, hidden and without a parent; the window is empty after.
    CardView* takeView();

    const WindowEnlarge& enlarge() const { return m_enlarge; }
    EnlargeResizer* resizer() const { return m_resizer; }

    // The frame the desk controller last placed the window at (up space).
    const UpRect& placed() const { return m_placed; }
    void setPlaced(const UpRect& frame) { m_placed = frame; }
    // Set by the desk controller's hover tracking.
    bool holdsHover() const { return m_holdsHover; }
    void setHoldsHover(bool holds) { m_holdsHover = holds; }
    // The window is moved by a drag or resized by its edges: its live frame is
    // the true one, and rendering leaves it alone.
    bool isDragging() const;

    // The screen rectangle (up space) of the hover buttons; none while hidden.
    std::optional<UpRect> hoverCornerRect() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QPointer<CardView> m_view;
    WindowEnlarge m_enlarge;
    EnlargeResizer* m_resizer = nullptr;
    QPointer<QUndoGroup> m_history;
    UpRect m_placed;
    bool m_holdsHover = false;
    bool m_resizing = false;
};

} // namespace pinwick
