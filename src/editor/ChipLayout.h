#pragma once

#include <QObject>
#include <QSizeF>
#include <QTextObjectInterface>

class QTextDocument;

namespace pinwick {

// Lays out and draws the chips of card text: each chip is one object
// character as wide as its picture, drawn from the glyph chip cache.
class ChipLayout : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)

public:
    explicit ChipLayout(QObject* parent = nullptr);

    // Registers this handler with the document's current layout. Call it before
    // the text is laid out, and again whenever the document gets a new layout.
    void install(QTextDocument* document);

    struct Geometry {
        int side = 0; // the chip's square
        int margin = 0; // blank left and right of it
        int width() const { return side + 2 * margin; }
    };
    // A title chip: side round(size × 18 / 17), margin 2; a body chip: side
    // round(size × 15 / 13), margin 1 (halves away from zero).
    static Geometry geometry(qreal fontSize, bool inTitle);

    // Qt lays a translucent selection colour over selected objects after they
    // are drawn. The editor calls this after painting its text (with the same
    // offset as the document's drawing) so that selected chips show their own
    // selected look on top.
    void drawSelectedChips(
        QPainter& painter, QTextDocument& document, QPointF offset, int selectionStart, int selectionEnd);

    QSizeF intrinsicSize(QTextDocument* document, int positionInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* document, int positionInDocument,
        const QTextFormat& format) override;

private:
    void drawChip(QPainter& painter, QTextDocument& document, int position, const QTextFormat& format,
        QPointF lineStart, bool selected);
};

} // namespace pinwick
