#pragma once

#include <QColor>
#include <QImage>
#include <QString>

namespace pinwick {

// The ribbon's own square glyphs: a rounded square outline with a mark.
enum class RibbonSquare { plus, chevronUp, chevronDown };

namespace RibbonSquares {
// A template image of side × side points at the device pixel ratio.
QImage image(RibbonSquare square, qreal side, const QString& description, qreal devicePixelRatio = 1);
} // namespace RibbonSquares

// The colours button's image: three fanned card swatches.
namespace SwatchFan {
// In the card colours when they show; otherwise an outline template image.
// Its "Description" text is "Colors"; its "Template" text is "1" for a template.
QImage image(bool colorsShown, qreal devicePixelRatio = 1);
} // namespace SwatchFan

// An image of the same size in which every drawn pixel takes the colour,
// keeping its coverage (source-atop).
QImage tinted(const QImage& source, const QColor& color);
// Whether an image is a template that its button tints.
bool isTemplate(const QImage& image);

} // namespace pinwick
