#include "model/NoteWriter.h"

#include <QSet>

#include <algorithm>

namespace pinwick::CardMarkdown {

namespace {

// Where a backslash keeps the start of a line's text from reading as the
// start of a block (a heading, a quote, a list item, a rule, a code block),
// here or in other Markdown programs; -1 when nothing there would.
qsizetype blockMarkAt(QStringView rest)
{
    if (rest.isEmpty())
        return -1;
    const auto onlyOf = [](QStringView s, QStringView units) {
        return std::all_of(s.begin(), s.end(), [units](QChar c) { return units.contains(c); });
    };
    const auto spaceOrEnd
        = [rest](qsizetype at) { return at == rest.size() || rest[at] == u' ' || rest[at] == u'\t'; };
    switch (rest[0].unicode()) {
    case u'#':
    case u'>':
        return 0;
    case u'-':
        return spaceOrEnd(1) || onlyOf(rest, u"- \t") ? 0 : -1;
    case u'+':
    case u'*':
        return spaceOrEnd(1) ? 0 : -1;
    case u'=':
        return onlyOf(rest.sliced(runOf(rest, 0, u'=')), u" \t") ? 0 : -1;
    case u'`':
    case u'~':
        return fenceOpening(rest) ? 0 : -1;
    default:
        break;
    }
    qsizetype digits = 0;
    while (digits < rest.size() && text::isAsciiDigit(rest[digits]))
        ++digits;
    if (digits > 0 && digits < rest.size() && (rest[digits] == u'.' || rest[digits] == u')')
        && spaceOrEnd(digits + 1))
        return digits;
    return -1;
}

// Whether a line's content as written would read back as other text: a
// code span or an address that crosses a run's end, or a backslash that ends
// an address written whole, which would read as a hard break.
[[gnu::noinline]] bool readsOtherwise(QStringView written, const Line& line, const LineContext& context)
{
    if (line.text().endsWith(u'\\') && written.endsWith(u'\\') && hardBreakAt(written) >= 0)
        return true;
    return context.check && Note::parseInline(written) != line.runs();
}

// `marks`: the line holds a unit the writer may escape; most hold none, and their runs go over as they stand.
void putContent(MarkdownOut& out, const Line& line, LineContext& context, bool marks)
{
    if (!marks) {
        line.forEachRun([&out](QStringView text, Style style) { out.putRunWhole(text, style); });
        return;
    }
    line.forEachRun([&](QStringView text, Style style) { out.putRun(text, style, context); });
}

// Whether a styled line holds what may start a piece kept whole; most hold none.
bool mayHoldWholePiece(const Line& line)
{
    // A piece is cut only by the end of a run that another follows.
    if (line.runEnds().size() < 2)
        return false;
    const QString& text = line.text();
    const qsizetype size = text.size();
    for (qsizetype i = text::indexOfAny<u'`', u'<', u':', u'.', u']', u'@'>(text, 0); i < size;
         i = text::indexOfAny<u'`', u'<', u':', u'.', u']', u'@'>(text, i + 1)) {
        const QChar c = text[i];
        if (c == u'`' || c == u'<' || c == u'@')
            return true;
        if (c == u']' && i + 1 < size && text[i + 1] == u'(')
            return true;
        if (c == u':' && i + 2 < size && text[i + 1] == u'/' && text[i + 2] == u'/')
            return true;
        if (c == u'.' && i >= 3 && QStringView(text).sliced(i - 3, 3) == u"www")
            return true;
    }
    return false;
}

// A link as other programs read it, "[text](destination "title")", or an
// image's "![…](…)": its ends, and where its text starts and ends.
struct Link {
    qsizetype start = 0;
    qsizetype textStart = 0;
    qsizetype textEnd = 0; // the "]"
    qsizetype end = 0;
    bool labelText = false; // its text is its label: "[label]" or "[label][]"
};

QList<Link> linksIn(QStringView s)
{
    QList<Link> links;
    qsizetype from = 0;
    for (qsizetype close = s.indexOf(u"]("); close >= 0; close = s.indexOf(u"](", close + 1)) {
        // The "[" that opens its text: the nearest one before it that no "]" closes.
        qsizetype open = -1;
        int depth = 0;
        for (qsizetype i = close - 1; i >= from && open < 0; --i) {
            if (s[i] == u']')
                ++depth;
            else if (s[i] == u'[' && depth-- == 0)
                open = i;
        }
        const qsizetype end = open < 0 ? -1 : linkTailEnd(s, close + 1);
        if (end < 0)
            continue;
        links.append({open > 0 && s[open - 1] == u'!' ? open - 1 : open, open + 1, close, end});
        from = end;
        close = end - 1;
    }
    return links;
}

// A link label as other programs match it: case folded, its white space
// runs one space, none at its ends.
QString normalLabel(QStringView label)
{
    return label.toString().simplified().toCaseFolded();
}

// The "]" that closes a bracket opened at `open`, with no bracket between, or -1.
qsizetype closingBracket(QStringView s, qsizetype open)
{
    for (qsizetype i = open + 1; i < s.size(); ++i) {
        if (s[i] == u'[')
            return -1;
        if (s[i] == u']')
            return i;
    }
    return -1;
}

bool isLabel(QStringView label)
{
    return label.size() <= 999
        && std::any_of(label.begin(), label.end(), [](QChar c) { return !isWhiteUnit(c); });
}

// The labels that "[label]: destination" lines of a card define: a line of
// its own after an empty line, the title or another such line.
QSet<QString> linkLabels(const QList<Line>& body)
{
    QSet<QString> labels;
    bool startsBlock = true;
    for (const Line& line : body) {
        const QString& text = line.text();
        const bool isText = line.shape().kind.isText();
        bool defines = false;
        if (isText && startsBlock) {
            const Indentation ind = indentation(text);
            if (ind.columns < 4 && ind.rest.startsWith(u'[')) {
                const qsizetype close = closingBracket(ind.rest, 0);
                const QStringView label = close > 0 ? ind.rest.sliced(1, close - 1) : QStringView();
                if (close > 0 && close + 1 < ind.rest.size() && ind.rest[close + 1] == u':' && isLabel(label)
                    && !indentation(ind.rest.sliced(close + 2)).rest.isEmpty()) {
                    labels.insert(normalLabel(label));
                    defines = true;
                }
            }
        }
        startsBlock = defines || (isText && indentation(text).rest.isEmpty());
    }
    return labels;
}

// Reference links, "[text][label]", "[label][]" and "[label]", whose label
// the card defines; images too.
QList<Link> referenceLinksIn(QStringView s, const QSet<QString>& labels)
{
    QList<Link> links;
    // A backslash in the card's text is written escaped, so the bracket after it still opens a link.
    for (qsizetype open = s.indexOf(u'['); open >= 0; open = s.indexOf(u'[', open + 1)) {
        const qsizetype close = closingBracket(s, open);
        if (close < 0)
            continue;
        const qsizetype start = open > 0 && s[open - 1] == u'!' ? open - 1 : open;
        const QStringView text = s.sliced(open + 1, close - open - 1);
        if (close + 1 < s.size() && s[close + 1] == u'(')
            continue; // an inline link's text
        if (close + 1 < s.size() && s[close + 1] == u'[') {
            const qsizetype end = closingBracket(s, close + 1);
            if (end > 0) {
                const QStringView label = end == close + 2 ? text : s.sliced(close + 2, end - close - 2);
                if (isLabel(label) && labels.contains(normalLabel(label))) {
                    links.append({start, open + 1, close, end + 1, end == close + 2});
                    open = end;
                    continue;
                }
            }
        }
        if (isLabel(text) && labels.contains(normalLabel(text))) {
            links.append({start, open + 1, close, close + 1, true});
            open = close;
        }
    }
    return links;
}

// The cell borders of a table row: its bars that no backslash escapes.
QList<qsizetype> cellBorders(QStringView s)
{
    QList<qsizetype> bars;
    for (qsizetype i = s.indexOf(u'|'); i >= 0; i = s.indexOf(u'|', i + 1)) {
        if (i == 0 || s[i - 1] != u'\\')
            bars.append(i);
    }
    return bars;
}

// A table's delimiter row: "|---|:--:|", with a bar and a dash.
bool isDelimiterRow(QStringView s)
{
    // Most lines fail at their first unit, even before trimming.
    const auto fails = [](QChar c) { return c != u'|' && c != u'-' && c != u':'; };
    if (!s.isEmpty() && !s[0].isSpace() && fails(s[0]))
        return false;
    s = s.trimmed();
    if (s.isEmpty() || fails(s[0]))
        return false;
    if (!s.contains(u'|') || !s.contains(u'-'))
        return false;
    return std::all_of(s.begin(), s.end(),
        [](QChar c) { return c == u'|' || c == u'-' || c == u':' || c == u' ' || c == u'\t'; });
}

// Each unit's style.
QList<Style> stylesOf(const Line& line)
{
    QList<Style> styles(line.text().size(), Style::plain);
    qsizetype start = 0;
    for (const Line::RunEnd& end : line.runEnds()) {
        std::fill(styles.begin() + start, styles.begin() + end.at(), end.style());
        start = end.at();
    }
    return styles;
}

Line withStyles(const Line& line, const QList<Style>& styles)
{
    const QString& text = line.text();
    QList<Run> runs;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i;
        while (j < text.size() && styles[j] == styles[i])
            ++j;
        runs.append({text.sliced(i, j - i), styles[i]});
        i = j;
    }
    return Line(line.shape(), runs);
}

// A table row with its cell borders plain: other programs read a style
// only inside a cell, so its marks stay inside each cell.
Line withStylesInCells(const Line& line)
{
    if (line.runEnds().isEmpty())
        return line;
    QList<Style> styles = stylesOf(line);
    bool changed = false;
    for (const qsizetype bar : cellBorders(line.text())) {
        changed = changed || !styles[bar].isPlain();
        styles[bar] = Style::plain;
    }
    return changed ? withStyles(line, styles) : line;
}

} // namespace

