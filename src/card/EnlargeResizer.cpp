/*
 * Connects a ResizeTracker, which works in Qt's y-down coordinates, to limits and edge rules that
 * work in up space. The tracker asks the handlers which edges a point grabs and what frame a
 * pointer travel gives, and the handlers convert in both directions. Without limits no edge is
 * grabbed and a resize returns its start frame.
 */
#include "card/EnlargeResizer.h"

#include "card/CardShape.h"
#include "platform/ResizeTracker.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/WindowHints.h"

#include <QWidget>

namespace pinwick {

EnlargeResizer::EnlargeResizer(
    QWidget* window, std::function<void(const UpRect&)> finished, std::function<void(bool)> holding)
    : QObject(window)
    , m_finished(std::move(finished))
    , m_holding(std::move(holding))
    , m_window(window)
{
    // The handlers hold a guarded pointer, so a call that comes after this object is gone does
    // nothing.
    QPointer<EnlargeResizer> self(this);
    ResizeTracker::Handlers handlers;
    handlers.edgesAt = [self](const QPointF& local, const QSize& size) {
        if (!self)
            return Qt::Edges();
        const x11::WindowHints* hints = self->m_window ? x11::WindowHints::of(self->m_window) : nullptr;
        const double inset = hints && hints->isMasked() ? CardShape::shapeInset : 0;
        // Flips y to a bottom left origin: in a window 200 high, a local y of 5 becomes 195, close
        // to the top edge.
        return self->grabs(UpPoint {local.x(), size.height() - local.y()}, QSizeF(size), inset).toQt();
    };
    handlers.resized = [self](const QRect& start, const QPointF& travel, Qt::Edges edges) {
        if (!self || !self->m_limits)
            return start;
        const ScreenSpace space = ScreenSpace::current();
        // Only the sign of y changes for the travel, since it is a distance and has no origin.
        const UpRect frame = self->m_limits->resized(
            space.toUp(QRectF(start)), UpVector {travel.x(), -travel.y()}, ResizeEdges::fromQt(edges));
        return space.toQtRect(frame);
    };
    handlers.holding = [self](bool holding) {
        if (self && self->m_holding)
            self->m_holding(holding);
    };
    handlers.finished = [self](const QRect& frame) {
        if (self && self->m_finished)
            self->m_finished(ScreenSpace::current().toUp(QRectF(frame)));
    };
    m_tracker = new ResizeTracker(window, std::move(handlers));
}

EnlargeResizer::~EnlargeResizer() = default;

void EnlargeResizer::setLimits(std::optional<EnlargeLimits> limits)
{
    m_limits = std::move(limits);
    // The limits are already cleared here, so a handler called during the cancel finds none and
    // grabs nothing.
    if (!m_limits && m_tracker) {
        m_tracker->cancel();
        m_tracker->resetCursor();
    }
}

Qt::CursorShape EnlargeResizer::cursor(ResizeEdges edges)
{
    return ResizeTracker::cursor(edges.toQt());
}

ResizeEdges EnlargeResizer::grabs(UpPoint inWindow, QSizeF size, double shapeInset) const
{
    // The inset comes off both sides: with an inset of 10 in a window 300 wide, x = 10 is measured
    // as 0 in a width of 280, and x = 290 as 280.
    if (!m_limits)
        return {};
    // Presses never arrive outside the shape: measure the bands from its edge.
    return ResizeEdges::at(UpPoint {inWindow.x - shapeInset, inWindow.y - shapeInset},
        QSizeF(size.width() - 2 * shapeInset, size.height() - 2 * shapeInset));
}

void EnlargeResizer::pointerMoved(UpPoint to)
{
    if (!m_limits || !m_tracker)
        return;
    m_tracker->pointerMoved(ScreenSpace::current().toQt(to));
}

bool EnlargeResizer::showsCursor() const
{
    return m_tracker && m_tracker->showsCursor();
}

bool EnlargeResizer::isResizing() const
{
    return m_tracker && m_tracker->isResizing();
}

} // namespace pinwick
