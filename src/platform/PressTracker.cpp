/*
 * Tells a click from a window drag for a left press on a receiver widget. begin() records the
 * press and filters the receiver's events, so that moves and the release come here first. Below
 * the threshold nothing moves, and the release replays the whole click; from the threshold on,
 * each step places the window by its travel since the press, and the release reports the final
 * frame through `dropped`. Each of these endings passes through finish(), which clears the state
 * for the next begin().
 */
#include "platform/PressTracker.h"

#include <QCoreApplication>
#include <QMouseEvent>
#include <QWidget>

#include <cmath>

namespace pinwick {

PressTracker::PressTracker(QObject* parent, double threshold)
    : QObject(parent)
    , m_threshold(threshold)
{ }

PressTracker::~PressTracker()
{
    if (m_receiver)
        m_receiver->removeEventFilter(this);
}

bool PressTracker::begin(QWidget* receiver, QWidget* window, const QMouseEvent* press)
{
    if (m_replaying || m_tracking || !receiver || !window || !press || press->button() != Qt::LeftButton)
        return false;
    m_tracking = true;
    m_dragging = false;
    m_receiver = receiver;
    m_window = window;
    m_start = press->globalPosition();
    m_startLocal = press->position();
    m_origin = window->pos();
    // Cloned because the event does not outlive its handler, and replay() needs it at the release.
    m_press.reset(press->clone());
    receiver->installEventFilter(this);
    return true;
}

// Lets a caller feed moves itself; without a local position, the threshold is measured on global
// ones.
bool PressTracker::move(const QPointF& global, Qt::MouseButtons buttons)
{
    return step(global, std::nullopt, buttons);
}

// True whenever a press is tracked, even below the threshold, so that the filter keeps the move
// from the receiver.
bool PressTracker::step(const QPointF& global, std::optional<QPointF> local, Qt::MouseButtons buttons)
{
    if (!m_tracking)
        return false;
    // The release went elsewhere (a grab moved on): a move without the button ends the press.
    if (!(buttons & Qt::LeftButton)) {
        // Treated as an ordinary release: it replays a click below the threshold and drops the
        // window after a drag.
        release(global);
        return true;
    }
    // begin() refuses a null window, so a null one here went away during the press.
    if (!m_window) {
        cancel();
        return true;
    }
    if (!m_dragging) {
        // Until the window moves, the receiver's own positions measure the travel
        // exactly (Qt rounds the global ones it hands on to children).
        const QPointF travel = local ? *local - m_startLocal : global - m_start;
        // With a threshold of 4, a travel of (2, 3) is about 3.6 and stays a click, while (3, 3)
        // is about 4.2 and starts the drag. Once started, moving back does not make it a click
        // again.
        if (std::hypot(travel.x(), travel.y()) < m_threshold)
            return true;
        m_dragging = true;
        m_window->raise();
    }
    moveWindow(global);
    return true;
}

std::optional<QRect> PressTracker::release(const QPointF& global)
{
    if (!m_tracking)
        return std::nullopt;
    if (!m_dragging) {
        replay(global);
        return std::nullopt;
    }
    if (!m_window) {
        cancel();
        return std::nullopt;
    }
    const QRect frame = moveWindow(global);
    // Copied, and the state cleared before the call, so that the callback can begin another press;
    // no member is read after it.
    const auto drop = dropped;
    finish();
    if (drop)
        drop(frame);
    return frame;
}

// Neither replays the click nor calls `dropped`; a window already dragged stays where the last
// step put it.
void PressTracker::cancel()
{
    finish();
}

QRect PressTracker::moveWindow(const QPointF& global)
{
    const QPointF travel = global - m_start;
    // Computed from the fixed origin, so rounding never adds up over the steps: (100, 100) with a
    // travel of (10.6, -3.4) gives (111, 97).
    const QPoint to = m_origin + QPoint(int(std::lround(travel.x())), int(std::lround(travel.y())));
    if (m_window->pos() != to)
        m_window->move(to);
    // The frame asked for (the window manager may answer later than the next
    // step), without the frame a decorated window would have.
    const QRect frame(to + (m_window->geometry().topLeft() - m_window->pos()), m_window->size());
    // Called on each drag step and at the release, even when the position did not change.
    if (moved)
        moved(frame);
    return frame;
}

void PressTracker::finish()
{
    if (m_receiver)
        m_receiver->removeEventFilter(this);
    m_tracking = false;
    m_dragging = false;
    m_receiver = nullptr;
    m_window = nullptr;
    m_press.reset();
}

void PressTracker::replay(const QPointF& releaseGlobal)
{
    // Both are taken out before finish() clears them.
    QPointer<QWidget> receiver = m_receiver;
    std::unique_ptr<QMouseEvent> press = std::move(m_press);
    finish();
    if (!receiver || !press)
        return;
    // Positions are taken afresh: the widget may have moved since the press.
    const QPointF pressLocal = receiver->mapFromGlobal(press->globalPosition());
    QMouseEvent again(QEvent::MouseButtonPress, pressLocal,
        receiver->window()->mapFromGlobal(press->globalPosition()), press->globalPosition(), Qt::LeftButton,
        Qt::LeftButton, press->modifiers(), press->pointingDevice());
    again.setTimestamp(press->timestamp());
    QMouseEvent up(QEvent::MouseButtonRelease, receiver->mapFromGlobal(releaseGlobal),
        receiver->window()->mapFromGlobal(releaseGlobal), releaseGlobal, Qt::LeftButton, Qt::NoButton,
        press->modifiers(), press->pointingDevice());
    // With this callback set, it gets both events and the receiver is sent neither.
    if (clicked) {
        clicked(again, up);
        return;
    }
    // The receiver's press handler may call begin() again; this flag makes it refuse, or the
    // replayed press would be captured once more.
    m_replaying = true;
    QCoreApplication::sendEvent(receiver, &again);
    // The press handler may have deleted the receiver.
    if (receiver)
        QCoreApplication::sendEvent(receiver, &up);
    m_replaying = false;
}

bool PressTracker::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_receiver || !m_tracking || m_replaying)
        return false;
    switch (event->type()) {
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        return step(mouse->globalPosition(), mouse->position(), mouse->buttons());
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return true;
        // The receiver must not see this release as well, since release() has already dealt with
        // the click or the drop.
        release(mouse->globalPosition());
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        // Other buttons while the left one is down do nothing.
        return true;
    // Hiding the receiver ends the press without a click or a drop, and the event still reaches
    // it.
    case QEvent::Hide:
        cancel();
        return false;
    default:
        return false;
    }
}

} // namespace pinwick
