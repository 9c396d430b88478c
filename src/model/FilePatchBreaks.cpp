// Where a save puts the hard line breaks of the lines it changes.

#include "model/FilePatchParts.h"

#include <QHash>

#include <algorithm>
#include <utility>

namespace pinwick::CardMarkdown::patch {

namespace {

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

// Where the line after a line break at `at` starts.
qsizetype Patch::lineAfter(const QString& file, qsizetype at)
{
    if (at >= file.size())
        return at;
    return at + (file[at] == u'\r' && at + 1 < file.size() && file[at + 1] == u'\n' ? 2 : 1);
}

// A backslash break that an edit makes the last line of its paragraph
// would show as a backslash in other programs: it goes. One the file
// already had there stays as written. Spaces there show as nothing anyway.
// A line that a fence typed above makes code keeps its bytes.
void Patch::dropLoneBreaks(QList<Piece>& pieces, qsizetype bodyStart) const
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
bool Patch::endedParagraphEarlier(QStringView bytes) const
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
bool Patch::endedParagraph(const FileLine& line) const
{
    for (const QString& file : m_earlier) {
        const QChar* const start = file.constData();
        if (line.text.data() < start || line.text.data() > start + file.size())
            continue;
        const qsizetype from = line.end.isEmpty() ? file.size() : line.end.data() + line.end.size() - start;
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
bool Patch::endsParagraph(qsizetype j) const
{
    if (j + 1 >= m_old.size())
        return true;
    const OldLine& next = m_old[j + 1];
    return !continuesParagraph(next.file.text, next.shape, next.read.whole);
}

// Kept lines beside an edit that an earlier file had with a backslash
// break before the line that now follows them again (Undo of the edit
// that took the break away): the break comes back.
void Patch::restoreBreaks()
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
                const qsizetype after
                    = end + (file[end] == u'\r' && end + 1 < file.size() && file[end + 1] == u'\n' ? 2 : 1);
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
void Patch::placeBreaks()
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

} // namespace pinwick::CardMarkdown::patch
