#include "card/CardShape.h"

#include "ink/Palette.h"

#include <QBitmap>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPathStroker>

#include <algorithm>
#include <cmath>
#include <numbers>

namespace pinwick::CardShape {

namespace {

QPainterPath rounded(const QRectF& r, qreal cornerRadius)
{
    QPainterPath path;
    path.addRoundedRect(r, cornerRadius, cornerRadius);
    return path;
}

QRectF inset(const QRectF& r, qreal by)
{
    return r.adjusted(by, by, -by, -by);
}

// The gradient of a rectangle drawn at an angle measured counter-clockwise
// from the x axis with y up, reaching from the corner that lies furthest back
// along that direction to the one furthest ahead.
QLinearGradient angled(const QRectF& r, qreal degrees)
{
    const qreal radians = degrees * std::numbers::pi / 180;
    // y-down: the direction's y component flips.
    const QPointF direction(std::cos(radians), -std::sin(radians));
    const QPointF centre = r.center();
    const qreal reach = std::abs(direction.x()) * r.width() / 2 + std::abs(direction.y()) * r.height() / 2;
    return QLinearGradient(centre - direction * reach, centre + direction * reach);
}

} // namespace

QPainterPath outline(const QRectF& r)
{
    return rounded(inset(r, margin), radius);
}

QPainterPath edgePath(const QRectF& r, qreal lineWidth)
{
    return rounded(inset(r, 0.5 * lineWidth + 3), radius);
}

QRectF stripeRect(const QRectF& r)
{
    // std::round rounds halves away from zero.
    return QRectF(r.left() + 3 + 1, r.top(), std::round(r.width() * 0.05 * 0.8), r.height());
}

QImage maskImage(qreal devicePixelRatio)
{
    return maskImage(QSize(29, 29), devicePixelRatio);
}

QImage maskImage(QSize size, qreal devicePixelRatio)
{
    QImage image(QSizeF(size * devicePixelRatio).toSize(), QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(devicePixelRatio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(outline(QRectF(QPointF(0, 0), QSizeF(size))), Qt::black);
    return image;
}

QRegion windowShape(QSize size)
{
    if (size.isEmpty())
        return {};
    // Every card has the same size: its shape is drawn once, not once per window.
    static QSize lastSize;
    static QRegion last;
    if (size == lastSize)
        return last;
    QBitmap bits(size);
    bits.fill(Qt::color0);
    QPainter painter(&bits);
    // Aliased: a pixel is in when the path covers its centre.
    const QRectF outer = inset(QRectF(QPointF(0, 0), QSizeF(size)), shapeInset);
    painter.fillPath(rounded(outer, radius + 0.5), Qt::color1);
    painter.end();
    lastSize = size;
    last = QRegion(bits);
    return last;
}

QColor backdrop()
{
    return QColor(248, 246, 242);
}

void paintBackdrop(QPainter& painter, const QRectF& r, bool masked)
{
    if (masked) {
        painter.fillRect(r, backdrop());
        return;
    }
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.fillPath(rounded(r.adjusted(3, 3, -3, -3), radius + 0.5), backdrop());
    painter.restore();
}

void paintSheen(QPainter& painter, const QRectF& r, SheenFade fade)
{
    const qreal middle = r.center().y();
    const qreal end = fade == SheenFade::up ? r.top() : r.bottom();
    QLinearGradient sheen(QPointF(r.left(), middle), QPointF(r.left(), end));
    sheen.setColorAt(0, withAlpha(Palette::sheen(), 0.1));
    sheen.setColorAt(1, withAlpha(Palette::sheen(), 0));
    painter.fillRect(QRectF(r.left(), std::min(middle, end), r.width(), 0.5 * r.height()), sheen);
}

void fillStripe(QPainter& painter, const QColor& color, const QRectF& r, qreal lineWidth)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setClipPath(rounded(inset(r, 3 + lineWidth), radius - 0.5 * lineWidth), Qt::IntersectClip);
    painter.fillRect(stripeRect(r), color);
    painter.restore();
}

void strokeEdge(QPainter& painter, const QRectF& r, qreal lineWidth, bool editing)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    const QPainterPath edge = edgePath(r, lineWidth);
    painter.strokePath(edge, QPen(editing ? Palette::focus() : Palette::line(), lineWidth));

    // The rim: a band of 1.2 points just inside a rounded rectangle one point
    // within the edge, shaded across the whole card. Cards share a size, so
    // the band (a costly intersection) is worked out once for all of them.
    static QRectF bandFor;
    static QPainterPath band;
    const QRectF innerRect = inset(edge.boundingRect(), 1);
    if (innerRect != bandFor) {
        const QPainterPath inner = rounded(innerRect, 9);
        QPainterPathStroker stroker;
        stroker.setWidth(2.4);
        band = stroker.createStroke(inner).intersected(inner);
        bandFor = innerRect;
    }
    QLinearGradient shade = angled(r, -60);
    shade.setColorAt(0, withAlpha(Palette::rim(), 0.55));
    shade.setColorAt(0.5, withAlpha(Palette::rim(), 0.05));
    shade.setColorAt(1, withAlpha(Palette::rim(), 0.22));
    painter.fillPath(band, shade);
    painter.restore();
}

} // namespace pinwick::CardShape
