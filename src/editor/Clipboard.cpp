#include "editor/Clipboard.h"

#include "editor/HTMLReader.h"
#include "model/NoteWriter.h"
#include "text/Text.h"

#include <QMimeData>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

// Gives the title the shape of a plain text line, so that spans, splitting and merging can treat
// it like a body line.
Line titleLine(const QString& header)
{
    return Line({LineKind::text(), {0}}, {{header, Style::plain}});
}

// The title is always there, so the list is never empty; pasting relies on that when it clamps a
// span to the last line.
QList<Line> allLines(const Note& note)
{
    QList<Line> all;
    all.reserve(note.body.size() + 1);
    all.append(titleLine(note.header));
    all.append(note.body);
    return all;
}

// The title line of a copy: the header with backslashes and stars escaped, unless the card reader
// would read that otherwise (a star escaped inside a code span stays escaped); then as a card file
// writes its title.
QString titleMarkdown(const QString& header)
{
    QString escaped = header;
    // Backslashes go first: the other way round, the backslash added before a star would itself be
    // doubled, and a*b would come out with two of them.
    escaped.replace(u'\\', u"\\\\"_s);
    escaped.replace(u'*', u"\\*"_s);
    escaped.prepend(u"# "_s);
    if (Note::fromMarkdown(escaped).header == header)
        return escaped;
    return u"# "_s + CardMarkdown::titleText(header);
}

// Quotes stay as they are, because the result is only placed between tags and not inside
// attributes.
QString escapeHTML(QStringView text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        switch (c.unicode()) {
        case u'&':
            out += u"&amp;"_s;
            break;
        case u'<':
            out += u"&lt;"_s;
            break;
        case u'>':
            out += u"&gt;"_s;
            break;
        default:
            out += c;
        }
    }
    return out;
}

bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Counts the bytes without encoding the text. A surrogate pair makes one four-byte character and
// is stepped over as a whole; a lone surrogate counts as three.
qsizetype utf8Length(QStringView s)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80)
            n += 1;
        else if (c < 0x800)
            n += 2;
        else if (QChar::isHighSurrogate(c) && i + 1 < s.size() && QChar::isLowSurrogate(s[i + 1].unicode())) {
            n += 4;
            ++i;
        } else
            n += 3;
    }
    return n;
}

// HTML above the limit is treated as absent, so reading falls back to the other forms. The view
// points into the caller's string, which must outlive it.
std::optional<QStringView> usableHTML(const std::optional<QString>& html)
{
    if (!html || utf8Length(*html) > Clipboard::htmlLimit)
        return std::nullopt;
    return QStringView(*html);
}

// Moves a pasted list line in by the target line's level and holds it within 0..2: level 2 pasted
// at base 1 would be 3 and stays at 2. Text lines sit at 0 whatever the base.
Level shifted(const Line& line, int base)
{
    if (line.shape().kind.isText())
        return {0};
    return {std::clamp(line.shape().level.rawValue + base, 0, 2)};
}

// Grapheme clusters of one run's text, as views.
QList<QStringView> clusters(QStringView s)
{
    QList<QStringView> out;
    const QList<qsizetype> bounds = text::graphemeBoundaries(s);
    for (qsizetype i = 0; i + 1 < bounds.size(); ++i)
        out.append(s.sliced(bounds[i], bounds[i + 1] - bounds[i]));
    return out;
}

} // namespace

QStringList Clipboard::formTypes()
{
    return {
        QString::fromLatin1(cardLinesType), QString::fromLatin1(htmlType), QString::fromLatin1(stringType)};
}

