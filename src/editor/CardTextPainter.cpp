/*
 * Works out where the list markers of a card's text stand, and paints them along with the title
 * placeholder, the colour dot and the checkbox progress row. markers() reads the document's layout
 * and gives positions with the scroll already taken off; paint() draws the markers in the scene as
 * they are, so they must come from the current layout and scroll position. Animation follows from
 * the scene's clock and the motion's start alone: no state is kept between paints.
 */
#include "editor/CardTextPainter.h"

#include "ink/Palette.h"
#include "model/ListRules.h"

#include <QAbstractTextDocumentLayout>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

// The progress label's digits must not shift as the counts change: the
// system font when its digits are all one width, else the fixed font.
QFont progressFont(int pixelSize, bool semibold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QChar(digit)), zero)) {
            // The new font replaces the old one whole, so size and weight have to be set again.
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPixelSize(pixelSize);
            font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
            break;
        }
    }
    return font;
}

// Fast at first, slow at the end: 0 gives 0, 0.5 gives 0.875, 1 gives 1. Callers keep u within 0
// to 1.
qreal easeOut(qreal u)
{
    return 1 - std::pow(1 - u, 3);
}

} // namespace

QList<TextMarker> CardTextPainter::markers(const QTextDocument& document, const Shapes& shapes,
    const EditorStyle& style, QPointF origin, qreal scrollY, std::optional<std::pair<qreal, qreal>> band)
{
    QList<TextMarker> result;
    const qreal x0 = origin.x();
    const qreal pt = style.bodySize();
    const qreal capHeight = QFontMetricsF(style.font(Style::plain)).capHeight();
    QTextBlock block = EditorText::lastPiece(document.firstBlock()).next();
    qsizetype i = 0;
    ListNumberer numberer;
    // A band starts at the line above its top (a card may hold many thousands above it); the numbers
    // before it follow from the shapes alone.
    if (band && document.documentLayout()) {
        // The band is in scrolled coordinates and the layout in document ones, so the scroll is
        // added back.
        const int hit = document.documentLayout()->hitTest(QPointF(0, band->first + scrollY), Qt::FuzzyHit);
        const QTextBlock near = EditorText::firstPiece(document.findBlock(std::max(hit, 0)));
        const int paragraph = EditorText::paragraphOf(near);
        // Shape i belongs to paragraph i + 1, as paragraph 0 is the title. A hit in paragraph 7
        // starts at paragraph 6: shapes 0 to 4 go through the numberer and i stands at 5. For
        // paragraphs 0 and 1 the start set above already fits.
        if (hit >= 0 && paragraph > 1) {
            block = EditorText::firstPiece(near.previous());
            for (; i < paragraph - 2 && i < shapes.count; ++i)
                numberer.next(shapes.at(i));
        }
    }
    // A marker stands at the first block of its line; the pieces of a long line follow it.
    for (; block.isValid() && i < shapes.count; block = EditorText::lastPiece(block).next(), ++i) {
        const LineShape shape = shapes.at(i);
        // Must run before any of the skips below: the numberer needs each line in order, even
        // those that get no marker.
        const std::optional<int> number = numberer.next(shape);
        if (shape.kind.isText())
            continue;
        const QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        if (band) {
            const QRectF extent = layout->boundingRect().translated(layout->position());
            if (extent.bottom() - scrollY < band->first)
                continue;
            // Lines run downwards, so the ones after this are below the band too.
            if (extent.top() - scrollY > band->second)
                break;
        }
        const QTextLine line = layout->lineAt(0);
        if (line.height() <= 0)
            continue;
        const qreal lineTop = layout->position().y() + line.y() - scrollY;
        const qreal baseline = lineTop + line.ascent();
        const qreal markerX = x0 + shape.level.rawValue * style.scaled(20);
        TextMarker marker;
        marker.line = i;
        marker.shape = shape;
        marker.baseline = baseline;
        switch (shape.kind.which()) {
        case LineKind::Case::bullet:
            marker.label = EditorStyle::bullet(shape.level);
            marker.box = QRectF(markerX - 1, baseline - style.scaled(11), pt, style.scaled(13));
            break;
        case LineKind::Case::numbered:
            marker.label = QString::number(number.value_or(1)) + u'.';
            marker.box = QRectF(markerX + 2, baseline - style.scaled(11), pt, style.scaled(13));
            break;
        case LineKind::Case::todo: {
            const qreal side = style.scaled(15);
            // Centred on the middle of a capital letter, not of the row. With the baseline at 100,
            // capitals 10 high and a side of 15, the box runs from 87.5 to 102.5.
            marker.box = QRectF(markerX, baseline - capHeight / 2 - side / 2, side, side);
            // Wider than the box: from 7 before it to one indent step after its left edge, over
            // the row's full height.
            marker.hit = QRectF(markerX - 7, lineTop, style.scaled(20) + 7, line.height());
            break;
        }
        case LineKind::Case::text:
            break;
        }
        result.append(marker);
    }
    return result;
}

