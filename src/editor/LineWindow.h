#pragma once

#include <QList>
#include <QString>
#include <QStringView>
#include <QTextBlock>

#include <optional>

class QTextDocument;

namespace pinwick {

// A stretch of one card line around a place in the document, read across the joins between the line's
// pieces: what a character or a word is follows the line, never the piece. It grows on either side as a
// walk needs it, up to the line's ends.
class LineWindow {
public:
    LineWindow(const QTextDocument& document, int position);

    QStringView text() const { return m_text; }
    // Where the place it was made at lies in text().
    qsizetype at() const { return m_at; }
    bool startsLine() const { return m_startsLine; }
    bool endsLine() const { return m_endsLine; }
    // Takes at least `units` more of the line (or all that is left) before or after what it holds; false
    // when the line ends there. Growing before moves at() and every offset on.
    bool growBefore(qsizetype units);
    bool growAfter(qsizetype units);
    // The document position of an offset into text(). An offset at a join is the end of the piece before
    // it, or the start of the piece after it (`later`).
    int positionOf(qsizetype offset, bool later = false) const;

private:
    struct Piece {
        QTextBlock block;
        // Where the piece's part in the window starts: in the window, and in the block.
        qsizetype windowStart = 0;
        qsizetype blockStart = 0;
        qsizetype length = 0;
    };

    QList<Piece> m_pieces;
    QString m_text;
    qsizetype m_at = 0;
    bool m_startsLine = false;
    bool m_endsLine = false;
};

// Word steps over a card line as Qt's own editor takes them in a line of one block: a word is a run of
// units that are neither white space nor one of the marks between words, or a run of those marks; white
// space after a word (before one, going back) goes with it. Each gives the document position it ends at,
// or nothing at the line's end (start) where Qt's own step goes on to the next line (the one before).
namespace LineWords {

std::optional<int> next(const QTextDocument& document, int position);
std::optional<int> previous(const QTextDocument& document, int position);
// The word a double click at `position` selects, as anchor and position; nothing when it selects none.
std::optional<std::pair<int, int>> under(const QTextDocument& document, int position);

} // namespace LineWords

} // namespace pinwick