void putMarker(MarkdownOut& out, const Line& line, std::optional<int> number, MarkerForm form)
{
    const LineKind kind = line.shape().kind;
    if (kind.isList())
        out.putSpaces(4 * std::clamp(line.shape().level.rawValue, 0, 2));
    putMarkerOnly(out, kind, number, form);
}

namespace {

// Written before every line, so inline here.
[[gnu::always_inline]] inline void putMarkerOnlyHere(
    MarkdownOut& out, LineKind kind, std::optional<int> number, MarkerForm form)
{
    switch (kind.which()) {
    case LineKind::Case::todo:
        out.put(form.bullet);
        out.put(form.space);
        out.put(u'[');
        out.put(kind.done() ? form.done : u' ');
        out.put(u"] ");
        break;
    case LineKind::Case::bullet:
        out.put(form.bullet);
        out.put(form.space);
        break;
    case LineKind::Case::numbered:
        out.putNumber(number.value_or(1));
        out.put(form.delimiter);
        out.put(form.space);
        break;
    case LineKind::Case::text:
        break;
    }
}

} // namespace

void putMarkerOnly(MarkdownOut& out, LineKind kind, std::optional<int> number, MarkerForm form)
{
    putMarkerOnlyHere(out, kind, number, form);
}

namespace {

// Writes one line; gives where the text after the marker starts. `count`, in
// a card file: the number an item at the top level would get here, as the
// reader counts; 1 when the line follows a text line or starts the body
// (`afterText`), where an item at any indentation starts a list. A text
// line's leading number that would not count reads back as text, and is
// written as it stands. `codePlace`: a text line where indented code would
// be, which a star left as written would make code.
qsizetype putLine(MarkdownOut& out, const Line& given, std::optional<int> number,
    std::optional<int> count = {}, bool afterText = false, bool codePlace = false)
{
    // In a card file styles never write their marks into a code span or an
    // address, which only a line holding a mark can have.
    const bool marks = nextWriterMark(given.text(), 0) < given.text().size();
    std::optional<Line> whole;
    // A line holding no mark holds no "`", "<", ":", "." or "]", so no piece.
    if (count && marks && mayHoldWholePiece(given))
        whole = withWholePieces(given);
    const Line& line = whole ? *whole : given;
    out.makeRoomFor(line);
    const LineKind kind = line.shape().kind;
    if (kind.isList())
        out.putSpaces(4 * std::clamp(line.shape().level.rawValue, 0, 2));
    putMarkerOnlyHere(out, kind, number, {});
    const qsizetype contentStart = out.size();
    LineContext context(line.text());
    putContent(out, line, context, marks);
    // A backslash is a mark, so only a line that holds one can end in it.
    if ((context.check || (marks && line.text().endsWith(u'\\')))
        && (readsOtherwise(out.written(contentStart), line, context)
            || (codePlace && readsAsCode(out.written(contentStart))))) {
        // A code span or an address would not read back as the runs it
        // belongs to (it crosses a run's end), or its stars would make the
        // line code: write every mark escaped.
        out.truncate(contentStart);
        context.whole = false;
        putContent(out, line, context, marks);
    }
    if (kind.isTodo())
        return contentStart; // after a box, the text is only ever text
    const QStringView content = out.written(contentStart);
    if (!kind.isText() && startsWithBox(content)) {
        // Keep a bracketed text from reading back as a checkbox.
        out.insert(contentStart, u'\\');
        return contentStart;
    }
    const Indentation ind = indentation(content);
    qsizetype at = blockMarkAt(ind.rest);
    if (at >= 0 && count && kind.isText() && (afterText || ind.columns == 0)) {
        // Its number stays as written: other programs see the same text, or a list from that number.
        const KindAndText kt = lineKind(ind.rest);
        if (kt.kind.isNumbered() && kt.number != *count && *count <= 1)
            at = -1;
    }
    if (at >= 0)
        out.insert(out.size() - ind.rest.size() + at, u'\\');
    return contentStart;
}

} // namespace

