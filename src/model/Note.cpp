#include "model/Note.h"

#include "model/ListRules.h"
#include "text/Text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <utility>

namespace pinwick {

// The grammar's characters are all ASCII, so the reader and the writer walk
// UTF-16 units rather than grapheme clusters: a combining mark after a star or
// a backslash must not glue onto it, or an escaped star or a marker would not
// read back as it was written.

namespace {

using text::isWhiteSpace;

bool isWhiteUnit(QChar c)
{
    // Every White_Space character lies in the BMP; a surrogate is never one.
    return isWhiteSpace(c.unicode());
}

// The 32 printable ASCII characters that are neither letters, digits nor space.
bool isAsciiPunctuation(QChar c)
{
    const char16_t u = c.unicode();
    return (u >= 0x21 && u <= 0x2F) || (u >= 0x3A && u <= 0x40) || (u >= 0x5B && u <= 0x60)
        || (u >= 0x7B && u <= 0x7E);
}

bool isEscapeAt(QStringView s, qsizetype i)
{
    return s[i] == u'\\' && i + 1 < s.size() && isAsciiPunctuation(s[i + 1]);
}

// Most pieces are a few units long, where a plain loop beats a call to memmove.
QChar* copyUnits(const QChar* from, qsizetype n, QChar* to)
{
    if (n > 32)
        return std::copy_n(from, n, to);
    for (const QChar* end = from + n; from != end;)
        *to++ = *from++;
    return to;
}

struct Indentation {
    qsizetype columns = 0;
    QStringView rest;
};

// Only U+0020 and U+0009 indent; a tab counts four columns.
Indentation indentation(QStringView line)
{
    Indentation result;
    qsizetype i = 0;
    for (; i < line.size(); ++i) {
        if (line[i] == u' ')
            result.columns += 1;
        else if (line[i] == u'\t')
            result.columns += 4;
        else
            break;
    }
    result.rest = line.sliced(i);
    return result;
}

struct KindAndText {
    LineKind kind;
    QStringView text;
};

// "[ ] ", "[x] " or "[X] ".
bool startsWithBox(QStringView s)
{
    return s.size() >= 4 && s[0] == u'[' && (s[1] == u' ' || s[1] == u'x' || s[1] == u'X') && s[2] == u']'
        && s[3] == u' ';
}

KindAndText lineKind(QStringView rest)
{
    // Every marker starts with a dash, a star or a digit.
    const QChar first = rest.isEmpty() ? QChar() : rest.front();
    if ((first == u'-' || first == u'*') && rest.size() >= 2 && rest[1] == u' ') {
        if (first == u'-' && startsWithBox(rest.sliced(2)))
            return {LineKind::todo(rest[3] != u' '), rest.sliced(6)};
        return {LineKind::bullet(), rest.sliced(2)};
    }
    if (!text::isAsciiDigit(first))
        return {LineKind::text(), rest};
    qsizetype digits = 0;
    while (digits < rest.size() && text::isAsciiDigit(rest[digits]))
        ++digits;
    if (digits + 1 < rest.size() && rest[digits] == u'.' && rest[digits + 1] == u' ')
        return {LineKind::numbered(), rest.sliced(digits + 2)};
    return {LineKind::text(), rest};
}

bool readsAsNumbered(QStringView s)
{
    return lineKind(s).kind.which() == LineKind::Case::numbered;
}

// Where the runs of a line end, as the reader or a caller's runs add them to
// the line's text: white space at the ends of a styled stretch goes plain,
// empty stretches drop, and neighbours of one style join. The text itself
// never changes; only the ends move.
class RunEnds {
public:
    // The stretch of `text` from the last end up to `end` has `style`.
    void add(QStringView text, qsizetype end, Style style)
    {
        if (!style.isPlain()) {
            qsizetype start = m_end;
            qsizetype stop = end;
            while (start < stop && isWhiteUnit(text[start]))
                ++start;
            while (stop > start && isWhiteUnit(text[stop - 1]))
                --stop;
            addPiece(start, Style::plain);
            addPiece(stop, style);
        }
        addPiece(end, Style::plain);
    }

    // A line that is one plain run keeps no ends; any other keeps exactly
    // as many as it has, since lines stay in memory while the card is loaded.
    QList<Line::RunEnd> take() const
    {
        if (m_ends.size() == 1 && m_ends.first().style().isPlain())
            return {};
        return QList<Line::RunEnd>(m_ends.begin(), m_ends.end());
    }

private:
    void addPiece(qsizetype end, Style style)
    {
        if (end == m_end)
            return;
        if (!m_ends.isEmpty() && m_ends.last().style() == style)
            m_ends.last() = {end, style};
        else
            m_ends.append({end, style});
        m_end = end;
    }

