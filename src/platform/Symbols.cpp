/*
 * Builds symbol images from small drawing functions kept in a table by name. A function gives its
 * shapes to a Pen in grid units; the Pen turns them into device pixel outlines and queues them as
 * layers. image() looks up the function, runs it and paints the layers onto a transparent image of
 * its own, and draw() places that image on the caller's painter. The table is built on first use
 * and only read afterwards.
 */
#include "platform/Symbols.h"

#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>

#include <cmath>
#include <functional>
#include <numbers>

using namespace Qt::StringLiterals;

namespace pinwick::Symbols {

namespace {

// Every symbol is designed on a 16 × 16 grid whose y axis points down, and
// drawn straight into device pixels so that its strokes can sit on them.
constexpr qreal grid = 16;

// Collects shapes first and paints them later, in the order they were added. That order matters,
// because a clearing layer removes only what lies before it. Callers pass grid units; the stored
// paths are in device pixels.
class Pen {
public:
    Pen(qreal pointSize, qreal devicePixelRatio, Weight weight)
        : m_scale(pointSize * devicePixelRatio / grid)
    {
        const qreal units = weight == Weight::semibold ? 2.0 : 1.5;
        // The stroke is a whole number of pixels and at least one. At 16 points and ratio 2 the
        // scale is 2, so regular gives 3 pixels and semibold 4; at 5 points and ratio 1, regular
        // comes to 0.47, rounds to 0 and is raised to 1.
        m_stroke = std::max<qreal>(1, std::round(units * m_scale));
        // An odd stroke has sharp sides only when centred in the middle of a pixel, an even one
        // when centred on the line between two pixels.
        m_offset = std::fmod(m_stroke, 2) == 1 ? 0.5 : 0;
    }

    // A polyline, its corners on the pixel grid.
    void line(std::initializer_list<QPointF> points, bool closed = false)
    {
        QPainterPath path;
        bool first = true;
        for (QPointF p : points) {
            if (first)
                path.moveTo(snap(p));
            else
                path.lineTo(snap(p));
            first = false;
        }
        if (closed)
            path.closeSubpath();
        stroke(path);
    }
    // A polyline of unsnapped points (curves).
    void curve(const QList<QPointF>& points)
    {
        // Points stay where they fall: rounding the close points of an arc to whole pixels would
        // turn it into visible steps.
        QPainterPath path;
        for (qsizetype i = 0; i < points.size(); ++i) {
            const QPointF p = points[i] * m_scale;
            i == 0 ? path.moveTo(p) : path.lineTo(p);
        }
        stroke(path);
    }
    void roundRect(QRectF r, qreal radius)
    {
        QPainterPath path;
        path.addRoundedRect(
            QRectF(snap(r.topLeft()), snap(r.bottomRight())), radius * m_scale, radius * m_scale);
        stroke(path);
    }
    void fillRoundRect(QRectF r, qreal radius)
    {
        QPainterPath path;
        // A filled shape has no stroke around it, so its sides go on pixel boundaries through
        // edge(); the half pixel snap() adds for odd strokes would blur them.
        path.addRoundedRect(
            QRectF(edge(r.topLeft()), edge(r.bottomRight())), radius * m_scale, radius * m_scale);
        fill(path);
    }
    void circle(QPointF centre, qreal radius)
    {
        QPainterPath path;
        path.addEllipse(snap(centre), radius * m_scale, radius * m_scale);
        stroke(path);
    }
    void dot(QPointF centre, qreal radius)
    {
        QPainterPath path;
        path.addEllipse(centre * m_scale, radius * m_scale, radius * m_scale);
        fill(path);
    }
    // Clears what was drawn inside the rectangle grown by one stroke.
    void knockOut(QRectF r, qreal radius)
    {
        QPainterPath path;
        // A stroke reaches half its width beyond its path, so clearing a full width leaves a gap
        // around a shape drawn there next: with a 3 pixel stroke, 1.5 pixels are covered again and
        // 1.5 stay clear. The corner radius grows as well, to keep the gap even around the
        // corners.
        const qreal grow = m_stroke;
        path.addRoundedRect(
            QRectF(snap(r.topLeft()), snap(r.bottomRight())).adjusted(-grow, -grow, grow, grow),
            radius * m_scale + grow, radius * m_scale + grow);
        m_layers.append({path, true});
    }

