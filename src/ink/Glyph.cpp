#include "ink/Glyph.h"

#include "ink/GlyphArt.h"
#include "platform/Symbols.h"

namespace pinwick::Glyphs {

QString rawValue(Glyph glyph)
{
    switch (glyph) {
    case Glyph::plus:
        return u"plus"_qs;
    case Glyph::hide:
        return u"hide"_qs;
    case Glyph::show:
        return u"show"_qs;
    case Glyph::pop:
        return u"arrow.up.right"_qs;
    case Glyph::returnToStack:
        return u"arrow.uturn.backward"_qs;
    case Glyph::trash:
        return u"trash"_qs;
    case Glyph::spread:
        return u"square.grid.2x2"_qs;
    case Glyph::more:
        return u"ellipsis"_qs;
    case Glyph::enlarge:
        return u"arrow.up.left.and.arrow.down.right"_qs;
    case Glyph::shrinkBack:
        return u"arrow.down.right.and.arrow.up.left"_qs;
    }
    return {};
}

QString symbolName(Glyph glyph)
{
    return rawValue(glyph);
}

QString spoken(Glyph glyph)
{
    switch (glyph) {
    case Glyph::plus:
        return u"New"_qs;
    case Glyph::hide:
        return u"Hide all"_qs;
    case Glyph::show:
        return u"Show all"_qs;
    case Glyph::pop:
        return u"Pop this card out"_qs;
    case Glyph::returnToStack:
        return u"Return to stack"_qs;
    case Glyph::trash:
        return u"Delete this card"_qs;
    case Glyph::spread:
        return u"Spread"_qs;
    case Glyph::more:
        return u"Settings and quit"_qs;
    case Glyph::enlarge:
        return u"Enlarge"_qs;
    case Glyph::shrinkBack:
        return u"Shrink back"_qs;
    }
    return {};
}

std::optional<Glyph> fromRawValue(QStringView raw)
{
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
    default:
        break;
    }
    QImage image = Symbols::image(symbolName(glyph), pointSize, Qt::black, devicePixelRatio);
    if (!image.isNull()) {
        image.setText(u"Description"_qs, description);
        image.setText(u"Template"_qs, u"1"_qs);
    }
    return image;
}

} // namespace pinwick::Glyphs
