/*
 * Runs row dragging by hand from mouse events and reports each stage to the host through its
 * callbacks. A left press records the row and whether it hit the grip; moving far enough asks
 * onDragStart; each further move updates the gap and whether a drop is allowed, which painting
 * shows and the release acts on. m_dragRow at 0 or above is what marks a drag. No row is moved
 * here: the host does that when onDrop names the gap.
 */
#include "stack/ArrangerTable.h"

#include "ink/OverlayScroller.h"
#include "ink/Palette.h"
#include "stack/GripView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>
#include <cmath>

namespace pinwick {

ArrangerTable::ArrangerTable(QWidget* parent)
    : QListView(parent)
{
    setDragEnabled(false);
    setAcceptDrops(false);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setUniformItemSizes(true);
    // Moves must arrive with no button held for the open hand to appear over a grip.
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    new OverlayScroller(this, OverlayScroller::Shows::whenActive);
}

int ArrangerTable::gapAt(double y, double height, int rows)
{
    // Adding a half rounds to the nearest row edge: with rows 24 high, y 30 gives gap 1 and y 37
    // gives gap 2.
    const int gap = int(std::floor(y / height + 0.5));
    return std::clamp(gap, 0, std::max(rows, 0));
}

int ArrangerTable::gapAt(double y) const
{
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    for (int row = 0; row < rows; ++row) {
        const QRect r = visualRect(model()->index(row, 0, rootIndex()));
        // visualRect answers in viewport coordinates, so the scroll offset is added to compare
        // with y. A y exactly on a row's middle falls past that row.
        if (r.top() + verticalOffset() + r.height() / 2.0 > y)
            return row;
    }
    return rows;
}

std::optional<int> ArrangerTable::dropTarget(int from, int gap)
{
    // Gaps are counted with the dragged row still in place; taking it out shifts the later gaps up
    // by one. Row 1 dropped in gap 4 lands at index 3, while gaps 1 and 2 both leave it where it
    // is.
    const int target = from < gap ? gap - 1 : gap;
    if (target == from)
        return std::nullopt;
    return target;
}

std::optional<int> ArrangerTable::dropGap() const
{
    if (m_dragRow < 0 || m_gap < 0)
        return std::nullopt;
    return m_gap;
}

QPointF ArrangerTable::content(const QPointF& p) const
{
    return QPointF(p.x() + horizontalOffset(), p.y() + verticalOffset());
}

bool ArrangerTable::onGripAt(const QPointF& p) const
{
    const QModelIndex index = indexAt(p.toPoint());
    if (!index.isValid())
        return false;
    const QRect row = visualRect(index);
    return GripView::holds(p.x() - row.left(), row.width());
}

void ArrangerTable::keyPressEvent(QKeyEvent* event)
{
    // Tested before the host's keys, so that Escape during a drag ends the drag and does not reach
    // the host as close.
    if (isDragging() && event->key() == Qt::Key_Escape) {
        cancelDrag();
        event->accept();
        return;
    }
    const auto key = ArrangerKeys::from(event->key(), event->modifiers());
    if (key && keys.contains(*key)) {
        event->accept();
        onKey(*key);
        return;
    }
    QListView::keyPressEvent(event);
}

void ArrangerTable::mousePressEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    lastMouseDown = content(p);
    m_pressPoint = p;
    const QModelIndex index = indexAt(p.toPoint());
    // -1 stands for another button or a press on no row, and rules out both a drag and a click
    // until the next press.
    m_pressRow = event->button() == Qt::LeftButton && index.isValid() ? index.row() : -1;
    m_pressOnGrip = m_pressRow >= 0 && onGripAt(p);
    QListView::mousePressEvent(event);
}

