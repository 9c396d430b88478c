#include "model/Note.h"

#include "model/ListRules.h"
#include "text/Text.h"

#include <QVarLengthArray>

#include <algorithm>
#include <vector>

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

void appendEscaped(QString& out, QStringView s)
{
    qsizetype from = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] != u'\\' && s[i] != u'*')
            continue;
        out += s.sliced(from, i - from);
        out += u'\\';
        from = i;
    }
    out += s.sliced(from);
}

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

struct Cut {
    QStringView leading, core, trailing;
};

Cut cutWhiteSpace(QStringView s)
{
    qsizetype start = 0;
    qsizetype end = s.size();
    while (start < end && isWhiteUnit(s[start]))
        ++start;
    while (end > start && isWhiteUnit(s[end - 1]))
        --end;
    return {s.first(start), s.sliced(start, end - start), s.sliced(end)};
}

void renderInline(QString& out, const Run& run)
{
    const QStringView m = marker(run.style);
    const Cut cut = cutWhiteSpace(run.text);
    if (m.isEmpty() || cut.core.isEmpty()) {
        appendEscaped(out, run.text);
        return;
    }
    out += cut.leading;
    out += m;
    appendEscaped(out, cut.core);
    out += m;
    out += cut.trailing;
}

bool isNormalised(const QList<Run>& runs)
{
    for (qsizetype i = 0; i < runs.size(); ++i) {
        const Run& run = runs[i];
        if (run.text.isEmpty() || (i > 0 && runs[i - 1].style == run.style))
            return false;
        if (!run.style.isPlain() && (isWhiteUnit(run.text.front()) || isWhiteUnit(run.text.back())))
            return false;
    }
    return true;
}

// Builds normalised runs as they come: white space at the ends of a styled
// run goes plain, empty runs drop, and neighbours of one style join.
class RunBuilder {
public:
    explicit RunBuilder(qsizetype expected = 0) { m_runs.reserve(expected); }

    void add(QStringView text, Style style)
    {
        if (style.isPlain()) {
            addPiece(text, style);
            return;
        }
        const Cut cut = cutWhiteSpace(text);
        addPiece(cut.leading, Style::plain);
        addPiece(cut.core, style);
        addPiece(cut.trailing, Style::plain);
    }

    QList<Run> take() { return std::move(m_runs); }

private:
    void addPiece(QStringView text, Style style)
    {
        if (text.isEmpty())
            return;
        if (!m_runs.isEmpty() && m_runs.last().style == style)
            m_runs.last().text += text;
        else
            m_runs.append(Run {text.toString(), style});
    }

    QList<Run> m_runs;
};

QList<Run> normalisedRuns(const QList<Run>& runs)
{
    // Most lines arrive normalised already: share them as they are.
    if (isNormalised(runs))
        return runs;
    RunBuilder result(runs.size());
    for (const Run& run : runs)
        result.add(run.text, run.style);
    return result.take();
}

// One star run of a line, as the inline walk meets it.
struct StarRun {
    qsizetype start = 0;
    qsizetype length = 0;
    qsizetype closersAfter = 0; // closing stars in the runs after this one
};

} // namespace

Line::Line(LineShape shape, const QList<Run>& runs)
    : m_shape(shape)
    , m_runs(normalisedRuns(runs))
{ }

QString Line::text() const
{
    QString result;
    for (const Run& run : m_runs)
        result += run.text;
    return result;
}

