/*
 * Turns Markdown into a card's title and lines, and back. Reading passes each body line through
 * BodyReader and then LevelTidier, and keeps the source with a snapshot of what it read as.
 * Writing leans on both: an unchanged note returns its source, one without a source is written
 * afresh, and any other is patched into its source. The static helpers do the same line work
 * without a file around it.
 */
#include "model/Note.h"

#include "model/FilePatch.h"
#include "model/InlineMarkdown.h"
#include "model/ListRules.h"
#include "model/NoteReader.h"
#include "model/NoteWriter.h"
#include "text/Text.h"

#include <QHash>

#include <utility>

namespace pinwick {

using namespace CardMarkdown;

Line::Line(LineShape shape, const QList<Run>& runs)
    : m_shape(shape)
{
    // No ends are stored here, since an empty list of ends already means one plain run.
    if (runs.size() == 1 && runs.first().style.isPlain()) {
        // The common case shares the caller's string.
        m_text = runs.first().text;
        return;
    }
    // Summing the sizes first lets the text be allocated once.
    qsizetype size = 0;
    for (const Run& run : runs)
        size += run.text.size();
    m_text.reserve(size);
    RunEnds ends;
    for (const Run& run : runs) {
        m_text += run.text;
        // The size after appending is where this run ends: "ab" and then "cde" give 2 and 5.
        ends.add(m_text, m_text.size(), run.style);
    }
    m_ends = ends.take();
}

// Nothing is checked here: the ends must rise and stay within the text, because forEachRun slices
// by them.
Line::Line(LineShape shape, QString text, QList<RunEnd> ends)
    : m_shape(shape)
    , m_text(std::move(text))
    , m_ends(std::move(ends))
{ }

QList<Run> Line::runs() const
{
    QList<Run> result;
    if (m_ends.isEmpty()) {
        if (!m_text.isEmpty())
            result.append(Run {m_text, Style::plain});
        return result;
    }
    result.reserve(m_ends.size());
    // Each run copies its stretch of the text, while the single plain run above shares the line's
    // string.
    forEachRun([&result](QStringView text, Style style) { result.append(Run {text.toString(), style}); });
    return result;
}

// The kind plays no part: a to-do or bullet holding only white space is blank too.
bool Line::isBlank() const
{
    return text::isAllWhiteSpace(m_text);
}

bool Note::isBlank() const
{
    if (!text::isAllWhiteSpace(header))
        return false;
    for (const Line& line : body) {
        if (!line.isBlank())
            return false;
    }
    return true;
}

// A temporary line does the conversion from ends to runs; its shape is dropped.
QList<Run> Note::parseInline(QStringView text)
{
    Inline read = readInline(text);
    return Line(LineShape {}, std::move(read.text), std::move(read.ends)).runs();
}

QList<Line> Note::bodyLines(const QList<QStringView>& lines)
{
    QList<Line> result;
    result.reserve(lines.size());
    // One reader serves all lines, as fences and depths carry over. With false, a first line "3.
    // x" is a numbered item; after a file's title it would be text.
    BodyReader reader(false);
    for (QStringView line : lines) {
        BodyLine body = reader.read(line);
        result.append(Line(body.shape, std::move(body.read.text), std::move(body.read.ends)));
    }
    return result;
}

QList<Line> Note::bodyLines(const QStringList& lines)
{
    // The views point into the caller's strings, which outlive this call.
    QList<QStringView> views;
    views.reserve(lines.size());
    for (const QString& line : lines)
        views.append(line);
    return bodyLines(views);
}

QList<Line> Note::tidied(const QList<Line>& lines)
{
    QList<Line> result = lines;
    LevelTidier tidier;
    // Only the shape is replaced, so text and styles stay as they were.
    for (Line& line : result)
        line.m_shape = tidier.next(line.m_shape);
    return result;
}

QStringList Note::markdownLines(const QList<Line>& lines)
{
    QStringList result;
    result.reserve(lines.size());
    BodyWriter writer(lines, false);
    for (qsizetype k = 0; k < lines.size(); ++k) {
        MarkdownOut out(MarkdownOut::most(lines[k]));
        writer.put(out, k);
        result.append(out.take());
    }
    return result;
}

Note Note::fromMarkdown(const QString& markdown)
{
    Note note;
    note.source = markdown;
    // The walk hands out the title first; only then may nextBody() be called.
    FileLineWalk walk(formOf(markdown).rest);
    note.header = readTitle(walk.next().text);
    // About a line per 32 units; a card of longer lines gives the room back.
    note.body.reserve(markdown.size() / 32 + 4);
    BodyReader reader(true);
    LevelTidier tidier;
    while (const std::optional<FileLine> line = walk.nextBody()) {
        BodyLine read = reader.read(line->text);
        // Made in place: the text and its ends move once.
        Line& added = note.body.emplaceBack();
        // The reader returns levels untidied, so they are limited here, in file order.
        added.m_shape = tidier.next(read.shape);
        added.m_text = std::move(read.read.text);
        added.m_ends = std::move(read.read.ends);
    }
    // A text of 3200 units reserves 104 places; if it holds 20 lines, 104 is over 48 and the spare
    // room is released.
    if (note.body.capacity() > 2 * note.body.size() + 8)
        note.body.squeeze();
    // The snapshot is built before asRead is set, so it holds no snapshot of its own. It shares
    // the source's buffer, which markdown() relies on.
    note.asRead = std::make_shared<const Note>(Note {note.header, note.body, note.source});
    return note;
}

QString Note::markdown() const
{
    // Comparing buffer address and size shows cheaply that the snapshot belongs to this source. An
    // equal text in another buffer only misses this shortcut.
    if (!source.isEmpty() && asRead && asRead->source.constData() == source.constData()
        && asRead->source.size() == source.size() && asRead->header == header && asRead->body == body)
        return source;
    // The writer keeps styles out of code spans and addresses line by line;
    // the patch compares lines as the file will read them.
    std::optional<Note> whole = withWholePieces(*this);
    if (source.isEmpty())
        return writeFile(whole ? *whole : *this, FileForm {});
    if (whole) {
        // A line as the file reads it keeps its bytes, marks and all: the
        // reading of the card's text alone may join what the file's marks part.
        const bool known = asRead && asRead->source.constData() == source.constData()
            && asRead->source.size() == source.size();
        // A snapshot of some other source would give the wrong lines, so the source is then read
        // again.
        const QList<Line> file = known ? asRead->body : fromMarkdown(source).body;
        // Looked up by text and not by index, since an edit may have moved lines.
        QMultiHash<QString, qsizetype> read;
        for (qsizetype k = 0; k < file.size(); ++k)
            read.insert(file[k].text(), k);
        for (qsizetype k = 0; k < body.size(); ++k) {
            if (whole->body[k] == body[k])
                continue;
            for (auto it = read.constFind(body[k].text()); it != read.cend() && it.key() == body[k].text();
                 ++it) {
                // Several lines can share a text, so shape and styles must match as well before
                // the line is put back as the card has it.
                if (file[*it] == body[k]) {
                    whole->body[k] = body[k];
                    break;
                }
            }
        }
    }
    return patchedFile(whole ? *whole : *this, source, earlier, earlierReads.get());
}

} // namespace pinwick
