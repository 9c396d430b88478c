#pragma once

#include <QObject>
#include <QPointer>
#include <QPointF>
#include <QRect>
#include <QSize>

#include <functional>

class QWidget;
class QWindow;

namespace pinwick {

// Resizes a frameless window by its edges without a loop of its own. It sees the
// window's mouse events before any child widget does (an event filter on the
// native window): a left press on a grabbing edge is taken, the moves that follow
// resize the window, the release reports the final frame. Hovering a grabbing
// edge shows Qt's size cursor for it. Geometry is Qt's y-down global space.
class ResizeTracker final : public QObject {
    Q_OBJECT
public:
    struct Handlers {
        // The edges a point in window coordinates grabs in a window of that size; none: not taken
        // (always none while the window may not be resized).
        std::function<Qt::Edges(const QPointF& local, const QSize& size)> edgesAt;
        // The frame for the start frame, the pointer's travel and the grabbed edges.
        std::function<QRect(const QRect& start, const QPointF& travel, Qt::Edges edges)> resized;
        // True from the press to the release (the owner leaves the window's frame alone meanwhile).
        std::function<void(bool)> holding;
        // The final frame, when the resize changed it.
        std::function<void(const QRect&)> finished;
    };

    // Child of the window; follows it when its native window is made again.
    ResizeTracker(QWidget* window, Handlers handlers);
    ~ResizeTracker() override;

    // The size cursor for non-empty edges.
    static Qt::CursorShape cursor(Qt::Edges edges);

    bool isResizing() const { return m_resizing; }
    // Whether the tracker has put a size cursor on the window that it must take back.
    bool showsCursor() const { return m_showsCursor; }

    // The pointer, in global coordinates, moved while it may be outside the window
    // (the owner's pointer watch): sets or takes back the size cursor.
    void pointerMoved(const QPointF& global);
    // Takes back the size cursor (the window may no longer be resized).
    void resetCursor();
    // Ends a resize without reporting it.
    void cancel();

    // Driven by hand (tests): the same steps the event filter takes, in global coordinates.
    bool press(const QPointF& global);
    bool move(const QPointF& global, Qt::MouseButtons buttons);
    bool release(const QPointF& global);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void watchHandle();
    void hover(const QPointF& local);
    void setCursor(Qt::CursorShape shape);
    void end(bool report);

    QPointer<QWidget> m_window;
    QPointer<QWindow> m_handle;
    Handlers m_handlers;
    bool m_resizing = false;
    bool m_showsCursor = false;
    Qt::Edges m_edges;
    QPointF m_start;
    QRect m_startFrame;
    QRect m_frame;
};

} // namespace pinwick
