#pragma once

#include "editor/EditorStyle.h"
#include "editor/EditorText.h"
#include "model/CardColor.h"
#include "model/Note.h"

#include <QList>
#include <QPointF>
#include <QRectF>
#include <QString>

#include <functional>
#include <optional>

class QPainter;
class QTextDocument;

namespace pinwick {

// One drawn list marker.
struct TextMarker {
    qsizetype line = 0; // body line index
    LineShape shape;
    QString label; // bullet or number; empty for a checkbox
    QRectF box;
    QRectF hit; // where a click toggles a checkbox; empty otherwise
    qreal baseline = 0;
};

// The tick animation after a checkbox click.
struct CheckboxMotion {
    std::optional<qsizetype> line; // the line just ticked; none when unticked
    qreal progressFrom = 0;
    qreal start = 0; // seconds on the view's clock
};

// What card text draws over Qt's own text: the title dot, the placeholder,
// list markers, checkboxes and the progress row. Geometry in viewport
// coordinates; no widget here.
class CardTextPainter {
public:
    // The shapes of the body lines: how many, and line i's.
    struct Shapes {
        qsizetype count = 0;
        std::function<LineShape(qsizetype)> at;
    };
    // The markers of the body lines laid out in the document, whose text
    // starts at `origin`; only lines reaching into top..bottom when given.
    static QList<TextMarker> markers(const QTextDocument& document, const Shapes& shapes,
        const EditorStyle& style, QPointF origin, qreal scrollY,
        std::optional<std::pair<qreal, qreal>> band = {});

    struct Scene {
        EditorStyle style;
        QPointF origin; // the text's top left
        std::optional<QRectF> dot;
        std::optional<CardColor> dotColor;
        bool placeholder = false;
        qreal placeholderIndent = 0;
        QList<TextMarker> markers;
        std::optional<qsizetype> hovered;
        std::optional<CheckboxMotion> motion;
        qreal now = 0;
        EditorText::CheckboxProgress progress;
        // The progress row's top and the text's right edge; none without a laid-out title.
        std::optional<qreal> progressTop;
        qreal right = 0;
    };
    static void paint(QPainter& painter, const Scene& scene);

private:
    static void drawCheckbox(QPainter& painter, const Scene& scene, const TextMarker& marker);
    static void drawProgress(QPainter& painter, const Scene& scene);
};

} // namespace pinwick
