#pragma once

#include <QColor>
#include <QImage>
#include <QSizeF>
#include <QStringList>
#include <QStringView>

class QPainter;

namespace pinwick {

// The interface's symbols, drawn by our own painter paths (no icon theme, no
// SVG). Each is named as the cards' buttons name it ("trash", "ellipsis") and
// drawn at the device pixel ratio, its strokes on whole device pixels.
namespace Symbols {

enum class Weight { regular, semibold };

QStringList names();
bool has(QStringView name);

// The symbol's size in points at a point size; null for an unknown name.
QSizeF size(QStringView name, qreal pointSize);

// The symbol in one colour on transparent, its device pixel ratio set; a null
// image for an unknown name.
QImage image(QStringView name, qreal pointSize, const QColor& color, qreal devicePixelRatio = 1,
    Weight weight = Weight::regular);

// Draws the symbol centred in the box (sized by the box's smaller side) at the
// painter's device pixel ratio. False for an unknown name.
bool draw(QPainter& painter, QStringView name, const QRectF& box, const QColor& color,
    Weight weight = Weight::regular);

} // namespace Symbols

} // namespace pinwick