bool isPlainText(const Line& line)
{
    if (!line.shape().kind.isText())
        return false;
    bool plain = true;
    line.forEachRun([&plain](QStringView, Style style) { plain = plain && style.isPlain(); });
    return plain;
}

// A line of a code block goes out as it stands; any other is written with
// the number the reader will count for it.
WrittenLine BodyWriter::put(MarkdownOut& out, qsizetype k)
{
    const Line& line = m_lines[k];
    ListNumberer top = m_numberer;
    const int count = top.next({LineKind::numbered(), Level {0}}).value_or(1);
    const std::optional<int> number = m_numberer.next(line.shape());
    const bool isText = line.shape().kind.isText();
    const Indentation ind = isText ? indentation(line.text()) : Indentation {};
    const bool codePlace = k > m_wholeUntil && isText && m_code.holds(ind);
    const bool code = codePlace && isPlainText(line) && readsAsCode(line.text());
    if (!code && k > m_wholeUntil && isText && mayOpenFence(ind.rest) && isPlainText(line)) {
        if (const Fence fence = fenceOpening(line.text()))
            m_wholeUntil = blockEnd(fence, k);
    }
    WrittenLine written;
    const qsizetype start = out.size();
    if (code || k <= m_wholeUntil) {
        out.makeRoomFor(line);
        out.putWhole(line.text());
        written.whole = true;
    } else {
        const bool afterText = k == 0 || m_lines[k - 1].shape().kind.isText();
        const qsizetype contentStart = m_wholeFile
            ? putLine(out, line, number, afterText ? 1 : count, afterText, codePlace)
            : putLine(out, line, number, {}, false, codePlace);
        written.contentAt = contentStart - start;
    }
    m_code.passed(isText ? ind : Indentation {0, u"-"}, !isText, code);
    return written;
}

