#pragma once

#include <QColor>
#include <QRectF>

class QPainter;

namespace pinwick {

// The drag grip at the trailing end of an arranger row: three short bars. A
// row may be dragged only by it.
namespace GripView {

inline constexpr double width = 30;

// The grip's area: the last 30 points of the row, full height.
QRectF rect(const QRectF& row);
// x measured from the row's left edge; both ends included.
bool holds(double x, double rowWidth);
void draw(QPainter& painter, const QRectF& grip, const QColor& color);
// In the soft ink.
void draw(QPainter& painter, const QRectF& grip);

} // namespace GripView

} // namespace pinwick
