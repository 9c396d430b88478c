#include "editor/ChipLayout.h"

#include "desk/Glyph.h"
#include "desk/GlyphChip.h"
#include "editor/EditorText.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

#include <cmath>

namespace pinwick {

namespace {

int roundHalfAway(qreal x)
{
    return int(std::round(x));
}

qreal fontSize(const QTextFormat& format)
{
    const QFont font = format.toCharFormat().font();
    if (font.pixelSize() > 0)
        return font.pixelSize();
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return 13;
}

bool inTitle(QTextDocument* document, int position)
{
    const QTextBlock title = document->firstBlock();
    return position < title.position() + title.length();
}

} // namespace

ChipLayout::ChipLayout(QObject* parent)
    : QObject(parent)
{
}

void ChipLayout::install(QTextDocument* document)
{
    document->documentLayout()->registerHandler(EditorText::chipObjectType, this);
}

ChipLayout::Geometry ChipLayout::geometry(qreal size, bool title)
{
    if (title)
        return {roundHalfAway(size * 18 / 17), 2};
    return {roundHalfAway(size * 15 / 13), 1};
}

QSizeF ChipLayout::intrinsicSize(QTextDocument* document, int position, const QTextFormat& format)
{
    const Geometry g = geometry(fontSize(format), inTitle(document, position));
    // As tall as the text above the baseline, so a chip never makes its line taller.
    const QFontMetricsF metrics(format.toCharFormat().font());
    return {qreal(g.width()), metrics.ascent()};
}

void ChipLayout::drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int position,
    const QTextFormat& format)
{
    const std::optional<ChipCode> code = EditorText::chipOf(format);
    if (!code)
        return;
    const bool title = inTitle(document, position);
    const Geometry g = geometry(fontSize(format), title);
    // The selection's pass hands the object its format merged with the selection's.
    const bool selected = format.hasProperty(QTextFormat::BackgroundBrush);
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1;
    const QImage picture = GlyphChip::art(Glyphs::forChip(*code), {qreal(g.side), qreal(g.margin)},
        selected ? GlyphChip::Look::selected : GlyphChip::Look::ribbon, ratio);

    // Centred on the middle of the capitals, on whole device pixels.
    const QFontMetricsF metrics(format.toCharFormat().font());
    const qreal baseline = rect.bottom();
    QPointF origin(rect.left(), baseline - metrics.capHeight() / 2 - g.side / 2.0);
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.isInvertible()) {
        const QPointF device = toDevice.map(origin);
        origin = toDevice.inverted().map(QPointF(std::round(device.x()), std::round(device.y())));
    }
    const LineShape shape = EditorText::shape(document->findBlock(position));
    const bool faded = shape.kind.isTodo() && shape.kind.done() && !selected;
    painter->save();
    painter->setOpacity(faded ? 0.6 : 1.0);
    painter->drawImage(origin, picture);
    painter->restore();
}

} // namespace pinwick