    // Clear mode erases the target's own pixels, not just this symbol's, so the painter must be on
    // a surface that holds nothing else. image() provides one; painting straight onto a widget
    // would cut holes in its background.
    void paint(QPainter& painter, const QColor& color) const
    {
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        for (const Layer& layer : m_layers) {
            painter.setCompositionMode(
                layer.clear ? QPainter::CompositionMode_Clear : QPainter::CompositionMode_SourceOver);
            painter.fillPath(layer.path, layer.clear ? QColor(Qt::transparent) : color);
        }
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }

private:
    struct Layer {
        QPainterPath path;
        bool clear = false;
    };

    QPointF snap(QPointF p) const
    {
        // The offset is taken off before rounding and put back after. At scale 2 with a 3 pixel
        // stroke, x 2.5 becomes 5, then 5.5, and the stroke covers exactly 4 to 7.
        return {std::round(p.x() * m_scale - m_offset) + m_offset,
            std::round(p.y() * m_scale - m_offset) + m_offset};
    }
    QPointF edge(QPointF p) const { return {std::round(p.x() * m_scale), std::round(p.y() * m_scale)}; }
    void stroke(const QPainterPath& path)
    {
        QPainterPathStroker stroker;
        stroker.setWidth(m_stroke);
        stroker.setCapStyle(Qt::RoundCap);
        stroker.setJoinStyle(Qt::RoundJoin);
        QPainterPath outline = stroker.createStroke(path);
        // The outline of a stroke overlaps itself where lines cross or bend sharply; the default
        // odd-even rule would leave holes there.
        outline.setFillRule(Qt::WindingFill);
        m_layers.append({outline, false});
    }
    void fill(QPainterPath path)
    {
        path.setFillRule(Qt::WindingFill);
        m_layers.append({path, false});
    }

