/*
 * Measures and paints the chips that stand in card text as object characters. Qt's layout asks for
 * a size first and later calls back to draw; both derive the chip's geometry from the character
 * format's font and from whether the position lies in the title. Normal drawing and the extra pass
 * over selected chips end in the same painting routine, which works from the left end of the chip
 * and the top of its line. Nothing is remembered between calls, so a changed format or position
 * takes effect at the next one.
 */
#include "editor/ChipLayout.h"

#include "editor/EditorText.h"
#include "ink/Glyph.h"
#include "ink/GlyphChip.h"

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

// A font is sized in pixels or in points, and Qt reports the unit that is not set as -1, so each
// is tested before use. 13 stands in when neither is set.
qreal fontSize(const QTextFormat& format)
{
    const QFont font = format.toCharFormat().font();
    if (font.pixelSize() > 0)
        return font.pixelSize();
    if (font.pointSizeF() > 0)
        return font.pointSizeF();
    return 13;
}

// The title can run over several blocks, so its end comes from its last piece. A block's length
// counts its separator, so a position on the title's closing break still counts as title.
bool inTitle(QTextDocument* document, int position)
{
    const QTextBlock title = EditorText::lastPiece(document->firstBlock());
    return position < title.position() + title.length();
}

} // namespace

ChipLayout::ChipLayout(QObject* parent)
    : QObject(parent)
{ }

void ChipLayout::install(QTextDocument* document)
{
    // Qt takes the handler as a QObject and casts it to the text object interface, which is why
    // the class derives from both.
    document->documentLayout()->registerHandler(EditorText::chipObjectType, this);
}

ChipLayout::Geometry ChipLayout::geometry(qreal size, bool title)
{
    if (title)
        return {roundHalfAway(size * 18 / 17), 2};
    // Body size 14 gives 16.15, so a side of 16 and, with both margins, a width of 18.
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
    // Qt's selection pass hands the object its format merged with the
    // selection's, background included; chips have no background of their own.
    const bool selected = format.hasProperty(QTextFormat::BackgroundBrush);
    const QTextBlock block = document->findBlock(position);
    // Kept as the line's top when no valid line is found for the position.
    qreal lineTop = rect.bottom() - QFontMetricsF(format.toCharFormat().font()).height();
    if (block.layout()) {
        // Bottom-aligned objects end at the line's bottom.
        const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
        if (line.isValid())
            lineTop = rect.bottom() - line.height();
    }
    drawChip(*painter, *document, position, format, QPointF(rect.left(), lineTop), selected);
}

void ChipLayout::drawSelectedChips(
    QPainter& painter, QTextDocument& document, QPointF offset, int selectionStart, int selectionEnd)
{
    if (selectionEnd <= selectionStart)
        return;
    QAbstractTextDocumentLayout* layout = document.documentLayout();
    for (QTextBlock block = document.findBlock(selectionStart);
         block.isValid() && block.position() < selectionEnd; block = block.next()) {
        if (!block.layout())
            continue;
        // The box is in document coordinates and the line's in the block's own, so the start of a
        // chip below is the sum of offset, box corner and line position.
        const QRectF box = layout->blockBoundingRect(block);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid() || !EditorText::chipOf(fragment.charFormat()))
                continue;
            const QString text = fragment.text();
            // Neighbouring characters of equal format share one fragment, so two like chips side
            // by side arrive together and each character is tested against the selection by
            // itself.
            for (int k = 0; k < text.size(); ++k) {
                const int position = fragment.position() + k;
                if (text[k] != QChar::ObjectReplacementCharacter || position < selectionStart
                    || position >= selectionEnd)
                    continue;
                const QTextLine line = block.layout()->lineForTextPosition(position - block.position());
                if (!line.isValid())
                    continue;
                const QPointF lineStart
                    = offset + box.topLeft() + QPointF(line.cursorToX(position - block.position()), line.y());
                drawChip(painter, document, position, fragment.charFormat(), lineStart, true);
            }
        }
    }
}

void ChipLayout::drawChip(QPainter& painter, QTextDocument& document, int position, const QTextFormat& format,
    QPointF lineStart, bool selected)
{
    const std::optional<ChipCode> code = EditorText::chipOf(format);
    if (!code)
        return;
    const Geometry g = geometry(fontSize(format), inTitle(&document, position));
    const qreal ratio = painter.device() ? painter.device()->devicePixelRatioF() : 1;
    const QImage picture = GlyphChip::art(Glyphs::forChip(*code), {qreal(g.side), qreal(g.margin)},
        selected ? GlyphChip::Look::selected : GlyphChip::Look::ribbon, ratio);

    // Centred on the middle of the capitals, where the text's baseline lies
    // (also on a line that holds only chips), on whole device pixels.
    const QFontMetricsF metrics(format.toCharFormat().font());
    // With a line top of 100, ascent 12, capital height 9 and side 15, the baseline is 112 and the
    // picture starts at 112 - 4.5 - 7.5 = 100.
    const qreal baseline = lineStart.y() + metrics.ascent();
    QPointF origin(lineStart.x(), baseline - metrics.capHeight() / 2 - g.side / 2.0);
    const QTransform toDevice = painter.deviceTransform();
    // Rounding happens in device space and is mapped back: at a scale of 1.5, y 10.2 becomes 15.3,
    // then 15, then 10. A transform without an inverse leaves the origin unrounded.
    if (toDevice.isInvertible()) {
        const QPointF device = toDevice.map(origin);
        origin = toDevice.inverted().map(QPointF(std::round(device.x()), std::round(device.y())));
    }
    const LineShape shape = EditorText::shape(document.findBlock(position));
    const bool faded = shape.kind.isTodo() && shape.kind.done() && !selected;
    // The painter is shared with the rest of the text, so the opacity must not outlast this chip.
    painter.save();
    painter.setOpacity(faded ? 0.6 : 1.0);
    painter.drawImage(origin, picture);
    painter.restore();
}

} // namespace pinwick