bool Line::isBlank() const
{
    for (const Run& run : m_runs) {
        if (!text::isAllWhiteSpace(run.text))
            return false;
    }
    return true;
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

QList<Run> Note::parseInline(QStringView s)
{
    const qsizetype size = s.size();
    if (std::none_of(s.begin(), s.end(), [](QChar c) { return c == u'*' || c == u'\\'; })) {
        if (s.isEmpty())
            return {};
        return {Run {s.toString(), Style::plain}};
    }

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
    RunBuilder runs;
    // One buffer for the whole line; each finished run takes an exact copy.
    QString buffer;
    buffer.reserve(size);
    const auto appendStars = [&buffer](qsizetype n) { buffer.resize(buffer.size() + n, u'*'); };
    Style style;
    qsizetype nextStar = 0;
    for (qsizetype i = 0; i < size;) {
        if (isEscapeAt(s, i)) {
            buffer += s[i + 1];
            i += 2;
            continue;
        }
        if (s[i] != u'*') {
            // Copy the stretch up to the next escape or star in one go.
            qsizetype end = i + 1;
            while (end < size && s[end] != u'*' && s[end] != u'\\')
                ++end;
            buffer += s.sliced(i, end - i);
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
        if (style != before) {
            runs.add(buffer, before);
            buffer.truncate(0);
        }
        if (n > 0)
            appendStars(n);
    }
    runs.add(buffer, style);
    return runs.take();
}

QList<Line> Note::bodyLines(const QList<QStringView>& lines)
{
    QList<Line> result;
    result.reserve(lines.size());
    std::vector<qsizetype> stack;
    for (QStringView line : lines) {
        const Indentation ind = indentation(line);
        const KindAndText kt = lineKind(ind.rest);
        if (kt.kind.isList()) {
            while (!stack.empty() && stack.back() > ind.columns)
                stack.pop_back();
            if (stack.empty() || stack.back() < ind.columns)
                stack.push_back(ind.columns);
            const int level = int(std::min<std::size_t>(stack.size() - 1, 2));
            result.append(Line(LineShape {kt.kind, Level {level}}, parseInline(kt.text)));
            continue;
        }
        stack.clear();
        const LineShape shape {LineKind::text(), Level {0}};
        if (ind.rest.startsWith(u'\\') && readsAsNumbered(ind.rest.sliced(1))) {
            // The writer's escape before a leading number: drop it, keep the indentation.
            const qsizetype at = line.size() - ind.rest.size();
            QString unescaped = line.first(at).toString();
            unescaped += ind.rest.sliced(1);
            result.append(Line(shape, parseInline(unescaped)));
        } else {
            result.append(Line(shape, parseInline(line)));
        }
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
    QList<LineShape> shapes;
    shapes.reserve(lines.size());
    for (const Line& line : lines)
        shapes.append(line.shape());
    const QList<LineShape> tidy = tidyLevels(shapes);
    QList<Line> result;
    result.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        result.append(Line(tidy[i], lines[i].runs()));
    return result;
}

namespace {

QList<std::optional<int>> numbersOf(const QList<Line>& lines)
{
    QList<LineShape> shapes;
    shapes.reserve(lines.size());
    for (const Line& line : lines)
        shapes.append(line.shape());
    return listNumbers(shapes);
}

void appendMarkdownLine(QString& out, const Line& line, std::optional<int> number)
{
    const LineKind kind = line.shape().kind;
    if (kind.isList())
        out.resize(out.size() + 4 * std::clamp(line.shape().level.rawValue, 0, 2), u' ');
    switch (kind.which()) {
    case LineKind::Case::todo:
        out += kind.done() ? u"- [x] " : u"- [ ] ";
        break;
    case LineKind::Case::bullet:
        out += u"- ";
        break;
    case LineKind::Case::numbered:
        out += QString::number(number.value_or(1));
        out += u". ";
        break;
    case LineKind::Case::text:
        break;
    }
    const qsizetype contentStart = out.size();
    for (const Run& run : line.runs())
        renderInline(out, run);
    const QStringView content = QStringView(out).sliced(contentStart);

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
    const QList<std::optional<int>> numbers = numbersOf(lines);
    QStringList result;
    result.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QString out;
        appendMarkdownLine(out, lines[i], numbers[i]);
        result.append(out);
    }
    return result;
}

Note Note::fromMarkdown(QStringView markdown)
{
    QList<QStringView> lines = text::splitLines(markdown);
    if (lines.size() >= 2 && lines.last().isEmpty())
        lines.removeLast();

    Note note;
    QStringView title = lines.isEmpty() ? QStringView() : lines.first();
    if (title.startsWith(u'#')) {
        qsizetype hashes = 0;
        while (hashes < title.size() && title[hashes] == u'#')
            ++hashes;
        title = title.sliced(hashes);
        if (title.startsWith(u' '))
            title = title.sliced(1);
    }
    for (const Run& run : parseInline(title))
        note.header += run.text;

    qsizetype first = 1;
    if (first < lines.size() && lines[first].isEmpty())
        ++first;
    if (first < lines.size())
        note.body = tidied(bodyLines(lines.sliced(first)));
    return note;
}

QString Note::markdown() const
{
    QString out;
    // Room for the text, its markers and a few escapes, so that a long line
    // does not grow the string many times.
    qsizetype room = 64 + header.size() + 16 * body.size();
    for (const Line& line : body) {
        for (const Run& run : line.runs())
            room += run.text.size() + 8;
    }
    out.reserve(room + room / 8);
    out += u"# ";
    appendEscaped(out, header);
    out += u'\n';
    if (!body.isEmpty()) {
        out += u'\n';
        const QList<std::optional<int>> numbers = numbersOf(body);
        for (qsizetype i = 0; i < body.size(); ++i) {
            appendMarkdownLine(out, body[i], numbers[i]);
            out += u'\n';
        }
    }
    return out;
}

} // namespace pinwick
