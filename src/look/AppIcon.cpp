/*
 * Paints the icon in proportions of the requested size: the tile first, then the cards from back
 * to front, so that each covers part of the one before. icon() renders each listed size separately
 * instead of scaling one picture, because the tile's inset and the writing depend on the pixel
 * count.
 */
#include "look/AppIcon.h"

#include "ink/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace pinwick::AppIcon {

QImage image(int pixels)
{
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    // A new QImage starts with undefined pixels; clearing it also leaves the corners outside the
    // tile transparent.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal s = pixels;

    // The tile: small sizes use the whole square so the stack stays legible in a panel.
    const qreal inset = pixels <= 24 ? 0 : s * 0.06;
    const QRectF tile(inset, inset, s - 2 * inset, s - 2 * inset);
    QPainterPath tilePath;
    tilePath.addRoundedRect(tile, tile.width() * 0.22, tile.width() * 0.22);
    painter.fillPath(tilePath, Palette::Settings::inverse());

    // Three cards, the back ones peeking out above.
    const Palette::CardColors colors;
    const QColor stripes[] = {colors[CardColor::teal], colors[CardColor::amber], colors[CardColor::clay]};
    const qreal w = tile.width() * 0.62;
    const qreal h = tile.height() * 0.46;
    const qreal step = tile.height() * 0.11;
    for (int i = 0; i < 3; ++i) {
        // The further back a card, the narrower: on a tile 100 wide the cards are 42, 52 and 62
        // wide, with their tops at 20, 31 and 42.
        const qreal grow = (2 - i) * tile.width() * 0.05;
        const QRectF card(tile.center().x() - (w - 2 * grow) / 2, tile.top() + tile.height() * 0.2 + i * step,
            w - 2 * grow, h);
        QPainterPath path;
        path.addRoundedRect(card, card.width() * 0.1, card.width() * 0.1);
        // The back cards are darkened by factors of 124 and 116, so the rearmost is the darkest.
        painter.fillPath(path, i == 2 ? Palette::paper() : Palette::paper().darker(108 + (2 - i) * 8));
        painter.save();
        // The stripe is a plain rectangle; the clip cuts it to the card's rounded corners, and
        // restore() lifts the clip before the next card is drawn.
        painter.setClipPath(path);
        painter.fillRect(QRectF(card.left(), card.top(), card.width(), card.height() * 0.16), stripes[i]);
        painter.restore();
        if (i == 2 && pixels >= 32) {
            // Two lines of writing on the front card.
            QPen pen(Palette::inkSoft(), qMax(1.0, s / 48));
            pen.setCapStyle(Qt::RoundCap);
            painter.setPen(pen);
            const qreal left = card.left() + card.width() * 0.16;
            painter.drawLine(QPointF(left, card.top() + card.height() * 0.45),
                QPointF(card.right() - card.width() * 0.2, card.top() + card.height() * 0.45));
            painter.drawLine(QPointF(left, card.top() + card.height() * 0.7),
                QPointF(card.right() - card.width() * 0.42, card.top() + card.height() * 0.7));
        }
    }
    return image;
}

QIcon icon()
{
    QIcon result;
    // QPixmap needs a QGuiApplication, so this must not run before one exists.
    for (const int size : {16, 22, 24, 32, 48, 64, 128, 256})
        result.addPixmap(QPixmap::fromImage(image(size)));
    return result;
}

} // namespace pinwick::AppIcon
