/*
 * Reduces cards to a title and sections of plain lines that a writer can put out without knowing
 * about chips. The constructor sends each note through section(), which skips blank notes and
 * takes the heading and the body lines through the same two steps: spoken() swaps chips for button
 * names, then oneLine() flattens line breaks. It all works on copies, so the notes passed in stay
 * as they were.
 */
#include "documents/Document.h"

#include "model/ChipSpans.h"
#include "text/Text.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

std::optional<Document::Section> section(const Note& note)
{
    if (note.isBlank())
        return std::nullopt;

    Document::Section result;
    const QString heading = Document::heading(note.header);
    if (!heading.isEmpty())
        result.heading = heading;

    QList<Line> lines;
    lines.reserve(note.body.size());
    for (const Line& line : note.body) {
        QList<Run> runs = Document::spoken(line.runs());
        for (Run& run : runs)
            run.text = Document::oneLine(run.text);
        Line spoken(line.shape(), runs);
        // An empty list item says nothing; a blank text line is a paragraph break.
        if (spoken.shape().kind.isList() && spoken.isBlank())
            continue;
        lines.append(std::move(spoken));
    }

    const auto first = std::find_if(lines.cbegin(), lines.cend(), [](const Line& l) { return !l.isBlank(); });
    // Searching backwards, last.base() is one past the last non-blank line: blank, A, blank, B,
    // blank keeps indexes 1 to 3, so inner paragraph breaks survive.
    const auto last
        = std::find_if(lines.crbegin(), lines.crend(), [](const Line& l) { return !l.isBlank(); });
    // With no non-blank line, first is the end and last.base() the beginning, which is no valid
    // range to copy.
    if (first == lines.cend())
        lines.clear();
    else
        lines = QList<Line>(first, last.base());

    result.body = Note::tidied(lines);
    return result;
}

} // namespace

Document::Document(const QString& title, const QList<Note>& cards)
    : title(heading(title))
{
    for (const Note& note : cards) {
        if (auto s = section(note))
            sections.append(std::move(*s));
    }
}

QString Document::heading(const QString& title)
{
    QString joined;
    for (const Run& run : spoken({Run {title, Style::plain}}))
        joined += run.text;
    // Trimming comes last so that breaks at the ends, by now spaces, go too: "\n A\r\nB" gives "A
    // B".
    return text::trimSpacesAndTabs(oneLine(joined)).toString();
}

QList<Run> Document::spoken(const QList<Run>& runs)
{
    QString joined;
    for (const Run& run : runs)
        joined += run.text;
    // Chips are looked for in the joined text, since a style change may cut one into two runs.
    const ChipSpans chips(joined);
    if (chips.isEmpty())
        return runs;

    QList<Run> result;
    result.reserve(runs.size());
    qsizetype start = 0;
    for (const Run& run : runs) {
        const qsizetype end = start + run.text.size();
        qsizetype cursor = start;
        QString text;
        for (const ChipSpan& chip : chips) {
            const TextRange r = chip.range;
            // Half-open overlap test. With runs "ab" and "cd" and a chip at 1 to 3, the first run
            // becomes "a" and the name, the second "d".
            if (r.location >= end || r.end() <= start)
                continue;
            if (cursor < r.location)
                text += QStringView(joined).sliced(cursor, r.location - cursor);
            // A chip that spans two runs lands in the run where it starts.
            if (r.location >= start)
                text += Chip::buttonName(chip.code); // what a reader sees: the button's name
            cursor = std::min(end, r.end());
        }
        if (cursor < end)
            text += QStringView(joined).sliced(cursor, end - cursor);
        result.append(Run {text, run.style});
        start = end;
    }
    return result;
}

QString Document::oneLine(QStringView text)
{
    QString result;
    result.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!text::isLineBreak(c)) {
            result += c;
            continue;
        }
        if (c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n')
            ++i;
        result += u' ';
    }
    return result;
}

} // namespace pinwick