void CardTextPainter::paint(QPainter& painter, const Scene& scene)
{
    const EditorStyle& style = scene.style;
    if (scene.dot && scene.dotColor) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::CardColors {}[*scene.dotColor]);
        painter.drawEllipse(*scene.dot);
    }

    if (scene.placeholder) {
        const QFont font = style.titleFont();
        painter.setFont(font);
        painter.setPen(Palette::inkFaint());
        const qreal x = scene.origin.x() + scene.placeholderIndent;
        painter.drawText(QPointF(x, scene.origin.y() + QFontMetricsF(font).ascent()), u"Title"_s);
    }

    const QFont labelFont = style.font(Style::plain);
    const QFontMetricsF labelMetrics(labelFont);
    // Set once for the loop: drawCheckbox restores the painter, so labels after a checkbox still
    // get this font.
    painter.setFont(labelFont);
    for (const TextMarker& marker : scene.markers) {
        if (marker.shape.kind.isTodo()) {
            drawCheckbox(painter, scene, marker);
            continue;
        }
        painter.setPen(Palette::inkSoft());
        const qreal width = labelMetrics.horizontalAdvance(marker.label);
        // Right-aligned, so the dots of "9." and "10." line up; a label wider than its box runs
        // out to the left.
        painter.drawText(QPointF(marker.box.right() - width, marker.baseline), marker.label);
    }

    drawProgress(painter, scene);
}