    qreal m_scale;
    qreal m_stroke;
    qreal m_offset;
    QList<Layer> m_layers;
};

// Gives steps + 1 points, both ends included. As y points down, -90 is the top, 0 the right and 90
// the bottom, so growing angles run clockwise on screen; a start above the end runs the other way.
QList<QPointF> arc(QPointF centre, qreal radius, qreal fromDegrees, qreal toDegrees, int steps = 16)
{
    QList<QPointF> points;
    for (int i = 0; i <= steps; ++i) {
        const qreal a = (fromDegrees + (toDegrees - fromDegrees) * i / steps) * std::numbers::pi / 180;
        points.append(centre + QPointF(std::cos(a) * radius, std::sin(a) * radius));
    }
    return points;
}

using Art = std::function<void(Pen&)>;

// A function-local static, so the table exists before its first lookup whatever the order in which
// other statics are set up.
const QHash<QString, Art>& drawings()
{
    static const QHash<QString, Art> table {
        {u"plus"_s,
            [](Pen& p) {
                p.line({{8, 2.5}, {8, 13.5}});
                p.line({{2.5, 8}, {13.5, 8}});
            }},
        {u"arrow.up.right"_s,
            [](Pen& p) {
                p.line({{3.5, 12.5}, {12, 4}});
                p.line({{5, 4}, {12, 4}, {12, 11}});
            }},
        {u"arrow.uturn.backward"_s,
            [](Pen& p) {
                QList<QPointF> u {{3.5, 6}, {10, 6}};
                // The arc starts at (10, 6), where the straight line ended, passes (13.5, 9.5) and
                // ends at (10, 13), from where the next point leads back left.
                u.append(arc({10, 9.5}, 3.5, -90, 90));
                u.append(QPointF(6.5, 13));
                p.curve(u);
                p.line({{6.5, 3}, {3.5, 6}, {6.5, 9}});
            }},
        {u"trash"_s,
            [](Pen& p) {
                p.line({{2, 4}, {14, 4}});
                p.line({{6, 4}, {6, 2}, {10, 2}, {10, 4}});
                p.line({{3.5, 4}, {4.5, 14}, {11.5, 14}, {12.5, 4}});
                p.line({{6.5, 6.5}, {6.5, 11.5}});
                p.line({{9.5, 6.5}, {9.5, 11.5}});
            }},
        {u"square.grid.2x2"_s,
            [](Pen& p) {
                for (QPointF at : {QPointF(2, 2), QPointF(9, 2), QPointF(2, 9), QPointF(9, 9)})
                    p.roundRect(QRectF(at, QSizeF(5, 5)), 1);
            }},
        {u"square.grid.2x2.fill"_s,
            [](Pen& p) {
                for (QPointF at :
                    {QPointF(1.5, 1.5), QPointF(8.5, 1.5), QPointF(1.5, 8.5), QPointF(8.5, 8.5)})
                    p.fillRoundRect(QRectF(at, QSizeF(6, 6)), 1.2);
            }},
        {u"ellipsis"_s,
            [](Pen& p) {
                for (qreal x : {3.0, 8.0, 13.0})
                    p.dot({x, 8}, 1.5);
            }},
        {u"arrow.up.left.and.arrow.down.right"_s,
            [](Pen& p) {
                p.line({{3, 3}, {13, 13}});
                p.line({{3, 8}, {3, 3}, {8, 3}});
                p.line({{8, 13}, {13, 13}, {13, 8}});
            }},
        {u"arrow.down.right.and.arrow.up.left"_s,
            [](Pen& p) {
                p.line({{2.5, 2.5}, {7, 7}});
                p.line({{7, 3}, {7, 7}, {3, 7}});
                p.line({{13.5, 13.5}, {9, 9}});
                p.line({{9, 13}, {9, 9}, {13, 9}});
            }},
        {u"bold"_s,
            [](Pen& p) {
                QList<QPointF> b {{8.5, 8}, {4, 8}, {4, 2.5}, {8.5, 2.5}};
                b.append(arc({8.5, 5.25}, 2.75, -90, 90, 10));
                p.curve(b);
                QList<QPointF> lower {{4, 8}, {4, 13.5}, {9, 13.5}};
                // Runs from 90 to -90, so it starts at (9, 13.5), where the line ended, and goes
                // up the right side to (9, 8). The last point then meets the upper bowl's bar at
                // (8.5, 8).
                lower.append(arc({9, 10.75}, 2.75, 90, -90, 10));
                lower.append(QPointF(8.5, 8));
                p.curve(lower);
            }},
        {u"italic"_s,
            [](Pen& p) {
                p.line({{9.5, 2.5}, {6.5, 13.5}});
                p.line({{7, 2.5}, {12.5, 2.5}});
                p.line({{3.5, 13.5}, {9, 13.5}});
            }},
        {u"list.bullet"_s,
            [](Pen& p) {
                for (qreal y : {3.5, 8.0, 12.5}) {
                    p.dot({2.8, y}, 1.3);
                    p.line({{6.5, y}, {14, y}});
                }
            }},
        {u"list.number"_s,
            [](Pen& p) {
                p.line({{2.2, 2.6}, {3.4, 1.8}, {3.4, 5.2}});
                p.line({{2, 7.1}, {2.8, 6.5}, {3.8, 6.7}, {3.9, 7.5}, {2, 9.6}, {4.2, 9.6}});
                p.line({{2, 10.8}, {4, 10.8}, {2.9, 12}, {4, 12.6}, {3.8, 13.9}, {2, 14}});
                for (qreal y : {3.5, 8.0, 12.5})
                    p.line({{6.5, y}, {14, y}});
            }},
        {u"checklist"_s,
            [](Pen& p) {
                p.line({{1.5, 4}, {2.8, 5.3}, {5, 2.3}});
                p.line({{1.5, 11}, {2.8, 12.3}, {5, 9.3}});
                p.line({{7.5, 4}, {14.5, 4}});
                p.line({{7.5, 11}, {14.5, 11}});
            }},
        {u"rectangle.stack"_s,
            [](Pen& p) {
                p.roundRect(QRectF(2, 6, 12, 8), 1.5);
                p.line({{3.5, 3.8}, {12.5, 3.8}});
                p.line({{5, 1.8}, {11, 1.8}});
            }},
        {u"doc.on.doc"_s,
            [](Pen& p) {
                p.roundRect(QRectF(6, 1.5, 7.5, 9.5), 1.5);
                // Must stand between the two sheets: it cuts the rear one away where the front one
                // goes, and after the second roundRect it would erase that as well.
                p.knockOut(QRectF(2.5, 5, 7.5, 9.5), 1.5);
                p.roundRect(QRectF(2.5, 5, 7.5, 9.5), 1.5);
            }},
        {u"checkmark"_s,
            [](Pen& p) {
                p.line({{2.5, 8.5}, {6, 12}, {13.5, 3.5}});
            }},
        {u"checkmark.circle"_s,
            [](Pen& p) {
                p.circle({8, 8}, 6.5);
                p.line({{5, 8.3}, {7.2, 10.5}, {11, 5.8}});
            }},
        {u"exclamationmark.triangle"_s,
            [](Pen& p) {
                p.line({{8, 2}, {14.5, 13.5}, {1.5, 13.5}}, true);
                p.line({{8, 6}, {8, 9.5}});
                p.dot({8, 11.7}, 1);
            }},
        {u"xmark.octagon"_s,
            [](Pen& p) {
                QList<QPointF> octagon;
                // Nine points for eight corners: k = 8 repeats the first one and so closes the
                // shape. Starting at 22.5 degrees puts flat sides at the top, bottom, left and
                // right.
                for (int k = 0; k <= 8; ++k) {
                    const qreal a = (22.5 + 45 * k) * std::numbers::pi / 180;
                    octagon.append(QPointF(8 + 6.8 * std::cos(a), 8 + 6.8 * std::sin(a)));
                }
                p.curve(octagon);
                p.line({{5.6, 5.6}, {10.4, 10.4}});
                p.line({{10.4, 5.6}, {5.6, 10.4}});
            }},
        {u"chevron.down"_s,
            [](Pen& p) {
                p.line({{3.5, 6}, {8, 10.5}, {12.5, 6}});
            }},
        {u"chevron.right"_s,
            [](Pen& p) {
                p.line({{6, 3.5}, {10.5, 8}, {6, 12.5}});
            }},
    };
    return table;
}

} // namespace

QStringList names()
{
    QStringList list = drawings().keys();
    // QHash gives its keys in no fixed order; sorting makes the list the same on each call.
    list.sort();
    return list;
}

bool has(QStringView name)
{
    return drawings().contains(name.toString());
}

QSizeF size(QStringView name, qreal pointSize)
{
    // The empty braces make a default QSizeF, for which isValid() is false; a point size of zero
    // or less gets it too.
    if (!has(name) || pointSize <= 0)
        return {};
    return {pointSize, pointSize};
}

QImage image(QStringView name, qreal pointSize, const QColor& color, qreal devicePixelRatio, Weight weight)
{
    const auto art = drawings().constFind(name.toString());
    if (art == drawings().constEnd() || pointSize <= 0 || devicePixelRatio <= 0)
        return {};
    // Part pixels round up: 15 points at ratio 1.25 make 18.75, so 19 pixels. The small
    // subtraction keeps floating-point noise from adding a row and a column: 24.0000001 stays 24.
    const int pixels = int(std::ceil(pointSize * devicePixelRatio - 1e-6));
    QImage image(pixels, pixels, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    Pen pen(pointSize, devicePixelRatio, weight);
    (*art)(pen);
    {
        // The block ends the painter before the image is changed and returned. The ratio is set
        // only afterwards, because a painter on an image with a ratio scales by it, and the pen's
        // paths are in device pixels already.
        QPainter painter(&image);
        pen.paint(painter, color);
    }
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

bool draw(QPainter& painter, QStringView name, const QRectF& box, const QColor& color, Weight weight)
{
    const qreal side = std::min(box.width(), box.height());
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    // An empty box gives a side of zero or less, which yields a null image and so false, just as
    // an unknown name does.
    const QImage picture = image(name, side, color, ratio, weight);
    if (picture.isNull())
        return false;
    // Measured from the real pixels, which may exceed the side: 19 pixels at ratio 1.25 are 15.2
    // units, not 15, and centring has to use that.
    const QSizeF logical = QSizeF(picture.size()) / ratio;
    QPointF origin = box.center() - QPointF(logical.width() / 2, logical.height() / 2);
    // On whole device pixels, so that the strokes stay sharp.
    const QTransform toDevice = painter.deviceTransform();
    if (toDevice.isInvertible()) {
        const QPointF device = toDevice.map(origin);
        // Rounds in device space and maps back: under a plain scale of 2, an origin at 3.3 maps to
        // 6.6, rounds to 7 and returns as 3.5. A transform that cannot be inverted has no way
        // back, so the origin then stays as computed.
        origin = toDevice.inverted().map(QPointF(std::round(device.x()), std::round(device.y())));
    }
    painter.drawImage(origin, picture);
    return true;
}

} // namespace pinwick::Symbols
