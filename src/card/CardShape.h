#pragma once

#include <QColor>
#include <QImage>
#include <QPainterPath>
#include <QRectF>
#include <QRegion>
#include <QSize>

class QPainter;

namespace pinwick {

// The look every card-like surface shares: its rounded outline, the colour
// stripe along its left edge and its edge line with a soft inner rim. All
// rectangles are in the widget's own y-down coordinates, in points; the
// painter's device pixel ratio does the rest.
namespace CardShape {

inline constexpr qreal radius = 10;
// The transparent margin around a card, in which a window shadow may show.
inline constexpr qreal margin = 3.5;

// The card outline: r inset by 3.5, corner radius 10.
QPainterPath outline(const QRectF& r);
// The edge line for a line width: r inset by 0.5 × lw + 3, radius 10. A wider
// line lies further inside, so the outline never grows.
QPainterPath edgePath(const QRectF& r, qreal lineWidth);
// Where the stripe is painted (before its clip): 4 points in from the left,
// 4 % of the width wide rounded to whole points, the full height.
QRectF stripeRect(const QRectF& r);

// The stretchable 29 × 29 point mask: the outline of a 29-point card, black on
// transparent, to be stretched with cap insets of 14 on every side.
QImage maskImage(qreal devicePixelRatio = 1);
inline constexpr int maskCapInset = 14;
// The mask stretched over a window of that size, at the ratio.
QImage maskImage(QSize size, qreal devicePixelRatio);
// A hard-edged window shape for servers without a compositor: the outline
// widened to the outer side of the edge line so that the whole edge shows.
QRegion windowShape(QSize size);
// How far in from the window's edge that shape begins.
inline constexpr qreal shapeInset = 3;

// What lies under the paper of a card or the stack: a light surface standing in
// for the blurred desktop. Opaque, so that no server shows dark pixels through
// the translucent paper. With a shape mask the window's edge is hard, so the
// whole window is filled; otherwise only out to the outer side of the edge line.
QColor backdrop();
void paintBackdrop(QPainter& painter, const QRectF& r, bool masked);

// The paper's sheen: the sheen colour at alpha 0.1 along the middle of r, fading
// out towards its top edge (or its bottom edge) over half of r's height.
enum class SheenFade { up, down };
void paintSheen(QPainter& painter, const QRectF& r, SheenFade fade = SheenFade::up);

void fillStripe(QPainter& painter, const QColor& color, const QRectF& r, qreal lineWidth);
void strokeEdge(QPainter& painter, const QRectF& r, qreal lineWidth, bool editing);

} // namespace CardShape

} // namespace pinwick