void CardTextPainter::drawCheckbox(QPainter& painter, const Scene& scene, const TextMarker& marker)
{
    const bool done = marker.shape.kind.done();
    qreal scale = 1;
    qreal tick = 1;
    if (scene.motion && scene.motion->line && *scene.motion->line == marker.line) {
        // The box grows from 0.86 to 1.07 in the first 60% of the time, then settles to 1; both
        // branches give 1.07 where they meet. At 0.066 after the start, t is 0.3, the scale about
        // 1.044 and the tick about 0.378. Past the end, the defaults of 1 stand.
        const qreal t = (scene.now - scene.motion->start) / 0.22;
        qreal p = 1;
        if (t <= 0) {
            scale = 0.86;
            p = 0;
        } else if (t < 0.6) {
            scale = 0.86 + 0.21 * easeOut(t / 0.6);
            p = t;
        } else if (t <= 1) {
            scale = 1.07 - 0.07 * easeOut((t - 0.6) / 0.4);
            p = t;
        }
        // The tick waits until p passes 0.18; the clamp holds it at 0 before that.
        tick = easeOut(std::clamp((p - 0.18) / 0.82, 0.0, 1.0));
    }

    painter.save();
    const QPointF centre = marker.box.center();
    // Scaling works about the painter's origin, so the centre is moved there and back; otherwise
    // the box would drift as it grows.
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    // Half the 1.5 pen width, which keeps the stroke inside the box.
    const QRectF box = marker.box.adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath outline;
    outline.addRoundedRect(box, 3.5, 3.5);
    if (done) {
        painter.setPen(QPen(Palette::accent(), 1.5));
        painter.setBrush(Palette::accent());
        painter.drawPath(outline);

        const QRectF& b = marker.box;
        const auto at = [&](qreal x, qreal y) {
            return QPointF(b.x() + b.width() * x / 15, b.y() + b.height() * y / 15);
        };
        const QPointF p0 = at(4.1, 7.8);
        const QPointF p1 = at(6.5, 10.1);
        const QPointF p2 = at(11, 5.1);
        const qreal first = QLineF(p0, p1).length();
        const qreal second = QLineF(p1, p2).length();
        // Length of the stroke to show, spent on the short leg first. In a box of 15 the legs are
        // about 3.32 and 6.73, so a tick of 0.5 draws the first leg and a quarter of the second.
        qreal left = tick * (first + second);
        QPainterPath path(p0);
        if (left > 0) {
            const qreal a = std::min(left, first);
            path.lineTo(p0 + (p1 - p0) * (first > 0 ? a / first : 0));
            left -= a;
            if (left > 0)
                path.lineTo(p1 + (p2 - p1) * (second > 0 ? std::min(left, second) / second : 0));
            QPen pen(Palette::check(), 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    } else if (scene.hovered == marker.line) {
        painter.setPen(QPen(Palette::ink(), 1.5));
        painter.setBrush(Palette::shade());
        painter.drawPath(outline);
    } else {
        painter.setPen(QPen(Palette::inkSoft(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
    painter.restore();
}

void CardTextPainter::drawProgress(QPainter& painter, const Scene& scene)
{
    const EditorText::CheckboxProgress& progress = scene.progress;
    // Also keeps the division by the total below from meeting zero.
    if (progress.total < 2 || !scene.progressTop)
        return;
    const EditorStyle& style = scene.style;
    const qreal rowTop = *scene.progressTop;
    const qreal left = scene.origin.x();
    const qreal right = scene.right;

    const bool allDone = progress.done == progress.total;
    const QFont font = progressFont(style.scaled(11), allDone);
    const QFontMetricsF metrics(font);
    const QString label = progress.label();
    const qreal labelX = right - metrics.horizontalAdvance(label);
    const qreal labelTop = rowTop + (style.bodySize() - metrics.height()) / 2;
    painter.save();
    painter.setFont(font);
    painter.setPen(allDone ? Palette::accent() : Palette::inkSoft());
    painter.drawText(QPointF(labelX, labelTop + metrics.ascent()), label);

    // The bar takes what the label leaves. With left 20, the label starting at 270 and a gap of 8,
    // it is 242 wide; the width stops at 0 when there is no room.
    const QRectF track(
        left, rowTop + style.scaled(5), std::max<qreal>(0, labelX - style.scaled(8) - left), 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::line());
    painter.drawRoundedRect(track, 1.5, 1.5);

    qreal fraction = qreal(progress.done) / progress.total;
    if (scene.motion) {
        const qreal u = std::clamp((scene.now - scene.motion->start) / 0.3, 0.0, 1.0);
        // Any motion moves the bar, whichever line it names. Going from 0.25 to 0.5, the bar
        // stands at about 0.469 when half the time is over.
        fraction = scene.motion->progressFrom + (fraction - scene.motion->progressFrom) * easeOut(u);
    }
    if (fraction > 0) {
        painter.setBrush(Palette::accent());
        // At least as wide as it is high, so a small share keeps its round ends: 1 of 100 on a 242
        // track would be 2.42 and is drawn 3 wide.
        painter.drawRoundedRect(
            QRectF(track.x(), track.y(), std::max<qreal>(3, fraction * track.width()), track.height()), 1.5,
            1.5);
    }
    painter.restore();
}

} // namespace pinwick
