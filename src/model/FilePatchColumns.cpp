// Where the text of a list item starts, and the lines under it that follow it when its marker grows or
// shrinks.

#include "model/FilePatchParts.h"

#include <QVarLengthArray>

#include <algorithm>

namespace pinwick::CardMarkdown::patch {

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