qsizetype BodyWriter::blockEnd(const Fence& fence, qsizetype k) const
{
    for (qsizetype j = k + 1; j < m_lines.size(); ++j) {
        if (!isPlainText(m_lines[j]))
            return -1;
        if (closes(fence, m_lines[j].text()))
            return j;
    }
    return m_lines.size() - 1;
}

QList<bool> codeLines(const QList<Line>& body)
{
    QList<bool> code;
    code.reserve(body.size());
    BodyWriter writer(body, true);
    for (qsizetype k = 0; k < body.size(); ++k) {
        MarkdownOut out(MarkdownOut::most(body[k]));
        code.append(writer.put(out, k).whole);
    }
    return code;
}

QString writtenAsText(const Line& line)
{
    MarkdownOut out(MarkdownOut::most(line));
    putLine(out, line, std::nullopt, 1, true);
    return out.take();
}

namespace {

// `labels`: the link labels the card defines, or none.
Line spreadOverPieces(const Line& line, const QSet<QString>* labels)
{
    const QString& text = line.text();
    QList<Span> pieces;
    // Only a piece that a run's end cuts.
    const auto cut = [&line](const Span& piece) {
        return std::any_of(line.runEnds().begin(), line.runEnds().end(),
            [&piece](const Line::RunEnd& end) { return end.at() > piece.start && end.at() < piece.end; });
    };
    for (const Span& piece : wholePieces(text)) {
        if (cut(piece))
            pieces.append(piece);
    }
    QList<Style> styles = stylesOf(line);
    const auto spread = [&styles](qsizetype start, qsizetype end) {
        Style all;
        for (qsizetype i = start; i < end; ++i)
            all = all | styles[i];
        std::fill(styles.begin() + start, styles.begin() + end, all);
    };
    for (const Span& piece : pieces)
        spread(piece.start, piece.end);
    // A link's text may hold styles of its own, within the style of the whole
    // link, unless the text is also its label: marks there would change the
    // label. Any other style cuts the link, and covers all of it.
    bool links = false;
    QList<Link> found = linksIn(text);
    if (labels)
        found += referenceLinksIn(text, *labels);
    for (const Link& link : std::as_const(found)) {
        const Style outer = styles[link.start];
        const auto same = [&](qsizetype from, qsizetype to) {
            return std::all_of(
                styles.begin() + from, styles.begin() + to, [outer](Style s) { return s == outer; });
        };
        const bool whole = same(link.start, link.textStart) && same(link.textEnd, link.end)
            && (!link.labelText || same(link.textStart, link.textEnd))
            && std::all_of(styles.begin() + link.textStart, styles.begin() + link.textEnd,
                [outer](Style s) { return s.contains(outer); });
        if (!whole) {
            spread(link.start, link.end);
            links = true;
        }
    }
    if (pieces.isEmpty() && !links)
        return line;
    return withStyles(line, styles);
}

} // namespace

