/*
 * Turns mouse events on a window's native handle into edge resizes and size cursors. Two filters
 * share the work: on the widget, events only show that the native window changed or was hidden; on
 * the handle, they drive press, move and release. From press to end, m_resizing is set and frames
 * are worked out from the start frame and the pointer's whole travel. Outside a resize, moves
 * without a button go to hover instead, which sets or takes back the cursor.
 */
#include "platform/ResizeTracker.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <QWindow>

namespace pinwick {

ResizeTracker::ResizeTracker(QWidget* window, Handlers handlers)
    : QObject(window)
    , m_window(window)
    , m_handlers(std::move(handlers))
{
    window->installEventFilter(this);
    // The native window may not exist yet; the filter installed above then calls this again on
    // WinIdChange, Show or PlatformSurface.
    watchHandle();
}

ResizeTracker::~ResizeTracker()
{
    if (m_handle)
        m_handle->removeEventFilter(this);
}

Qt::CursorShape ResizeTracker::cursor(Qt::Edges edges)
{
    const bool left = edges & Qt::LeftEdge;
    const bool right = edges & Qt::RightEdge;
    const bool top = edges & Qt::TopEdge;
    const bool bottom = edges & Qt::BottomEdge;
    // Corners come before single edges: a corner also has top or bottom set and would otherwise
    // get the vertical cursor.
    if ((top && left) || (bottom && right && !left && !top))
        return Qt::SizeFDiagCursor;
    if ((top && right) || (bottom && left))
        return Qt::SizeBDiagCursor;
    if (top || bottom)
        return Qt::SizeVerCursor;
    if (left || right)
        return Qt::SizeHorCursor;
    return Qt::ArrowCursor;
}

void ResizeTracker::watchHandle()
{
    QWindow* handle = m_window ? m_window->windowHandle() : nullptr;
    if (handle == m_handle)
        return;
    if (m_handle)
        m_handle->removeEventFilter(this);
    m_handle = handle;
    if (m_handle)
        m_handle->installEventFilter(this);
}

bool ResizeTracker::press(const QPointF& global)
{
    if (m_resizing || !m_window || !m_handlers.edgesAt)
        return false;
    const QPointF local = m_window->mapFromGlobal(global);
    const Qt::Edges edges = m_handlers.edgesAt(local, m_window->size());
    if (!edges)
        return false;
    // All state is stored before holding(true) runs, so a handler that asks isResizing() already
    // gets true.
    m_resizing = true;
    m_edges = edges;
    m_start = global;
    m_startFrame = m_window->geometry();
    m_frame = m_startFrame;
    setCursor(cursor(edges));
    if (m_handlers.holding)
        m_handlers.holding(true);
    return true;
}

bool ResizeTracker::move(const QPointF& global, Qt::MouseButtons buttons)
{
    if (!m_resizing) {
        if (m_window && !buttons)
            hover(m_window->mapFromGlobal(global));
        return false;
    }
    // The button went up without a release being seen here, so the resize ends at this position.
    if (!(buttons & Qt::LeftButton))
        return release(global);
    if (!m_window) {
        cancel();
        return true;
    }
    // Travel counts from the press, not from the last move: pressed at x 100, moves to 107 and 110
    // give 7 and then 10. Nothing adds up between steps, so a frame limited by the handler
    // recovers when the pointer comes back.
    const QRect frame
        = m_handlers.resized ? m_handlers.resized(m_startFrame, global - m_start, m_edges) : m_frame;
    if (frame != m_frame) {
        m_frame = frame;
        m_window->setGeometry(frame);
    }
    return true;
}

bool ResizeTracker::release(const QPointF& global)
{
    if (!m_resizing)
        return false;
    // Brings the frame to the release point. The left button is passed as held, or move would call
    // release again without end.
    move(global, Qt::LeftButton);
    end(true);
    return true;
}

void ResizeTracker::cancel()
{
    if (m_resizing)
        end(false);
}

void ResizeTracker::end(bool report)
{
    m_resizing = false;
    const QRect frame = m_frame;
    const bool changed = frame != m_startFrame;
    if (m_window) {
        // The pointer may have left the edge, for instance when the handler limited the frame, so
        // the cursor is chosen anew from where the pointer is now.
        const QPointF local = m_window->mapFromGlobal(QPointF(QCursor::pos()));
        hover(local);
    }
    if (m_handlers.holding)
        m_handlers.holding(false);
    if (report && changed && m_handlers.finished)
        m_handlers.finished(frame);
}

void ResizeTracker::pointerMoved(const QPointF& global)
{
    if (m_window && !m_resizing)
        hover(m_window->mapFromGlobal(global));
}

void ResizeTracker::hover(const QPointF& local)
{
    if (!m_window)
        return;
    const QRectF inside(QPointF(0, 0), QSizeF(m_window->size()));
    // The far edges count as inside: in a window 200 wide, x 200 still reaches edgesAt, 200.5 does
    // not.
    const bool within
        = local.x() >= 0 && local.y() >= 0 && local.x() <= inside.width() && local.y() <= inside.height();
    const Qt::Edges edges
        = within && m_handlers.edgesAt ? m_handlers.edgesAt(local, m_window->size()) : Qt::Edges();
    if (edges)
        setCursor(cursor(edges));
    else
        resetCursor();
}

void ResizeTracker::setCursor(Qt::CursorShape shape)
{
    watchHandle();
    if (!m_handle)
        return;
    m_handle->setCursor(shape);
    m_showsCursor = true;
}

void ResizeTracker::resetCursor()
{
    // Only a size cursor set by this tracker is taken back; otherwise the handle's cursor is left
    // alone.
    if (!m_showsCursor)
        return;
    m_showsCursor = false;
    watchHandle();
    if (!m_handle || !m_window)
        return;
    // Back to what the widget under the pointer wants.
    const QPoint local = m_window->mapFromGlobal(QCursor::pos());
    const QWidget* under = m_window->childAt(local);
    m_handle->setCursor(under ? under->cursor() : m_window->cursor());
}

bool ResizeTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_window) {
        switch (event->type()) {
        case QEvent::WinIdChange:
        case QEvent::Show:
        case QEvent::PlatformSurface:
            watchHandle();
            break;
        case QEvent::Hide:
            cancel();
            break;
        default:
            break;
        }
        return false;
    }
    if (watched != m_handle)
        return false;
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        // Further presses during a resize, double clicks included, are swallowed so that child
        // widgets do not react to them.
        if (m_resizing)
            return true;
        return mouse->button() == Qt::LeftButton && press(mouse->globalPosition());
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return move(mouse->globalPosition(), mouse->buttons());
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!m_resizing)
            return false;
        // Another button's release is swallowed too, but the resize goes on until the left one is
        // up.
        if (mouse->button() == Qt::LeftButton)
            release(mouse->globalPosition());
        return true;
    }
    case QEvent::Leave:
        if (!m_resizing)
            resetCursor();
        return false;
    default:
        return false;
    }
}

} // namespace pinwick
