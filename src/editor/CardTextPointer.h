#pragma once

#include "editor/CardTextPainter.h"

#include <QElapsedTimer>
#include <QPointF>
#include <QTimer>

#include <optional>

class QMouseEvent;

namespace pinwick {

class CardTextView;

// The pointer over card text: checkboxes ticked with a click (and their
// animation), hovered checkboxes, and the pointer's shape over the title dot.
class CardTextPointer {
public:
    explicit CardTextPointer(CardTextView& view);

    // Each gives true when it took the event from Qt's editor.
    bool press(QMouseEvent* event);
    bool doubleClick(QMouseEvent* event);
    // After Qt's own double click: in a line of pieces, the word goes on across a join.
    void selectWord(QMouseEvent* event);
    // A move with no button held.
    bool hover(QMouseEvent* event);
    void left();

    std::optional<qsizetype> hovered() const { return m_hovered; }
    const std::optional<CheckboxMotion>& motion() const { return m_motion; }
    bool isAnimating() const { return m_timer.isActive(); }
    // Seconds on the view's clock.
    qreal now() const;

    std::optional<TextMarker> checkboxAt(QPointF point) const;

private:
    void toggle(const TextMarker& marker);
    void startMotion(std::optional<qsizetype> popping, qreal progressFrom);
    void setHovered(std::optional<qsizetype> line);

    CardTextView& m_view;
    std::optional<qsizetype> m_hovered;
    std::optional<CheckboxMotion> m_motion;
    QTimer m_timer;
    QElapsedTimer m_elapsed;
};

} // namespace pinwick
