/*
 * Places, hit-tests and draws a row's grip, with rect() and holds() working from the same width:
 * in a row 200 wide the grip starts at 170.
 */
#include "stack/GripView.h"

#include "ink/Palette.h"

#include <QPainter>

namespace pinwick::GripView {

QRectF rect(const QRectF& row)
{
    return QRectF(row.right() - width, row.top(), width, row.height());
}

bool holds(double x, double rowWidth)
{
    return x >= rowWidth - width && x <= rowWidth;
}

void draw(QPainter& painter, const QRectF& grip, const QColor& color)
{
    const double left = grip.center().x() - 5;
    const double mid = grip.center().y();
    // The offsets are top edges; the last bar ends at 3.5, which centres the three on mid.
    for (double offset : {-3.5, -0.5, 2.5})
        painter.fillRect(QRectF(left, mid + offset, 10, 1), color);
}

void draw(QPainter& painter, const QRectF& grip)
{
    draw(painter, grip, Palette::inkSoft());
}

} // namespace pinwick::GripView
