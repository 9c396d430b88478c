#include "editor/ChipLayout.h"

#include "desk/Glyph.h"
#include "desk/GlyphChip.h"
#include "editor/EditorText.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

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
{ }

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
    // As tall as its font's line and aligned to the line's bottom, which Qt
    // keeps out of the line's ascent and descent: the chip never makes a line
    // taller, and a line holding only chips is as tall as a line of text.
    const QFontMetricsF metrics(format.toCharFormat().font());
    return {qreal(g.width()), metrics.ascent() + metrics.descent()};
}

void ChipLayout::drawObject(
    QPainter* painter, const QRectF& rect, QTextDocument* document, int position, const QTextFormat& format)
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
    // Bottom-aligned objects end at the line's bottom. The chip sits where the
    // text's baseline would be, also on a line that holds only chips.
    qreal baseline = rect.bottom() - metrics.descent();
    const QTextBlock block = document->findBlock(position);
    if (block.layout()) {
        const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
        if (line.isValid())
            baseline = rect.bottom() - line.height() + metrics.ascent();
    }
    QPointF origin(rect.left(), baseline - metrics.capHeight() / 2 - g.side / 2.0);
    const QTransform toDevice = painter->deviceTransform();
    if (toDevice.isInvertible()) {
        const QPointF device = toDevice.map(origin);
        origin = toDevice.inverted().map(QPointF(std::round(device.x()), std::round(device.y())));
    }
    const LineShape shape = EditorText::shape(block);
    const bool faded = shape.kind.isTodo() && shape.kind.done() && !selected;
    painter->save();
    painter->setOpacity(faded ? 0.6 : 1.0);
    painter->drawImage(origin, picture);
    painter->restore();
}

} // namespace pinwick
