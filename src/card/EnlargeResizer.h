#pragma once

#include "card/EnlargeLimits.h"
#include "card/ResizeEdges.h"
#include "model/UpGeometry.h"
#include "platform/ResizeTracker.h"

#include <QObject>
#include <QPointer>

#include <functional>
#include <optional>

class QWidget;

namespace pinwick {

// The resizing of one enlarged window (a card or the stack), owned by it. While
// `limits` are set, a press on an edge band resizes the window within them and
// hovering an edge shows the size cursor; `finished` hears the final frame of a
// resize that changed it. The geometry rules are EnlargeLimits' and ResizeEdges'.
class EnlargeResizer final : public QObject {
    Q_OBJECT
public:
    // `holding` hears true from the press to the release (the window's isDragging).
    EnlargeResizer(
        QWidget* window, std::function<void(const UpRect&)> finished, std::function<void(bool)> holding = {});
    ~EnlargeResizer() override;

    // Set while the window is enlarged; clearing them takes the size cursor back.
    const std::optional<EnlargeLimits>& limits() const { return m_limits; }
    void setLimits(std::optional<EnlargeLimits> limits);

    // The size cursor of non-empty edges.
    static Qt::CursorShape cursor(ResizeEdges edges);
    // The edges a press at a point of the window (origin at its bottom left) grabs;
    // none while the window is not enlarged. `shapeInset` is how far in the window's shape
    // mask begins (none with a compositor): the bands then start there, so that all of
    // their width can be pressed.
    ResizeEdges grabs(UpPoint inWindow, QSizeF size, double shapeInset = 0) const;

    // The pointer moved to a screen point (the desk's pointer watch, also outside the window).
    void pointerMoved(UpPoint to);
    bool showsCursor() const;
    bool isResizing() const;

    ResizeTracker* tracker() const { return m_tracker; }

private:
    std::optional<EnlargeLimits> m_limits;
    std::function<void(const UpRect&)> m_finished;
    std::function<void(bool)> m_holding;
    QPointer<ResizeTracker> m_tracker;
    QPointer<QWidget> m_window;
};

} // namespace pinwick
