// How a changed line keeps the spelling of the line it came from around the change.

#include "model/FilePatchParts.h"

#include <algorithm>
#include <utility>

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

} // namespace pinwick::CardMarkdown::patch