void ArrangerTable::mouseMoveEvent(QMouseEvent* event)
{
    const QPointF p = event->position();
    if (isDragging()) {
        // Scroll when the pointer nears or leaves either end of the list.
        QScrollBar* bar = verticalScrollBar();
        // Scrolling happens before updateDrop so that the gap is measured at the new offset. It
        // advances only on move events: with rowHeight 24, each move within 12 of an end scrolls
        // by 12.
        if (p.y() < rowHeight / 2)
            bar->setValue(bar->value() - int(rowHeight / 2));
        else if (p.y() > viewport()->height() - rowHeight / 2)
            bar->setValue(bar->value() + int(rowHeight / 2));
        updateDrop(p);
        event->accept();
        return;
    }
    if ((event->buttons() & Qt::LeftButton) && m_pressRow >= 0) {
        if (m_pressOnGrip && (p - m_pressPoint).manhattanLength() >= QApplication::startDragDistance()) {
            if (onDragStart(m_pressRow)) {
                m_dragRow = m_pressRow;
                viewport()->setCursor(Qt::ClosedHandCursor);
                updateDrop(p);
            } else {
                // Forgetting the row keeps the host from being asked again on further moves and
                // the release from counting as a click.
                m_pressRow = -1;
            }
        }
        // A press on a row never sweeps the selection to other rows.
        event->accept();
        return;
    }
    if (onGripAt(p))
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
    QListView::mouseMoveEvent(event);
}

void ArrangerTable::mouseReleaseEvent(QMouseEvent* event)
{
    if (isDragging()) {
        // The release point may differ from the last move, so the gap and the host's consent are
        // taken afresh.
        updateDrop(event->position());
        // Copied because clearDrag resets both. isDragging() is already false when onDrop runs, so
        // a cancelDrag() call from there does nothing and onDragEnd is still called once.
        const bool allowed = m_dropAllowed;
        const int gap = m_gap;
        m_pressRow = -1;
        event->accept();
        // The host hears the drop while the drag is still its own, then its end.
        clearDrag();
        if (allowed)
            onDrop(gap);
        onDragEnd();
        return;
    }
    // Copied and cleared before the base class runs. A click needs the release on the pressed row;
    // a grip press that never became a drag counts too.
    const int pressed = m_pressRow;
    m_pressRow = -1;
    QListView::mouseReleaseEvent(event);
    const QModelIndex index = indexAt(event->position().toPoint());
    if (event->button() == Qt::LeftButton && pressed >= 0 && index.isValid() && index.row() == pressed)
        onClick(pressed);
}

void ArrangerTable::leaveEvent(QEvent* event)
{
    // During a drag the pointer may leave the list, and the closed hand should stay.
    if (!isDragging())
        viewport()->unsetCursor();
    QListView::leaveEvent(event);
}

void ArrangerTable::updateDrop(const QPointF& p)
{
    m_gap = gapAt(content(p).y());
    m_dropAllowed = canDrop(m_gap);
    viewport()->update();
}

void ArrangerTable::cancelDrag()
{
    // Without a drag onDragEnd is not called, so the host may call this at any time.
    if (!isDragging())
        return;
    endDrag();
}

void ArrangerTable::clearDrag()
{
    m_dragRow = -1;
    m_gap = -1;
    m_dropAllowed = false;
    viewport()->unsetCursor();
    viewport()->update();
}

void ArrangerTable::endDrag()
{
    clearDrag();
    onDragEnd();
}

void ArrangerTable::paintEvent(QPaintEvent* event)
{
    QListView::paintEvent(event);
    if (!isDragging() || !m_dropAllowed)
        return;
    // The insertion line between rows.
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);
    // Between the rows as laid out: the top of the row below the gap, or the bottom of the last.
    const int rows = model() ? model()->rowCount(rootIndex()) : 0;
    // QRect::bottom() is the last pixel inside a row, hence the + 1 for the end gap: a row from 0
    // to 23 puts the line at 24, where a next row would begin.
    double y = 0;
    if (m_gap < rows)
        y = visualRect(model()->index(m_gap, 0, rootIndex())).top();
    else if (rows > 0)
        y = visualRect(model()->index(rows - 1, 0, rootIndex())).bottom() + 1;
    const QColor color = Palette::accent();
    painter.setPen(QPen(color, 2));
    painter.drawLine(QPointF(10, y), QPointF(viewport()->width() - 4, y));
    painter.setBrush(Qt::white);
    painter.drawEllipse(QPointF(6, y), 3, 3);
}

} // namespace pinwick