// Within one line the exact characters are copied, without HTML. Across lines whole lines are
// taken: the start offset is not used, and the end offset only decides whether the last line
// counts.
std::optional<Clipboard::Copy> Clipboard::copy(const Note& note, Span span)
{
    // Pairs compare by line and then by offset, so an empty or reversed span gives no copy. It
    // also makes the two bounds tested below enough for both ends.
    if (std::pair(span.startLine, span.startOffset) >= std::pair(span.endLine, span.endOffset))
        return std::nullopt;
    const QList<Line> all = allLines(note);
    if (span.startLine < 0 || span.endLine >= all.size())
        return std::nullopt;

    if (span.startLine == span.endLine) {
        const QString text = all[span.startLine].text();
        // Offsets past the text are pulled in, and the end never falls before the start: 3..9 in a
        // text of five characters copies 3..5.
        const qsizetype from = std::clamp<qsizetype>(span.startOffset, 0, text.size());
        const qsizetype to = std::clamp<qsizetype>(span.endOffset, from, text.size());
        return Copy {text.sliced(from, to - from), std::nullopt};
    }

    const qsizetype endLine = span.endOffset == 0 ? span.endLine - 1 : span.endLine;
    QList<Line> copied;
    for (qsizetype i = std::max<qsizetype>(span.startLine, 1); i <= endLine; ++i)
        copied.append(all[i]);
    const QList<Line> lines = fromTop(copied);

    QStringList textLines;
    QString html = u"<meta charset=\"utf-8\">"_s;
    if (span.startLine == 0) {
        textLines.append(titleMarkdown(note.header));
        html += u"<h1>"_s + escapeHTML(note.header) + u"</h1>"_s;
    }
    textLines.append(Note::markdownLines(lines));
    html += htmlList(lines);
    // Ending at the start of a line takes the break before it, as in any
    // text editor: pasted at a line's start, the lines stay whole.
    if (span.endOffset == 0)
        textLines.append(QString());
    return Copy {textLines.join(u'\n'), html};
}

// Moves the lines out until the shallowest list line stands at level 0, keeping their depth
// relative to each other: levels 1, 2, 1 become 0, 1, 0. Text lines have no say in the shift.
QList<Line> Clipboard::fromTop(const QList<Line>& lines)
{
    // -1 means that no list line has been seen yet; without one, the shift becomes 0.
    int shift = -1;
    for (const Line& line : lines) {
        if (line.shape().kind.isList())
            shift = shift < 0 ? line.shape().level.rawValue : std::min(shift, line.shape().level.rawValue);
    }
    shift = std::max(shift, 0);
    QList<Line> moved;
    moved.reserve(lines.size());
    for (const Line& line : lines) {
        const LineKind kind = line.shape().kind;
        const int level = kind.isText() ? 0 : std::clamp(line.shape().level.rawValue - shift, 0, 2);
        moved.append(Line({kind, {level}}, line.runs()));
    }
    return Note::tidied(moved);
}

// HTML collapses runs of spaces and drops them at the edges, so a space that is first, last or
// follows another is written as a non-breaking one: two spaces between a and b become a plain and
// a non-breaking one. Index and total count over the whole line, so a space at the edge of a run
// in mid-line is not taken for one at the line's edge.
QString Clipboard::inlineHTML(const Line& line)
{
    // The clusters below are views into these runs.
    const QList<Run> runs = line.runs();
    QList<QList<QStringView>> perRun;
    qsizetype total = 0;
    for (const Run& run : runs) {
        perRun.append(clusters(run.text));
        total += perRun.last().size();
    }
    QString out;
    qsizetype index = 0;
    bool previousIsSpace = false;
    for (qsizetype r = 0; r < runs.size(); ++r) {
        QString piece;
        for (QStringView c : perRun[r]) {
            const bool isSpace = c == u" ";
            if (isSpace)
                piece += (index == 0 || index == total - 1 || previousIsSpace) ? u"&nbsp;"_s : u" "_s;
            else
                piece += escapeHTML(c);
            previousIsSpace = isSpace;
            ++index;
        }
        const Style style = runs[r].style;
        // Italic is wrapped first, so a run with both styles has its italic tag inside the bold
        // one.
        if (style.contains(Style::italic))
            piece = u"<i>"_s + piece + u"</i>"_s;
        if (style.contains(Style::bold))
            piece = u"<b>"_s + piece + u"</b>"_s;
        out += piece;
    }
    return out;
}

