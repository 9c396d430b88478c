#include "editor/EditPath.h"

#include "model/ListRules.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

namespace pinwick {

EditPath::EditPath(QTextDocument& document)
    : m_document(document)
{ }

void EditPath::touch(int position, int removed, int added)
{
    const int end = position + added;
    if (!m_touched) {
        m_from = position;
        m_to = end;
        m_touched = true;
        return;
    }
    // Carry the range so far through this change, then take the union.
    const auto carried = [&](int at, bool isEnd) {
        if (at < position)
            return at;
        if (at >= position + removed)
            return at + added - removed;
        return isEnd ? end : position;
    };
    m_from = std::min(carried(m_from, false), position);
    m_to = std::max(carried(m_to, true), end);
}

void EditPath::touchBlocks(int first, int last)
{
    const QTextBlock from = m_document.findBlockByNumber(std::max(first, 0));
    const QTextBlock to = m_document.findBlockByNumber(std::clamp(last, 0, m_document.blockCount() - 1));
    if (!from.isValid() || !to.isValid()) {
        touchAll();
        return;
    }
    touch(from.position(), 0, std::max(to.position() - from.position(), 0));
}

void EditPath::touchAll()
{
    m_all = true;
}

void EditPath::reset(const Note& held)
{
    m_held = held;
    m_all = false;
    m_touched = false;
}

// Levels are valid when every line is; a line's valid level depends only on
// the line above. From the first touched line on, until past the touched
// blocks a line already holds its valid shape: the lines below it hold theirs.
void EditPath::tidyFrom(int firstBlock, int& lastBlock)
{
    QTextBlock block = m_document.findBlockByNumber(std::max(firstBlock, 1));
    const QTextBlock above = block.previous();
    int allowed = 0;
    if (above.isValid() && above.blockNumber() > 0) {
        const LineShape shape = EditorText::shape(above);
        allowed = shape.kind.isText() ? 0 : std::min(shape.level.rawValue + 1, 2);
    }
    for (; block.isValid(); block = block.next()) {
        const LineShape shape = EditorText::shape(block);
        LineShape tidy {shape.kind, Level {0}};
        if (shape.kind.isText()) {
            allowed = 0;
        } else {
            tidy.level.rawValue = std::clamp(shape.level.rawValue, 0, allowed);
            allowed = std::min(tidy.level.rawValue + 1, 2);
        }
        const int number = block.blockNumber();
        const QVariant stored = block.blockFormat().property(EditorText::cardLine);
        const bool holds = stored.isValid() && tidy == shape;
        if (holds && number > lastBlock)
            break;
        if (!holds) {
            QTextBlockFormat format = block.blockFormat();
            format.setProperty(EditorText::cardLine, EditorText::attributeValue(tidy));
            QTextCursor(block).setBlockFormat(format);
            lastBlock = std::max(lastBlock, number);
        }
    }
}

const Note& EditPath::settle(const Look& look)
{
    const bool styleChanged = !m_look || !(m_look->style == look.style);
    const bool roomChanged = !m_look || !(m_look->room == look.room);
    m_look = look;
    if (!isTouched() && !styleChanged && !roomChanged)
        return m_held;

    QTextDocument& doc = m_document;
    const int blocks = doc.blockCount();
    const int heldBlocks = int(m_held.body.size()) + 1;
    bool whole = wholeDocument || m_all || styleChanged;
    int first = 0;
    int last = blocks - 1;
    if (!whole && m_touched) {
        const int end = doc.characterCount() - 1;
        first = doc.findBlock(std::clamp(m_from, 0, end)).blockNumber();
        last = std::max(doc.findBlock(std::clamp(m_to, 0, end)).blockNumber(), first);
        // The blocks after the touched ones are the held lines after the old ones.
        const int delta = blocks - heldBlocks;
        whole = last - delta < first - 1 || last - delta >= heldBlocks;
    } else if (!whole) {
        // Only the title's room changed.
        first = 0;
        last = -1;
    }
    if (whole) {
        first = 0;
        last = blocks - 1;
    }

    if (last >= first) {
        EditorText::chipify(doc, first, last);
        // Every level, as a line can never be valid below an invalid one.
        if (whole) {
            const QList<LineShape> shapes = EditorText::bodyShapes(doc);
            const QList<LineShape> tidy = tidyLevels(shapes);
            int i = 0;
            for (QTextBlock block = doc.firstBlock().next(); block.isValid(); block = block.next(), ++i) {
                const QVariant value = block.blockFormat().property(EditorText::cardLine);
                if (value.isValid() && EditorText::shapeFromAttribute(value) == tidy[i])
                    continue;
                QTextBlockFormat format = block.blockFormat();
                format.setProperty(EditorText::cardLine, EditorText::attributeValue(tidy[i]));
                QTextCursor(block).setBlockFormat(format);
            }
        } else {
            tidyFrom(first, last);
        }
    }

    Note now;
    if (whole) {
        now = EditorText::note(doc);
    } else {
        const int delta = blocks - heldBlocks;
        now.header = first == 0 ? EditorText::lineText(doc.firstBlock()) : m_held.header;
        if (last >= first) {
            const int firstLine = std::max(first, 1) - 1;
            now.body.reserve(blocks - 1);
            now.body.append(m_held.body.sliced(0, firstLine));
            QTextBlock block = doc.findBlockByNumber(firstLine + 1);
            for (; block.isValid() && block.blockNumber() <= last; block = block.next())
                now.body.append(EditorText::line(block));
            now.body.append(m_held.body.sliced(last - delta));
        } else {
            now.body = m_held.body;
        }
    }

    const bool progress = EditorText::checkboxProgress(now).total > 1;
    EditorText::restyle(doc, look.style, first, last, progress, look.room);
    m_held = std::move(now);
    m_all = false;
    m_touched = false;
    return m_held;
}

} // namespace pinwick
