#pragma once

#include "manage/PeekLine.h"

#include <QWidget>

class QTextDocument;

namespace pinwick {

// The read-only preview under a card's title in the Manage Cards list: one row
// per body line with its indent, marker, bold and italic, ticked boxes, and
// chips drawn as small symbols. A closed preview holds no rows.
class PeekView : public QWidget {
    Q_OBJECT
public:
    static constexpr int indent = 18;
    static constexpr int markerWidth = 18;
    // The most lines a preview shows: a row per line of a card of hundreds of thousands of lines took
    // minutes to build, for a preview far taller than any screen.
    static constexpr qsizetype mostRows = 100;

    explicit PeekView(QWidget* parent = nullptr);

    // Replaces every row; an empty list leaves the preview empty. `more`: how many lines of the card
    // follow these, said in a last row.
    void show(const QList<PeekLine>& lines, qsizetype more = 0);
    using QWidget::show;
    qsizetype rowCount() const;

    // The line's styled text, chips as symbol images, into an empty document.
    static void write(const PeekLine& line, QTextDocument& document);
    // The line as it is read aloud: chips as their words.
    static QString spoken(const PeekLine& line);
};

} // namespace pinwick
