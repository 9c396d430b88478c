#pragma once

#include "model/Note.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <optional>

class QMimeData;

namespace pinwick {

// Copying card lines to the clipboard and reading them back. Pure value logic:
// the editor reads and writes the clipboard itself.
namespace Clipboard {

// Our own type: Markdown lines that paste back with their shapes and styles.
inline constexpr char cardLinesType[] = "com.tarnbrook.Pinwick.card-lines";
inline constexpr char htmlType[] = "text/html";
inline constexpr char stringType[] = "text/plain";

// The forms the editor writes and reads, in writing order.
QStringList formTypes();

// HTML longer than this many UTF-8 bytes is never read.
inline constexpr qsizetype htmlLimit = 1'000'000;

// A selection in card lines: line 0 is the title, offsets are UTF-16 units
// into the line's text; the end is exclusive.
struct Span {
    qsizetype startLine = 0;
    qsizetype startOffset = 0;
    qsizetype endLine = 0;
    qsizetype endOffset = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

struct Copy {
    QString text; // Markdown lines, or plain text within one line
    std::optional<QString> html; // absent within one line
    friend bool operator==(const Copy&, const Copy&) = default;
};

// Nothing for an empty or reversed span.
std::optional<Copy> copy(const Note& note, Span span);
// The lines moved up so that the shallowest item sits at level 0, then tidied.
QList<Line> fromTop(const QList<Line>& lines);
QString inlineHTML(const Line& line);
QString htmlList(const QList<Line>& lines);

// What the clipboard offers, read by the editor.
struct Offer {
    std::optional<QString> html;
    std::optional<QString> string;
    std::optional<QString> cardLines;
};

// Our type, then HTML holding a list, then plain text, then any HTML.
// Never an empty list.
std::optional<QList<Line>> lines(const Offer& offer);
QList<Line> ownLines(QStringView text);
QList<Line> textLines(QStringView text);
// One plain-text line with common list styles turned into card Markdown.
QString fileGrammar(QStringView line);

struct SplitRuns {
    QList<Run> head;
    QList<Run> tail;
};
SplitRuns split(const Line& line, qsizetype offset);

struct Pasted {
    Note note;
    qsizetype caretLine = 0; // 0 = title
    qsizetype caretOffset = 0; // UTF-16 units into that line
    friend bool operator==(const Pasted&, const Pasted&) = default;
};
// Splices non-empty pasted lines into the note at the span.
Pasted paste(const QList<Line>& pasted, const Note& note, Span span, Style typing);

// HTML clipboard data: UTF-16 when it starts with a byte-order mark, else UTF-8.
QString decodeHTMLData(const QByteArray& data);

// The clipboard's own forms, written and read through Qt's mime data.
void write(const Copy& copy, QMimeData& mime);
Offer offer(const QMimeData& mime);

} // namespace Clipboard

} // namespace pinwick
