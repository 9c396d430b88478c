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

    explicit PeekView(QWidget* parent = nullptr);

    // Replaces every row; an empty list leaves the preview empty.
    void show(const QList<PeekLine>& lines);
    using QWidget::show;
    qsizetype rowCount() const;

    // The line's styled text, chips as symbol images, into an empty document.
    static void write(const PeekLine& line, QTextDocument& document);
    // The line as it is read aloud: chips as their words.
    static QString spoken(const PeekLine& line);
};

} // namespace pinwick
