/*
 * Supplies every colour as a fresh value built from literals at each call, so there is no shared
 * state and no initialisation order to keep. Opaque colours take their three components alone;
 * translucent ones add an opacity, so how they look depends on what is painted beneath. A few
 * colours are tied together, either by calling one another or by repeating the same components,
 * and should be changed together.
 */
#include "ink/Palette.h"

namespace pinwick::Palette {

namespace {

// 8-bit sRGB components; QColor keeps them as exact n/255 fractions.
QColor srgb(int r, int g, int b)
{
    return QColor(r, g, b);
}

QColor srgb(int r, int g, int b, float alpha)
{
    QColor c(r, g, b);
    c.setAlphaF(alpha);
    return c;
}

} // namespace

QColor paper()
{
    return srgb(244, 236, 222, 0.78f);
}
QColor ribbon()
{
    return srgb(230, 216, 188, 0.85f);
}
QColor ribbonSolid()
{
    // Taken from ribbon() so that both keep the same components; only the opacity goes from 0.85
    // to 1.
    QColor c = ribbon();
    c.setAlphaF(1);
    return c;
}
QColor sheen()
{
    return srgb(255, 255, 255);
}
QColor rim()
{
    return srgb(255, 255, 255);
}
QColor ink()
{
    return srgb(43, 37, 32);
}
QColor inkSoft()
{
    return srgb(113, 100, 83);
}
QColor inkFaint()
{
    return srgb(179, 166, 143);
}
QColor ribbonInk()
{
    return srgb(70, 54, 31);
}
// line(), shade() and guide() share the components 90, 70, 48 and differ only in opacity: 0.18,
// 0.07 and 0.45.
QColor line()
{
    return srgb(90, 70, 48, 0.18f);
}
QColor shade()
{
    return srgb(90, 70, 48, 0.07f);
}
QColor guide()
{
    return srgb(90, 70, 48, 0.45f);
}
QColor accent()
{
    return srgb(130, 63, 29);
}
QColor focus()
{
    return srgb(221, 184, 128);
}
// The components of paper(), but fully opaque.
QColor check()
{
    return srgb(244, 236, 222);
}
QColor danger()
{
    return srgb(154, 40, 24);
}
QColor highlight()
{
    return srgb(232, 213, 174);
}

QColor Settings::canvas()
{
    return srgb(247, 245, 238);
}
QColor Settings::inverse()
{
    return srgb(31, 58, 52);
}
QColor Settings::surface()
{
    return srgb(255, 255, 255);
}
QColor Settings::ink()
{
    return srgb(28, 36, 34);
}
QColor Settings::inkInverse()
{
    return srgb(247, 245, 238);
}
QColor Settings::inkDisabled()
{
    return srgb(169, 176, 172);
}
QColor Settings::wash()
{
    return srgb(234, 234, 227);
}
QColor Settings::inverseRaised()
{
    return srgb(51, 82, 74);
}
QColor Settings::accent()
{
    return srgb(181, 83, 47);
}
QColor Settings::successStrong()
{
    return srgb(21, 128, 61);
}
QColor Settings::warningStrong()
{
    return srgb(180, 83, 9);
}
QColor Settings::dangerStrong()
{
    return srgb(185, 28, 28);
}

// The components of paper() at 0.93 instead of 0.78, so less of the background shows through.
QColor Tour::hintPaper()
{
    return srgb(244, 236, 222, 0.93f);
}
QColor Tour::notch()
{
    return srgb(243, 235, 220);
}

QColor CardColors::operator[](CardColor color) const
{
    switch (color) {
    case CardColor::clay:
        return srgb(176, 90, 53);
    case CardColor::amber:
        return srgb(168, 116, 20);
    case CardColor::olive:
        return srgb(118, 130, 42);
    case CardColor::sage:
        return srgb(88, 134, 106);
    case CardColor::teal:
        return srgb(46, 122, 124);
    case CardColor::slate:
        return srgb(77, 108, 154);
    case CardColor::plum:
        return srgb(126, 79, 142);
    case CardColor::rose:
        return srgb(176, 79, 104);
    }
    // Reached only by a value that matches none of the cases, which comes out opaque black.
    return srgb(0, 0, 0);
}

} // namespace pinwick::Palette

namespace pinwick {

// Replaces the opacity rather than multiplying it: paper() with 0.5 ends at 0.5, not 0.39. The
// colour is passed by value, so the caller's own stays as it was.
QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(float(alpha));
    return color;
}

} // namespace pinwick