    QVarLengthArray<Line::RunEnd, 64> m_ends;
    qsizetype m_end = 0;
};

// An escape or a star run of a line, as the inline walk meets it.
struct Token {
    qsizetype start = 0;
    qsizetype length = 0;
    bool escape = false;
    qsizetype closersAfter = 0; // closing stars in the star runs after this one
};

struct Inline {
    QString text;
    QList<Line::RunEnd> ends;
};

Inline readInline(QStringView s)
{
    const qsizetype size = s.size();
    const qsizetype first = text::indexOfEither(s, 0, u'*', u'\\');
    if (first == size)
        return {s.toString(), {}};

    // The walk below and every look-ahead from the end of a star run share one
    // tokenisation (escapes, star runs, other units), so the stars that can
    // close are summed once, from the end backwards, instead of being
    // rescanned for every star run: a long line of stars stays linear.
    QVarLengthArray<Token, 32> tokens;
    for (qsizetype i = first; i < size;) {
        if (isEscapeAt(s, i)) {
            tokens.append({i, 2, true, 0});
            i += 2;
        } else if (s[i] == u'*') {
            qsizetype end = i;
            while (end < size && s[end] == u'*')
                ++end;
            tokens.append({i, end - i, false, 0});
            i = end;
        } else {
            ++i; // a backslash before no punctuation is text
        }
        i = text::indexOfEither(s, i, u'*', u'\\');
    }
    qsizetype sum = 0;
    for (qsizetype k = tokens.size(); k-- > 0;) {
        Token& t = tokens[k];
        t.closersAfter = sum;
        if (!t.escape && t.start != 0 && !isWhiteUnit(s[t.start - 1]))
            sum += t.length;
    }

    // A run can only end at a star run.
    // Escapes only shrink the text, so it is written straight into room for all of it.
    Inline result;
    result.text.resize(size);
    QChar* const start = result.text.data();
    QChar* out = start;
    const auto written = [&] { return QStringView(start, out); };
    const auto appendStars = [&out](qsizetype n) { out = std::fill_n(out, n, QChar(u'*')); };
    RunEnds ends;
    Style style;
    qsizetype i = 0;
    for (const Token& run : tokens) {
        // The text between tokens goes over whole.
        out = copyUnits(s.data() + i, run.start - i, out);
        i = run.start;
        if (run.escape) {
            *out++ = s[i + 1];
            i += 2;
            continue;
        }

        const qsizetype closersAhead = run.closersAfter;
        qsizetype n = run.length;
        const qsizetype after = i + n;
        const bool spaceBefore = i == 0 || isWhiteUnit(s[i - 1]);
        const bool spaceAfter = after == size || isWhiteUnit(s[after]);
        const Style before = style;
        i = after;

        if (run.start == 0 && after == size) {
            appendStars(n);
            continue;
        }

        qsizetype closers = 0;
        if (!spaceAfter) {
            closers = closersAhead;
            if (!spaceBefore) {
                if (n >= 2 && style.contains(Style::bold)) {
                    style = style.without(Style::bold);
                    n -= 2;
                }
                if (n > 0 && style.contains(Style::italic)) {
                    style = style.without(Style::italic);
                    n -= 1;
                }
            }
        } else {
            if (spaceBefore) {
                appendStars(n);
                continue;
            }
            const bool bold = style.contains(Style::bold);
            const bool italic = style.contains(Style::italic);
            if (bold && n >= 2) {
                style = style.without(Style::bold);
                n -= 2;
                if (n > 0 && italic) {
                    style = style.without(Style::italic);
                    n -= 1;
                }
            } else if (bold && n == 1 && italic) {
                style = style.without(Style::italic);
                n = 0;
            } else if (!bold && italic && n >= 1) {
                style = style.without(Style::italic);
                n -= 1;
            } else {
                appendStars(n);
                continue;
            }
        }

        // Open.
        if (!style.contains(Style::bold) && n >= 2 && closers >= 2) {
            style = style | Style::bold;
            n -= 2;
        }
        if (closers >= 1 && !style.contains(Style::italic) && n >= 1) {
            style = style | Style::italic;
            n -= 1;
        }
        if (style != before)
            ends.add(written(), out - start, before);
        if (n > 0)
            appendStars(n);
    }
    out = copyUnits(s.data() + i, size - i, out);
    ends.add(written(), out - start, style);
    result.text.truncate(out - start);
    result.ends = ends.take();
    return result;
}

} // namespace

Line::Line(LineShape shape, const QList<Run>& runs)
    : m_shape(shape)
{
    if (runs.size() == 1 && runs.first().style.isPlain()) {
        // The common case shares the caller's string.
        m_text = runs.first().text;
        return;
    }
    qsizetype size = 0;
    for (const Run& run : runs)
        size += run.text.size();
    m_text.reserve(size);
    RunEnds ends;
    for (const Run& run : runs) {
        m_text += run.text;
        ends.add(m_text, m_text.size(), run.style);
    }
    m_ends = ends.take();
}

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
    forEachRun([&result](QStringView text, Style style) { result.append(Run {text.toString(), style}); });
    return result;
}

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

