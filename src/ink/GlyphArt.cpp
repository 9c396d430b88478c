/*
 * Draws the ribbon's square glyphs and the swatch fan as vector paths, and recolours finished
 * images. Sizes are in points: canvas() makes the pixels and sets the ratio, so painters work in
 * points at any density. The text "Template" links the parts: the drawing functions set it to "1"
 * for black ink meant to be coloured, isTemplate() reads it, and tinted() sets it to "0" once the
 * colour is in.
 */
#include "ink/GlyphArt.h"

#include "ink/Palette.h"

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

#include <cmath>
#include <numbers>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

QImage canvas(QSizeF points, qreal ratio)
{
    // Rounds to whole pixels: 13 points at ratio 1.25 are 16.25, so 16 pixels.
    const QSize pixels(int(std::round(points.width() * ratio)), int(std::round(points.height() * ratio)));
    // At least one pixel each way, because an image with an empty side is null and cannot be
    // painted on.
    QImage image(pixels.expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    return image;
}

// Swatches and their card colours, the last drawn on top.
struct Swatch {
    qreal degrees;
    CardColor color;
};
// The order is also relied on by SwatchFan::image(), which takes the entry at index 2 as the
// upright one on top.
constexpr Swatch swatches[] = {{40, CardColor::clay}, {20, CardColor::teal}, {0, CardColor::plum}};

QPainterPath swatchPath(qreal degrees)
{
    QPainterPath path;
    path.addRoundedRect(QRectF(1, 1, 3.6, 10.6), 1, 1);
    QTransform turn;
    // Turns about (2.8, 10.6), the middle of the swatch's width and 1 above its foot. The last
    // translate acts on the points first: the pivot goes to the origin, the turn follows, and the
    // pivot goes back. With y pointing down, positive degrees lean the top to the right.
    turn.translate(2.8, 10.6);
    turn.rotate(degrees);
    turn.translate(-2.8, -10.6);
    return turn.map(path);
}

} // namespace

QImage RibbonSquares::image(
    RibbonSquare square, qreal side, const QString& description, qreal devicePixelRatio)
{
    if (side <= 0 || devicePixelRatio <= 0)
        return {};
    QImage image = canvas(QSizeF(side, side), devicePixelRatio);
    // The mark is laid out on a grid of 14 units, so 7 is the centre at any side.
    const qreal unit = side / 14;
    const qreal width = side / 13 * 1.3;
    QPainterPath path;
    // Inset by half the pen, so that the stroke's outer edge meets the image's edge: at side 13
    // the pen is 1.3 and the outline runs from 0.65 to 12.35.
    path.addRoundedRect(
        QRectF(0, 0, side, side).adjusted(width / 2, width / 2, -width / 2, -width / 2), 3 * unit, 3 * unit);
    auto polyline = [&](std::initializer_list<QPointF> points) {
        bool first = true;
        for (QPointF p : points) {
            // moveTo begins a separate stroke in the same path, so the mark is not joined to the
            // outline.
            first ? path.moveTo(p * unit) : path.lineTo(p * unit);
            first = false;
        }
    };
    switch (square) {
    case RibbonSquare::plus:
        polyline({{7, 4}, {7, 10}});
        polyline({{4, 7}, {10, 7}});
        break;
    case RibbonSquare::chevronUp:
        polyline({{4.5, 8.2}, {7, 5.7}, {9.5, 8.2}});
        break;
    case RibbonSquare::chevronDown:
        polyline({{4.5, 5.8}, {7, 8.3}, {9.5, 5.8}});
        break;
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::black, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(path);
    }
    image.setText(u"Description"_s, description);
    image.setText(u"Template"_s, u"1"_s);
    return image;
}

QImage SwatchFan::image(bool colorsShown, qreal devicePixelRatio)
{
    if (devicePixelRatio <= 0)
        return {};
    QRectF united;
    for (const Swatch& s : swatches)
        united = united.isNull() ? swatchPath(s.degrees).boundingRect()
                                 : united.united(swatchPath(s.degrees).boundingRect());
    // The upright swatch's bottom edge, 11.6, sets the foot of the frame in place of the lower
    // corners of the turned ones.
    const QRectF top = swatchPath(swatches[2].degrees).boundingRect();
    // Widened by 0.6 on each side, half of the 1.2 pen that strokes the swatches.
    const QRectF r = QRectF(united.left(), united.top(), united.width(), top.bottom() - united.top())
                         .adjusted(-0.6, -0.6, 0.6, 0.6);
    // The width rounds up to half points and the height to whole ones: 11.2 would become 11.5
    // wide, but 12 high.
    const QSizeF size(std::ceil(2 * r.width()) / 2, std::ceil(r.height()));
    QImage image = canvas(size, devicePixelRatio);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        // Moves the frame's corner to the origin and shares the space gained by rounding between
        // both sides.
        painter.translate(
            (size.width() - r.width()) / 2 - r.left(), (size.height() - r.height()) / 2 - r.top());
        for (const Swatch& s : swatches) {
            const QPainterPath path = swatchPath(s.degrees);
            painter.save();
            // Erases what lies beneath before drawing. The 2.6 pen clears 1.3 beyond the path and
            // the later stroke covers 0.6, which leaves a transparent gap of 0.7 around each
            // swatch. It also keeps lower swatches from showing through an outlined one.
            painter.setCompositionMode(QPainter::CompositionMode_Clear);
            painter.setPen(QPen(Qt::black, 2.6));
            painter.setBrush(Qt::black);
            painter.drawPath(path);
            // Brings back normal drawing; in clear mode the strokes below would erase as well.
            painter.restore();
            if (colorsShown) {
                const QColor color = Palette::CardColors {}[s.color];
                painter.setPen(QPen(color, 1.2));
                painter.setBrush(color);
            } else {
                painter.setPen(QPen(Qt::black, 1.2));
                painter.setBrush(Qt::NoBrush);
            }
            painter.drawPath(path);
        }
    }
    image.setText(u"Description"_s, u"Colors"_s);
    image.setText(u"Template"_s, colorsShown ? u"0"_s : u"1"_s);
    return image;
}

QImage tinted(const QImage& source, const QColor& color)
{
    if (source.isNull())
        return {};
    // A format with alpha is needed for the coverage to survive; the source itself is not altered.
    QImage image = source.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(source.devicePixelRatio());
    QPainter painter(&image);
    painter.setCompositionMode(QPainter::CompositionMode_SourceAtop);
    // The painter counts in points, so the rectangle uses the size without the pixel ratio.
    painter.fillRect(QRectF(QPointF(0, 0), image.deviceIndependentSize()), color);
    painter.end();
    for (const QString& key : source.textKeys())
        image.setText(key, source.text(key));
    // Must follow the copying of the texts, which would bring back the source's "1".
    image.setText(u"Template"_s, u"0"_s);
    return image;
}

bool isTemplate(const QImage& image)
{
    // An image without this text gives an empty string and so counts as no template.
    return image.text(u"Template"_s) == u"1";
}

} // namespace pinwick
