#include "model/FilePatch.h"

#include "model/InlineMarkdown.h"
#include "model/ListRules.h"
#include "model/NoteReader.h"
#include "model/NoteWriter.h"

#include <QHash>

#include <algorithm>
#include <array>
#include <optional>
#include <utility>
#include <vector>

namespace pinwick::CardMarkdown {

namespace {

// How a file numbers a list: as a card counts (1, 2, 3), every item 1, or
// with numbers of its own, which stay as written.
enum class Numbering { counted, ones, own };

// What a line of a fenced block reads as once no fence holds it.
struct OutOfCode {
    LineKind kind;
    Inline read;
};

// A body line of the file as the reader read it.
struct OldLine {
    FileLine file;
    BodyLine read;
    LineShape shape; // levels tidied, as the card has it
    int number = -1; // a numbered item's number as written
    Numbering numbering = Numbering::counted; // of the list a numbered item is in
    std::optional<OutOfCode> outOfCode; // for a line of a fenced block
};

OutOfCode readOutOfCode(QStringView raw)
{
    const KindAndText kt = lineKind(indentation(raw).rest);
    return {kt.kind, readInline(kt.kind.isList() ? kt.text : raw)};
}

bool sameLine(const OldLine& old, const Line& line)
{
    return old.shape == line.shape() && old.read.read.text == line.text()
        && old.read.read.ends == line.runEnds();
}

// The same line, maybe at another level: as written it may still read at
// the level the card has it, when the lines above it moved. A fence changed
// elsewhere reads a line anew as code or as text, and the card shows it so:
// the line is the same bytes either way.
bool keptLine(const OldLine& old, const Line& line)
{
    if (old.shape.kind == line.shape().kind && old.read.read.text == line.text()
        && old.read.read.ends == line.runEnds())
        return true;
    if (old.outOfCode)
        return old.outOfCode->kind == line.shape().kind && old.outOfCode->read.text == line.text()
            && old.outOfCode->read.ends == line.runEnds();
    return !old.read.whole && line.shape().kind.isText() && line.runEnds().isEmpty()
        && line.text() == old.file.text;
}

// A line's content as written, and what it reads as, unit by unit.
struct WrittenText {
    QStringView written;
    QString text;
    QList<Style> styles;
    UnitSources sources;
};

QList<Style> unitStyles(qsizetype size, const QList<Line::RunEnd>& ends)
{
    QList<Style> styles(size, Style::plain);
    qsizetype start = 0;
    for (const Line::RunEnd& end : ends) {
        std::fill(styles.begin() + start, styles.begin() + end.at(), end.style());
        start = end.at();
    }
    return styles;
}

WrittenText writtenWhole(QStringView written)
{
    WrittenText w {written, written.toString(), QList<Style>(written.size(), Style::plain), {}};
    w.sources.reserve(written.size());
    for (qsizetype i = 0; i < written.size(); ++i)
        w.sources.append({i, i + 1, false});
    return w;
}

WrittenText writtenInline(QStringView written)
{
    WrittenText w {written, {}, {}, {}};
    Inline read = readInline(written, w.sources);
    w.styles = unitStyles(read.text.size(), read.ends);
    w.text = std::move(read.text);
    return w;
}

// The content of a file's line (the text after its marker) as the reader read it.
WrittenText writtenContent(const OldLine& old)
{
    const QStringView line = old.file.text;
    if (old.read.whole)
        return writtenWhole(line);
    // A hard break's marks are no part of the text.
    const QStringView raw = old.read.breakAt < 0 ? line : line.first(old.read.breakAt);
    if (old.read.droppedAt < 0)
        return writtenInline(raw.sliced(old.read.contentAt));
    // The reader dropped a backslash before a leading number.
    const qsizetype at = old.read.droppedAt;
    const QString unescaped = raw.first(at).toString() + raw.sliced(at + 1).toString();
    WrittenText w = writtenInline(unescaped);
    w.written = raw;
    for (UnitSource& unit : w.sources) {
        if (unit.start >= at)
            ++unit.start;
        if (unit.end > at)
            ++unit.end;
    }
    return w;
}

// A changed line `now` that starts as `head` did and ends as `tail` did
// (either may be missing; both may be one line): the units it shares with
// them at its start and at its end (in the same styles, when `styles`) keep
// their spelling, and the stretch between is as `now` writes it. The cuts
// fall where no piece kept as written (a code span, an address) is cut, and
// where both sides are plain or both lie inside one styled stretch at the
// start of a word, so the spellings join and every marker keeps its
// partner. Nothing when nothing is shared.
std::optional<QString> spliced(
    const WrittenText* head, const WrittenText* tail, const WrittenText& now, bool styles)
{
    const qsizetype n1 = now.text.size();
    const auto same = [&](const WrittenText& was, qsizetype i, qsizetype j) {
        return was.text[i] == now.text[j] && (!styles || was.styles[i] == now.styles[j]);
    };
    qsizetype prefix = 0;
    if (head) {
        const qsizetype most = std::min(head->text.size(), n1);
        while (prefix < most && same(*head, prefix, prefix))
            ++prefix;
    }
    qsizetype suffix = 0;
    const qsizetype n0 = tail ? tail->text.size() : 0;
    if (tail) {
        const qsizetype most = std::min(n0 - (tail == head ? prefix : 0), n1 - prefix);
        while (suffix < most && same(*tail, n0 - 1 - suffix, n1 - 1 - suffix))
            ++suffix;
    }
    const auto joinedAt
        = [](const WrittenText& w, qsizetype i) { return i < w.text.size() && w.sources[i].joined; };
    const auto plainBefore
        = [](const WrittenText& w, qsizetype i) { return i == 0 || w.styles[i - 1].isPlain(); };
    const auto plainAfter
        = [](const WrittenText& w, qsizetype i) { return i == w.text.size() || w.styles[i].isPlain(); };
    // Inside a styled stretch only where a word starts: the word the change
    // touches is written anew, so no mark of it is left to pair otherwise.
    const auto inside = [](const WrittenText& w, qsizetype i) {
        return i > 0 && i < w.text.size() && w.styles[i - 1] == w.styles[i] && isWhiteUnit(w.text[i - 1]);
    };
    // Cut before unit i0 of the kept text and unit i1 of `now`.
    const auto cutsHead = [&](qsizetype i) {
        return !joinedAt(*head, i) && !joinedAt(now, i)
            && ((plainBefore(*head, i) && plainBefore(now, i)) || (inside(*head, i) && inside(now, i)));
    };
    const auto cutsTail = [&](qsizetype i0, qsizetype i1) {
        return !joinedAt(*tail, i0) && !joinedAt(now, i1)
            && ((plainAfter(*tail, i0) && plainAfter(now, i1)) || (inside(*tail, i0) && inside(now, i1)));
    };
    while (prefix > 0 && !cutsHead(prefix))
        --prefix;
    while (suffix > 0 && !cutsTail(n0 - suffix, n1 - suffix))
        --suffix;
    if (prefix == 0 && suffix == 0)
        return std::nullopt;
    const auto endOf = [](const WrittenText& w, qsizetype i) { return i == 0 ? 0 : w.sources[i - 1].end; };
    const auto startOf = [](const WrittenText& w, qsizetype i) {
        return i == w.text.size() ? w.written.size() : w.sources[i].start;
    };
    const QStringView kept = head ? head->written.first(endOf(*head, prefix)) : QStringView();
    const QStringView after = tail ? tail->written.sliced(startOf(*tail, n0 - suffix)) : QStringView();
    const qsizetype from = endOf(now, prefix);
    const qsizetype to = startOf(now, n1 - suffix);
    QString result;
    result.reserve(kept.size() + (to - from) + after.size());
    result.append(kept);
    result.append(now.written.sliced(from, to - from));
    result.append(after);
    return result;
}

// Common units at the start and at the end: how much of a changed line is
// still the line it came from.
qsizetype sharedEnds(QStringView a, QStringView b)
{
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype prefix = 0;
    while (prefix < most && a[prefix] == b[prefix])
        ++prefix;
    qsizetype suffix = 0;
    while (prefix + suffix < most && a[a.size() - 1 - suffix] == b[b.size() - 1 - suffix])
        ++suffix;
    return prefix + suffix;
}

qsizetype sharedPrefix(QStringView a, QStringView b)
{
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype n = 0;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

qsizetype sharedSuffix(QStringView a, QStringView b)
{
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype n = 0;
    while (n < most && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

// Which line of the file each note line is, when it is that line unchanged
// (`kept`), or which line it was changed from (`from`); -1 for neither. A
// changed line starts as line `head` did and ends as line `tail` did: the
// line it came from, or the two halves of a line split by Return, or the
// two lines a Backspace joined.
struct Matching {
    QList<qsizetype> kept;
    QList<qsizetype> from;
    QList<qsizetype> head;
    QList<qsizetype> tail;
};

// The same number for lines of the same kind, text and styles: lines
// compared many times over are compared as numbers.
class LineNumbers {
public:
    int of(LineKind kind, QStringView text, const QList<Line::RunEnd>& ends)
    {
        // The kind, each run's end and style, then the text.
        QString key;
        key.reserve(text.size() + 2 + 6 * ends.size());
        key.append(QChar(u'a' + 2 * int(kind.which()) + int(kind.done())));
        for (const Line::RunEnd& end : ends) {
            key.append(QString::number(end.at()));
            key.append(QChar(u'0' + end.style().rawValue));
            key.append(u',');
        }
        key.append(u'|');
        key.append(text);
        const auto found = m_numbers.constFind(key);
        if (found != m_numbers.constEnd())
            return *found;
        const int number = int(m_numbers.size());
        m_numbers.insert(key, number);
        return number;
    }

private:
    QHash<QString, int> m_numbers;
};

// The longest run of lines both share, in order.
void matchUnchanged(const QList<OldLine>& old, const QList<Line>& body, QList<qsizetype>& kept)
{
    const qsizetype n = old.size();
    const qsizetype m = body.size();
    qsizetype head = 0;
    while (head < n && head < m && keptLine(old[head], body[head])) {
        kept[head] = head;
        ++head;
    }
    qsizetype tail = 0;
    while (tail < n - head && tail < m - head && keptLine(old[n - 1 - tail], body[m - 1 - tail])) {
        kept[m - 1 - tail] = n - 1 - tail;
        ++tail;
    }
    const qsizetype rows = n - head - tail;
    const qsizetype columns = m - head - tail;
    // A body typed over wholesale keeps only its unchanged ends.
    if (rows == 0 || columns == 0 || rows * columns > 1'000'000)
        return;
    // keptLine as numbers: a note line is the file line as it reads, or as
    // it reads out of code, or as its bytes as text.
    LineNumbers numbers;
    std::vector<int> now(size_t(columns), -1);
    for (qsizetype j = 0; j < columns; ++j) {
        const Line& line = body[head + j];
        now[size_t(j)] = numbers.of(line.shape().kind, line.text(), line.runEnds());
    }
    std::vector<int> read(size_t(rows), -1);
    std::vector<int> outOfCode(size_t(rows), -1);
    std::vector<int> asText(size_t(rows), -1);
    for (qsizetype i = 0; i < rows; ++i) {
        const OldLine& line = old[head + i];
        read[size_t(i)] = numbers.of(line.shape.kind, line.read.read.text, line.read.read.ends);
        if (line.outOfCode)
            outOfCode[size_t(i)]
                = numbers.of(line.outOfCode->kind, line.outOfCode->read.text, line.outOfCode->read.ends);
        else if (!line.read.whole)
            asText[size_t(i)] = numbers.of(LineKind::text(), line.file.text, {});
    }
    const auto keeps = [&](qsizetype i, qsizetype j) {
        const int n = now[size_t(j)];
        return n == read[size_t(i)] || n == outOfCode[size_t(i)] || n == asText[size_t(i)];
    };
    std::vector<quint32> longest(size_t((rows + 1) * (columns + 1)), 0);
    const auto at
        = [&](qsizetype i, qsizetype j) -> quint32& { return longest[size_t(i * (columns + 1) + j)]; };
    for (qsizetype i = rows - 1; i >= 0; --i) {
        for (qsizetype j = columns - 1; j >= 0; --j)
            at(i, j) = keeps(i, j) ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
    for (qsizetype i = 0, j = 0; i < rows && j < columns;) {
        if (keeps(i, j)) {
            kept[head + j] = head + i;
            ++i;
            ++j;
        } else if (at(i + 1, j) >= at(i, j + 1)) {
            ++i;
        } else {
            ++j;
        }
    }
}

// Between two unchanged lines, each changed note line came from the file's
// line that shares most of its text with it, in order; lines left over pair
// by place when as many are left on both sides.
void matchChanged(const QList<OldLine>& old, const QList<Line>& body, qsizetype a, qsizetype b, qsizetype c,
    qsizetype d, Matching& matching)
{
    if (a == b || c == d)
        return;
    QList<qsizetype>& from = matching.from;
    const bool few = (b - a) * (d - c) <= 4096;
    if (few) {
        qsizetype next = a;
        for (qsizetype k = c; k < d; ++k) {
            qsizetype best = -1;
            qsizetype score = 0;
            for (qsizetype j = next; j < b; ++j) {
                const qsizetype shared = sharedEnds(old[j].read.read.text, body[k].text());
                if (shared > score) {
                    score = shared;
                    best = j;
                }
            }
            if (best >= 0) {
                from[k] = best;
                next = best + 1;
            }
        }
    }
    // Lines left over between the paired ones.
    qsizetype j = a;
    for (qsizetype k = c; k < d;) {
        if (from[k] >= 0) {
            j = from[k] + 1;
            ++k;
            continue;
        }
        qsizetype kEnd = k;
        while (kEnd < d && from[kEnd] < 0)
            ++kEnd;
        const qsizetype jEnd = kEnd < d ? from[kEnd] : b;
        if (jEnd - j == kEnd - k) {
            for (qsizetype i = 0; i < kEnd - k; ++i)
                from[k + i] = j + i;
        }
        k = kEnd;
    }
    for (qsizetype k = c; k < d; ++k) {
        const QStringView text = body[k].text();
        qsizetype head = from[k];
        qsizetype tail = from[k];
        if (few) {
            qsizetype start = head >= 0 ? sharedPrefix(old[head].read.read.text, text) : 0;
            qsizetype end = tail >= 0 ? sharedSuffix(old[tail].read.read.text, text) : 0;
            for (qsizetype j = a; j < b; ++j) {
                const QStringView was = old[j].read.read.text;
                if (const qsizetype n = sharedPrefix(was, text); n > start) {
                    start = n;
                    head = j;
                }
                if (const qsizetype n = sharedSuffix(was, text); n > end) {
                    end = n;
                    tail = j;
                }
            }
        }
        matching.head[k] = head;
        matching.tail[k] = tail;
    }
}

Matching match(const QList<OldLine>& old, const QList<Line>& body)
{
    const QList<qsizetype> none(body.size(), -1);
    Matching matching {none, none, none, none};
    matchUnchanged(old, body, matching.kept);
    qsizetype a = 0;
    qsizetype c = 0;
    for (qsizetype k = 0; k <= body.size(); ++k) {
        if (k < body.size() && matching.kept[k] < 0)
            continue;
        const qsizetype b = k < body.size() ? matching.kept[k] : old.size();
        matchChanged(old, body, a, b, c, k, matching);
        a = b + 1;
        c = k + 1;
    }
    return matching;
}

// The form of a list line as written: its indentation, its marker's
// characters and how wide the marker is.
struct ListForm {
    QString indent;
    MarkerForm marker;
    bool numbered = false;
    qsizetype markerWidth = 2;
    bool underParent = false; // indented from the form its parent is written with now
    friend bool operator==(const ListForm&, const ListForm&) = default;
};

std::optional<ListForm> listFormOf(QStringView raw)
{
    const Indentation ind = indentation(raw);
    const KindAndText kt = lineKind(ind.rest);
    if (!kt.kind.isList())
        return std::nullopt;
    ListForm form;
    form.indent = raw.first(raw.size() - ind.rest.size()).toString();
    const QStringView rest = ind.rest;
    if (text::isAsciiDigit(rest[0])) {
        qsizetype digits = 0;
        while (text::isAsciiDigit(rest[digits]))
            ++digits;
        form.numbered = true;
        form.marker.delimiter = rest[digits].unicode();
        form.marker.space = rest[digits + 1].unicode();
        form.markerWidth = digits + 2;
    } else {
        form.marker.bullet = rest[0].unicode();
        form.marker.space = rest[1].unicode();
        if (kt.kind.isTodo() && kt.kind.done())
            form.marker.done = rest[3].unicode();
    }
    return form;
}

// A numbered item's line with its number as `number`, all else as written.
QString renumbered(QStringView raw, int number)
{
    const qsizetype at = raw.size() - indentation(raw).rest.size();
    qsizetype digits = at;
    while (digits < raw.size() && text::isAsciiDigit(raw[digits]))
        ++digits;
    return raw.first(at).toString() + QString::number(number) + raw.sliced(digits).toString();
}

// The number written at the start of a numbered item's line, or -1.
int writtenNumber(QStringView raw)
{
    return lineKind(indentation(raw).rest).number;
}

// One line of the file being written.
struct Piece {
    QString text;
    QStringView end;
    std::optional<ListForm> form; // for a list line
    LineShape shape;
    bool code = false; // written as code, as it stands
    // A list line: its indentation is the file's, which follows the content
    // column of the item it lies under.
    bool follows = false;
    qsizetype column = -1; // the content column its marker had in the file, or -1
    friend bool operator==(const Piece&, const Piece&) = default;
};

// Where the text of a list line's item starts, in columns, as other programs
// read it: after the marker and the spaces after it, or one space after the
// marker when more than four or none follow.
qsizetype contentColumn(QStringView raw)
{
    const Indentation ind = indentation(raw);
    const QStringView rest = ind.rest;
    qsizetype marker = 1;
    while (marker < rest.size() && text::isAsciiDigit(rest[marker - 1]))
        ++marker;
    qsizetype spaces = 0;
    qsizetype at = marker;
    for (; at < rest.size() && isSpaceOrTab(rest[at]); ++at)
        spaces += rest[at] == u'\t' ? 4 - (ind.columns + marker + spaces) % 4 : 1;
    if (spaces > 4 || at == rest.size())
        spaces = 1;
    return ind.columns + marker + spaces;
}

// A line moved by `delta` columns.
void shifted(Piece& piece, qsizetype delta)
{
    const Indentation ind = indentation(piece.text);
    const qsizetype spaces = piece.text.size() - ind.rest.size();
    if (delta > 0 && !piece.text.first(spaces).contains(u'\t'))
        piece.text.prepend(QString(delta, u' '));
    else if (delta < 0 && !piece.text.first(spaces).contains(u'\t'))
        piece.text.remove(0, std::min(-delta, spaces));
    else
        piece.text = QString(std::max<qsizetype>(0, ind.columns + delta), u' ') + ind.rest.toString();
    if (piece.column >= 0)
        piece.column += delta;
}

// How far from the file a changed line is written: 0 keeps its marker and
// the spelling around the change, 1 writes its text anew, 2 also its marker,
// 3 writes the line as a card does with no file behind it.
constexpr int lastTry = 3;

// What a line needs so that it, and the lines after it, read back as the
// card has them.
struct Needs {
    int attempt = -1; // -1: an unchanged line kept as written
    bool counted = false; // its number as the card counts, whatever the file's list did
    bool asText = false; // written as text where it would open code that other lines do not hold
};

// Which body lines of a file lie in a fenced block, or are a fence.
QList<bool> fencedLines(const QString& file)
{
    const FileLines lines = fileLines(file);
    BodyReader reader(true);
    QList<bool> fenced;
    fenced.reserve(lines.body.size());
    for (const FileLine& line : lines.body)
        fenced.append(reader.read(line.text).fenced);
    return fenced;
}

// Whether a line continues the paragraph of a text or item line above it,
// as other programs read it: a line that is empty, code, a list item, a
// heading, a quote, a rule or a heading's underline starts something else.
bool continuesParagraph(QStringView text, const LineShape& shape, bool code)
{
    if (code || shape.kind.isList())
        return false;
    const QStringView rest = indentation(text).rest;
    if (rest.isEmpty())
        return false;
    const auto onlyOf = [&rest](QStringView units) {
        return std::all_of(rest.begin(), rest.end(), [units](QChar c) { return units.contains(c); });
    };
    switch (rest[0].unicode()) {
    case u'#': {
        const qsizetype hashes = runOf(rest, 0, u'#');
        return hashes > 6 || (hashes < rest.size() && !isSpaceOrTab(rest[hashes]));
    }
    case u'>':
        return false;
    case u'=':
        return !onlyOf(u"= \t");
    case u'-':
    case u'*':
    case u'_': {
        // A rule, or for dashes a heading's underline.
        if (!onlyOf(QString(rest[0]) + QStringLiteral(" \t")))
            return true;
        return rest[0] != u'-' && rest.count(rest[0]) < 3;
    }
    default:
        return !fenceOpening(rest);
    }
}

} // namespace

// Where each reading of a line is in the file, outside code, so that a save
// finds the nearest in a step however often a line is in the file.
class EarlierLines {
public:
    // Read anew.
    explicit EarlierLines(QString file)
        : m_file(std::move(file))
    {
        const FileLines lines = fileLines(m_file);
        BodyReader reader(true);
        LevelTidier tidier;
        m_lines = lines.body;
        for (qsizetype i = 0; i < m_lines.size(); ++i) {
            BodyLine read = reader.read(m_lines[i].text);
            const LineShape shape = tidier.next(read.shape);
            if (!read.whole)
                add(i, shape, std::move(read.read));
        }
    }

    // As a save read it, `lines` being its body lines.
    EarlierLines(QString file, const QList<OldLine>& lines)
        : m_file(std::move(file))
    {
        m_lines.reserve(lines.size());
        for (qsizetype i = 0; i < lines.size(); ++i) {
            m_lines.append(lines[i].file);
            if (!lines[i].read.whole)
                add(i, lines[i].shape, lines[i].read.read);
        }
    }

    // The line that reads as `line`, the nearest to line `k`; of two as
    // near, the one after it.
    const FileLine* nearest(const Line& line, qsizetype k) const
    {
        const auto found = m_byText.constFind(line.text());
        if (found == m_byText.constEnd())
            return nullptr;
        for (const Reading& reading : *found) {
            if (reading.shape != line.shape() || reading.ends != line.runEnds())
                continue;
            const std::vector<qsizetype>& at = reading.at;
            const auto after = std::lower_bound(at.begin(), at.end(), k);
            const bool takeAfter
                = after != at.end() && (after == at.begin() || *after - k <= k - *std::prev(after));
            return &m_lines[takeAfter ? *after : *std::prev(after)];
        }
        return nullptr;
    }

private:
    void add(qsizetype i, LineShape shape, Inline read)
    {
        QList<Reading>& readings = m_byText[std::move(read.text)];
        for (Reading& reading : readings) {
            if (reading.shape == shape && reading.ends == read.ends) {
                reading.at.push_back(i);
                return;
            }
        }
        readings.append({shape, std::move(read.ends), {i}});
    }

    // The lines of one text that read alike, in order.
    struct Reading {
        LineShape shape;
        QList<Line::RunEnd> ends;
        std::vector<qsizetype> at;
    };

    QString m_file; // the text the lines are views of
    QList<FileLine> m_lines;
    QHash<QString, QList<Reading>> m_byText;
};

std::shared_ptr<const EarlierLines> EarlierReads::find(const QString& file) const
{
    const std::lock_guard lock(m_lock);
    for (const Kept& kept : m_kept) {
        // Kept here, the text cannot change in place: the same data is the same text.
        if (kept.file.constData() == file.constData() && kept.file.size() == file.size())
            return kept.lines;
    }
    return nullptr;
}

void EarlierReads::keep(
    const QString& file, std::shared_ptr<const EarlierLines> lines, const QStringList& files)
{
    const std::lock_guard lock(m_lock);
    m_kept.removeIf([&](const Kept& kept) {
        return std::none_of(files.begin(), files.end(), [&](const QString& f) {
            return f.constData() == kept.file.constData() && f.size() == kept.file.size();
        });
    });
    m_kept.append({file, std::move(lines)});
}

namespace {

class Patch {
public:
    Patch(const Note& note, const QString& source, const QStringList& earlier, EarlierReads* reads)
        : m_note(note)
        , m_earlier(earlier)
        , m_reads(reads)
        , m_source(source)
        , m_file(fileLines(source))
        , m_end(formOf(source).crlf ? QStringView(u"\r\n") : QStringView(u"\n"))
    {
        BodyReader reader(true);
        LevelTidier tidier;
        m_old.reserve(m_file.body.size());
        for (const FileLine& line : m_file.body) {
            BodyLine read = reader.read(line.text);
            const LineShape shape = tidier.next(read.shape);
            std::optional<OutOfCode> outOfCode;
            if (read.fenced)
                outOfCode = readOutOfCode(line.text);
            m_old.append({line, std::move(read), shape, -1, Numbering::counted, std::move(outOfCode)});
        }
    }

    bool unchanged() const
    {
        if (readTitle(m_file.title.text) != m_note.header || m_old.size() != m_note.body.size())
            return false;
        for (qsizetype k = 0; k < m_old.size(); ++k) {
            if (!sameLine(m_old[k], m_note.body[k]))
                return false;
        }
        return true;
    }

    QString write()
    {
        numberOldLists();
        m_matching = match(m_old, m_note.body);
        placeBreaks();
        writeFresh();
        restoreLines();
        restoreBreaks();
        const bool titleChanged = readTitle(m_file.title.text) != m_note.header;
        int titleTry = titleChanged ? 0 : -1;
        const qsizetype n = m_note.body.size();
        m_needs = QList<Needs>(n);
        for (qsizetype k = 0; k < n; ++k) {
            if (m_matching.kept[k] < 0 && !m_restored[k])
                m_needs[k].attempt
                    = m_matching.from[k] >= 0 || m_matching.head[k] >= 0 || m_matching.tail[k] >= 0 ? 0 : 2;
        }
        QString written;
        QList<Piece> pieces;
        qsizetype bodyStart = 0;
        int piecesTitle = titleTry;
        bool anew = true;
        // How the file written last reads: the lines that read otherwise than the card has them.
        QString readHeader;
        bool sameCount = false;
        QList<qsizetype> misread;
        QList<bool> misreadAt;
        std::optional<QList<bool>> fencedNow;
        for (;;) {
            // A save can go round once for every line of a long stretch of
            // code, most times with no byte written otherwise: only the lines
            // whose needs changed are made again, and the file is joined and
            // read again only when one of them is written otherwise.
            const bool whole = anew || titleTry != piecesTitle;
            if (whole) {
                pieces.clear();
                assemble(titleTry, pieces, bodyStart);
            }
            if (whole || !repiece(pieces, bodyStart)) {
                written = joined(pieces, bodyStart);
                // Every line must read back as the card has it: a changed line
                // can change how the lines after it read (a list's numbers, a
                // fence, a code block).
                const Note read = Note::fromMarkdown(written);
                readHeader = read.header;
                sameCount = read.body.size() == n;
                misread.clear();
                misreadAt = QList<bool>(n, !sameCount);
                for (qsizetype k = 0; k < n; ++k) {
                    if (!sameCount
                        || (read.body[k] != m_note.body[k]
                            && read.body[k] != withoutBreakSpaces(m_note.body[k]))) {
                        misread.append(k);
                        misreadAt[k] = true;
                    }
                }
                fencedNow.reset();
                piecesTitle = titleTry;
                anew = false;
            }
            m_touched.clear();
            bool again = false;
            if (titleTry >= 0 && readHeader != m_note.header && titleTry < 2) {
                ++titleTry;
                again = true;
            }
            // A line the card left alone that a fence changed elsewhere now
            // reads as code, or out of code: it keeps its bytes, and the card
            // reads it anew from them. Not one given its break back: that
            // break would read as code.
            const auto readAnew = [&](qsizetype k) {
                const qsizetype j = m_matching.kept[k];
                if (j < 0 || m_needs[k].attempt >= 0 || !m_breakBack[k].isEmpty())
                    return false;
                if (!fencedNow)
                    fencedNow = fencedLines(written);
                return k < fencedNow->size() && (*fencedNow)[k] != m_old[j].read.fenced;
            };
            const auto wrong = [&](qsizetype k) { return !sameCount || (misreadAt[k] && !readAnew(k)); };
            // The lines the card changed first; a line the user left alone
            // changes only where it would read otherwise as it stands.
            for (const qsizetype k : misread) {
                Needs& needs = m_needs[k];
                if (needs.attempt < 0 || !wrong(k))
                    continue;
                if (m_note.body[k].shape().kind.isNumbered() && !needs.counted) {
                    needs.counted = true;
                    again = true;
                    m_touched.append(k);
                } else if (needs.attempt < lastTry) {
                    ++needs.attempt;
                    again = true;
                    m_touched.append(k);
                }
            }
            if (!again && sameCount)
                again = openCode(wrong, misread, pieces, bodyStart)
                    || mendUnchanged(wrong, misread, pieces, bodyStart);
            if (again)
                continue;
            // Lines that hold each other in code every way they are kept:
            // every line as the card writes it.
            const bool allFresh = std::all_of(
                m_needs.begin(), m_needs.end(), [](const Needs& needs) { return needs.attempt == lastTry; });
            const bool anyWrong = std::any_of(misread.begin(), misread.end(), wrong);
            if (anyWrong && !allFresh) {
                m_needs.fill({lastTry, true, false});
                anew = true;
                continue;
            }
            return written;
        }
    }

private:
    // Makes again the pieces of the lines whose needs changed since the
    // pieces were made, and of the list lines below a piece made otherwise,
    // which take their indentation from the lines of their list above them.
    // Whether the file they make is the same bytes as before.
    bool repiece(QList<Piece>& pieces, qsizetype bodyStart)
    {
        std::sort(m_touched.begin(), m_touched.end());
        m_touched.erase(std::unique(m_touched.begin(), m_touched.end()), m_touched.end());
        const qsizetype n = m_note.body.size();
        bool sameBytes = true;
        bool reached = false; // a piece above, through the lines of a list, was made otherwise
        qsizetype t = 0;
        for (qsizetype k = 0; k < n;) {
            const bool touched = t < m_touched.size() && m_touched[t] == k;
            if (touched)
                ++t;
            if (!touched && !reached) {
                if (t == m_touched.size())
                    break;
                k = m_touched[t];
                continue;
            }
            // The pieces a list line's form is taken from.
            qsizetype from = bodyStart + k;
            if (m_note.body[k].shape().kind.isList()) {
                while (from > bodyStart && pieces[from - 1].shape.kind.isList() && pieces[from - 1].form)
                    --from;
            }
            Piece piece = bodyPiece(k, pieces.sliced(from, bodyStart + k - from), 0);
            Piece& was = pieces[bodyStart + k];
            if (piece != was) {
                // A backslash break above goes or stays by what this line is (see dropLoneBreaks).
                const bool breakAbove = k > 0 && pieces[bodyStart + k - 1].text.endsWith(u'\\');
                sameBytes = sameBytes && piece.text == was.text && piece.end == was.end
                    && (!breakAbove || (piece.code == was.code && piece.shape == was.shape));
                was = std::move(piece);
                reached = true;
            } else if (!was.shape.kind.isList() || !was.form) {
                reached = false;
            }
            ++k;
        }
        return sameBytes;
    }

    // A changed line that reads otherwise however it is written lies in code
    // that an unchanged line above it opens (a styled line in a fence): that
    // line is written as the card writes it, which leaves the code unopened.
    // `misread`: the lines that read otherwise, in order.
    template <typename Wrong>
    bool openCode(
        const Wrong& wrong, const QList<qsizetype>& misread, const QList<Piece>& pieces, qsizetype bodyStart)
    {
        for (const qsizetype k : misread) {
            if (m_needs[k].attempt < 0 || !wrong(k))
                continue;
            for (qsizetype i = k - 1; i >= 0; --i) {
                if (pieces[bodyStart + i].code && m_needs[i].attempt < lastTry) {
                    ++m_needs[i].attempt;
                    m_touched.append(i);
                    return true;
                }
            }
        }
        return false;
    }

    // Unchanged lines that read otherwise now: the changed line above the
    // first of them that opens a fence is written as text instead, else each
    // gets its list's numbers, then is written anew.
    template <typename Wrong>
    bool mendUnchanged(
        const Wrong& wrong, const QList<qsizetype>& misread, const QList<Piece>& pieces, qsizetype bodyStart)
    {
        const auto firstAt = std::find_if(
            misread.begin(), misread.end(), [&](qsizetype k) { return m_needs[k].attempt < 0 && wrong(k); });
        if (firstAt == misread.end())
            return false;
        const qsizetype first = *firstAt;
        for (qsizetype i = first - 1; i >= 0; --i) {
            const Piece& piece = pieces[bodyStart + i];
            if (m_needs[i].attempt >= 0 && piece.code && !m_needs[i].asText && fenceOpening(piece.text)) {
                m_needs[i].asText = true;
                m_touched.append(i);
                return true;
            }
        }
        for (auto at = firstAt; at != misread.end(); ++at) {
            const qsizetype k = *at;
            Needs& needs = m_needs[k];
            if (needs.attempt >= 0 || !wrong(k))
                continue;
            if (m_note.body[k].shape().kind.isNumbered() && !needs.counted)
                needs.counted = true;
            else
                needs.attempt = 0;
            m_touched.append(k);
        }
        return true;
    }

    // How each numbered list of the file is numbered.
    void numberOldLists()
    {
        const qsizetype n = m_old.size();
        ListNumberer numberer;
        std::array<qsizetype, 3> listStart {-1, -1, -1};
        QList<qsizetype> listOf(n, -1);
        std::vector<char> counted(size_t(n), 1);
        std::vector<char> ones(size_t(n), 1);
        std::vector<int> items(size_t(n), 0);
        for (qsizetype j = 0; j < n; ++j) {
            OldLine& old = m_old[j];
            const std::optional<int> count = numberer.next(old.shape);
            if (!count)
                continue;
            const int level = std::clamp(old.shape.level.rawValue, 0, 2);
            if (*count == 1)
                listStart[level] = j;
            const qsizetype list = listStart[level];
            if (list < 0)
                continue;
            old.number = writtenNumber(old.file.text);
            listOf[j] = list;
            counted[size_t(list)] = counted[size_t(list)] && old.number == *count;
            ones[size_t(list)] = ones[size_t(list)] && old.number == 1;
            ++items[size_t(list)];
        }
        for (qsizetype j = 0; j < n; ++j) {
            const qsizetype list = listOf[j];
            if (list < 0)
                continue;
            const size_t at = size_t(list);
            m_old[j].numbering = counted[at] ? Numbering::counted
                : ones[at] && items[at] > 1  ? Numbering::ones
                                             : Numbering::own;
        }
    }

    // The file's line a note line was, or came from; -1 for a new line.
    qsizetype sourceOf(qsizetype k) const
    {
        return m_matching.kept[k] >= 0 ? m_matching.kept[k] : m_matching.from[k];
    }

    // The numbered file line that a note line was, or came from.
    const OldLine* numberedSource(qsizetype k) const
    {
        const qsizetype j = sourceOf(k);
        return j >= 0 && m_old[j].shape.kind.isNumbered() ? &m_old[j] : nullptr;
    }

    // How the list of a numbered note line is numbered: as the file's list
    // it came from, else as the file's list of the items around it.
    Numbering numberingAt(qsizetype k) const
    {
        if (const OldLine* own = numberedSource(k))
            return own->numbering;
        const QList<Line>& body = m_note.body;
        const int level = body[k].shape().level.rawValue;
        // Whether line i ends the search (nothing found), or how its list is numbered.
        enum class Seen { passed, ended, found };
        Numbering found = Numbering::counted;
        const auto look = [&](qsizetype i) {
            const LineShape& shape = body[i].shape();
            if (!shape.kind.isList() || shape.level.rawValue < level)
                return Seen::ended;
            if (shape.level.rawValue > level)
                return Seen::passed;
            if (!shape.kind.isNumbered())
                return Seen::ended;
            if (const OldLine* near = numberedSource(i)) {
                found = near->numbering;
                return Seen::found;
            }
            return Seen::passed;
        };
        for (qsizetype i = k - 1; i >= 0; --i) {
            const Seen seen = look(i);
            if (seen == Seen::found)
                return found;
            if (seen == Seen::ended)
                break;
        }
        for (qsizetype i = k + 1; i < body.size(); ++i) {
            const Seen seen = look(i);
            if (seen == Seen::found)
                return found;
            if (seen == Seen::ended)
                break;
        }
        return Numbering::counted;
    }

    // The number a numbered note line is written with; nothing keeps the
    // number its file line has.
    std::optional<int> numberOf(qsizetype k) const
    {
        const int count = m_fresh[k].number.value_or(1);
        if (m_needs[k].counted)
            return count;
        switch (numberingAt(k)) {
        case Numbering::counted:
            return count;
        case Numbering::ones:
            return 1;
        case Numbering::own:
            break;
        }
        if (numberedSource(k))
            return std::nullopt;
        return count;
    }

    // A line's text with its number as the list has it.
    QString withNumber(qsizetype k, QStringView raw) const
    {
        if (!m_note.body[k].shape().kind.isNumbered())
            return raw.toString();
        const std::optional<int> number = numberOf(k);
        if (!number || *number == writtenNumber(raw))
            return raw.toString();
        return renumbered(raw, *number);
    }

    // Changed lines, and lines kept at another level, that read as a line of
    // an earlier file did, outside code: that line's bytes, from the latest
    // file that has it, the nearest to its place there. A line of code is
    // written as it stands anyway.
    void restoreLines()
    {
        const qsizetype n = m_note.body.size();
        m_restored = QList<std::optional<FileLine>>(n);
        const auto wants = [&](qsizetype k) {
            const qsizetype j = m_matching.kept[k];
            return (j < 0 || m_old[j].shape != m_note.body[k].shape()) && !m_fresh[k].written.whole
                && !m_restored[k];
        };
        qsizetype wanted = 0;
        for (qsizetype k = 0; k < n; ++k)
            wanted += wants(k) ? 1 : 0;
        for (qsizetype e = m_earlier.size() - 1; e >= 0 && wanted > 0; --e) {
            const std::shared_ptr<const EarlierLines> file = earlierLines(m_earlier[e]);
            m_earlierLines.push_back(file);
            for (qsizetype k = 0; k < n; ++k) {
                if (!wants(k))
                    continue;
                if (const FileLine* line = file->nearest(m_note.body[k], k)) {
                    m_restored[k] = *line;
                    // Changed from the line it was kept as, should these bytes not read right.
                    if (m_matching.kept[k] >= 0) {
                        m_matching.from[k] = m_matching.kept[k];
                        m_matching.kept[k] = -1;
                    }
                    --wanted;
                }
            }
        }
    }

    // What an earlier file reads as: as kept, as read for this save when it
    // is the file saved over, else read now.
    std::shared_ptr<const EarlierLines> earlierLines(const QString& file) const
    {
        if (m_reads) {
            if (std::shared_ptr<const EarlierLines> kept = m_reads->find(file))
                return kept;
        }
        const std::shared_ptr<const EarlierLines> lines = file == m_source
            ? std::make_shared<const EarlierLines>(m_source, m_old)
            : std::make_shared<const EarlierLines>(file);
        if (m_reads)
            m_reads->keep(file, lines, m_earlier);
        return lines;
    }

    // The note's lines as the card writes them.
    void writeFresh()
    {
        const QList<Line>& body = m_note.body;
        BodyWriter writer(body, true);
        ListNumberer numberer;
        m_fresh.reserve(body.size());
        for (qsizetype k = 0; k < body.size(); ++k) {
            MarkdownOut out(MarkdownOut::most(body[k]));
            const WrittenLine w = writer.put(out, k);
            m_fresh.append({out.take(), w, numberer.next(body[k].shape())});
        }
    }

    void assemble(int titleTry, QList<Piece>& pieces, qsizetype& bodyStart) const
    {
        pieces.reserve(m_note.body.size() + 2);
        QString titleLine = titleTry < 0 ? m_file.title.text.toString() : title(titleTry);
        // Blank lines after front matter go with it: a blank title before a body is an empty heading.
        const bool front = m_file.head.size() > (m_file.head.startsWith(QChar(0xFEFF)) ? 1 : 0);
        if (front && !m_note.body.isEmpty() && indentation(titleLine).rest.isEmpty())
            titleLine.prepend(QStringLiteral("# "));
        pieces.append({std::move(titleLine), m_file.title.end, {}, {}});
        // The empty line parting the title from a body goes with the body.
        const bool gap = bool(m_file.gap) && !(m_note.body.isEmpty() && !m_file.body.isEmpty());
        if (gap) {
            pieces.append({QString(), m_file.gap->end, {}, {}});
        } else if (!m_note.body.isEmpty() && !m_file.gap) {
            // A body after a title that had none is parted from it as the card
            // parts it; an empty first line needs the empty line before it, or
            // it would read as that one.
            const bool heading = m_file.body.isEmpty() && m_file.title.text.startsWith(u'#');
            const qsizetype first = m_matching.kept[0];
            const Line& line = m_note.body[0];
            const bool emptyFirst = first >= 0 ? m_old[first].file.text.isEmpty()
                                               : line.shape().kind.isText() && line.text().isEmpty();
            if (heading || emptyFirst)
                pieces.append({QString(), m_end, {}, {}});
        }
        bodyStart = pieces.size();
        for (qsizetype k = 0; k < m_note.body.size(); ++k)
            pieces.append(bodyPiece(k, pieces, bodyStart));
    }

    // Body line k as it is written now, after the body lines from `bodyStart` in `before`.
    Piece bodyPiece(qsizetype k, const QList<Piece>& before, qsizetype bodyStart) const
    {
        const Line& line = m_note.body[k];
        if (const qsizetype j = m_matching.kept[k]; j >= 0 && m_needs[k].attempt < 0) {
            const QString text = withNumber(k, m_old[j].file.text) + m_breakBack[k];
            const bool list = line.shape().kind.isList();
            std::optional<ListForm> form = list ? listFormOf(text) : std::optional<ListForm>();
            return {text, m_old[j].file.end, std::move(form), line.shape(), m_old[j].read.whole, list,
                list ? contentColumn(m_old[j].file.text) : -1};
        }
        if (m_restored[k] && m_needs[k].attempt < 0) {
            const QString text = withNumber(k, m_restored[k]->text);
            const bool list = line.shape().kind.isList();
            std::optional<ListForm> form = list ? listFormOf(text) : std::optional<ListForm>();
            return {text, m_restored[k]->end, std::move(form), line.shape(), false, list,
                list ? contentColumn(m_restored[k]->text) : -1};
        }
        return changedLine(k, m_needs[k], before, bodyStart);
    }

    // The file the pieces make.
    QString joined(QList<Piece> pieces, qsizetype bodyStart) const
    {
        followContentColumns(pieces, bodyStart);
        dropLoneBreaks(pieces, bodyStart);
        // Line ends: every line but the last has one; the file ends with a
        // break when it did, and a last empty line keeps its break.
        const FileLine& last
            = m_file.body.isEmpty() ? (m_file.gap ? *m_file.gap : m_file.title) : m_file.body.last();
        const bool endsWithBreak = !last.end.isEmpty();
        for (qsizetype i = 0; i < pieces.size(); ++i) {
            Piece& piece = pieces[i];
            const bool isLast = i == pieces.size() - 1;
            if (isLast && !endsWithBreak && !(piece.text.isEmpty() && i >= bodyStart))
                piece.end = {};
            else if (piece.end.isEmpty())
                piece.end = m_end;
            // A CR before an empty line's LF would read as one break with it:
            // the empty line ends in CR LF instead.
            if (i > 0 && pieces[i - 1].end == u"\r" && piece.text.isEmpty() && piece.end.startsWith(u'\n'))
                piece.end = u"\r\n";
        }
        qsizetype size = m_file.head.size();
        for (const Piece& piece : pieces)
            size += piece.text.size() + piece.end.size();
        QString written;
        written.reserve(size);
        written.append(m_file.head);
        // Front matter that ends the file without a break gets one before the lines after it.
        const bool unended = !m_file.head.isEmpty() && !text::isLineBreak(m_file.head.back());
        if (unended && m_file.head.size() > 1
            && (pieces.size() > 1 || !pieces.first().text.isEmpty() || !pieces.first().end.isEmpty()))
            written.append(m_end);
        for (const Piece& piece : pieces) {
            written.append(piece.text);
            written.append(piece.end);
        }
        return written;
    }

    QString title(int attempt) const
    {
        const QStringView raw = m_file.title.text;
        const qsizetype start = titleStart(raw);
        const QString fresh = titleText(m_note.header);
        if (attempt >= 2)
            return QStringLiteral("# ") + fresh;
        const QStringView head = raw.first(start);
        if (attempt == 0) {
            const WrittenText was = writtenInline(raw.sliced(start));
            const WrittenText now = writtenInline(fresh);
            if (now.text == m_note.header) {
                if (const auto kept = spliced(&was, &was, now, false))
                    return head.toString() + *kept;
            }
        }
        return head.toString() + fresh;
    }

    // A line the card changed or added, or one that no longer reads back as
    // it stands, written after the body lines from `bodyStart` in `before`.
    Piece changedLine(qsizetype k, const Needs& needs, const QList<Piece>& before, qsizetype bodyStart) const
    {
        const int attempt = needs.attempt;
        const Line& line = m_note.body[k];
        const Fresh& fresh = m_fresh[k];
        const qsizetype j = sourceOf(k);
        // The line it ends as: a line joined onto the next ends as that one did.
        const qsizetype tailLine = m_matching.kept[k] >= 0 ? j : m_matching.tail[k];
        Piece piece;
        piece.shape = line.shape();
        piece.end = tailLine >= 0 ? m_old[tailLine].file.end : j >= 0 ? m_old[j].file.end : QStringView();
        if (needs.asText) {
            piece.text = writtenAsText(line);
            return piece;
        }
        if (attempt >= lastTry) {
            piece.text = fresh.text;
            piece.code = fresh.written.whole;
            if (line.shape().kind.isList())
                piece.form = listFormOf(fresh.text);
            return piece;
        }
        // The marker of the line it starts as, when it has the same shape.
        const qsizetype headLine = m_matching.kept[k] >= 0 ? j : m_matching.head[k];
        const qsizetype markerLine = headLine >= 0 && m_old[headLine].shape == line.shape() ? headLine : j;
        const OldLine* old = markerLine >= 0 && attempt < 2 ? &m_old[markerLine] : nullptr;
        QString head;
        bool ownMarker = false;
        if (line.shape().kind.isList()) {
            const ListForm form = listForm(k, old, before, bodyStart);
            piece.follows = !form.underParent;
            if (old && old->shape == line.shape()) {
                head = withNumber(k, old->file.text.first(old->read.contentAt));
                ownMarker = true;
            } else {
                const std::optional<int> number = numberOf(k);
                head = markerOf(line, number ? *number : fresh.number.value_or(1), form);
                // The lines under the line it ends as (the second half of a split item) are under it now.
                if (tailLine >= 0 && m_old[tailLine].shape == line.shape() && !form.underParent)
                    piece.column = contentColumn(m_old[tailLine].file.text);
            }
        }
        const QStringView freshContent = QStringView(fresh.text).sliced(fresh.written.contentAt);
        QString content = freshContent.toString();
        // Kept from code, the line may still open it.
        piece.code = fresh.written.whole || (attempt == 0 && j >= 0 && m_old[j].read.whole);
        if (attempt == 0 && (headLine >= 0 || tailLine >= 0)) {
            const WrittenText now
                = fresh.written.whole ? writtenWhole(freshContent) : writtenInline(freshContent);
            if (now.text == line.text() && now.styles == unitStyles(line.text().size(), line.runEnds())) {
                std::optional<WrittenText> wasHead;
                std::optional<WrittenText> wasTail;
                if (headLine >= 0)
                    wasHead = writtenContent(m_old[headLine]);
                if (tailLine >= 0 && tailLine != headLine)
                    wasTail = writtenContent(m_old[tailLine]);
                const WrittenText* tail = tailLine < 0 ? nullptr
                    : tailLine == headLine             ? &*wasHead
                                                       : &*wasTail;
                if (auto kept = spliced(wasHead ? &*wasHead : nullptr, tail, now, true))
                    content = std::move(*kept);
            }
        }
        piece.text = head + content;
        // Its text's column with its marker as written: only a number grown or shrunk moves it.
        if (ownMarker)
            piece.column = contentColumn(old->file.text.first(old->read.contentAt).toString() + content);
        // A hard break stays at the end of the line that ends as its line did.
        if (const qsizetype from = tailLine >= 0 ? m_breakTo.value(tailLine, -1) : -1; from == k)
            piece.text += m_old[tailLine].file.text.sliced(m_old[tailLine].read.breakAt);
        if (line.shape().kind.isList())
            piece.form = listFormOf(piece.text);
        return piece;
    }

    // A list item whose marker grew or shrank (9. to 10.) moves its text's
    // column: the lines under it follow where they would no longer read as
    // under it, or as an earlier file had them under the item as it is now
    // written (Undo, or typing a line and deleting it again).
    void followContentColumns(QList<Piece>& pieces, qsizetype bodyStart) const
    {
        for (qsizetype i = bodyStart; i < pieces.size(); ++i) {
            const Piece& item = pieces[i];
            if (item.column < 0 || !item.shape.kind.isList())
                continue;
            const qsizetype was = item.column;
            const qsizetype now = contentColumn(item.text);
            if (now == was)
                continue;
            bool needed = false;
            qsizetype end = i + 1;
            for (; end < pieces.size(); ++end) {
                const Piece& line = pieces[end];
                const Indentation ind = indentation(line.text);
                if (ind.rest.isEmpty())
                    continue;
                if (ind.columns < was)
                    break;
                if (line.follows && ind.columns < was + 4)
                    needed = needed || ind.columns < now || ind.columns >= now + 4;
            }
            if (end == i + 1 || followEarlier(pieces, i, end))
                continue;
            for (qsizetype m = i + 1; m < end && needed; ++m) {
                if (pieces[m].follows)
                    shifted(pieces[m], now - was);
            }
        }
    }

    // The lines after the item at `item`, to `end`, as the latest earlier
    // file has them after the item's line as written now, when it has them
    // so but for the indentation of the lines that follow the item.
    bool followEarlier(QList<Piece>& pieces, qsizetype item, qsizetype end) const
    {
        const QString& itemText = pieces[item].text;
        for (qsizetype e = m_earlier.size() - 1; e >= 0; --e) {
            const QString& file = m_earlier[e];
            for (qsizetype at = file.indexOf(itemText); at >= 0; at = file.indexOf(itemText, at + 1)) {
                if ((at > 0 && !text::isLineBreak(file[at - 1])) || at + itemText.size() == file.size()
                    || !text::isLineBreak(file[at + itemText.size()]))
                    continue;
                QList<QStringView> lines;
                qsizetype from = lineAfter(file, at + itemText.size());
                for (qsizetype m = item + 1; m < end && from < file.size(); ++m) {
                    qsizetype to = from;
                    while (to < file.size() && !text::isLineBreak(file[to]))
                        ++to;
                    const QStringView line = QStringView(file).sliced(from, to - from);
                    const Piece& piece = pieces[m];
                    if (piece.follows ? indentation(line).rest != indentation(piece.text).rest
                                      : line != piece.text)
                        break;
                    lines.append(line);
                    from = lineAfter(file, to);
                }
                if (lines.size() != end - item - 1)
                    continue;
                for (qsizetype m = item + 1; m < end; ++m) {
                    Piece& piece = pieces[m];
                    const QStringView line = lines[m - item - 1];
                    if (piece.column >= 0)
                        piece.column += indentation(line).columns - indentation(piece.text).columns;
                    piece.text = line.toString();
                }
                return true;
            }
        }
        return false;
    }

    // Where the line after a line break at `at` starts.
    static qsizetype lineAfter(const QString& file, qsizetype at)
    {
        if (at >= file.size())
            return at;
        return at + (file[at] == u'\r' && at + 1 < file.size() && file[at + 1] == u'\n' ? 2 : 1);
    }

    // A backslash break that an edit makes the last line of its paragraph
    // would show as a backslash in other programs: it goes. One the file
    // already had there stays as written. Spaces there show as nothing anyway.
    // A line that a fence typed above makes code keeps its bytes.
    void dropLoneBreaks(QList<Piece>& pieces, qsizetype bodyStart) const
    {
        const qsizetype n = m_note.body.size();
        // Whether the lines as joined read as code, up to the line asked for: few lines end in a backslash.
        BodyReader reader(true);
        qsizetype read = 0;
        bool code = false;
        const auto codeNow = [&](qsizetype k) {
            for (; read <= k; ++read)
                code = reader.read(pieces[bodyStart + read].text).whole;
            return code;
        };
        for (qsizetype k = 0; k < n; ++k) {
            Piece& piece = pieces[bodyStart + k];
            if (piece.code || !piece.text.endsWith(u'\\') || codeNow(k))
                continue;
            if (k + 1 < n) {
                const Piece& next = pieces[bodyStart + k + 1];
                if (continuesParagraph(next.text, next.shape, next.code))
                    continue;
            }
            // The file line the break comes from, when it stood there before.
            qsizetype from = -1;
            if (m_matching.kept[k] >= 0 && m_needs[k].attempt < 0 && m_breakBack[k].isEmpty())
                from = m_matching.kept[k];
            else if (const qsizetype tail = m_matching.kept[k] >= 0 ? m_matching.kept[k] : m_matching.tail[k];
                     tail >= 0 && m_breakTo.value(tail, -1) == k && !m_restored[k])
                from = tail;
            if (from >= 0 && endsParagraph(from))
                continue;
            // A line given back from an earlier file that ended its paragraph there too, or one that an
            // earlier file had so (Undo).
            if (m_restored[k] && m_needs[k].attempt < 0 && endedParagraph(*m_restored[k]))
                continue;
            if (endedParagraphEarlier(piece.text))
                continue;
            if (const qsizetype at = hardBreakAt(piece.text); at >= 0)
                piece.text.truncate(at);
        }
    }

    // Whether an earlier file has a line of these bytes at the end of its paragraph.
    bool endedParagraphEarlier(QStringView bytes) const
    {
        for (qsizetype e = m_earlier.size() - 1; e >= 0; --e) {
            const QString& file = m_earlier[e];
            for (qsizetype at = file.indexOf(bytes); at >= 0; at = file.indexOf(bytes, at + 1)) {
                const qsizetype end = at + bytes.size();
                if ((at > 0 && !text::isLineBreak(file[at - 1]))
                    || (end < file.size() && !text::isLineBreak(file[end])))
                    continue;
                if (endedParagraph({QStringView(file).sliced(at, bytes.size()),
                        QStringView(file).sliced(end, lineAfter(file, end) - end)}))
                    return true;
            }
        }
        return false;
    }

    // Whether a line of an earlier file ended its paragraph there.
    bool endedParagraph(const FileLine& line) const
    {
        for (const QString& file : m_earlier) {
            const QChar* const start = file.constData();
            if (line.text.data() < start || line.text.data() > start + file.size())
                continue;
            const qsizetype from
                = line.end.isEmpty() ? file.size() : line.end.data() + line.end.size() - start;
            qsizetype to = from;
            while (to < file.size() && !text::isLineBreak(file[to]))
                ++to;
            if (to == from && from == file.size())
                return true;
            const QStringView next = QStringView(file).sliced(from, to - from);
            const LineShape shape {lineKind(indentation(next).rest).kind, Level {0}};
            return !continuesParagraph(next, shape, false);
        }
        return false;
    }

    // Whether a line of the file ends its paragraph there: the last line, or
    // one that no line continues.
    bool endsParagraph(qsizetype j) const
    {
        if (j + 1 >= m_old.size())
            return true;
        const OldLine& next = m_old[j + 1];
        return !continuesParagraph(next.file.text, next.shape, next.read.whole);
    }

    // Kept lines beside an edit that an earlier file had with a backslash
    // break before the line that now follows them again (Undo of the edit
    // that took the break away): the break comes back.
    void restoreBreaks()
    {
        const qsizetype n = m_note.body.size();
        m_breakBack = QStringList(n);
        if (m_earlier.isEmpty())
            return;
        // Each line beside an edit, and the bytes of the line after it, when they are known now.
        QList<std::pair<qsizetype, QStringView>> wanted;
        for (qsizetype k = 0; k + 1 < n; ++k) {
            const qsizetype j = m_matching.kept[k];
            if (j < 0 || m_matching.kept[k + 1] == j + 1 || m_old[j].read.whole || m_old[j].read.breakAt >= 0
                || m_old[j].file.text.isEmpty() || m_restored[k])
                continue;
            if (const qsizetype i = m_matching.kept[k + 1]; i >= 0)
                wanted.append({k, m_old[i].file.text});
            else if (m_restored[k + 1])
                wanted.append({k, m_restored[k + 1]->text});
        }
        for (qsizetype e = m_earlier.size() - 1; e >= 0 && !wanted.isEmpty(); --e) {
            const QString& file = m_earlier[e];
            // The file's lines that end in a backslash break (few files have many), by their bytes before
            // its marks: where the marks start and where the line ends.
            QMultiHash<QStringView, std::pair<qsizetype, qsizetype>> breaks;
            for (qsizetype at = file.indexOf(u'\\'); at >= 0; at = file.indexOf(u'\\', at + 1)) {
                if (at + 1 < file.size() && !text::isLineBreak(file[at + 1]))
                    continue;
                qsizetype start = at;
                while (start > 0 && !text::isLineBreak(file[start - 1]))
                    --start;
                const QStringView line = QStringView(file).sliced(start, at + 1 - start);
                if (const qsizetype marks = hardBreakAt(line); marks >= 0)
                    breaks.insert(line.first(marks), {start + marks, at + 1});
            }
            if (breaks.isEmpty())
                continue;
            for (qsizetype w = 0; w < wanted.size();) {
                const auto [k, next] = wanted[w];
                const QStringView line = m_old[m_matching.kept[k]].file.text;
                for (auto it = breaks.constFind(line); it != breaks.constEnd() && it.key() == line; ++it) {
                    const auto [marks, end] = *it;
                    if (end == file.size())
                        continue;
                    const qsizetype after = end
                        + (file[end] == u'\r' && end + 1 < file.size() && file[end + 1] == u'\n' ? 2 : 1);
                    const QStringView rest = QStringView(file).sliced(after);
                    if (rest.startsWith(next)
                        && (rest.size() == next.size() || text::isLineBreak(rest[next.size()]))) {
                        m_breakBack[k] = file.sliced(marks, end - marks);
                        break;
                    }
                }
                if (m_breakBack[k].isEmpty())
                    ++w;
                else
                    wanted.removeAt(w);
            }
        }
    }

    // Which changed line takes each hard break of a line that is not kept:
    // of the lines that end as it did, the one sharing most of its end, the
    // last of equals. A line joined onto the next ends as that one, so the
    // break between them goes.
    void placeBreaks()
    {
        const qsizetype n = m_note.body.size();
        m_breakTo = QList<qsizetype>(m_old.size(), -1);
        QList<bool> kept(m_old.size(), false);
        for (qsizetype k = 0; k < n; ++k) {
            if (m_matching.kept[k] >= 0)
                kept[m_matching.kept[k]] = true;
        }
        QList<qsizetype> best(m_old.size(), -1);
        for (qsizetype k = 0; k < n; ++k) {
            const qsizetype j = m_matching.tail[k];
            if (m_matching.kept[k] >= 0 || j < 0 || kept[j] || m_old[j].read.breakAt < 0)
                continue;
            // Marks typed on as text are the card's own.
            const QString& was = m_old[j].read.read.text;
            const QString& now = m_note.body[k].text();
            if (now.size() > was.size() && now.startsWith(was)
                && QStringView(now)
                       .sliced(was.size())
                       .startsWith(m_old[j].file.text.sliced(m_old[j].read.breakAt)))
                continue;
            const qsizetype shared = sharedSuffix(was, now);
            if (shared >= best[j]) {
                best[j] = shared;
                m_breakTo[j] = k;
            }
        }
    }

    // Where a list line goes: beside the nearest line of its level above it
    // in the same list, or under its parent, as the file indents them, else
    // beside the first line of its level below it; its marker as the line it
    // came from had it, else as its neighbour has it.
    ListForm listForm(qsizetype k, const OldLine* old, const QList<Piece>& before, qsizetype bodyStart) const
    {
        const Line& line = m_note.body[k];
        const int level = line.shape().level.rawValue;
        const bool numbered = line.shape().kind.isNumbered();
        std::optional<ListForm> own
            = old && old->shape.kind.isList() ? listFormOf(old->file.text) : std::nullopt;
        ListForm form;
        form.numbered = numbered;
        bool placed = false;
        if (own && old->shape.level.rawValue == level) {
            form.indent = own->indent;
            placed = true;
        }
        for (qsizetype i = before.size() - 1; i >= bodyStart && !placed; --i) {
            const Piece& p = before[i];
            if (!p.shape.kind.isList() || !p.form)
                break;
            if (p.shape.level.rawValue == level) {
                form.indent = p.form->indent;
                if (p.form->numbered == numbered)
                    form.marker = p.form->marker;
                placed = true;
            } else if (p.shape.level.rawValue < level) {
                form.indent = p.form->indent + QString(std::max<qsizetype>(4, p.form->markerWidth), u' ');
                form.underParent = true;
                if (p.form->numbered == numbered)
                    form.marker = p.form->marker;
                placed = true;
            }
        }
        // The first item of a list: as the items after it are written.
        for (qsizetype i = k + 1; i < m_note.body.size() && !placed; ++i) {
            const LineShape& shape = m_note.body[i].shape();
            if (!shape.kind.isList() || shape.level.rawValue < level)
                break;
            if (shape.level.rawValue > level)
                continue;
            const qsizetype j = sourceOf(i);
            const std::optional<ListForm> next
                = j >= 0 && m_old[j].shape.kind.isList() ? listFormOf(m_old[j].file.text) : std::nullopt;
            if (!next)
                break;
            form.indent = next->indent;
            if (next->numbered == numbered)
                form.marker = next->marker;
            placed = true;
        }
        if (own && own->numbered == numbered)
            form.marker = own->marker;
        return form;
    }

    static QString markerOf(const Line& line, int number, const ListForm& form)
    {
        MarkdownOut out(form.indent.size() + 24);
        out.putWhole(form.indent);
        putMarkerOnly(out, line.shape().kind, number, form.marker);
        return out.take();
    }

    struct Fresh {
        QString text;
        WrittenLine written;
        std::optional<int> number;
    };

    const Note& m_note;
    const QStringList& m_earlier;
    EarlierReads* const m_reads;
    const QString& m_source;
    const FileLines m_file;
    const QStringView m_end;
    QList<OldLine> m_old;
    Matching m_matching;
    QList<Fresh> m_fresh;
    QList<Needs> m_needs;
    QList<qsizetype> m_breakTo; // per file line: the note line its hard break goes to, or -1
    QList<std::optional<FileLine>> m_restored; // per note line: its bytes in an earlier file
    std::vector<std::shared_ptr<const EarlierLines>> m_earlierLines; // what m_restored's views are in
    QStringList m_breakBack; // per note line: the marks of a hard break it gets back, or empty
    QList<qsizetype> m_touched; // the lines whose needs changed since the pieces were made
};

} // namespace

QString patchedFile(const Note& note, const QString& source, const QStringList& earlier, EarlierReads* reads)
{
    Patch patch(note, source, earlier, reads);
    if (patch.unchanged())
        return source;
    return patch.write();
}

} // namespace pinwick::CardMarkdown
