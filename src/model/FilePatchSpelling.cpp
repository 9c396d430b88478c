// How a changed line keeps the spelling of the line it came from around the change.

#include "model/FilePatchParts.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace pinwick::CardMarkdown::patch {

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

namespace {

// A stretch of units a line kept through a change: `was` units from `from`
// are `now` units from `to`.
struct Stretch {
    qsizetype from;
    qsizetype to;
    qsizetype size;
};

// The units that `a` units (of `aSize`) and `b` units (of `bSize`) share, in
// order, as the fewest units added and taken away make them (`equal(i, j)`):
// a line changed in a few places within one save. Nothing when more changed
// than a few keys make, or when finding out would take long.
template <typename Equal> QList<Stretch> sharedStretches(qsizetype aSize, qsizetype bSize, const Equal& equal)
{
    constexpr qsizetype mostChanged = 256;
    const qsizetype most = std::min(aSize + bSize, mostChanged);
    qsizetype work = 8 * (aSize + bSize) + 100'000;
    // furthest[k + offset]: how far into `a` the path on diagonal k reaches;
    // reached[d][k + d], the same after d units added or taken away.
    const qsizetype offset = most + 1;
    std::vector<qsizetype> furthest(size_t(2 * offset + 1), 0);
    std::vector<std::vector<qsizetype>> reached;
    qsizetype changed = -1;
    for (qsizetype d = 0; d <= most && changed < 0; ++d) {
        for (qsizetype k = -d; k <= d; k += 2) {
            const bool down = k == -d || (k != d && furthest[k - 1 + offset] < furthest[k + 1 + offset]);
            qsizetype x = down ? furthest[k + 1 + offset] : furthest[k - 1 + offset] + 1;
            qsizetype y = x - k;
            while (x < aSize && y < bSize && equal(x, y)) {
                ++x;
                ++y;
                if (--work < 0)
                    return {};
            }
            furthest[k + offset] = x;
            if (x >= aSize && y >= bSize)
                changed = d;
        }
        reached.emplace_back(furthest.begin() + (offset - d), furthest.begin() + (offset + d + 1));
    }
    if (changed < 0)
        return {};
    // Back from the end, round by round: the diagonal steps are the shared units.
    QList<Stretch> stretches;
    qsizetype x = aSize;
    qsizetype y = bSize;
    for (qsizetype d = changed; d > 0; --d) {
        const std::vector<qsizetype>& before = reached[size_t(d - 1)];
        const auto at = [&](qsizetype k) { return before[size_t(k + d - 1)]; };
        const qsizetype k = x - y;
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const qsizetype prevK = down ? k + 1 : k - 1;
        const qsizetype prevX = at(prevK);
        const qsizetype prevY = prevX - prevK;
        // One unit added (down) or taken away, then the shared units up to (x, y).
        const qsizetype fromX = down ? prevX : prevX + 1;
        if (x > fromX)
            stretches.prepend({fromX, y - (x - fromX), x - fromX});
        x = prevX;
        y = prevY;
    }
    if (x > 0)
        stretches.prepend({0, 0, x});
    return stretches;
}

} // namespace

// A changed line `now` that starts as `head` did and ends as `tail` did
// (either may be missing; both may be one line): the units it shares with
// them at its start and at its end (in the same styles, when `styles`) keep
// their spelling, and the stretch between is as `now` writes it; of one line
// changed in a few places, so do the units it shares between the changes.
// The cuts fall where no piece kept as written (a code span, an address) is
// cut, and where both sides are plain or both lie inside one styled stretch
// at the start of a word, so the spellings join and every marker keeps its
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
    // A cut before unit i0 of the kept text `was` and unit i1 of `now`, the
    // kept spelling before it (`keptBefore`) or after it.
    const auto cuts = [&](const WrittenText& was, qsizetype i0, qsizetype i1, bool keptBefore) {
        const bool plain = keptBefore ? plainBefore(was, i0) && plainBefore(now, i1)
                                      : plainAfter(was, i0) && plainAfter(now, i1);
        return !joinedAt(was, i0) && !joinedAt(now, i1) && (plain || (inside(was, i0) && inside(now, i1)));
    };
    while (prefix > 0 && !cuts(*head, prefix, prefix, true))
        --prefix;
    while (suffix > 0 && !cuts(*tail, n0 - suffix, n1 - suffix, false))
        --suffix;
    // Between the two, what one line changed in a few places still shares.
    QList<Stretch> middle;
    if (head && head == tail) {
        middle = sharedStretches(n0 - suffix - prefix, n1 - suffix - prefix,
            [&](qsizetype i, qsizetype j) { return same(*head, prefix + i, prefix + j); });
        QList<Stretch> cut;
        for (Stretch s : middle) {
            s.from += prefix;
            s.to += prefix;
            while (s.size > 0 && !cuts(*head, s.from, s.to, false)) {
                ++s.from;
                ++s.to;
                --s.size;
            }
            while (s.size > 0 && !cuts(*head, s.from + s.size, s.to + s.size, true))
                --s.size;
            if (s.size > 0)
                cut.append(s);
        }
        middle = std::move(cut);
    }
    if (prefix == 0 && suffix == 0 && middle.isEmpty())
        return std::nullopt;
    const auto endOf = [](const WrittenText& w, qsizetype i) { return i == 0 ? 0 : w.sources[i - 1].end; };
    const auto startOf = [](const WrittenText& w, qsizetype i) {
        return i == w.text.size() ? w.written.size() : w.sources[i].start;
    };
    QString result;
    result.reserve(now.written.size() + (head ? head->written.size() : 0));
    if (head)
        result.append(head->written.first(endOf(*head, prefix)));
    qsizetype from = endOf(now, prefix);
    for (const Stretch& s : middle) {
        result.append(now.written.sliced(from, startOf(now, s.to) - from));
        const qsizetype start = startOf(*head, s.from);
        result.append(head->written.sliced(start, endOf(*head, s.from + s.size) - start));
        from = endOf(now, s.to + s.size);
    }
    result.append(now.written.sliced(from, startOf(now, n1 - suffix) - from));
    if (tail)
        result.append(tail->written.sliced(startOf(*tail, n0 - suffix)));
    return result;
}

} // namespace pinwick::CardMarkdown::patch