// `open` is the stack of lists still open, each with its last item open too, so that a deeper list
// nests inside its parent's item. Items a, b, c at levels 0, 1, 0 give a list whose first item
// holds a and the list with b, followed by c. A list is opened only when exactly `level` are open,
// so a line may go at most one level deeper than the one before.
QString Clipboard::htmlList(const QList<Line>& lines)
{
    QStringList open;
    QString out;
    auto closeOne = [&] { out += u"</li></"_s + open.takeLast() + u'>'; };
    for (const Line& line : lines) {
        const LineKind kind = line.shape().kind;
        if (kind.isText()) {
            while (!open.isEmpty())
                closeOne();
            out += u"<p>"_s + inlineHTML(line) + u"</p>"_s;
            continue;
        }
        const qsizetype level = std::clamp(line.shape().level.rawValue, 0, 2);
        const QString tag = kind.which() == LineKind::Case::numbered ? u"ol"_s : u"ul"_s;
        while (open.size() > level + 1)
            closeOne();
        // At the same depth, a list of the same tag only closes its last item. A change between
        // numbered and unnumbered closes the list, and the next step opens a new one.
        if (open.size() == level + 1) {
            if (open.last() == tag) {
                out += u"</li>"_s;
            } else {
                while (open.size() > level)
                    closeOne();
            }
        }
        if (open.size() == level) {
            open.append(tag);
            out += u'<' + tag + u'>';
        }
        out += u"<li>"_s;
        if (kind.isTodo())
            out += kind.done() ? u"<input type=\"checkbox\" disabled checked> "_s
                               : u"<input type=\"checkbox\" disabled> "_s;
        out += inlineHTML(line);
    }
    while (!open.isEmpty())
        closeOne();
    return out;
}

