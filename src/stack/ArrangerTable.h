#pragma once

#include "stack/ArrangerKey.h"

#include <QListView>
#include <QPointF>
#include <QSet>

#include <functional>
#include <optional>

namespace pinwick {

// A reorderable list whose rows move only when dragged by their grip (the
// last 30 points of a row) and whose keys go to its host as ArrangerKey
// values. The drag stays inside the list (no drag and drop through the
// clipboard, no nested event loop): the host hears where a row would land and
// decides. The host supplies the model, the row painting and everything else.
class ArrangerTable : public QListView {
    Q_OBJECT
public:
    explicit ArrangerTable(QWidget* parent = nullptr);

    // Called with an accepted key; others go to the list's own handling.
    std::function<void(ArrangerKey)> onKey = [](ArrangerKey) {};
    QSet<ArrangerKey> keys {
        ArrangerKey::moveUp, ArrangerKey::moveDown, ArrangerKey::show, ArrangerKey::close};

    // A grip press became a drag of the row; false refuses it.
    std::function<bool(int row)> onDragStart = [](int) { return true; };
    // Whether a drop in the gap (0 … rows: above that row) is taken; asked on every move.
    std::function<bool(int gap)> canDrop = [](int) { return false; };
    // The row was dropped in the gap (only when canDrop agreed).
    std::function<void(int gap)> onDrop = [](int) {};
    // The drag ended, dropped or not.
    std::function<void()> onDragEnd = [] {};
    // A press and release on one row without a drag; lastMouseDown tells a
    // click on the grip from one on the row.
    std::function<void(int row)> onClick = [](int) {};

    // The last press, in the list's content coordinates (scrolling included).
    QPointF lastMouseDown;
    // Whether the last press was on a row's grip.
    bool lastMouseDownOnGrip() const { return m_pressOnGrip; }

    // The usual height of a row, for scrolling near the ends during a drag.
    double rowHeight = 24;

    // The gap nearest to y (content coordinates), clamped to 0 … rows, for rows all this high.
    static int gapAt(double y, double rowHeight, int rows);
    // The same over the rows as laid out, which may differ in height: the first row whose
    // vertical middle lies below y, or the number of rows.
    int gapAt(double y) const;
    // The index a row at `from` takes when dropped in the gap; none when it would stay.
    static std::optional<int> dropTarget(int from, int gap);

    bool isDragging() const { return m_dragRow >= 0; }
    std::optional<int> dropGap() const;
    // Ends a drag without a drop (the list is going away or changing under it).
    void cancelDrag();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void leaveEvent(QEvent* event) override;
    // No type-select: letters are not a way through a list of card titles here.
    void keyboardSearch(const QString&) override { }

private:
    QPointF content(const QPointF& viewportPoint) const;
    bool onGripAt(const QPointF& viewportPoint) const;
    void updateDrop(const QPointF& viewportPoint);
    void endDrag();
    void clearDrag();

    int m_pressRow = -1;
    bool m_pressOnGrip = false;
    QPointF m_pressPoint;
    int m_dragRow = -1;
    int m_gap = -1;
    bool m_dropAllowed = false;
};

} // namespace pinwick
