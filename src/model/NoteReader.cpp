#include "model/NoteReader.h"

#include <algorithm>

namespace pinwick::CardMarkdown {

namespace {

bool readsAsNumbered(QStringView s)
{
    return lineKind(s).kind.which() == LineKind::Case::numbered;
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

} // namespace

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

bool readsAsCode(QStringView line)
{
    if (!line.contains(u'*'))
        return true;
    if (holdsPair<u'\\', u'*'>(line))
        return false;
    // The card escapes every star it does not write as a style: a star
    // left as text means code, as other programs read it.
    const Inline read = readInline(line);
    return read.ends.isEmpty() || read.text.contains(u'*');
}

BodyLine BodyReader::read(QStringView line)
{
    const Indentation ind = indentation(line);
    bool code = false;
    BodyLine result = readLine(line, ind, code);
    m_code.passed(ind, result.shape.kind.isList(), code);
    m_numberer.next(m_tidier.next(result.shape));
    return result;
}

qsizetype hardBreakAt(QStringView line)
{
    const qsizetype size = line.size();
    if (size < 2)
        return -1;
    if (line[size - 1] == u'\\') {
        // An odd count of backslashes: the last one escapes none. Spaces before it go with it.
        qsizetype n = 1;
        while (n < size && line[size - 1 - n] == u'\\')
            ++n;
        if (n % 2 == 0)
            return -1;
        qsizetype at = size - 1;
        while (at > 0 && line[at - 1] == u' ')
            --at;
        return at > 0 && !isSpaceOrTab(line[at - 1]) ? at : size - 1;
    }
    qsizetype spaces = 0;
    while (spaces < size && line[size - 1 - spaces] == u' ')
        ++spaces;
    return spaces >= 2 && spaces < size && !isSpaceOrTab(line[size - 1 - spaces]) ? size - spaces : -1;
}

Line withoutBreakSpaces(const Line& line)
{
    const QString& text = line.text();
    if (!text.endsWith(u"  "))
        return line;
    const qsizetype at = hardBreakAt(text);
    if (at < 0)
        return line;
    QList<Run> runs;
    line.forEachRun([&](QStringView run, Style style) {
        const qsizetype start = run.data() - text.data();
        if (start < at)
            runs.append({run.first(std::min(run.size(), at - start)).toString(), style});
    });
    return Line(line.shape(), runs);
}

BodyLine BodyReader::readLine(QStringView line, const Indentation& ind, bool& code)
{
    const LineShape textShape {LineKind::text(), Level {0}};
    if (!m_fence && m_code.holds(ind) && readsAsCode(line)) {
        code = true;
        m_indents.reset();
        return {textShape, {line.toString(), {}}, 0, -1, true};
    }
    if (m_fence || (mayOpenFence(ind.rest) && (m_fence = fenceOpening(ind.rest)))) {
        if (m_opened && closes(m_fence, line))
            m_fence = {};
        m_opened = bool(m_fence);
        m_indents.reset();
        return {textShape, {line.toString(), {}}, 0, -1, true, true};
    }
    // A hard break's marks are read as no text of the line.
    const auto content = [&line](QStringView text, LineShape shape, qsizetype contentAt) {
        const qsizetype at = hardBreakAt(text);
        return BodyLine {shape, readInline(at < 0 ? text : text.first(at)), contentAt, -1, false, false,
            at < 0 ? -1 : text.data() + at - line.data()};
    };
    const KindAndText kt = lineKind(ind.rest);
    if (kt.kind.isList()) {
        // An item that does not count is text, which resets the depths anyway.
        const LineShape shape {kt.kind, Level {m_indents.levelOf(ind.columns)}};
        if (!kt.kind.isNumbered() || !m_wholeFile || countsAsNumbered(kt.number, shape, m_tidier, m_numberer))
            return content(kt.text, shape, kt.text.data() - line.data());
    }
    m_indents.reset();
    if (ind.rest.startsWith(u'\\') && readsAsNumbered(ind.rest.sliced(1))) {
        // An older escape before a leading number: drop it, keep the indentation.
        const qsizetype at = line.size() - ind.rest.size();
        const qsizetype breakAt = hardBreakAt(line);
        const QStringView kept = breakAt < 0 ? line : line.first(breakAt);
        QString unescaped = kept.first(at).toString();
        unescaped += kept.sliced(at + 1);
        return {textShape, readInline(unescaped), 0, at, false, false, breakAt};
    }
    return content(line, textShape, 0);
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

FileLines fileLines(QStringView text)
{
    FileLines lines;
    const FileForm form = formOf(text);
    lines.head = text.first(text.size() - form.rest.size());
    FileLineWalk walk(form.rest);
    lines.title = walk.next();
    lines.body.reserve(form.rest.size() / 32 + 4);
    while (const std::optional<FileLine> line = walk.nextBody())
        lines.body.append(*line);
    lines.gap = walk.gap();
    return lines;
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

qsizetype titleStart(QStringView title)
{
    if (!title.startsWith(u'#'))
        return 0;
    qsizetype hashes = 0;
    while (hashes < title.size() && title[hashes] == u'#')
        ++hashes;
    return hashes < title.size() && title[hashes] == u' ' ? hashes + 1 : hashes;
}

} // namespace pinwick::CardMarkdown
