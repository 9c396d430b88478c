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

void EditPath::touchParagraphs(int first, int last)
{
    const int count = EditorText::paragraphCount(m_document);
    const QTextBlock from = EditorText::paragraphBlock(m_document, std::max(first, 0));
    const QTextBlock to
        = EditorText::lastPiece(EditorText::paragraphBlock(m_document, std::clamp(last, 0, count - 1)));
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

void EditPath::reset(const Note& held, std::optional<EditorText::CheckboxProgress> progress)
{
    m_held = held;
    m_progress = progress ? *progress : EditorText::checkboxProgress(held);
    m_all = false;
    m_touched = false;
}

namespace {

// Sets a line's shape on every block of it.
void setShape(QTextBlock first, LineShape shape)
{
    const QString value = EditorText::attributeValue(shape);
    do {
        QTextBlockFormat format = first.blockFormat();
        format.setProperty(EditorText::cardLine, value);
        QTextCursor(first).setBlockFormat(format);
        first = first.next();
    } while (EditorText::continuesLine(first));
}

// Whether every block of the line that starts at `first` holds the shape.
bool holds(QTextBlock first, LineShape shape)
{
    do {
        const QVariant stored = first.blockFormat().property(EditorText::cardLine);
        if (!stored.isValid() || EditorText::shapeFromAttribute(stored) != shape)
            return false;
        first = first.next();
    } while (EditorText::continuesLine(first));
    return true;
}

} // namespace

// Levels are valid when every line is; a line's valid level depends only on
// the line above. From the first touched line on, until past the touched
// lines a line already holds its valid shape: the lines below it hold theirs.
void EditPath::tidyFrom(int firstParagraph, int& lastParagraph)
{
    int number = std::max(firstParagraph, 1);
    QTextBlock block = EditorText::paragraphBlock(m_document, number);
    const QTextBlock above = EditorText::firstPiece(block.previous());
    int allowed = 0;
    if (above.isValid() && !EditorText::isTitle(above)) {
        const LineShape shape = EditorText::shape(above);
        allowed = shape.kind.isText() ? 0 : std::min(shape.level.rawValue + 1, 2);
    }
    for (; block.isValid(); block = EditorText::lastPiece(block).next(), ++number) {
        const LineShape shape = EditorText::shape(block);
        LineShape tidy {shape.kind, Level {0}};
        if (shape.kind.isText()) {
            allowed = 0;
        } else {
            tidy.level.rawValue = std::clamp(shape.level.rawValue, 0, allowed);
            allowed = std::min(tidy.level.rawValue + 1, 2);
        }
        const bool already = holds(block, tidy) && tidy == shape;
        if (already && number > lastParagraph)
            break;
        if (!already) {
            setShape(block, tidy);
            lastParagraph = std::max(lastParagraph, number);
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
    // Qt lays out what changed once, at the end: a long line joined to the title is laid out once, not
    // again for its new look.
    QTextCursor settling(&doc);
    settling.beginEditBlock();
    bool whole = wholeDocument || m_all || styleChanged;
    const int paragraphs = EditorText::paragraphCount(doc);
    const int heldParagraphs = int(m_held.body.size()) + 1;
    const int delta = paragraphs - heldParagraphs;
    int first = 0;
    int last = paragraphs - 1;
    if (!whole && m_touched) {
        const int end = doc.characterCount() - 1;
        first = EditorText::paragraphOf(doc.findBlock(std::clamp(m_from, 0, end)));
        last = std::max(EditorText::paragraphOf(doc.findBlock(std::clamp(m_to, 0, end))), first);
        // The paragraphs after the touched ones are the held lines after the old ones.
        whole = last - delta < first - 1 || last - delta >= heldParagraphs;
    } else if (!whole) {
        // Only the title's room changed.
        first = 0;
        last = -1;
    }
    if (whole) {
        first = 0;
        last = paragraphs - 1;
    }

    // The blocks of the paragraphs first..last.
    const auto firstBlock = [&] { return EditorText::paragraphBlock(doc, first).blockNumber(); };
    const auto lastBlock
        = [&] { return EditorText::lastPiece(EditorText::paragraphBlock(doc, last)).blockNumber(); };
    if (last >= first) {
        // Pieces merged by the edit are cut again; the paragraphs stay.
        EditorText::cutLongBlocks(doc, firstBlock(), lastBlock());
        EditorText::chipify(doc, firstBlock(), lastBlock());
        // Every level, as a line can never be valid below an invalid one.
        if (whole) {
            const QList<LineShape> shapes = EditorText::bodyShapes(doc);
            const QList<LineShape> tidy = tidyLevels(shapes);
            int i = 0;
            for (QTextBlock block = EditorText::lastPiece(doc.firstBlock()).next(); block.isValid();
                 block = EditorText::lastPiece(block).next(), ++i) {
                if (!holds(block, tidy[i]))
                    setShape(block, tidy[i]);
            }
        } else {
            tidyFrom(first, last);
        }
    }

    Note now;
    if (whole) {
        now = EditorText::note(doc);
    } else {
        now.header = first == 0 ? EditorText::lineText(doc.firstBlock()) : m_held.header;
        if (last >= first) {
            const int firstLine = std::max(first, 1) - 1;
            now.body.reserve(paragraphs - 1);
            now.body.append(m_held.body.sliced(0, firstLine));
            QTextBlock block = EditorText::paragraphBlock(doc, firstLine + 1);
            for (int number = firstLine + 1; block.isValid() && number <= last;
                 block = EditorText::lastPiece(block).next(), ++number)
                now.body.append(EditorText::line(block));
            now.body.append(m_held.body.sliced(last - delta));
        } else {
            now.body = m_held.body;
        }
    }

    m_progress = EditorText::checkboxProgress(now);
    const bool progress = m_progress.total > 1;
    if (last >= first)
        m_lookPending |= !EditorText::restyle(
            doc, look.style, firstBlock(), lastBlock(), progress, look.room, lookBudget);
    else
        EditorText::restyle(doc, look.style, 0, -1, progress, look.room);
    m_held = std::move(now);
    m_all = false;
    m_touched = false;
    settling.endEditBlock();
    return m_held;
}

bool EditPath::restyleMore(const Look& look)
{
    if (!m_lookPending)
        return false;
    const bool progress = m_progress.total > 1;
    m_lookPending = !EditorText::restyle(
        m_document, look.style, 0, m_document.blockCount() - 1, progress, look.room, lookBudget);
    return m_lookPending;
}

} // namespace pinwick
