// How list lines are written over a file: their form, numbers and content columns.

#include "model/FilePatchParts.h"

#include <QVarLengthArray>

#include <algorithm>
#include <array>
#include <vector>

namespace pinwick::CardMarkdown::patch {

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

namespace {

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

} // namespace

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

namespace {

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
    piece.reindented = true;
}

// A line of one character repeated, but for spaces and tabs: `least` of them or more.
bool onlyOf(QStringView rest, char16_t mark, qsizetype least)
{
    qsizetype count = 0;
    for (const QChar c : rest) {
        if (c == mark)
            ++count;
        else if (!isSpaceOrTab(c))
            return false;
    }
    return count >= least;
}

bool atxHeading(QStringView rest)
{
    const qsizetype hashes = runOf(rest, 0, u'#');
    return hashes >= 1 && hashes <= 6 && (hashes == rest.size() || isSpaceOrTab(rest[hashes]));
}

bool thematicBreak(QStringView rest)
{
    return onlyOf(rest, u'*', 3) || onlyOf(rest, u'-', 3) || onlyOf(rest, u'_', 3);
}

// Whether a line's text (after its indentation) reads as a paragraph, which
// the lines after it may go on with.
bool startsParagraph(QStringView rest)
{
    return !rest.isEmpty() && !atxHeading(rest) && !fenceOpening(rest) && !thematicBreak(rest)
        && !rest.startsWith(u'<');
}

// Whether a line right under a paragraph goes on with it wherever it stands
// (a lazy continuation line): it starts no block of its own.
bool continuesParagraph(QStringView rest)
{
    if (!startsParagraph(rest) || rest.startsWith(u'>') || onlyOf(rest, u'=', 1) || onlyOf(rest, u'-', 1))
        return false;
    // A table's delimiter row makes the paragraph a table's head.
    if (rest.contains(u'|') && std::all_of(rest.begin(), rest.end(), [](QChar c) {
            return c == u'|' || c == u'-' || c == u':' || isSpaceOrTab(c);
        }))
        return false;
    // A marker, even one that the card reads as text, starts an item.
    qsizetype at = 0;
    while (at < rest.size() && at < 10 && text::isAsciiDigit(rest[at]))
        ++at;
    if (at > 0 && at < 10 && at < rest.size() && (rest[at] == u'.' || rest[at] == u')'))
        return at + 1 < rest.size() && !isSpaceOrTab(rest[at + 1]);
    if (rest[0] == u'-' || rest[0] == u'+' || rest[0] == u'*')
        return rest.size() > 1 && !isSpaceOrTab(rest[1]);
    return true;
}

// The lines under a list item, as other programs read them with its text at
// column `was`.
struct Under {
    qsizetype end = 0; // the first line after them
    // A line under it would read otherwise with its text at column `now`.
    bool needed = false;
    // Per line after the item: it goes on with a paragraph above it, at any column.
    QList<bool> continuing;
};

Under linesUnder(const QList<Piece>& pieces, qsizetype item, qsizetype was, qsizetype now)
{
    Under under;
    const QStringView itemText = pieces[item].text;
    const Indentation itemInd = indentation(itemText);
    bool paragraph = startsParagraph(lineKind(itemInd.rest).text);
    // The text columns of the items under it that the lines below may stand under.
    QVarLengthArray<qsizetype, 4> children;
    Fence fence;
    qsizetype end = item + 1;
    for (; end < pieces.size(); ++end) {
        const Piece& line = pieces[end];
        const Indentation ind = indentation(line.text);
        under.continuing.append(false);
        if (ind.rest.isEmpty()) {
            paragraph = false;
            continue;
        }
        if (fence) {
            if (ind.columns < was)
                break;
            if (closes(fence, line.text))
                fence = {};
            continue;
        }
        const bool list = line.shape.kind.isList();
        const qsizetype inner = children.isEmpty() ? was : children.back();
        // Indented code never breaks into a paragraph.
        if (paragraph && !list && (ind.columns >= inner + 4 || continuesParagraph(ind.rest))) {
            under.continuing.back() = true;
            continue;
        }
        if (ind.columns < was)
            break;
        while (!children.isEmpty() && children.back() > ind.columns)
            children.pop_back();
        const bool code = !list && ind.columns >= (children.isEmpty() ? was : children.back()) + 4;
        // A line under an item of its own moves with that item.
        if (line.follows && children.isEmpty() && (!list || ind.columns < was + 4))
            under.needed = under.needed || code || ind.columns < now || ind.columns >= now + 4;
        if (list) {
            children.push_back(contentColumn(line.text));
            paragraph = startsParagraph(lineKind(ind.rest).text);
        } else {
            paragraph = !code && startsParagraph(ind.rest);
            if (!code)
                fence = fenceOpening(ind.rest);
        }
    }
    under.end = end;
    under.continuing.resize(end - item - 1);
    return under;
}

} // namespace

