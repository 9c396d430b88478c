#include "model/FilePatch.h"

#include "model/InlineMarkdown.h"
#include "model/ListRules.h"
#include "model/NoteReader.h"
#include "model/NoteWriter.h"

#include <algorithm>
#include <optional>
#include <utility>
#include <vector>

namespace pinwick::CardMarkdown {

namespace {

// A body line of the file as the reader read it.
struct OldLine {
    FileLine file;
    BodyLine read;
    LineShape shape; // levels tidied, as the card has it
};

bool sameLine(const OldLine& old, const Line& line)
{
    return old.shape == line.shape() && old.read.read.text == line.text()
        && old.read.read.ends == line.runEnds();
}

// Text as written and what it reads as, unit by unit.
struct Spelt {
    QStringView written;
    QString text;
    QList<Style> styles;
    Spelling spelling;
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

Spelt speltWhole(QStringView written)
{
    Spelt s {written, written.toString(), QList<Style>(written.size(), Style::plain), {}};
    s.spelling.reserve(written.size());
    for (qsizetype i = 0; i < written.size(); ++i)
        s.spelling.append({i, i + 1, false});
    return s;
}

Spelt speltInline(QStringView written)
{
    Spelt s {written, {}, {}, {}};
    Inline read = readInline(written, s.spelling);
    s.styles = unitStyles(read.text.size(), read.ends);
    s.text = std::move(read.text);
    return s;
}

// The content of a file's line (the text after its marker) as the reader spelt it.
Spelt speltContent(const OldLine& old)
{
    const QStringView raw = old.file.text;
    if (old.read.whole)
        return speltWhole(raw);
    if (old.read.droppedAt < 0)
        return speltInline(raw.sliced(old.read.contentAt));
    // The reader dropped a backslash before a leading number.
    const qsizetype at = old.read.droppedAt;
    const QString unescaped = raw.first(at).toString() + raw.sliced(at + 1).toString();
    Spelt s = speltInline(unescaped);
    s.written = raw;
    for (Spelled& unit : s.spelling) {
        if (unit.start >= at)
            ++unit.start;
        if (unit.end > at)
            ++unit.end;
    }
    return s;
}

// The line `was` became `now`: the units both share at the start and at the
// end (in the same styles, when `styles`) keep the spelling `was` had, and
// the stretch between is as `now` writes it. The cuts fall only where no
// style is open and no piece kept as written (a code span, an address) is
// cut, so the spellings join. Nothing when nothing is shared.
std::optional<QString> spliced(const Spelt& was, const Spelt& now, bool styles)
{
    const qsizetype n0 = was.text.size();
    const qsizetype n1 = now.text.size();
    const auto same = [&](qsizetype i, qsizetype j) {
        return was.text[i] == now.text[j] && (!styles || was.styles[i] == now.styles[j]);
    };
    const qsizetype most = std::min(n0, n1);
    qsizetype prefix = 0;
    while (prefix < most && same(prefix, prefix))
        ++prefix;
    qsizetype suffix = 0;
    while (prefix + suffix < most && same(n0 - 1 - suffix, n1 - 1 - suffix))
        ++suffix;
    // Cut before unit i0 of `was` and unit i1 of `now`: `before` when the
    // units before the cut are the ones kept.
    const auto cuts = [&](qsizetype i0, qsizetype i1, bool before) {
        if (before) {
            if ((i0 > 0 && !was.styles[i0 - 1].isPlain()) || (i1 > 0 && !now.styles[i1 - 1].isPlain()))
                return false;
        } else if ((i0 < n0 && !was.styles[i0].isPlain()) || (i1 < n1 && !now.styles[i1].isPlain())) {
            return false;
        }
        return !(i0 < n0 && was.spelling[i0].joined) && !(i1 < n1 && now.spelling[i1].joined);
    };
    while (prefix > 0 && !cuts(prefix, prefix, true))
        --prefix;
    while (suffix > 0 && !cuts(n0 - suffix, n1 - suffix, false))
        --suffix;
    if (prefix == 0 && suffix == 0)
        return std::nullopt;
    const auto endOf = [](const Spelt& s, qsizetype i) { return i == 0 ? 0 : s.spelling[i - 1].end; };
    const auto startOf = [](const Spelt& s, qsizetype i) {
        return i == s.text.size() ? s.written.size() : s.spelling[i].start;
    };
    const qsizetype keptHead = endOf(was, prefix);
    const qsizetype keptTail = startOf(was, n0 - suffix);
    const qsizetype from = endOf(now, prefix);
    const qsizetype to = startOf(now, n1 - suffix);
    QString result;
    result.reserve(keptHead + (to - from) + (was.written.size() - keptTail));
    result.append(was.written.first(keptHead));
    result.append(now.written.sliced(from, to - from));
    result.append(was.written.sliced(keptTail));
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

// Which line of the file each note line is, when it is that line unchanged
// (`kept`), or which line it was changed from (`from`); -1 for neither.
struct Matching {
    QList<qsizetype> kept;
    QList<qsizetype> from;
};

// The longest run of lines both share, in order.
void matchUnchanged(const QList<OldLine>& old, const QList<Line>& body, QList<qsizetype>& kept)
{
    const qsizetype n = old.size();
    const qsizetype m = body.size();
    qsizetype head = 0;
    while (head < n && head < m && sameLine(old[head], body[head])) {
        kept[head] = head;
        ++head;
    }
    qsizetype tail = 0;
    while (tail < n - head && tail < m - head && sameLine(old[n - 1 - tail], body[m - 1 - tail])) {
        kept[m - 1 - tail] = n - 1 - tail;
        ++tail;
    }
    const qsizetype rows = n - head - tail;
    const qsizetype columns = m - head - tail;
    // A body typed over wholesale keeps only its unchanged ends.
    if (rows == 0 || columns == 0 || rows * columns > 1'000'000)
        return;
    std::vector<quint32> longest(size_t((rows + 1) * (columns + 1)), 0);
    const auto at
        = [&](qsizetype i, qsizetype j) -> quint32& { return longest[size_t(i * (columns + 1) + j)]; };
    for (qsizetype i = rows - 1; i >= 0; --i) {
        for (qsizetype j = columns - 1; j >= 0; --j) {
            at(i, j) = sameLine(old[head + i], body[head + j]) ? at(i + 1, j + 1) + 1
                                                               : std::max(at(i + 1, j), at(i, j + 1));
        }
    }
    for (qsizetype i = 0, j = 0; i < rows && j < columns;) {
        if (sameLine(old[head + i], body[head + j])) {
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
    qsizetype d, QList<qsizetype>& from)
{
    if (a == b || c == d)
        return;
    if ((b - a) * (d - c) <= 4096) {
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
}

Matching match(const QList<OldLine>& old, const QList<Line>& body)
{
    Matching matching {QList<qsizetype>(body.size(), -1), QList<qsizetype>(body.size(), -1)};
    matchUnchanged(old, body, matching.kept);
    qsizetype a = 0;
    qsizetype c = 0;
    for (qsizetype k = 0; k <= body.size(); ++k) {
        if (k < body.size() && matching.kept[k] < 0)
            continue;
        const qsizetype b = k < body.size() ? matching.kept[k] : old.size();
        matchChanged(old, body, a, b, c, k, matching.from);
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
    }
    return form;
}

// One line of the file being written.
struct Piece {
    QString text;
    QStringView end;
    std::optional<ListForm> form; // for a list line
    LineShape shape;
};

// How far from the file a changed line is written: 0 keeps its marker and
// the spelling around the change, 1 writes its text anew, 2 also its marker,
// 3 writes the line as a card does with no file behind it.
constexpr int lastTry = 3;

class Patch {
public:
    Patch(const Note& note, const QString& source)
        : m_note(note)
        , m_file(fileLines(source))
        , m_end(formOf(source).crlf ? QStringView(u"\r\n") : QStringView(u"\n"))
    {
        BodyReader reader(true);
        LevelTidier tidier;
        m_old.reserve(m_file.body.size());
        for (const FileLine& line : m_file.body) {
            BodyLine read = reader.read(line.text);
            const LineShape shape = tidier.next(read.shape);
            m_old.append({line, std::move(read), shape});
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
        m_matching = match(m_old, m_note.body);
        writeFresh();
        const bool titleChanged = readTitle(m_file.title.text) != m_note.header;
        int titleTry = titleChanged ? 0 : -1;
        QList<int> tries(m_note.body.size(), -1);
        for (qsizetype k = 0; k < tries.size(); ++k) {
            if (m_matching.kept[k] < 0)
                tries[k] = m_matching.from[k] >= 0 ? 0 : 2;
        }
        QString written;
        for (;;) {
            written = assemble(titleTry, tries);
            // Each changed line must read back as the card has it, wherever
            // the lines around it now read otherwise.
            const Note read = Note::fromMarkdown(written);
            bool again = false;
            if (titleTry >= 0 && read.header != m_note.header && titleTry < 2) {
                ++titleTry;
                again = true;
            }
            for (qsizetype k = 0; k < tries.size(); ++k) {
                const bool wrong = read.body.size() != m_note.body.size() || read.body[k] != m_note.body[k];
                if (tries[k] >= 0 && tries[k] < lastTry && wrong) {
                    ++tries[k];
                    again = true;
                }
            }
            if (!again)
                return written;
        }
    }

private:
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

    QString assemble(int titleTry, const QList<int>& tries)
    {
        QList<Piece> pieces;
        pieces.reserve(m_note.body.size() + 2);
        pieces.append(
            {titleTry < 0 ? m_file.title.text.toString() : title(titleTry), m_file.title.end, {}, {}});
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
        const qsizetype bodyStart = pieces.size();
        for (qsizetype k = 0; k < m_note.body.size(); ++k) {
            const Line& line = m_note.body[k];
            if (const qsizetype j = m_matching.kept[k]; j >= 0) {
                const QStringView raw = m_old[j].file.text;
                pieces.append({raw.toString(), m_old[j].file.end,
                    line.shape().kind.isList() ? listFormOf(raw) : std::nullopt, line.shape()});
                continue;
            }
            pieces.append(changedLine(k, tries[k], pieces, bodyStart));
        }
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
            Spelt was = speltInline(raw.sliced(start));
            Spelt now = speltInline(fresh);
            if (now.text == m_note.header) {
                if (const auto kept = spliced(was, now, false))
                    return head.toString() + *kept;
            }
        }
        return head.toString() + fresh;
    }

    // A line the card changed or added, written after the body lines from
    // `bodyStart` in `before`.
    Piece changedLine(qsizetype k, int attempt, const QList<Piece>& before, qsizetype bodyStart) const
    {
        const Line& line = m_note.body[k];
        const Fresh& fresh = m_fresh[k];
        const QStringView freshContent = QStringView(fresh.text).sliced(fresh.written.contentAt);
        const qsizetype j = m_matching.from[k];
        const OldLine* old = j >= 0 && attempt < 2 ? &m_old[j] : nullptr;
        Piece piece;
        piece.shape = line.shape();
        piece.end = j >= 0 ? m_old[j].file.end : QStringView();
        if (attempt >= lastTry) {
            piece.text = fresh.text;
            if (line.shape().kind.isList())
                piece.form = listFormOf(fresh.text);
            return piece;
        }
        QString head;
        if (line.shape().kind.isList()) {
            const ListForm form = listForm(line, old, before, bodyStart);
            if (old && old->shape == line.shape())
                head = old->file.text.first(old->read.contentAt).toString();
            else
                head = markerOf(line, fresh.number, form);
        }
        QString content = freshContent.toString();
        if (old && attempt == 0) {
            const Spelt was = speltContent(*old);
            const Spelt now = fresh.written.whole ? speltWhole(freshContent) : speltInline(freshContent);
            if (now.text == line.text() && now.styles == unitStyles(line.text().size(), line.runEnds())) {
                if (auto kept = spliced(was, now, true))
                    content = std::move(*kept);
            }
        }
        piece.text = head + content;
        if (line.shape().kind.isList())
            piece.form = listFormOf(piece.text);
        return piece;
    }

    // Where a list line goes: beside the nearest line of its level above it
    // in the same list, or under its parent, as the file indents them; its
    // marker as the line it came from had it, else as its neighbour has it.
    static ListForm listForm(
        const Line& line, const OldLine* old, const QList<Piece>& before, qsizetype bodyStart)
    {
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
                if (p.form->numbered == numbered)
                    form.marker = p.form->marker;
                placed = true;
            }
        }
        if (own && own->numbered == numbered)
            form.marker = own->marker;
        return form;
    }

    static QString markerOf(const Line& line, std::optional<int> number, const ListForm& form)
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
    const FileLines m_file;
    const QStringView m_end;
    QList<OldLine> m_old;
    Matching m_matching;
    QList<Fresh> m_fresh;
};

} // namespace

QString patchedFile(const Note& note, const QString& source)
{
    Patch patch(note, source);
    if (patch.unchanged())
        return source;
    return patch.write();
}

} // namespace pinwick::CardMarkdown
