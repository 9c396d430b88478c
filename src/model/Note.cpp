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

KindAndText lineKind(QStringView rest)
{
    static constexpr struct {
        QStringView prefix;
        LineKind kind;
    } prefixes[] = {
        {u"- [ ] ", LineKind::todo(false)},
        {u"- [x] ", LineKind::todo(true)},
        {u"- [X] ", LineKind::todo(true)},
        {u"- ", LineKind::bullet()},
        {u"* ", LineKind::bullet()},
    };
    // Every marker starts with a dash, a star or a digit.
    const QChar first = rest.isEmpty() ? QChar() : rest.front();
    if (first != u'-' && first != u'*' && !text::isAsciiDigit(first))
        return {LineKind::text(), rest};
    for (const auto& p : prefixes) {
        if (rest.startsWith(p.prefix))
            return {p.kind, rest.sliced(p.prefix.size())};
    }
    qsizetype digits = 0;
    while (digits < rest.size() && text::isAsciiDigit(rest[digits]))
        ++digits;
    if (digits > 0 && digits + 1 < rest.size() && rest[digits] == u'.' && rest[digits + 1] == u' ')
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

    // A line that is one plain run keeps no ends.
    QList<Line::RunEnd> take()
    {
        if (m_ends.size() == 1 && m_ends.first().style.isPlain())
            return {};
        return std::move(m_ends);
    }

private:
    void addPiece(qsizetype end, Style style)
    {
        if (end == m_end)
            return;
        if (!m_ends.isEmpty() && m_ends.last().style == style)
            m_ends.last().at = end;
        else
            m_ends.append({end, style});
        m_end = end;
    }

    QList<Line::RunEnd> m_ends;
    qsizetype m_end = 0;
};

// One star run of a line, as the inline walk meets it.
struct StarRun {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype closersAfter = 0; // closing stars in the runs after this one
};

struct Inline {
    QString text;
    QList<Line::RunEnd> ends;
};

Inline readInline(QStringView s)
{
    const qsizetype size = s.size();
    if (std::none_of(s.begin(), s.end(), [](QChar c) { return c == u'*' || c == u'\\'; }))
        return {s.toString(), {}};

    // The walk below and every look-ahead from the end of a star run share one
    // tokenisation (escapes, star runs, other units), so the stars that can
    // close are summed once, from the end backwards, instead of being
    // rescanned for every star run: a long line of stars stays linear.
    QVarLengthArray<StarRun, 32> stars;
    for (qsizetype i = 0; i < size;) {
        if (isEscapeAt(s, i)) {
            i += 2;
        } else if (s[i] == u'*') {
            qsizetype end = i;
            while (end < size && s[end] == u'*')
                ++end;
            stars.append({i, end - i, 0});
            i = end;
        } else {
            ++i;
        }
    }
    qsizetype sum = 0;
    for (qsizetype k = stars.size(); k-- > 0;) {
        StarRun& r = stars[k];
        r.closersAfter = sum;
        if (r.start != 0 && !isWhiteUnit(s[r.start - 1]))
            sum += r.length;
    }

    // A run can only end at a star run.
    Inline result;
    QString& text = result.text;
    text.reserve(size);
    RunEnds ends;
    const auto appendStars = [&text](qsizetype n) { text.resize(text.size() + n, u'*'); };
    Style style;
    qsizetype nextStar = 0;
    for (qsizetype i = 0; i < size;) {
        if (isEscapeAt(s, i)) {
            text += s[i + 1];
            i += 2;
            continue;
        }
        if (s[i] != u'*') {
            // Copy the stretch up to the next escape or star in one go.
            qsizetype end = i + 1;
            while (end < size && s[end] != u'*' && s[end] != u'\\')
                ++end;
            text += s.sliced(i, end - i);
            i = end;
            continue;
        }

        const StarRun& run = stars[nextStar++];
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
            ends.add(text, text.size(), before);
        if (n > 0)
            appendStars(n);
    }
    ends.add(text, text.size(), style);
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

// Writes Markdown into room set aside beforehand, so that no piece grows the
// string: the writer's pieces are many and small.
class MarkdownOut {
public:
    // The most a line can take: indentation, a marker with a number of ten
    // digits, an escape before it, every unit escaped, the markers of each
    // run, and the line end.
    static qsizetype room(const Line& line)
    {
        return 8 + 12 + 1 + 2 * line.text().size() + 6 * line.runCount() + 1;
    }

    explicit MarkdownOut(qsizetype room)
    {
        m_text.resize(room);
        m_start = m_text.data();
        m_at = m_start;
    }

    qsizetype size() const { return m_at - m_start; }
    QStringView written(qsizetype from) const { return QStringView(m_start + from, m_at); }

    void put(char16_t c) { *m_at++ = QChar(c); }
    void put(QStringView s)
    {
        std::copy_n(s.data(), s.size(), m_at);
        m_at += s.size();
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
        for (const QChar c : s) {
            const char16_t u = c.unicode();
            if (u == u'\\' || u == u'*')
                *m_at++ = u'\\';
            *m_at++ = u;
        }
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
    QString m_text;
    QChar* m_start = nullptr;
    QChar* m_at = nullptr;
};

void putRun(MarkdownOut& out, QStringView text, Style style)
{
    const QStringView m = marker(style);
    if (m.isEmpty()) {
        out.putEscaped(text);
        return;
    }
    // A styled run never starts or ends in white space, so the markers hug it.
    out.put(m);
    out.putEscaped(text);
    out.put(m);
}

void putLine(MarkdownOut& out, const Line& line, std::optional<int> number)
{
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
    line.forEachRun([&out](QStringView text, Style style) { putRun(out, text, style); });
    const QStringView content = out.written(contentStart);

    if (kind.which() == LineKind::Case::bullet) {
        // Keep a bracketed text from reading back as a checkbox.
        if (content.startsWith(u"[ ] ") || content.startsWith(u"[x] ") || content.startsWith(u"[X] "))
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
        MarkdownOut out(MarkdownOut::room(line));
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
    qsizetype room = 2 + 2 * header.size() + 2;
    for (const Line& line : body)
        room += MarkdownOut::room(line);
    MarkdownOut out(room);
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