// How each numbered list of the file is numbered.
void Patch::numberOldLists()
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

// The numbered file line that a note line was, or came from.
const OldLine* Patch::numberedSource(qsizetype k) const
{
    const qsizetype j = sourceOf(k);
    return j >= 0 && m_old[j].shape.kind.isNumbered() ? &m_old[j] : nullptr;
}

// How the list of a numbered note line is numbered: as the file's list
// it came from, else as the file's list of the items around it.
Numbering Patch::numberingAt(qsizetype k) const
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
std::optional<int> Patch::numberOf(qsizetype k) const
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
QString Patch::withNumber(qsizetype k, QStringView raw) const
{
    if (!m_note.body[k].shape().kind.isNumbered())
        return raw.toString();
    const std::optional<int> number = numberOf(k);
    if (!number || *number == writtenNumber(raw))
        return raw.toString();
    return renumbered(raw, *number);
}

// Where a list line goes: beside the nearest line of its level above it
// in the same list, or under its parent, as the file indents them, else
// beside the first line of its level below it; its marker as the line it
// came from had it, else as its neighbour has it.
ListForm Patch::listForm(
    qsizetype k, const OldLine* old, const QList<Piece>& before, qsizetype bodyStart) const
{
    const Line& line = m_note.body[k];
    const int level = line.shape().level.rawValue;
    const bool numbered = line.shape().kind.isNumbered();
    std::optional<ListForm> own = old && old->shape.kind.isList() ? listFormOf(old->file.text) : std::nullopt;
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

QString Patch::markerOf(const Line& line, int number, const ListForm& form)
{
    MarkdownOut out(form.indent.size() + 24);
    out.putWhole(form.indent);
    putMarkerOnly(out, line.shape().kind, number, form.marker);
    return out.take();
}

// A list item whose marker grew or shrank (9. to 10.) moves its text's
// column: the lines under it follow where one of them would no longer read
// as under it, or as an earlier file had them under the item as it is now
// written (Undo, or typing a line and deleting it again). A line that goes
// on with a paragraph reads so at any column: it stays.
void Patch::followContentColumns(QList<Piece>& pieces, qsizetype bodyStart) const
{
    for (qsizetype i = bodyStart; i < pieces.size(); ++i) {
        const Piece& item = pieces[i];
        if (item.column < 0 || !item.shape.kind.isList())
            continue;
        const qsizetype was = item.column;
        const qsizetype now = contentColumn(item.text);
        if (now == was)
            continue;
        const Under under = linesUnder(pieces, i, was, now);
        if (under.end == i + 1 || followEarlier(pieces, i, under.end) || !under.needed)
            continue;
        for (qsizetype m = i + 1; m < under.end; ++m) {
            if (pieces[m].follows && !under.continuing[m - i - 1]
                && !indentation(pieces[m].text).rest.isEmpty())
                shifted(pieces[m], now - was);
        }
    }
}

// The lines after the item at `item`, to `end`, as the latest earlier
// file has them after the item's line as written now, when it has them
// so but for the indentation of the lines that follow the item.
bool Patch::followEarlier(QList<Piece>& pieces, qsizetype item, qsizetype end) const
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
                piece.reindented = piece.reindented || line != piece.text;
                piece.text = line.toString();
            }
            return true;
        }
    }
    return false;
}

} // namespace pinwick::CardMarkdown::patch
