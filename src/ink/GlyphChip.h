#pragma once

#include "ink/Glyph.h"

#include <QImage>

namespace pinwick {

// A glyph as a small rounded chip for use inside text. Every chip drawn is
// kept for the rest of the run (main thread only).
namespace GlyphChip {

struct Size {
    qreal side = 18; // the chip's square, in points
    qreal margin = 0; // blank left and right of the square
    friend bool operator==(const Size&, const Size&) = default;
};

enum class Look { ribbon, selected };

// (side + 2 × margin) × side points at the device pixel ratio; the same image
// for the same glyph, size, look and ratio.
QImage art(Glyph glyph, Size size, Look look, qreal devicePixelRatio = 1);

} // namespace GlyphChip

} // namespace pinwick