Line withWholePieces(const Line& line)
{
    if (!mayHoldWholePiece(line))
        return line;
    return spreadOverPieces(line, nullptr);
}

std::optional<Note> withWholePieces(const Note& note)
{
    std::optional<Note> result;
    const auto change = [&](qsizetype k, Line line) {
        if (line == note.body[k])
            return;
        if (!result)
            result = note;
        result->body[k] = std::move(line);
    };
    // Reference links need the card's definitions, which few cards have: a
    // text line that starts with "[" and holds "]:".
    const bool defines = std::any_of(note.body.begin(), note.body.end(), [](const Line& line) {
        return line.shape().kind.isText() && indentation(line.text()).rest.startsWith(u'[')
            && holdsPair<u']', u':'>(line.text());
    });
    const QSet<QString> labels = defines ? linkLabels(note.body) : QSet<QString>();
    for (qsizetype k = 0; k < note.body.size(); ++k) {
        const Line& line = note.body[k];
        if (mayHoldWholePiece(line))
            change(k, spreadOverPieces(line, &labels));
        else if (!labels.isEmpty() && line.runEnds().size() >= 2 && line.text().contains(u'['))
            change(k, spreadOverPieces(line, &labels));
    }
    // Table rows: the line before a delimiter row and the lines with a bar after it.
    const auto isRow = [&note](qsizetype k) {
        const Line& line = note.body[k];
        return line.shape().kind.isText() && text::indexOfAny<u'|'>(line.text(), 0) < line.text().size();
    };
    for (qsizetype k = 1; k < note.body.size(); ++k) {
        // A delimiter row is rare and soon ruled out; a bar is looked for only above one.
        if (!note.body[k].shape().kind.isText() || !isDelimiterRow(note.body[k].text()) || !isRow(k - 1))
            continue;
        const Line& head = result ? result->body[k - 1] : note.body[k - 1];
        change(k - 1, withStylesInCells(head));
        for (++k; k < note.body.size() && isRow(k); ++k) {
            const Line& row = result ? result->body[k] : note.body[k];
            change(k, withStylesInCells(row));
        }
    }
    return result;
}

Note asFileReads(const Note& note)
{
    Note result = withWholePieces(note).value_or(note);
    for (Line& line : result.body)
        line = withoutBreakSpaces(line);
    return result;
}

void putTitle(MarkdownOut& out, const QString& header)
{
    const qsizetype titleStart = out.size();
    LineContext context(header);
    out.putEscaped(header, context);
    if (context.check && readInline(out.written(titleStart)).text != header) {
        out.truncate(titleStart);
        context.whole = false;
        out.putEscaped(header, context);
    }
    // Closing hashes would be dropped from the heading.
    const QStringView title = out.written(titleStart);
    qsizetype hashes = 0;
    while (hashes < title.size() && title[title.size() - hashes - 1] == u'#')
        ++hashes;
    const QChar before = hashes < title.size() ? title[title.size() - hashes - 1] : QChar(u' ');
    if (hashes > 0 && (before == u' ' || before == u'\t'))
        out.insert(out.size() - hashes, u'\\');
}

QString titleText(const QString& header)
{
    MarkdownOut out(2 * header.size() + 4);
    putTitle(out, header);
    return out.take();
}

QString writeFile(const Note& note, const FileForm& form)
{
    const QStringView end = form.crlf ? QStringView(u"\r\n") : QStringView(u"\n");
    qsizetype expected = form.front.size() + note.header.size() + 8;
    for (const Line& line : note.body)
        expected += MarkdownOut::expected(line);
    MarkdownOut out(expected);
    out.makeRoom(1 + form.front.size() + 2 + 2 * note.header.size() + 4);
    if (form.byteOrderMark)
        out.put(char16_t(0xFEFF));
    out.putWhole(form.front);
    out.put(u"# ");
    putTitle(out, note.header);
    out.put(end);
    if (!note.body.isEmpty()) {
        out.put(end);
        BodyWriter writer(note.body, true);
        for (qsizetype k = 0; k < note.body.size(); ++k) {
            writer.put(out, k);
            out.put(end);
        }
    }
    return out.take();
}

} // namespace pinwick::CardMarkdown
