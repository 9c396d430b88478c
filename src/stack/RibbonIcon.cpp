/*
 * Copies an image onto a bitmap of whole pixels, finds its outermost inked columns and gives the
 * blank margins in points. The Source overload renders first and hands the result to the other.
 */
#include "stack/RibbonIcon.h"

#include <QPainter>

#include <cmath>

namespace pinwick {

std::optional<RibbonIcon> RibbonIcon::make(const Source& source, double scale)
{
    // Written as a negation so that NaN is refused too.
    if (!source || !(scale > 0))
        return std::nullopt;
    return make(source(scale), scale);
}

std::optional<RibbonIcon> RibbonIcon::make(const QImage& rendered, double s)
{
    if (rendered.isNull() || !(s > 0))
        return std::nullopt;
    const QSizeF points = rendered.deviceIndependentSize();
    // The size rounded up to whole pixels.
    const double w = std::ceil(points.width() * s) / s;
    const double h = std::ceil(points.height() * s) / s;
    // Rounded because w * s can land just below the whole number.
    const int wide = int(std::round(w * s));
    const int high = int(std::round(h * s));
    if (wide <= 0 || high <= 0)
        return std::nullopt;

    QImage bitmap(wide, high, QImage::Format_ARGB32_Premultiplied);
    if (bitmap.isNull())
        return std::nullopt;
    // A new QImage holds undefined pixels, which the scan below could take for ink.
    bitmap.fill(Qt::transparent);
    // From here the painter works in points.
    bitmap.setDevicePixelRatio(s);
    {
        QPainter painter(&bitmap);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(QRectF(QPointF(0, 0), points), rendered);
    }

    // One pixel of alpha 26 or more inks a column. At scale 2, ink in columns 3 to 30 of 36 gives
    // lead 1.5 and trail 2.5.
    int first = -1;
    int last = -1;
    for (int x = 0; x < wide; ++x) {
        for (int y = 0; y < high; ++y) {
            if (qAlpha(bitmap.pixel(x, y)) > 0.1 * 255) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
        }
    }
    if (first < 0)
        return std::nullopt;

    // Drawing carries over pixels only, so the texts are copied separately.
    for (const QString& key : rendered.textKeys())
        bitmap.setText(key, rendered.text(key));
    return RibbonIcon {bitmap, s, first / s, (wide - last - 1) / s};
}

} // namespace pinwick
