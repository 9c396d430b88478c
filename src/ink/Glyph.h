#pragma once

#include "model/ChipSpans.h"

#include <QImage>
#include <QString>
#include <QStringView>

#include <array>
#include <optional>

namespace pinwick {

// The interface's symbols, each with the drawing that shows it and the words a
// screen reader speaks for it, so that buttons, tooltips and chips agree.
enum class Glyph { plus, hide, show, pop, returnToStack, trash, spread, more, enlarge, shrinkBack };

namespace Glyphs {

inline constexpr std::array<Glyph, 10> allCases = {Glyph::plus, Glyph::hide, Glyph::show, Glyph::pop,
    Glyph::returnToStack, Glyph::trash, Glyph::spread, Glyph::more, Glyph::enlarge, Glyph::shrinkBack};

// The raw value, which is also the symbol's name ("arrow.up.right").
QString symbolName(Glyph glyph);
QString rawValue(Glyph glyph);
// "New", "Hide all", ...
QString spoken(Glyph glyph);
// Exact match only.
std::optional<Glyph> fromRawValue(QStringView raw);
// The glyph a chip word shows.
Glyph forChip(ChipCode code);

// The glyph as the stack's ribbon draws it: a template image (black ink on
// transparent) of the point size, made for the device pixel ratio; its text
// "Description" holds the description. plus, hide and show are the ribbon's
// own squares; the others are drawn symbols. Null when there is no drawing.
QImage ribbonImage(Glyph glyph, qreal pointSize, const QString& description, qreal devicePixelRatio = 1);

} // namespace Glyphs

} // namespace pinwick
