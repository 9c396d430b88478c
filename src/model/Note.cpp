#include "model/Note.h"

#include "model/ListRules.h"
#include "text/Text.h"

#include <QHash>
#include <QVarLengthArray>

#include <algorithm>
#include <optional>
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
    // The number a numbered item was written with; -1 when it has more
    // digits than any list number other programs read.
    int number = -1;
};

// "[ ] ", "[x] " or "[X] ".
bool startsWithBox(QStringView s)
{
    return s.size() >= 4 && s[0] == u'[' && (s[1] == u' ' || s[1] == u'x' || s[1] == u'X') && s[2] == u']'
        && s[3] == u' ';
}

bool isSpaceOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

KindAndText lineKind(QStringView rest)
{
    // Every marker starts with a dash, a star, a plus or a digit, and ends in
    // a space or a tab, as other programs write them. A box makes a to-do
    // under any bullet.
    const QChar first = rest.isEmpty() ? QChar() : rest.front();
    if ((first == u'-' || first == u'*' || first == u'+') && rest.size() >= 2 && isSpaceOrTab(rest[1])) {
        if (startsWithBox(rest.sliced(2)))
            return {LineKind::todo(rest[3] != u' '), rest.sliced(6)};
        return {LineKind::bullet(), rest.sliced(2)};
    }
    if (!text::isAsciiDigit(first))
        return {LineKind::text(), rest};
    qsizetype digits = 0;
    int number = 0;
    while (digits < rest.size() && text::isAsciiDigit(rest[digits])) {
        number = digits < 9 ? number * 10 + (rest[digits].unicode() - u'0') : -1;
        ++digits;
    }
    if (digits + 1 < rest.size() && (rest[digits] == u'.' || rest[digits] == u')')
        && isSpaceOrTab(rest[digits + 1]))
        return {LineKind::numbered(), rest.sliced(digits + 2), number};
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

// What other Markdown programs keep as written inside a line: code spans,
// addresses in angle brackets and bare web addresses. The reader takes them
// whole, with no escapes and no emphasis, and the writer writes them whole.

bool isAsciiLetter(char16_t u)
{
    return (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
}

bool isAsciiAlnum(char16_t u)
{
    return isAsciiLetter(u) || (u >= u'0' && u <= u'9');
}

qsizetype runOf(QStringView s, qsizetype at, char16_t c)
{
    qsizetype end = at;
    while (end < s.size() && s[end] == c)
        ++end;
    return end - at;
}

// The end of the code span whose opening backticks, `ticks` of them, start at
// `at`: just past the next string of exactly as many backticks, or -1.
qsizetype codeSpanEnd(QStringView s, qsizetype at, qsizetype ticks)
{
    for (qsizetype j = at + ticks; (j = s.indexOf(u'`', j)) >= 0;) {
        const qsizetype n = runOf(s, j, u'`');
        if (n == ticks)
            return j + n;
        j += n;
    }
    return -1;
}

// Opening backtick strings that found no closer: none of the same length will
// find one further on, so a line of unmatched backticks is not rescanned.
class OpenTicks {
public:
    qsizetype spanEnd(QStringView s, qsizetype at, qsizetype ticks)
    {
        const quint64 bit = ticks <= 64 ? quint64(1) << (ticks - 1) : 0;
        if (m_unmatched & bit)
            return -1;
        const qsizetype end = codeSpanEnd(s, at, ticks);
        if (end < 0)
            m_unmatched |= bit;
        return end;
    }

private:
    quint64 m_unmatched = 0;
};

// "<scheme:address>" or "<name@host>" starting at the "<" at `at`: the end
// just past the ">", or -1.
qsizetype autolinkEnd(QStringView s, qsizetype at)
{
    const qsizetype size = s.size();
    qsizetype i = at + 1;
    if (i < size && isAsciiLetter(s[i].unicode())) {
        qsizetype j = i + 1;
        while (j < size && j - i < 32
            && (isAsciiAlnum(s[j].unicode()) || s[j] == u'+' || s[j] == u'.' || s[j] == u'-'))
            ++j;
        if (j - i >= 2 && j < size && s[j] == u':') {
            for (++j; j < size; ++j) {
                const char16_t u = s[j].unicode();
                if (u == u'>')
                    return j + 1;
                if (u <= 0x20 || u == 0x7F || u == u'<')
                    break;
            }
        }
    }
    // An e-mail address.
    const auto isLocal = [](char16_t u) {
        return isAsciiAlnum(u) || (u < 0x80 && QStringView(u".!#$%&'*+/=?^_`{|}~-").contains(QChar(u)));
    };
    qsizetype j = i;
    while (j < size && isLocal(s[j].unicode()))
        ++j;
    if (j == i || j >= size || s[j] != u'@')
        return -1;
    for (;;) {
        // One label of the host, after the "@" or a ".".
        const qsizetype label = ++j;
        qsizetype k = label;
        while (k < size && k - label < 63 && (isAsciiAlnum(s[k].unicode()) || s[k] == u'-'))
            ++k;
        if (k == label || s[label] == u'-' || s[k - 1] == u'-' || k >= size)
            return -1;
        if (s[k] == u'>')
            return k + 1;
        if (s[k] != u'.')
            return -1;
        j = k;
    }
}

// A link destination in angle brackets, as in "[a](<b c.md>)", whose "<" is
// at `at`: the end just past the ">", or -1.
qsizetype destinationEnd(QStringView s, qsizetype at)
{
    if (at < 2 || s[at - 1] != u'(' || s[at - 2] != u']')
        return -1;
    for (qsizetype j = at + 1; j < s.size(); ++j) {
        if (s[j] == u'>')
            return j + 1;
        if (s[j] == u'<')
            return -1;
        if (s[j] == u'\\')
            ++j;
    }
    return -1;
}

// What other programs keep whole at a "<": an address or a link destination.
qsizetype angleEnd(QStringView s, qsizetype at)
{
    const qsizetype end = destinationEnd(s, at);
    return end >= 0 ? end : autolinkEnd(s, at);
}

struct Span {
    qsizetype start = -1;
    qsizetype end = -1;
    explicit operator bool() const { return start >= 0; }
};

bool endsWith(QStringView s, qsizetype at, QStringView word)
{
    return at >= word.size() && s.sliced(at - word.size(), word.size()) == word;
}

// A bare web address, as other programs link it, whose ":" of "://" or "."
// of "www." is at `at`; it starts no earlier than `from`.
Span bareAddress(QStringView s, qsizetype at, qsizetype from)
{
    const qsizetype size = s.size();
    qsizetype start = 0;
    qsizetype host = 0;
    if (s[at] == u':') {
        if (at + 2 >= size || s[at + 1] != u'/' || s[at + 2] != u'/')
            return {};
        if (endsWith(s, at, u"https"))
            start = at - 5;
        else if (endsWith(s, at, u"http"))
            start = at - 4;
        else if (endsWith(s, at, u"ftp"))
            start = at - 3;
        else
            return {};
        host = at + 3;
    } else {
        if (!endsWith(s, at, u"www"))
            return {};
        start = at - 3;
        host = at + 1;
    }
    if (start < from)
        return {};
    if (start > 0) {
        const QChar before = s[start - 1];
        if (!isWhiteUnit(before) && before != u'*' && before != u'_' && before != u'~' && before != u'(')
            return {};
    }
    if (host >= size || !(s[host].isLetterOrNumber() || s[host].isSurrogate()))
        return {};
    qsizetype end = host;
    while (end < size && !isWhiteUnit(s[end]) && s[end] != u'<')
        ++end;
    // Closing punctuation belongs to the sentence, and a closing parenthesis
    // to the address only when it has its opening one.
    qsizetype unopened = s.sliced(start, end - start).count(u')') - s.sliced(start, end - start).count(u'(');
    while (end > host) {
        const QChar last = s[end - 1];
        if (last == u')' && unopened > 0)
            --unopened;
        else if (!QStringView(u"?!.,:*_~").contains(last))
            break;
        --end;
    }
    return {start, end};
}

// In a table row (a line with a "|" that no backslash escapes) an escaped bar
// stays as written: other programs read it as a bar inside a cell, and once
// the backslash is gone it cannot be told from a cell's border.
class PipeRule {
public:
    explicit PipeRule(QStringView line)
        : m_line(line)
    { }
    bool keepsEscapedBars()
    {
        if (m_keeps < 0) {
            m_keeps = 0;
            for (qsizetype i = 0; (i = m_line.indexOf(u'|', i)) >= 0; ++i) {
                if (i == 0 || m_line[i - 1] != u'\\') {
                    m_keeps = 1;
                    break;
                }
            }
        }
        return m_keeps == 1;
    }

private:
    QStringView m_line;
    int m_keeps = -1;
};

// An escape, a star run or a piece kept as written, as the inline walk meets it.
struct Token {
    enum Kind : std::uint8_t { escape, stars, whole };
    qsizetype start = 0;
    qsizetype length = 0;
    Kind kind = escape;
    qsizetype closersAfter = 0; // closing stars in the star runs after this one
};

struct Inline {
    QString text;
    QList<Line::RunEnd> ends;
};

// The units where the reader's walk may stop.
qsizetype nextMark(QStringView s, qsizetype from)
{
    return text::indexOfAny<u'*', u'\\', u'`', u'<', u':', u'.'>(s, from);
}

Inline readInline(QStringView s)
{
    const qsizetype size = s.size();
    const qsizetype first = nextMark(s, 0);
    if (first == size)
        return {s.toString(), {}};

    // The walk below and every look-ahead from the end of a star run share one
    // tokenisation (escapes, star runs, whole pieces, other units), so the
    // stars that can close are summed once, from the end backwards, instead of
    // being rescanned for every star run: a long line of stars stays linear.
    QVarLengthArray<Token, 32> tokens;
    PipeRule pipes(s);
    OpenTicks ticks;
    qsizetype from = 0; // the end of the last token
    const auto add = [&](qsizetype start, qsizetype end, Token::Kind kind) {
        tokens.append({start, end - start, kind, 0});
        from = end;
        return end;
    };
    for (qsizetype i = first; i < size; i = nextMark(s, i)) {
        switch (s[i].unicode()) {
        case u'\\':
            if (i + 1 < size && isAsciiPunctuation(s[i + 1]))
                i = s[i + 1] == u'|' && pipes.keepsEscapedBars() ? i + 2 : add(i, i + 2, Token::escape);
            else
                ++i; // a backslash before no punctuation is text
            break;
        case u'*':
            i = add(i, i + runOf(s, i, u'*'), Token::stars);
            break;
        case u'`': {
            const qsizetype n = runOf(s, i, u'`');
            const qsizetype end = ticks.spanEnd(s, i, n);
            i = end < 0 ? i + n : add(i, end, Token::whole);
            break;
        }
        case u'<': {
            const qsizetype end = angleEnd(s, i);
            i = end < 0 ? i + 1 : add(i, end, Token::whole);
            break;
        }
        default: { // ':' or '.'
            const Span address = bareAddress(s, i, from);
            i = address ? add(address.start, address.end, Token::whole) : i + 1;
            break;
        }
        }
    }
    qsizetype sum = 0;
    for (qsizetype k = tokens.size(); k-- > 0;) {
        Token& t = tokens[k];
        t.closersAfter = sum;
        if (t.kind == Token::stars && t.start != 0 && !isWhiteUnit(s[t.start - 1]))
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
        if (run.kind == Token::escape) {
            *out++ = s[i + 1];
            i += 2;
            continue;
        }
        if (run.kind == Token::whole) {
            out = copyUnits(s.data() + i, run.length, out);
            i += run.length;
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

// A line of three or more backticks or tildes opens a code block, which runs
// to a line of at least as many of the same (or to the end). Its lines are
// kept as written: text lines, with no markers, escapes or emphasis read.
struct Fence {
    QChar mark;
    qsizetype length = 0;
    explicit operator bool() const { return length > 0; }
};

Fence fenceOpening(QStringView line)
{
    const QStringView rest = indentation(line).rest;
    if (rest.size() < 3 || (rest[0] != u'`' && rest[0] != u'~'))
        return {};
    const qsizetype n = runOf(rest, 0, rest[0].unicode());
    // A backtick fence's words may hold no backtick.
    if (n < 3 || (rest[0] == u'`' && rest.sliced(n).contains(u'`')))
        return {};
    return {rest[0], n};
}

bool closes(const Fence& fence, QStringView line)
{
    const QStringView rest = indentation(line).rest;
    const qsizetype n = runOf(rest, 0, fence.mark.unicode());
    return n >= fence.length && indentation(rest.sliced(n)).rest.isEmpty();
}

// Indented code as other programs read it: a line indented four columns or
// more after a blank line that no list line comes before, and the indented
// lines after it. Its lines are kept as written, as a fenced block's are.
class IndentedCode {
public:
    explicit IndentedCode(bool startsBlock)
        : m_afterBlank(startsBlock)
    { }
    bool holds(const Indentation& ind) const
    {
        return !ind.rest.isEmpty() && ind.columns >= 4 && (m_inCode || (m_afterBlank && !m_lastList));
    }
    void passed(const Indentation& ind, bool list, bool code)
    {
        const bool blank = ind.rest.isEmpty();
        if (code)
            m_inCode = true;
        else if (!blank)
            m_inCode = false;
        if (!blank)
            m_lastList = list;
        m_afterBlank = blank;
    }

private:
    bool m_afterBlank;
    bool m_lastList = false;
    bool m_inCode = false;
};

// A line in a code block's place is code, kept as written, unless it holds
// what only a card writes: styles, or an escaped star. So a card's styled
// line, or one whose stars had to be escaped, reads back as the card had it.
bool readsAsCode(QStringView line)
{
    return !line.contains(u"\\*") && readInline(line).ends.isEmpty();
}

// Whether a numbered item reads as one here. A list starts at 1 on a card;
// an item that would start one at another number ("2024. What a year.", a
// list from 3) reads as text and keeps its number. Later items of a list
// count on whatever their digits, as in every other reader.
bool countsAsNumbered(int number, const LineShape& shape, LevelTidier tidier, ListNumberer numberer)
{
    const int count = numberer.next(tidier.next(shape)).value_or(0);
    return number == count || count > 1;
}

struct BodyLine {
    LineShape shape;
    Inline read;
    qsizetype contentAt = 0; // where the text after the marker starts
};

// Reads body lines in order: list depths and code blocks carry from line to
// line. `wholeFile`: the lines follow a card file's title, and an item's own
// number decides whether it starts a list; lines alone (pasted, or from an
// AI tool) number their items as the card does.
class BodyReader {
public:
    explicit BodyReader(bool wholeFile)
        : m_code(wholeFile)
        , m_wholeFile(wholeFile)
    { }

    BodyLine read(QStringView line)
    {
        const Indentation ind = indentation(line);
        bool code = false;
        BodyLine result = readLine(line, ind, code);
        m_code.passed(ind, result.shape.kind.isList(), code);
        m_numberer.next(m_tidier.next(result.shape));
        return result;
    }

private:
    BodyLine readLine(QStringView line, const Indentation& ind, bool& code)
    {
        const LineShape textShape {LineKind::text(), Level {0}};
        if (!m_fence && m_code.holds(ind) && readsAsCode(line)) {
            code = true;
            m_indents.reset();
            return {textShape, {line.toString(), {}}};
        }
        if (m_fence || (m_fence = fenceOpening(ind.rest))) {
            if (m_opened && closes(m_fence, line))
                m_fence = {};
            m_opened = bool(m_fence);
            m_indents.reset();
            return {textShape, {line.toString(), {}}};
        }
        const KindAndText kt = lineKind(ind.rest);
        if (kt.kind.isList()) {
            Indents indents = m_indents;
            const LineShape shape {kt.kind, Level {indents.levelOf(ind.columns)}};
            if (!kt.kind.isNumbered() || !m_wholeFile
                || countsAsNumbered(kt.number, shape, m_tidier, m_numberer)) {
                m_indents = std::move(indents);
                return {shape, readInline(kt.text), kt.text.data() - line.data()};
            }
        }
        m_indents.reset();
        if (ind.rest.startsWith(u'\\') && readsAsNumbered(ind.rest.sliced(1))) {
            // An older escape before a leading number: drop it, keep the indentation.
            const qsizetype at = line.size() - ind.rest.size();
            QString unescaped = line.first(at).toString();
            unescaped += ind.rest.sliced(1);
            return {textShape, readInline(unescaped)};
        }
        return {textShape, readInline(line)};
    }

    Indents m_indents;
    Fence m_fence;
    bool m_opened = false; // the fence's opening line has been read
    IndentedCode m_code;
    bool m_wholeFile;
    LevelTidier m_tidier;
    ListNumberer m_numberer;
};

} // namespace

QList<Line> Note::bodyLines(const QList<QStringView>& lines)
{
    QList<Line> result;
    result.reserve(lines.size());
    BodyReader reader(false);
    for (QStringView line : lines) {
        BodyLine body = reader.read(line);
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

// What the writer needs to know of the line it writes.
struct LineContext {
    explicit LineContext(QStringView text)
        : pipes(text)
    { }
    PipeRule pipes;
    bool whole = true; // code spans and addresses may go whole
    bool check = false; // something was met that the reader may take whole
    // Where the line ends, when a backslash there is a line break to other
    // readers: a body line's, not the title's.
    const QChar* breakAt = nullptr;
    bool atBreak = false; // the run being written ends the line, unstyled
};

qsizetype nextWriterMark(QStringView s, qsizetype from)
{
    return text::indexOfAny<u'\\', u'*', u'_', u'`', u'<', u'&', u':', u'.'>(s, from);
}

bool isWriterMark(char16_t u)
{
    switch (u) {
    case u'\\':
    case u'*':
    case u'_':
    case u'`':
    case u'<':
    case u'&':
    case u':':
    case u'.':
        return true;
    default:
        return false;
    }
}

// "&name;", "&#123;" or "&#x1F;" after the "&": what other programs show as
// the character it names.
bool startsEntity(QStringView s)
{
    qsizetype i = 0;
    if (s.startsWith(u'#')) {
        i = s.size() > 1 && (s[1] == u'x' || s[1] == u'X') ? 2 : 1;
        const qsizetype digits = i;
        const bool hex = i == 2;
        while (i < s.size() && i - digits < 8
            && (text::isAsciiDigit(s[i]) || (hex && isAsciiAlnum(s[i].unicode()) && s[i].toLower() <= u'f')))
            ++i;
        return i > digits && i < s.size() && s[i] == u';';
    }
    while (i < s.size() && i < 32 && isAsciiAlnum(s[i].unicode()))
        ++i;
    return i > 0 && isAsciiLetter(s[0].unicode()) && i < s.size() && s[i] == u';';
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
        return 8 + 12 + 1 + 2 * line.text().size() + 6 * line.runCount() + 2;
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
    // Text as the reader reads it back, and as other Markdown programs show
    // it: a backslash before whatever they would take for markup. Code spans
    // and web addresses go whole, unless `whole` is off.
    void putEscaped(QStringView s, LineContext& line)
    {
        // Most runs are a word or two with no mark at all.
        if (s.size() < 8) {
            qsizetype i = 0;
            for (; i < s.size() && !isWriterMark(s[i].unicode()); ++i)
                *m_at++ = s[i];
            if (i < s.size())
                putMarked(s, i, line);
            return;
        }
        putMarked(s, 0, line);
    }
    // From `start` on, where a mark may be.
    [[gnu::noinline]] void putMarked(QStringView s, qsizetype start, LineContext& line)
    {
        const qsizetype size = s.size();
        OpenTicks ticks;
        qsizetype from = 0; // where the last mark's handling ended
        qsizetype afterAddress = -1; // the end of the last web address written whole
        for (qsizetype i = start;;) {
            qsizetype at = i;
            if (size - i < 8) {
                // Most runs are a word or two: copy while looking.
                for (; at < size && !isWriterMark(s[at].unicode()); ++at)
                    *m_at++ = s[at];
            } else {
                at = nextWriterMark(s, i);
                m_at = copyUnits(s.data() + i, at - i, m_at);
            }
            if (at == size)
                return;
            i = at;
            const char16_t c = s[i].unicode();
            switch (c) {
            case u'\\':
                if (i + 1 < size && s[i + 1] == u'|' && line.pipes.keepsEscapedBars()) {
                    put(u"\\|");
                    i += 2;
                } else if (i + 1 == size && line.atBreak) {
                    // A line's last backslash stays one: other readers break the line there.
                    put(u'\\');
                    ++i;
                } else {
                    put(u"\\\\");
                    ++i;
                }
                break;
            case u'*':
                if (i == afterAddress) {
                    // Right after a web address: a backslash there would join the address.
                    const qsizetype n = runOf(s, i, u'*');
                    for (qsizetype k = 0; k < n; ++k)
                        put(u'*');
                    i += n;
                    break;
                }
                put(u"\\*");
                ++i;
                break;
            case u'_': {
                // Underscores inside a word are never emphasis, nor are they
                // escaped right after a web address, where a backslash would
                // join the address.
                const qsizetype n = runOf(s, i, u'_');
                const bool inWord = i == afterAddress
                    || (i > 0 && i + n < size && s[i - 1].isLetterOrNumber() && s[i + n].isLetterOrNumber());
                for (qsizetype k = 0; k < n; ++k) {
                    if (!inWord)
                        put(u'\\');
                    put(u'_');
                }
                i += n;
                break;
            }
            case u'`': {
                line.check = true;
                const qsizetype n = runOf(s, i, u'`');
                const qsizetype end = line.whole ? ticks.spanEnd(s, i, n) : -1;
                if (end >= 0) {
                    m_at = copyUnits(s.data() + i, end - i, m_at);
                    i = end;
                } else {
                    for (qsizetype k = 0; k < n; ++k)
                        put(u"\\`");
                    i += n;
                }
                break;
            }
            case u'<': {
                line.check = true;
                const qsizetype end = line.whole ? angleEnd(s, i) : -1;
                if (end >= 0) {
                    m_at = copyUnits(s.data() + i, end - i, m_at);
                    i = end;
                    break;
                }
                // What could start a tag, a comment or an address.
                const char16_t next = i + 1 < size ? s[i + 1].unicode() : 0;
                if (!line.whole || isAsciiAlnum(next) || next == u'/' || next == u'!' || next == u'?')
                    put(u'\\');
                put(u'<');
                ++i;
                break;
            }
            case u'&':
                if (startsEntity(s.sliced(i + 1)))
                    put(u'\\');
                put(u'&');
                ++i;
                break;
            default: { // ':' or '.'
                const Span address = bareAddress(s, i, from);
                if (!address) {
                    put(c);
                    ++i;
                    continue; // not a mark here: what came before still counts
                }
                line.check = true;
                if (line.whole) {
                    m_at = copyUnits(s.data() + i, address.end - i, m_at);
                    i = address.end;
                    afterAddress = i;
                } else {
                    // Breaks the address, so that no reader takes it whole.
                    put(u'\\');
                    put(c);
                    ++i;
                }
                break;
            }
            }
            from = i;
        }
    }
    void putRun(QStringView text, Style style, LineContext& line)
    {
        // A styled run never starts or ends in white space, so the markers hug it.
        const QStringView m = marker(style);
        line.atBreak = style.isPlain() && line.breakAt && text.data() + text.size() == line.breakAt;
        put(m);
        putEscaped(text, line);
        put(m);
    }
    void putWhole(QStringView s) { m_at = copyUnits(s.data(), s.size(), m_at); }
    void truncate(qsizetype size) { m_at = m_start + size; }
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

void putContent(MarkdownOut& out, const Line& line, LineContext& context)
{
    line.forEachRun([&](QStringView text, Style style) { out.putRun(text, style, context); });
}

// The characters of a list marker: a file's own are kept where its lines
// are, since other programs start a new list where the bullet or the
// number's delimiter changes.
struct MarkerForm {
    char16_t bullet = u'-';
    char16_t delimiter = u'.';
    char16_t space = u' ';
};

// Indentation and marker.
void putMarker(MarkdownOut& out, const Line& line, std::optional<int> number, MarkerForm form = {})
{
    const LineKind kind = line.shape().kind;
    if (kind.isList())
        out.putSpaces(4 * std::clamp(line.shape().level.rawValue, 0, 2));
    switch (kind.which()) {
    case LineKind::Case::todo:
        out.put(form.bullet);
        out.put(form.space);
        out.put(kind.done() ? u"[x] " : u"[ ] ");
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

// `count`, in a card file: the number an item at the top level would get
// here, as the reader counts; 1 when the line follows a text line or starts
// the body (`afterText`), where an item at any indentation starts a list. A
// text line's leading number that would not count reads back as text, and is
// written as it stands.
void putLine(MarkdownOut& out, const Line& line, std::optional<int> number, std::optional<int> count = {},
    bool afterText = false)
{
    out.makeRoomFor(line);
    const LineKind kind = line.shape().kind;
    putMarker(out, line, number);
    const qsizetype contentStart = out.size();
    LineContext context(line.text());
    context.breakAt = line.text().data() + line.text().size();
    putContent(out, line, context);
    if (context.check && Note::parseInline(out.written(contentStart)) != line.runs()) {
        // A code span or an address would not read back as the runs it
        // belongs to (it crosses a run's end): write every mark escaped.
        out.truncate(contentStart);
        context.whole = false;
        putContent(out, line, context);
    }
    if (kind.isTodo())
        return; // after a box, the text is only ever text
    const QStringView content = out.written(contentStart);
    if (!kind.isText() && startsWithBox(content)) {
        // Keep a bracketed text from reading back as a checkbox.
        out.insert(contentStart, u'\\');
        return;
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
}

bool isPlainText(const Line& line)
{
    if (!line.shape().kind.isText())
        return false;
    bool plain = true;
    line.forEachRun([&plain](QStringView, Style style) { plain = plain && style.isPlain(); });
    return plain;
}

// Lines of the file a note was read from, and which of the note's lines each
// still stands for: a save writes those as they were written.
class Reuse {
public:
    Reuse(QStringView rest, const Note& note);
    // The title line as written, when the header is unchanged.
    std::optional<QStringView> title() const { return m_title; }
    struct Kept {
        // For a text line the whole line, for a list line the text after its marker.
        QStringView content;
        MarkerForm marker;
    };
    std::optional<Kept> line(qsizetype k, LineKind kind) const
    {
        const qsizetype j = m_of.value(k, -1);
        if (j < 0)
            return std::nullopt;
        const Written& w = m_lines[j];
        Kept kept {w.raw.sliced(w.contentAt), {}};
        const QStringView rest = indentation(w.raw).rest;
        if (kind.isList() && !w.isText && rest.size() >= 2) {
            const bool wasNumbered = text::isAsciiDigit(rest[0]);
            if (!wasNumbered && !kind.isNumbered()) {
                kept.marker.bullet = rest[0].unicode();
                kept.marker.space = rest[1].unicode();
            } else if (wasNumbered && kind.isNumbered()) {
                qsizetype digits = 0;
                while (text::isAsciiDigit(rest[digits]))
                    ++digits;
                kept.marker.delimiter = rest[digits].unicode();
                kept.marker.space = rest[digits + 1].unicode();
            }
        }
        return kept;
    }
    // For a plain text line the edit changed, the plain text line of the file
    // it came from, as written, and the text it read as.
    struct Source {
        QStringView raw;
        QStringView text;
    };
    std::optional<Source> source(qsizetype k) const
    {
        const qsizetype j = m_from.value(k, -1);
        if (j < 0)
            return std::nullopt;
        return Source {m_lines[j].raw, m_lines[j].text};
    }
    bool any() const { return m_title || !m_of.isEmpty() || !m_from.isEmpty(); }
    // Whether the note is what the file reads as: then the file is written as it is.
    bool unchanged() const { return m_unchanged; }

private:
    struct Written {
        QStringView raw;
        qsizetype contentAt = 0;
        bool isText = true;
        QList<Line::RunEnd> ends;
        LineShape shape; // as the card has it, levels tidied
        QString text;
        bool plain = false; // a text line with no styles
    };
    std::optional<QStringView> m_title;
    bool m_unchanged = false;
    QList<Written> m_lines;
    QHash<qsizetype, qsizetype> m_of; // note line -> written line
    QHash<qsizetype, qsizetype> m_from; // changed note line -> written line it came from
};

// Where each text unit of a plain line starts in its Markdown, and its end,
// when the line is its text with backslash escapes and nothing else.
std::optional<QList<qsizetype>> unitStarts(QStringView written, QStringView text)
{
    QList<qsizetype> starts;
    starts.reserve(text.size() + 1);
    for (qsizetype i = 0; i < written.size(); ++i) {
        starts.append(i);
        if (written[i] == u'\\' && i + 1 < written.size() && isAsciiPunctuation(written[i + 1]))
            ++i;
        if (starts.size() > text.size() || written[i] != text[starts.size() - 1])
            return std::nullopt;
    }
    if (starts.size() != text.size())
        return std::nullopt;
    starts.append(written.size());
    return starts;
}

// A changed plain line written as the line it came from was around the
// change: the text both share at the start and at the end keeps the escapes
// either writing gives it, the rest is as `fresh` (the line written anew) has it.
std::optional<QString> keptAround(QStringView fresh, QStringView text, QStringView raw, QStringView rawText)
{
    const auto now = unitStarts(fresh, text);
    const auto was = unitStarts(raw, rawText);
    if (!now || !was)
        return std::nullopt;
    const qsizetype most = std::min(text.size(), rawText.size());
    qsizetype prefix = 0;
    while (prefix < most && text[prefix] == rawText[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (prefix + suffix < most && text[text.size() - suffix - 1] == rawText[rawText.size() - suffix - 1])
        ++suffix;
    if (prefix == 0 && suffix == 0)
        return std::nullopt;
    QString kept;
    kept.reserve(fresh.size() + raw.size());
    // The unit as either writes it, escaped when either escapes it.
    const auto both = [&](qsizetype i, qsizetype j) {
        const QStringView a = fresh.sliced((*now)[i], (*now)[i + 1] - (*now)[i]);
        const QStringView b = raw.sliced((*was)[j], (*was)[j + 1] - (*was)[j]);
        kept.append(b.size() > a.size() ? b : a);
    };
    for (qsizetype i = 0; i < prefix; ++i)
        both(i, i);
    kept.append(fresh.sliced((*now)[prefix], (*now)[text.size() - suffix] - (*now)[prefix]));
    for (qsizetype t = suffix; t > 0; --t)
        both(text.size() - t, rawText.size() - t);
    return kept;
}

// Writes body lines in order. A code block (a fence line, plain text lines
// and the closing fence, or the end; or lines indented as code) goes out as
// it stands, as the reader reads it; a fence line whose block holds anything
// else is escaped.
class BodyWriter {
public:
    // `wholeFile` as for the reader.
    BodyWriter(const QList<Line>& lines, bool wholeFile, const Reuse* reuse = nullptr)
        : m_lines(lines)
        , m_code(wholeFile)
        , m_wholeFile(wholeFile)
        , m_reuse(reuse)
    { }

    void put(MarkdownOut& out, qsizetype k)
    {
        const Line& line = m_lines[k];
        ListNumberer top = m_numberer;
        const int count = top.next({LineKind::numbered(), Level {0}}).value_or(1);
        const std::optional<int> number = m_numberer.next(line.shape());
        const bool isText = line.shape().kind.isText();
        const Indentation ind = isText ? indentation(line.text()) : Indentation {};
        const bool code = k > m_wholeUntil && isText && m_code.holds(ind) && isPlainText(line)
            && readsAsCode(line.text());
        if (!code && k > m_wholeUntil && isPlainText(line)) {
            if (const Fence fence = fenceOpening(line.text()))
                m_wholeUntil = blockEnd(fence, k);
        }
        const auto kept = m_reuse ? m_reuse->line(k, line.shape().kind) : std::nullopt;
        if (code || k <= m_wholeUntil) {
            out.makeRoomFor(line);
            out.putWhole(line.text());
        } else if (kept) {
            out.makeRoom(32 + kept->content.size());
            putMarker(out, line, number, kept->marker);
            out.putWhole(kept->content);
        } else {
            const bool afterText = k == 0 || m_lines[k - 1].shape().kind.isText();
            const qsizetype start = out.size();
            if (m_wholeFile)
                putLine(out, line, number, afterText ? 1 : count, afterText);
            else
                putLine(out, line, number);
            if (const auto from = m_reuse ? m_reuse->source(k) : std::nullopt) {
                // Escapes another program wrote around a change still keep
                // others from reading markup there.
                const auto kept = keptAround(out.written(start), line.text(), from->raw, from->text);
                if (kept && Note::parseInline(*kept) == line.runs()) {
                    out.truncate(start);
                    out.makeRoom(kept->size());
                    out.putWhole(*kept);
                }
            }
        }
        m_code.passed(isText ? ind : Indentation {0, u"-"}, !isText, code);
    }

private:
    // The last line of the code block that opens at k, or -1.
    qsizetype blockEnd(const Fence& fence, qsizetype k) const
    {
        for (qsizetype j = k + 1; j < m_lines.size(); ++j) {
            if (!isPlainText(m_lines[j]))
                return -1;
            if (closes(fence, m_lines[j].text()))
                return j;
        }
        return m_lines.size() - 1;
    }

    const QList<Line>& m_lines;
    ListNumberer m_numberer;
    qsizetype m_wholeUntil = -1;
    IndentedCode m_code;
    bool m_wholeFile;
    const Reuse* m_reuse;
};

// How a card file is laid out around its note.
struct FileForm {
    bool byteOrderMark = false;
    bool crlf = false;
    // Front matter at the very top, with the blank lines after it, as written.
    QStringView front;
    // The title line and the body.
    QStringView rest;
};

bool isFrontMark(QStringView line, QStringView mark)
{
    while (!line.isEmpty() && isSpaceOrTab(line.back()))
        line.chop(1);
    return line == mark;
}

// A "---" line at the very top, other lines, and a closing "---" or "..." line.
QStringView frontMatter(QStringView text)
{
    if (!text.startsWith(u"---"))
        return {};
    text::LineWalk walk(text);
    if (!isFrontMark(walk.next(), u"---"))
        return {};
    while (!walk.atEnd()) {
        const QStringView line = walk.next();
        if (!isFrontMark(line, u"---") && !isFrontMark(line, u"..."))
            continue;
        qsizetype end = text.size();
        while (!walk.atEnd()) {
            const QStringView next = walk.next();
            end = next.data() - text.data();
            if (!indentation(next).rest.isEmpty())
                break;
        }
        return text.first(end);
    }
    return {};
}

FileForm formOf(QStringView text)
{
    FileForm form;
    if (text.startsWith(QChar(0xFEFF))) {
        form.byteOrderMark = true;
        text = text.sliced(1);
    }
    const qsizetype at = text::indexOfAny<u'\r', u'\n'>(text, 0);
    form.crlf = at + 1 < text.size() && text[at] == u'\r' && text[at + 1] == u'\n';
    form.front = frontMatter(text);
    form.rest = text.sliced(form.front.size());
    return form;
}

QString readTitle(QStringView title)
{
    if (title.startsWith(u'#')) {
        qsizetype hashes = 0;
        while (hashes < title.size() && title[hashes] == u'#')
            ++hashes;
        title = title.sliced(hashes);
        if (title.startsWith(u' '))
            title = title.sliced(1);
    }
    // The title keeps no styles.
    return readInline(title).text;
}

// Calls f(line) for each body line of the text after the title line, the
// blank line after the title and the empty piece after a final break left out.
template <typename F> void forEachBodyLine(text::LineWalk& walk, F&& f)
{
    bool second = true;
    while (!walk.atEnd()) {
        const QStringView line = walk.next();
        if (line.isEmpty() && (walk.atEnd() || std::exchange(second, false)))
            continue;
        second = false;
        f(line);
    }
}

Reuse::Reuse(QStringView rest, const Note& note)
{
    text::LineWalk walk(rest);
    const QStringView title = walk.next();
    if (readTitle(title) == note.header)
        m_title = title;
    BodyReader reader(true);
    LevelTidier tidier;
    QHash<QString, QList<qsizetype>> byText;
    forEachBodyLine(walk, [&](QStringView raw) {
        BodyLine read = reader.read(raw);
        byText[read.read.text].append(m_lines.size());
        const bool isText = read.shape.kind.isText();
        const bool plain = isText && read.read.ends.isEmpty();
        m_lines.append({raw, read.contentAt, isText, std::move(read.read.ends), tidier.next(read.shape),
            std::move(read.read.text), plain});
    });
    m_unchanged = m_title && m_lines.size() == note.body.size();
    // Each note line takes the first line written with its text and runs
    // that no earlier note line took.
    QList<bool> taken(m_lines.size(), false);
    for (qsizetype k = 0; k < note.body.size(); ++k) {
        const Line& line = note.body[k];
        const auto candidates = byText.constFind(line.text());
        if (candidates == byText.constEnd()) {
            m_unchanged = false;
            continue;
        }
        for (qsizetype j : *candidates) {
            const Written& w = m_lines[j];
            if (taken[j] || w.isText != line.shape().kind.isText() || w.ends != line.runEnds())
                continue;
            taken[j] = true;
            m_of.insert(k, j);
            m_unchanged = m_unchanged && j == k && w.shape == line.shape();
            break;
        }
    }
    // A changed plain text line came from the line at its place when the
    // count of lines stayed, else from one sharing a start or an end with it.
    const bool samePlaces = m_lines.size() == note.body.size();
    const auto eligible
        = [&](qsizetype j) { return !taken[j] && m_lines[j].plain && m_lines[j].contentAt == 0; };
    qsizetype searched = 0;
    for (qsizetype k = 0; k < note.body.size(); ++k) {
        const Line& line = note.body[k];
        if (m_of.contains(k) || !isPlainText(line))
            continue;
        qsizetype from = samePlaces && eligible(k) ? k : -1;
        // A body typed over wholesale is written anew rather than searched line by line.
        if (from < 0 && ++searched <= 256) {
            const QString& text = line.text();
            qsizetype best = 0;
            for (qsizetype j = 0; j < m_lines.size(); ++j) {
                if (!eligible(j))
                    continue;
                const QString& was = m_lines[j].text;
                const qsizetype most = std::min(text.size(), was.size());
                qsizetype shared = 0;
                while (shared < most && text[shared] == was[shared])
                    ++shared;
                qsizetype end = 0;
                while (shared + end < most && text[text.size() - end - 1] == was[was.size() - end - 1])
                    ++end;
                if (shared + end > best) {
                    best = shared + end;
                    from = j;
                }
            }
        }
        if (from >= 0) {
            taken[from] = true;
            m_from.insert(k, from);
        }
    }
}

QString writeFile(const Note& note, const FileForm& form, const Reuse* reuse)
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
    if (const auto kept = reuse ? reuse->title() : std::nullopt) {
        out.makeRoom(kept->size() + 2);
        out.putWhole(*kept);
    } else {
        out.put(u"# ");
        const qsizetype titleStart = out.size();
        LineContext context(note.header);
        out.putEscaped(note.header, context);
        if (context.check && readInline(out.written(titleStart)).text != note.header) {
            out.truncate(titleStart);
            context.whole = false;
            out.putEscaped(note.header, context);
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
    out.put(end);
    if (!note.body.isEmpty()) {
        out.put(end);
        BodyWriter writer(note.body, true, reuse);
        for (qsizetype k = 0; k < note.body.size(); ++k) {
            writer.put(out, k);
            out.put(end);
        }
    }
    return out.take();
}

} // namespace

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
    text::LineWalk walk(formOf(markdown).rest);
    note.header = readTitle(walk.next());
    BodyReader reader(true);
    LevelTidier tidier;
    forEachBodyLine(walk, [&](QStringView line) {
        BodyLine read = reader.read(line);
        note.body.append(Line(tidier.next(read.shape), std::move(read.read.text), std::move(read.read.ends)));
    });
    note.asRead = std::make_shared<const Note>(Note {note.header, note.body, note.source});
    return note;
}

QString Note::markdown() const
{
    if (source.isEmpty())
        return writeFile(*this, FileForm {}, nullptr);
    // In the form of the file, and with the lines the edit left alone as the
    // file had them, when they read back as they stand.
    if (asRead && asRead->source.constData() == source.constData() && asRead->source.size() == source.size()
        && asRead->header == header && asRead->body == body)
        return source;
    const FileForm form = formOf(source);
    const Reuse reuse(form.rest, *this);
    if (reuse.unchanged())
        return source;
    QString written = writeFile(*this, form, nullptr);
    if (!reuse.any())
        return written;
    QString kept = writeFile(*this, form, &reuse);
    if (kept == written || fromMarkdown(kept) == *this)
        return kept;
    return written;
}

} // namespace pinwick
