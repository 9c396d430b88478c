#pragma once

#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QPointF>
#include <QRect>

#include <functional>
#include <memory>
#include <optional>

class QMouseEvent;
class QWidget;

namespace pinwick {

// Tells a click from a window drag without a loop of its own. A press is taken
// (begin gives true); the moves and the release that follow reach the tracker
// through an event filter on the widget that got the press. Once the pointer has
// travelled the threshold the window follows it, keeping the press offset, and
// `moved` hears every step; the release ends the drag with `dropped`. A release
// short of the threshold is a click: the press and the release are handed to the
// widget again (or to `clicked` when set), so the caret lands where clicked.
// Frames are window geometry in Qt's y-down global coordinates.
class PressTracker final : public QObject {
    Q_OBJECT
public:
    static constexpr double defaultThreshold = 4;

    explicit PressTracker(QObject* parent = nullptr, double threshold = defaultThreshold);
    ~PressTracker() override;

    std::function<void(const QRect& frame)> moved;
    std::function<void(const QRect& frame)> dropped;
    // A click: when set, called with the press and the release instead of handing them back to the widget.
    std::function<void(const QMouseEvent& press, const QMouseEvent& release)> clicked;

    // Takes a left press that `receiver` got, to move `window`. False for any other
    // press, while a press is tracked, and while a click is handed back (so the
    // receiver handles the replayed press itself).
    bool begin(QWidget* receiver, QWidget* window, const QMouseEvent* press);

    // Driven by hand (the receiver's own handlers, tests): true when the event was used.
    bool move(const QPointF& global, Qt::MouseButtons buttons);
    // The final frame of a drag; none for a click (the click is handed back).
    std::optional<QRect> release(const QPointF& global);
    // Forgets the press without a drop (the window goes away).
    void cancel();

    bool isTracking() const { return m_tracking; }
    bool isDragging() const { return m_dragging; }
    bool isReplaying() const { return m_replaying; }
    double threshold() const { return m_threshold; }

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool step(const QPointF& global, std::optional<QPointF> local, Qt::MouseButtons buttons);
    QRect moveWindow(const QPointF& global);
    void finish();
    void replay(const QPointF& releaseGlobal);

    double m_threshold;
    bool m_tracking = false;
    bool m_dragging = false;
    bool m_replaying = false;
    QPointer<QWidget> m_receiver;
    QPointer<QWidget> m_window;
    QPointF m_start;
    QPointF m_startLocal;
    QPoint m_origin;
    std::unique_ptr<QMouseEvent> m_press;
};

} // namespace pinwick
