/*
 * Draws a glyph centred on a rounded square and keeps the result for later calls. art() looks in
 * its table first and calls draw() on a miss; draw() fetches the ribbon image, tints it with the
 * look's ink and places it on the fill. The table grows with each new combination and is
 * unguarded, which is why calls belong on one thread.
 */
#include "ink/GlyphChip.h"

#include "ink/GlyphArt.h"
#include "ink/Palette.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <tuple>

using namespace Qt::StringLiterals;

namespace pinwick::GlyphChip {

namespace {

// Holds every input that art() passes to draw(). A new input that changes the picture must be
// added here and to the hash, or one chip would be returned for another.
struct Key {
    Glyph glyph;
    qreal side;
    qreal margin;
    Look look;
    qreal ratio;
    friend bool operator==(const Key&, const Key&) = default;
};

// QHash finds this function through the namespace of Key, so the two must stay together.
size_t qHash(const Key& key, size_t seed = 0)
{
    return qHashMulti(seed, int(key.glyph), key.side, key.margin, int(key.look), key.ratio);
}

QImage draw(Glyph glyph, Size size, Look look, qreal ratio)
{
    // Proportions are set for a side of 18: there the symbol is 13 points and the corner radius 4;
    // at side 27 they are 19.5 and 6.
    const qreal unit = size.side / 18;
    const QColor fill = look == Look::selected ? Palette::accent() : Palette::ribbonSolid();
    const QColor ink = look == Look::selected ? Palette::check() : Palette::ribbonInk();
    const QImage symbol = tinted(Glyphs::ribbonImage(glyph, 13 * unit, Glyphs::spoken(glyph), ratio), ink);

    const QSizeF points(size.side + 2 * size.margin, size.side);
    QImage image(QSize(int(std::round(points.width() * ratio)), int(std::round(points.height() * ratio))),
        QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const QRectF square(size.margin, 0, size.side, size.side);
    QPainterPath rounded;
    rounded.addRoundedRect(square, 4 * unit, 4 * unit);
    painter.fillPath(rounded, fill);
    // Without a drawing the chip is still returned, as a plain filled square.
    if (!symbol.isNull()) {
        const QSizeF own = symbol.deviceIndependentSize();
        // A 13 point symbol in a side of 18 starts 2.5 points in; at ratio 1 the rounding below
        // moves it to 3, at ratio 2 it stays at 2.5.
        const QPointF centred = square.center() - QPointF(own.width() / 2, own.height() / 2);
        // On whole device pixels, so that the symbol stays sharp.
        const QPointF origin(
            std::round(centred.x() * ratio) / ratio, std::round(centred.y() * ratio) / ratio);
        painter.drawImage(origin, symbol);
    }
    painter.end();
    image.setText(u"Description"_s, Glyphs::spoken(glyph));
    return image;
}

} // namespace

QImage art(Glyph glyph, Size size, Look look, qreal devicePixelRatio)
{
    // The look's colours are not part of the key: those read at the first drawing stay with the
    // entry.
    static QHash<Key, QImage> drawn;
    const Key key {glyph, size.side, size.margin, look, devicePixelRatio};
    auto found = drawn.constFind(key);
    if (found != drawn.constEnd())
        return *found;
    // Sizes that cannot be drawn return before the insertion, so no null image enters the table
    // for them.
    if (size.side <= 0 || size.margin < 0 || devicePixelRatio <= 0)
        return {};
    const QImage image = draw(glyph, size, look, devicePixelRatio);
    drawn.insert(key, image);
    return image;
}

} // namespace pinwick::GlyphChip