QList<Run> Note::parseInline(QStringView text)
{
    Inline read = readInline(text);
    return Line(LineShape {}, std::move(read.text), std::move(read.ends)).runs();
}

namespace {

// The list levels of body lines as the reader meets them: each indentation
// deeper than the last opens a level.
class Indents {
public:
    int levelOf(qsizetype columns)
    {
        while (!m_stack.isEmpty() && m_stack.last() > columns)
            m_stack.removeLast();
        if (m_stack.isEmpty() || m_stack.last() < columns)
            m_stack.append(columns);
        return int(std::min<qsizetype>(m_stack.size() - 1, 2));
    }
    void reset() { m_stack.clear(); }

private:
    QVarLengthArray<qsizetype, 8> m_stack;
};

struct BodyLine {
    LineShape shape;
    Inline read;
};

BodyLine readBodyLine(QStringView line, Indents& indents)
{
    const Indentation ind = indentation(line);
    const KindAndText kt = lineKind(ind.rest);
    if (kt.kind.isList()) {
        const int level = indents.levelOf(ind.columns);
        return {LineShape {kt.kind, Level {level}}, readInline(kt.text)};
    }
    indents.reset();
    const LineShape shape {LineKind::text(), Level {0}};
    if (ind.rest.startsWith(u'\\') && readsAsNumbered(ind.rest.sliced(1))) {
        // The writer's escape before a leading number: drop it, keep the indentation.
        const qsizetype at = line.size() - ind.rest.size();
        QString unescaped = line.first(at).toString();
        unescaped += ind.rest.sliced(1);
        return {shape, readInline(unescaped)};
    }
    return {shape, readInline(line)};
}

} // namespace

QList<Line> Note::bodyLines(const QList<QStringView>& lines)
{
    QList<Line> result;
    result.reserve(lines.size());
    Indents indents;
    for (QStringView line : lines) {
        BodyLine body = readBodyLine(line, indents);
        result.append(Line(body.shape, std::move(body.read.text), std::move(body.read.ends)));
    }
    return result;
}

QList<Line> Note::bodyLines(const QStringList& lines)
{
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
    for (Line& line : result)
        line.m_shape = tidier.next(line.m_shape);
    return result;
}

namespace {

QStringView marker(Style style)
{
    if (style.contains(Style::bold | Style::italic))
        return u"***";
    if (style.contains(Style::bold))
        return u"**";
    if (style.contains(Style::italic))
        return u"*";
    return {};
}

// Writes Markdown straight into the string, making room once per line rather
// than at every piece: the writer's pieces are many and small.
class MarkdownOut {
public:
    // What a line usually takes: its text, a marker, a few escapes.
    static qsizetype expected(const Line& line) { return line.text().size() + 2 * line.runCount() + 16; }

    explicit MarkdownOut(qsizetype expected) { grow(expected); }

    // The most a line can take: indentation, a marker with a number of ten
    // digits, an escape before the text, every unit escaped, the markers of
    // each run, and the line end.
    static qsizetype most(const Line& line)
    {
        return 8 + 12 + 1 + 2 * line.text().size() + 6 * line.runCount() + 1;
    }
    void makeRoomFor(const Line& line) { makeRoom(most(line)); }
    void makeRoom(qsizetype units)
    {
        if (m_end - m_at < units)
            grow(size() + std::max(units, size()));
    }

    qsizetype size() const { return m_at - m_start; }
    QStringView written(qsizetype from) const { return QStringView(m_start + from, m_at); }

