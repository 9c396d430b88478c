// Which line of the file each note line is, or came from.

#include "model/FilePatchParts.h"

#include <QHash>

#include <algorithm>
#include <vector>

namespace pinwick::CardMarkdown::patch {

bool sameLine(const OldLine& old, const Line& line)
{
    return old.shape == line.shape() && old.read.read.text == line.text()
        && old.read.read.ends == line.runEnds();
}

namespace {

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

} // namespace

qsizetype sharedSuffix(QStringView a, QStringView b)
{
    const qsizetype most = std::min(a.size(), b.size());
    qsizetype n = 0;
    while (n < most && a[a.size() - 1 - n] == b[b.size() - 1 - n])
        ++n;
    return n;
}

namespace {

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

} // namespace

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

} // namespace pinwick::CardMarkdown::patch
