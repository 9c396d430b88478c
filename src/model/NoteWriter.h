#pragma once

// The card's own Markdown: list markers, escapes at the start of a line,
// code blocks written as they stand, the title line, and the whole file of a
// note that has no file to keep the form of.

#include "model/InlineMarkdown.h"
#include "model/ListRules.h"
#include "model/Note.h"
#include "model/NoteReader.h"

#include <QList>
#include <QString>
#include <QStringView>

#include <optional>

namespace pinwick::CardMarkdown {

// The characters of a list marker: a file's own are kept where its lines
// are, since other programs start a new list where the bullet or the
// number's delimiter changes.
struct MarkerForm {
    char16_t bullet = u'-';
    char16_t delimiter = u'.';
    char16_t space = u' ';
    char16_t done = u'x'; // a done to-do's box: "[x]" or "[X]"
    friend bool operator==(const MarkerForm&, const MarkerForm&) = default;
};

// Indentation and marker.
void putMarker(MarkdownOut& out, const Line& line, std::optional<int> number, MarkerForm form = {});
// The marker alone, without indentation.
void putMarkerOnly(MarkdownOut& out, LineKind kind, std::optional<int> number, MarkerForm form);

bool isPlainText(const Line& line);

// How the writer wrote one body line.
struct WrittenLine {
    qsizetype contentAt = 0; // where the text after the marker starts
    bool whole = false; // code: the line's text as it stands
};

// Writes body lines in order. A code block (a fence line, plain text lines
// and the closing fence, or the end; or lines indented as code) goes out as
// it stands, as the reader reads it; a fence line whose block holds anything
// else is escaped.
class BodyWriter {
public:
    // `wholeFile` as for the reader.
    BodyWriter(const QList<Line>& lines, bool wholeFile)
        : m_lines(lines)
        , m_code(wholeFile)
        , m_wholeFile(wholeFile)
    { }

    // Writes line k; lines are written in order.
    WrittenLine put(MarkdownOut& out, qsizetype k);

private:
    // The last line of the code block that opens at k, or -1.
    qsizetype blockEnd(const Fence& fence, qsizetype k) const;

    const QList<Line>& m_lines;
    ListNumberer m_numberer;
    qsizetype m_wholeUntil = -1;
    IndentedCode m_code;
    bool m_wholeFile;
};

// Which body lines are code, written as they stand: a fence line and its
// block, or lines indented as code. Styling them would write markup into
// the code.
QList<bool> codeLines(const QList<Line>& body);

// A text line as the card writes it where no code block holds it: a fence
// or a leading mark escaped, so that it opens nothing.
QString writtenAsText(const Line& line);

// The line with a style that starts or ends inside a piece other programs
// keep whole (a code span, an address, a link's destination) spread over
// the whole piece: its marks go outside it, never into it.
Line withWholePieces(const Line& line);
// The note with every line so; nothing when no line changes.
std::optional<Note> withWholePieces(const Note& note);

// The note as a file written from it reads: styles over whole pieces, and
// no spaces that would be a hard break's marks.
Note asFileReads(const Note& note);

// The title line's text after "# ".
void putTitle(MarkdownOut& out, const QString& header);
QString titleText(const QString& header);

// The whole file of a note, in the card's form or in the given form (line
// ends, byte-order mark, front matter).
QString writeFile(const Note& note, const FileForm& form);

} // namespace pinwick::CardMarkdown