// Picks the form to read: our own lines first, then HTML that holds list items, then plain text,
// and other HTML only when there is no text. HTML that yields no lines falls through to the next
// form.
std::optional<QList<Line>> Clipboard::lines(const Offer& offer)
{
    if (offer.cardLines && !offer.cardLines->isEmpty())
        return ownLines(*offer.cardLines);
    const std::optional<QStringView> html = usableHTML(offer.html);
    if (html) {
        // The character after the tag name keeps longer names that begin alike, such as link, from
        // counting as a list item.
        static const QRegularExpression listItem(u"<li[\\s/>]"_s,
            QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
        if (listItem.match(*html).hasMatch()) {
            const QList<Line> read = HTMLReader::lines(*html);
            if (!read.isEmpty())
                return fromTop(read);
        }
    }
    if (offer.string && !offer.string->isEmpty())
        return fromTop(textLines(*offer.string));
    if (html) {
        const QList<Line> read = HTMLReader::lines(*html);
        if (!read.isEmpty())
            return fromTop(read);
    }
    return std::nullopt;
}

// A first piece that starts with a hash is the copied title and comes back as the first line; the
// rest are body lines. Levels are left as written, since the copy has already moved them to the
// top.
QList<Line> Clipboard::ownLines(QStringView text)
{
    const QList<QStringView> pieces = text::splitLines(text);
    if (!pieces.isEmpty() && pieces.first().startsWith(u'#')) {
        QList<Line> result {titleLine(Note::fromMarkdown(pieces.first()).header)};
        result.append(Note::bodyLines(pieces.mid(1)));
        return result;
    }
    return Note::bodyLines(pieces);
}

QList<Line> Clipboard::textLines(QStringView text)
{
    QList<QStringView> pieces = text::splitLines(text);
    // A closing newline leaves an empty last piece. Without it, one line copied with its break
    // still counts as a single line.
    if (pieces.size() > 1 && pieces.last().isEmpty())
        pieces.removeLast();
    // Several lines are read as card markdown, a single one literally: "- milk" alone keeps its
    // dash as text, but becomes a list item when another line follows.
    if (pieces.size() > 1) {
        QStringList normalised;
        normalised.reserve(pieces.size());
        for (QStringView piece : pieces)
            normalised.append(fileGrammar(piece));
        return Note::bodyLines(normalised);
    }
    return {Line({LineKind::text(), {0}}, {{pieces.value(0).toString(), Style::plain}})};
}

// Rewrites the marks common in other programs into those of a card file, one line at a time. A
// line that matches none of the forms is returned unchanged.
QString Clipboard::fileGrammar(QStringView line)
{
    qsizetype start = 0;
    while (start < line.size() && isBlank(line[start]))
        ++start;
    const QStringView indent = line.first(start);
    const QStringView rest = line.sliced(start);

    static const QStringView bulletMarks = u"-*•◦▪·‣";
    // The blank after the mark is required, so "• milk" becomes "- milk" while "*word*" is left
    // alone.
    if (rest.size() >= 2 && bulletMarks.contains(rest[0]) && isBlank(rest[1]))
        return indent.toString() + u"- "_s + rest.sliced(2).toString();

    qsizetype digits = 0;
    while (digits < rest.size() && text::isAsciiDigit(rest[digits]))
        ++digits;
    // "3) eggs" becomes "3. eggs", but "3.5 litres" stays, having no blank after the point. The
    // length test comes first so that the character after the mark exists.
    if (digits > 0 && digits + 1 < rest.size() && (rest[digits] == u'.' || rest[digits] == u')')
        && isBlank(rest[digits + 1]))
        return indent.toString() + rest.first(digits).toString() + u". "_s
            + rest.sliced(digits + 2).toString();

    qsizetype hashes = 0;
    while (hashes < rest.size() && rest[hashes] == u'#')
        ++hashes;
    // One to six hashes and a blank make a heading, which becomes a text line: its marks and
    // indent are dropped, its inline styles are parsed and written out again. "#tag" has no blank
    // and stays.
    if (hashes >= 1 && hashes <= 6 && hashes < rest.size() && isBlank(rest[hashes])) {
        const Line heading({LineKind::text(), {0}}, Note::parseInline(rest.sliced(hashes + 1)));
        return Note::markdownLines({heading}).value(0);
    }
    return line.toString();
}

// Cuts the runs at a text offset, and both halves of a divided run keep its style. Runs "ab" and
// "cd" cut at 3 give "ab", "c" before and "d" after.
Clipboard::SplitRuns Clipboard::split(const Line& line, qsizetype offset)
{
    SplitRuns parts;
    qsizetype at = 0;
    for (const Run& run : line.runs()) {
        const qsizetype end = at + run.text.size();
        if (end <= offset)
            parts.head.append(run);
        else if (at >= offset)
            parts.tail.append(run);
        else {
            parts.head.append({run.text.first(offset - at), run.style});
            parts.tail.append({run.text.sliced(offset - at), run.style});
        }
        at = end;
    }
    return parts;
}

// Replaces the span with the pasted lines. The text before the span on its first line and after it
// on its last line survives as `head` and `tail`, and is joined to the first and last pasted lines
// or kept around them.
Clipboard::Pasted Clipboard::paste(const QList<Line>& pasted, const Note& note, Span span, Style typing)
{
    const QList<Line> all = allLines(note);
    if (pasted.isEmpty())
        return {note, 0, 0};
    // A span outside the note is clamped to it rather than trusted.
    const qsizetype last = all.size() - 1;
    span.startLine = std::clamp<qsizetype>(span.startLine, 0, last);
    span.endLine = std::clamp<qsizetype>(span.endLine, span.startLine, last);
    span.startOffset = std::clamp<qsizetype>(span.startOffset, 0, all[span.startLine].text().size());
    span.endOffset = std::clamp<qsizetype>(span.endOffset, 0, all[span.endLine].text().size());
    // On a single line, an end before the start collapses to a plain insertion, so no text ends up
    // in both head and tail.
    if (span.startLine == span.endLine)
        span.endOffset = std::max(span.endOffset, span.startOffset);

    const QList<Run> head = split(all[span.startLine], span.startOffset).head;
    const QList<Run> tail = split(all[span.endLine], span.endOffset).tail;
    const LineShape target = all[span.startLine].shape();
    const int base = target.level.rawValue;
    const bool intoTitle = span.startLine == 0;

    QList<Line> result = all.first(span.startLine);
    qsizetype caretLine = span.startLine;
    qsizetype caretOffset = 0;
    auto textLength = [](const QList<Run>& runs) {
        qsizetype n = 0;
        for (const Run& run : runs)
            n += run.text.size();
        return n;
    };

    // A single pasted line brings only its characters: the target keeps its shape, and the style
    // is the typing one, or plain in the title. After a head of two characters, pasting three puts
    // the caret at 5.
    if (pasted.size() == 1) {
        const QString text = pasted.first().text();
        QList<Run> runs = head;
        runs.append({text, intoTitle ? Style::plain : typing});
        runs.append(tail);
        result.append(Line(target, runs));
        caretOffset = textLength(head) + text.size();
    } else {
        // Lines that end with their break (an empty last line) go in whole
        // before the rest of the line, which keeps its shape.
        const Line& lastLine = pasted.last();
        const bool endsWithBreak = lastLine.shape().kind.isText() && lastLine.text().isEmpty();
        const Line& first = pasted.first();
        // The target keeps its shape when it is the title, has text before the span, or has text
        // after it that the paste does not push down by a closing break. Otherwise the first
        // pasted line takes its place with its own kind, moved in by the target's level.
        if (intoTitle || !head.isEmpty() || (!tail.isEmpty() && !endsWithBreak))
            result.append(Line(target, head + first.runs()));
        else
            result.append(Line({first.shape().kind, shifted(first, base)}, first.runs()));
        for (qsizetype i = 1; i + 1 < pasted.size(); ++i)
            result.append(Line({pasted[i].shape().kind, shifted(pasted[i], base)}, pasted[i].runs()));
        // Text cut from the title cannot take the title's shape into the body, so there it joins
        // the last pasted line instead.
        if (endsWithBreak && span.endLine > 0)
            result.append(Line(all[span.endLine].shape(), tail));
        else
            result.append(Line({lastLine.shape().kind, shifted(lastLine, base)}, lastLine.runs() + tail));
        caretLine = result.size() - 1;
        // The caret lands after the pasted text and before the tail: a last line "cd" joined to
        // "ef" puts it at 2. After a closing break it is 0, the start of the remaining text.
        caretOffset = textLength(lastLine.runs());
    }
    result.append(all.mid(span.endLine + 1));

    Note out;
    // The title holds text only, so styles brought by the first line are dropped.
    out.header = result.first().text();
    out.body = Note::tidied(result.mid(1));
    return {out, caretLine, caretOffset};
}

// A byte order mark at the start selects UTF-16 in its byte order; anything else is read as UTF-8.
// UTF-16 with an odd byte count or a decoding error gives an empty string rather than damaged
// text.
QString Clipboard::decodeHTMLData(const QByteArray& data)
{
    const auto bytes = QByteArrayView(data);
    std::optional<QStringDecoder::Encoding> utf16;
    if (bytes.startsWith("\xFF\xFE"))
        utf16 = QStringDecoder::Utf16LE;
    else if (bytes.startsWith("\xFE\xFF"))
        utf16 = QStringDecoder::Utf16BE;
    if (utf16) {
        if (bytes.size() % 2 != 0)
            return {};
        QStringDecoder decoder(*utf16, QStringDecoder::Flag::Stateless);
        // Qt decodes when the result is turned into a string, so the text must be built before the
        // decoder is asked for errors.
        QString text = decoder.decode(bytes.sliced(2));
        return decoder.hasError() ? QString() : text;
    }
    return QString::fromUtf8(data);
}

void Clipboard::write(const Copy& copy, QMimeData& mime)
{
    // Only a copy across lines has HTML, and only then is our own type written too. A copy from
    // within one line goes out as plain text and is read back as characters.
    if (copy.html) {
        mime.setData(QString::fromLatin1(cardLinesType), copy.text.toUtf8());
        mime.setHtml(*copy.html);
    }
    mime.setText(copy.text);
}

// Forms that are missing stay unset, which lets the reading step tell them from the ones present
// and move on to the next.
Clipboard::Offer Clipboard::offer(const QMimeData& mime)
{
    Offer offer;
    if (mime.hasFormat(QString::fromLatin1(htmlType)))
        offer.html = decodeHTMLData(mime.data(QString::fromLatin1(htmlType)));
    if (mime.hasText())
        offer.string = mime.text();
    if (mime.hasFormat(QString::fromLatin1(cardLinesType)))
        offer.cardLines = QString::fromUtf8(mime.data(QString::fromLatin1(cardLinesType)));
    return offer;
}

} // namespace pinwick