    void put(char16_t c) { *m_at++ = QChar(c); }
    // A marker: a few units.
    void put(QStringView s)
    {
        for (const QChar c : s)
            *m_at++ = c;
    }
    void putSpaces(qsizetype n) { m_at = std::fill_n(m_at, n, QChar(u' ')); }
    void putNumber(int n)
    {
        QChar digits[12];
        QChar* end = digits + std::size(digits);
        QChar* d = end;
        unsigned value = unsigned(std::max(n, 0));
        do {
            *--d = QChar(char16_t(u'0' + value % 10));
            value /= 10;
        } while (value != 0);
        m_at = std::copy(d, end, m_at);
    }
    // Stars and backslashes get a backslash, so that they read back as text.
    void putEscaped(QStringView s)
    {
        if (s.size() < 8) {
            // Most runs are a word or two: no use looking ahead.
            for (const QChar c : s) {
                if (c == u'\\' || c == u'*')
                    *m_at++ = QChar(u'\\');
                *m_at++ = c;
            }
            return;
        }
        for (qsizetype i = 0; i < s.size();) {
            const qsizetype end = text::indexOfEither(s, i, u'*', u'\\');
            m_at = copyUnits(s.data() + i, end - i, m_at);
            if (end == s.size())
                break;
            *m_at++ = QChar(u'\\');
            *m_at++ = s[end];
            i = end + 1;
        }
    }
    void putRun(QStringView text, Style style)
    {
        // A styled run never starts or ends in white space, so the markers hug it.
        const QStringView m = marker(style);
        put(m);
        putEscaped(text);
        put(m);
    }
    void insert(qsizetype at, char16_t c)
    {
        std::copy_backward(m_start + at, m_at, m_at + 1);
        m_start[at] = QChar(c);
        ++m_at;
    }

    QString take()
    {
        m_text.truncate(size());
        return std::move(m_text);
    }

private:
    void grow(qsizetype capacity)
    {
        const qsizetype at = size();
        m_text.resize(capacity);
        m_start = m_text.data();
        m_at = m_start + at;
        m_end = m_start + capacity;
    }

    QString m_text;
    QChar* m_start = nullptr;
    QChar* m_at = nullptr;
    QChar* m_end = nullptr;
};

void putLine(MarkdownOut& out, const Line& line, std::optional<int> number)
{
    out.makeRoomFor(line);
    const LineKind kind = line.shape().kind;
    if (kind.isList())
        out.putSpaces(4 * std::clamp(line.shape().level.rawValue, 0, 2));
    switch (kind.which()) {
    case LineKind::Case::todo:
        out.put(kind.done() ? u"- [x] " : u"- [ ] ");
        break;
    case LineKind::Case::bullet:
        out.put(u"- ");
        break;
    case LineKind::Case::numbered:
        out.putNumber(number.value_or(1));
        out.put(u". ");
        break;
    case LineKind::Case::text:
        break;
    }
    const qsizetype contentStart = out.size();
    line.forEachRun([&out](QStringView text, Style style) { out.putRun(text, style); });
    const QStringView content = out.written(contentStart);

    if (kind.which() == LineKind::Case::bullet) {
        // Keep a bracketed text from reading back as a checkbox.
        if (startsWithBox(content))
            out.insert(contentStart, u'\\');
    } else if (kind.isText()) {
        // Escape whatever would read back as a marker.
        const Indentation ind = indentation(content);
        if (lineKind(ind.rest).kind.isList() || ind.rest.startsWith(u'#') || ind.rest.startsWith(u'>'))
            out.insert(out.size() - ind.rest.size(), u'\\');
    }
}

} // namespace

QStringList Note::markdownLines(const QList<Line>& lines)
{
    QStringList result;
    result.reserve(lines.size());
    ListNumberer numberer;
    for (const Line& line : lines) {
        MarkdownOut out(MarkdownOut::most(line));
        putLine(out, line, numberer.next(line.shape()));
        result.append(out.take());
    }
    return result;
}

Note Note::fromMarkdown(QStringView markdown)
{
    Note note;
    text::LineWalk walk(markdown);
    QStringView title = walk.next();
    if (title.startsWith(u'#')) {
        qsizetype hashes = 0;
        while (hashes < title.size() && title[hashes] == u'#')
            ++hashes;
        title = title.sliced(hashes);
        if (title.startsWith(u' '))
            title = title.sliced(1);
    }
    // The title keeps no styles.
    note.header = readInline(title).text;

    Indents indents;
    LevelTidier tidier;
    bool second = true;
    while (!walk.atEnd()) {
        const QStringView line = walk.next();
        // The empty piece after a final line break is no line; nor is the
        // blank line between the title and the body.
        if (line.isEmpty() && (walk.atEnd() || std::exchange(second, false)))
            continue;
        second = false;
        BodyLine read = readBodyLine(line, indents);
        note.body.append(Line(tidier.next(read.shape), std::move(read.read.text), std::move(read.read.ends)));
    }
    return note;
}

QString Note::markdown() const
{
    qsizetype expected = header.size() + 4;
    for (const Line& line : body)
        expected += MarkdownOut::expected(line);
    MarkdownOut out(expected);
    out.makeRoom(2 + 2 * header.size() + 2);
    out.put(u"# ");
    out.putEscaped(header);
    out.put(u'\n');
    if (!body.isEmpty()) {
        out.put(u'\n');
        ListNumberer numberer;
        for (const Line& line : body) {
            putLine(out, line, numberer.next(line.shape()));
            out.put(u'\n');
        }
    }
    return out.take();
}

} // namespace pinwick
