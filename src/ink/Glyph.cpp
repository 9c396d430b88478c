/*
 * Maps each glyph to its symbol name, its spoken words and its picture, and maps names and chip
 * codes back to glyphs. rawValue() is the root of the names: symbolName() returns it unchanged and
 * fromRawValue() searches by it. ribbonImage() takes one of two routes, the ribbon's own squares
 * or a named symbol, and both give an image with the same text keys, so its users need not know
 * which was taken.
 */
#include "ink/Glyph.h"

#include "ink/GlyphArt.h"
#include "platform/Symbols.h"

using namespace Qt::StringLiterals;

namespace pinwick::Glyphs {

// These names must differ from one another, because fromRawValue() returns the first match. They
// also select the drawing in ribbonImage(), so changing one changes both the lookup and the
// picture.
QString rawValue(Glyph glyph)
{
    switch (glyph) {
    case Glyph::plus:
        return u"plus"_s;
    case Glyph::hide:
        return u"hide"_s;
    case Glyph::show:
        return u"show"_s;
    case Glyph::pop:
        return u"arrow.up.right"_s;
    case Glyph::returnToStack:
        return u"arrow.uturn.backward"_s;
    case Glyph::trash:
        return u"trash"_s;
    case Glyph::spread:
        return u"square.grid.2x2"_s;
    case Glyph::more:
        return u"ellipsis"_s;
    case Glyph::enlarge:
        return u"arrow.up.left.and.arrow.down.right"_s;
    case Glyph::shrinkBack:
        return u"arrow.down.right.and.arrow.up.left"_s;
    }
    return {};
}

QString symbolName(Glyph glyph)
{
    return rawValue(glyph);
}

// Glyphs that stand for a chip code take their words from Chip::buttonName, which keeps both
// wordings in step; the others have no chip code and carry their words here.
QString spoken(Glyph glyph)
{
    switch (glyph) {
    case Glyph::plus:
        return Chip::buttonName(ChipCode::new_);
    case Glyph::hide:
        return Chip::buttonName(ChipCode::hide);
    case Glyph::show:
        return u"Show all"_s;
    case Glyph::pop:
        return Chip::buttonName(ChipCode::pop);
    case Glyph::returnToStack:
        return Chip::buttonName(ChipCode::stack);
    case Glyph::trash:
        return u"Delete this card"_s;
    case Glyph::spread:
        return Chip::buttonName(ChipCode::spread);
    case Glyph::more:
        return Chip::buttonName(ChipCode::more);
    case Glyph::enlarge:
        return u"Enlarge"_s;
    case Glyph::shrinkBack:
        return u"Shrink back"_s;
    }
    return {};
}

std::optional<Glyph> fromRawValue(QStringView raw)
{
    // Searches allCases, so a glyph left out of that array is not found even when rawValue() knows
    // it.
    for (Glyph glyph : allCases) {
        if (rawValue(glyph) == raw)
            return glyph;
    }
    return std::nullopt;
}

Glyph forChip(ChipCode code)
{
    switch (code) {
    case ChipCode::new_:
        return Glyph::plus;
    case ChipCode::pop:
        return Glyph::pop;
    case ChipCode::stack:
        return Glyph::returnToStack;
    case ChipCode::hide:
        return Glyph::hide;
    case ChipCode::spread:
        return Glyph::spread;
    case ChipCode::more:
        return Glyph::more;
    }
    // Reached only by a value outside the enumeration, since each code above returns.
    return Glyph::plus;
}

QImage ribbonImage(Glyph glyph, qreal pointSize, const QString& description, qreal devicePixelRatio)
{
    switch (glyph) {
    case Glyph::plus:
        return RibbonSquares::image(RibbonSquare::plus, pointSize, description, devicePixelRatio);
    case Glyph::hide:
        return RibbonSquares::image(RibbonSquare::chevronUp, pointSize, description, devicePixelRatio);
    case Glyph::show:
        return RibbonSquares::image(RibbonSquare::chevronDown, pointSize, description, devicePixelRatio);
    // The remaining glyphs leave the switch and are drawn by symbol name below.
    default:
        break;
    }
    // Black ink, because a template's colour is replaced later and only its coverage counts.
    QImage image = Symbols::image(symbolName(glyph), pointSize, Qt::black, devicePixelRatio);
    // A null image is passed on without texts, so that the caller can test for a missing drawing.
    if (!image.isNull()) {
        image.setText(u"Description"_s, description);
        image.setText(u"Template"_s, u"1"_s);
    }
    return image;
}

} // namespace pinwick::Glyphs
