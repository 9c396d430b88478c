// How list lines are written over a file: their form and numbers.

#include "model/FilePatchParts.h"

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

} // namespace pinwick::CardMarkdown::patch
