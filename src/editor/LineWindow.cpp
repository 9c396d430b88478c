#include "editor/LineWindow.h"

#include "editor/EditorText.h"
#include "text/Text.h"

#include <QTextDocument>

#include <algorithm>

namespace pinwick {

namespace {

// Enough for a word or a character of most text; a walk that needs more doubles it.
constexpr qsizetype firstReach = 64;

} // namespace

LineWindow::LineWindow(const QTextDocument& document, int position)
{
    const QTextBlock block = document.findBlock(std::clamp(position, 0, document.characterCount() - 1));
    const qsizetype offset = std::clamp<qsizetype>(position - block.position(), 0, block.length() - 1);
    m_pieces.append({block, 0, offset, 0});
}

bool LineWindow::growBefore(qsizetype units)
{
    qsizetype taken = 0;
    while (taken < units) {
        Piece& first = m_pieces.first();
        if (first.blockStart == 0) {
            if (!EditorText::continuesLine(first.block)) {
                m_startsLine = true;
                break;
            }
            m_pieces.prepend({first.block.previous(), 0, first.block.previous().length() - 1, 0});
            continue;
        }
        const qsizetype take = std::min(units - taken, first.blockStart);
        const QString part = first.block.text().mid(first.blockStart - take, take);
        m_text.prepend(part);
        first.blockStart -= take;
        first.length += take;
        for (qsizetype i = 1; i < m_pieces.size(); ++i)
            m_pieces[i].windowStart += take;
        m_at += take;
        taken += take;
    }
    return taken > 0;
}

bool LineWindow::growAfter(qsizetype units)
{
    qsizetype taken = 0;
    while (taken < units) {
        Piece& last = m_pieces.last();
        const qsizetype left = last.block.length() - 1 - (last.blockStart + last.length);
        if (left == 0) {
            const QTextBlock next = last.block.next();
            if (!EditorText::continuesLine(next)) {
                m_endsLine = true;
                break;
            }
            m_pieces.append({next, m_text.size(), 0, 0});
            continue;
        }
        const qsizetype take = std::min(units - taken, left);
        m_text.append(last.block.text().mid(last.blockStart + last.length, take));
        last.length += take;
        taken += take;
    }
    return taken > 0;
}

int LineWindow::positionOf(qsizetype offset, bool later) const
{
    offset = std::clamp<qsizetype>(offset, 0, m_text.size());
    if (later) {
        for (qsizetype i = m_pieces.size() - 1; i >= 0; --i) {
            const Piece& piece = m_pieces[i];
            if (piece.windowStart <= offset)
                return int(piece.block.position() + piece.blockStart + (offset - piece.windowStart));
        }
    }
    for (const Piece& piece : m_pieces) {
        if (piece.windowStart + piece.length >= offset)
            return int(piece.block.position() + piece.blockStart + (offset - piece.windowStart));
    }
    const Piece& last = m_pieces.last();
    return int(last.block.position() + last.blockStart + last.length);
}

namespace LineWords {

namespace {

using text::WordUnit;

// The unit at an offset of the window, grown to reach it; nothing past the line's end.
std::optional<WordUnit> unitAt(LineWindow& window, qsizetype i)
{
    while (i >= window.text().size()) {
        if (!window.growAfter(std::max(firstReach, window.text().size())))
            return std::nullopt;
    }
    return text::wordUnit(window.text()[i].unicode());
}

// The unit `back` units before the window's place, grown to reach it; nothing before the line's start.
std::optional<WordUnit> unitBefore(LineWindow& window, qsizetype back)
{
    while (window.at() - back - 1 < 0) {
        if (!window.growBefore(std::max(firstReach, window.text().size())))
            return std::nullopt;
    }
    return text::wordUnit(window.text()[window.at() - back - 1].unicode());
}

// Past a word (or a run of marks) from offset i, without the white space after it.
qsizetype wordEnd(LineWindow& window, qsizetype i)
{
    const WordUnit kind = unitAt(window, i) == WordUnit::mark ? WordUnit::mark : WordUnit::letter;
    while (unitAt(window, i) == kind)
        ++i;
    return i;
}

// Back over the white space before the window's place, then the word (or run of marks) before that:
// how many units.
qsizetype backOverWord(LineWindow& window, qsizetype back)
{
    while (unitBefore(window, back) == WordUnit::space)
        ++back;
    const WordUnit kind = unitBefore(window, back) == WordUnit::mark ? WordUnit::mark : WordUnit::letter;
    while (unitBefore(window, back) == kind)
        ++back;
    return back;
}

} // namespace

std::optional<int> next(const QTextDocument& document, int position)
{
    LineWindow window(document, position);
    if (!unitAt(window, window.at()))
        return std::nullopt;
    qsizetype i = wordEnd(window, window.at());
    while (unitAt(window, i) == WordUnit::space)
        ++i;
    return window.positionOf(i);
}

std::optional<int> previous(const QTextDocument& document, int position)
{
    LineWindow window(document, position);
    if (!unitBefore(window, 0))
        return std::nullopt;
    const qsizetype back = backOverWord(window, 0);
    return window.positionOf(window.at() - back);
}

std::optional<std::pair<int, int>> under(const QTextDocument& document, int position)
{
    LineWindow window(document, position);
    const bool atStart = !unitBefore(window, 0);
    const bool atEnd = !unitAt(window, window.at());
    if (atStart && atEnd)
        return std::nullopt;
    // The start: back a word from one unit on (from the place itself at the line's end); the place itself
    // at the line's start, or at its end after white space or a mark.
    qsizetype start = window.at();
    if (!atStart && !(atEnd && unitBefore(window, 0) != WordUnit::letter)) {
        const qsizetype back = backOverWord(window, atEnd ? 0 : -1);
        start = window.at() - back;
    }
    // The end: past the word (or the marks) that starts there, without white space.
    const qsizetype end = unitAt(window, start) ? wordEnd(window, start) : start;
    return std::pair(window.positionOf(start), window.positionOf(end));
}

} // namespace LineWords

} // namespace pinwick
