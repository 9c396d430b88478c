#include "editor/CardTextKeys.h"

#include "editor/CardTextView.h"
#include "editor/EditorText.h"
#include "editor/LineWindow.h"

#include <QHash>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

const LineShape textLine {LineKind::text(), {0}};

// Typed and committed text never makes a soft line break: each kind of line
// end becomes one paragraph break.
QString withLineFeeds(const QString& text)
{
    QString out = text;
    out.replace(u"\r\n"_s, u"\n"_s);
    out.replace(u'\r', u'\n');
    out.replace(QChar(0x2028), u'\n');
    out.replace(QChar(0x2029), u'\n');
    return out;
}

bool hasLineEnd(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
        [](QChar c) { return c == u'\n' || c == u'\r' || c == QChar(0x2028) || c == QChar(0x2029); });
}

// QKeyEvent::matches asks the platform theme for the bindings at every call,
// which costs more than the rest of a keystroke; they never change while we run.
bool isCommand(const QKeyEvent* event, QKeySequence::StandardKey key)
{
    static QHash<int, QList<QKeySequence>> cache;
    auto found = cache.constFind(int(key));
    if (found == cache.constEnd())
        found = cache.insert(int(key), QKeySequence::keyBindings(key));
    const int combined
        = (event->modifiers() | event->key()) & ~(Qt::KeypadModifier | Qt::GroupSwitchModifier);
    return found->contains(QKeySequence(combined));
}

bool isChip(const QTextDocument& doc, int position)
{
    if (position < 0 || position >= doc.characterCount() - 1
        || doc.characterAt(position) != QChar::ObjectReplacementCharacter)
        return false;
    QTextCursor probe(const_cast<QTextDocument*>(&doc));
    probe.setPosition(position + 1);
    return EditorText::chipOf(probe.charFormat()).has_value();
}

} // namespace

CardTextKeys::CardTextKeys(CardTextView& view)
    : m_view(view)
{ }

bool CardTextKeys::overrides(QKeyEvent* key)
{
    // Qt's editor takes these keys before any menu could; so do we, and
    // route them to our own undo stack and styles.
    if (isCommand(key, QKeySequence::Undo) || isCommand(key, QKeySequence::Redo)
        || isCommand(key, QKeySequence::Bold) || isCommand(key, QKeySequence::Italic)) {
        key->accept();
        return true;
    }
    return false;
}

void CardTextKeys::press(QKeyEvent* event)
{
    const auto system = [this, event] { m_view.systemKeyPress(event); };
    if (m_view.isComposing()) {
        m_view.edit(u"Typing"_s, CardTextView::Merge::typing, system);
        return;
    }
    if (isCommand(event, QKeySequence::Undo)) {
        m_view.undoStep();
        return;
    }
    if (isCommand(event, QKeySequence::Redo)) {
        m_view.redoStep();
        return;
    }
    if (isCommand(event, QKeySequence::Bold)) {
        m_view.toggle(Style::bold);
        return;
    }
    if (isCommand(event, QKeySequence::Italic)) {
        m_view.toggle(Style::italic);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (m_view.onCancel) {
            m_view.onCancel();
            return;
        }
        break;
    case Qt::Key_Tab:
        if (mods == Qt::NoModifier) {
            const QTextCursor caret = m_view.textCursor();
            m_view.perform(Typing::onTab(m_view.bodyShapes(), m_view.touchedLines(), !caret.hasSelection()),
                u"Indent"_s, [this] {
                    QTextCursor at = m_view.textCursor();
                    at.insertText(u"\t"_s);
                    m_view.setTextCursor(at);
                });
            return;
        }
        if (mods == Qt::ShiftModifier) {
            m_view.perform(Typing::onBacktab(m_view.bodyShapes(), m_view.touchedLines()), u"Outdent"_s, {});
            return;
        }
        break;
    case Qt::Key_Backtab:
        if (plain) {
            m_view.perform(Typing::onBacktab(m_view.bodyShapes(), m_view.touchedLines()), u"Outdent"_s, {});
            return;
        }
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        // Shift+Return too: a card never holds a soft line break.
        returnKey();
        return;
    case Qt::Key_Backspace:
        if (plain) {
            backspaceKey(event);
            return;
        }
        break;
    case Qt::Key_Delete:
        if (plain) {
            deleteKey(event);
            return;
        }
        break;
    case Qt::Key_Space:
        if (plain && event->text() == u" "_s && !m_view.textCursor().hasSelection() && startList())
            return;
        break;
    default:
        break;
    }
    if (wordKey(event))
        return;
    if (event->key() == Qt::Key_Backspace || event->key() == Qt::Key_Delete)
        leaveJoin(event->key() == Qt::Key_Delete);
    const bool replaces = m_view.textCursor().hasSelection() || isCommand(event, QKeySequence::Cut);
    const bool sideways = event->key() == Qt::Key_Left || event->key() == Qt::Key_Right;
    const int from = m_view.textCursor().position();
    m_view.edit(u"Typing"_s, replaces ? CardTextView::Merge::no : CardTextView::Merge::typing, system);
    // A step that only crossed joins between pieces of a line (an emptied
    // piece puts two together) moved nowhere in the text: take the step the
    // key asked for.
    if (sideways) {
        const CardTextView::Spot start = m_view.spotAt(from);
        // A step that comes back to a place it left turns at a join: the pieces' directions differ.
        QList<int> seen {from};
        int to = m_view.textCursor().position();
        for (; !seen.contains(to) && m_view.spotAt(to) == start; to = m_view.textCursor().position()) {
            seen.append(to);
            m_view.edit(u"Typing"_s, CardTextView::Merge::typing, system);
        }
        if (to != seen.last() && m_view.spotAt(to) == start)
            stepThroughJoin(event);
        m_view.dropJoinSelection();
    }
    m_view.keepWholeCharacters(from);
    m_view.m_caretAt = m_view.textCursor().position();
}

void CardTextKeys::inputMethod(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (!m_view.isComposing() && event->preeditString().isEmpty() && commit == u" "_s
        && event->replacementLength() == 0 && !m_view.textCursor().hasSelection() && startList()) {
        event->accept();
        return;
    }
    if (hasLineEnd(commit)) {
        QInputMethodEvent clean(event->preeditString(), event->attributes());
        clean.setCommitString(withLineFeeds(commit), event->replacementStart(), event->replacementLength());
        m_view.edit(u"Typing"_s, CardTextView::Merge::no, [&] { m_view.systemInputMethod(&clean); });
        event->accept();
        return;
    }
    m_view.edit(u"Typing"_s, CardTextView::Merge::typing, [&] { m_view.systemInputMethod(event); });
}

bool CardTextKeys::startList()
{
    const std::optional<qsizetype> line = m_view.caretLine();
    const QTextCursor caret = m_view.textCursor();
    if (!line || caret.hasSelection() || EditorText::shape(caret.block()) != textLine
        || EditorText::continuesLine(caret.block()))
        return false;
    const QTextBlock block = caret.block();
    const QString prefix = block.text().left(caret.position() - block.position());
    const std::optional<LineKind> kind = Typing::listKind(prefix);
    if (!kind)
        return false;
    m_view.breakCoalescing();
    m_view.edit(u"List"_s, CardTextView::Merge::no, [&] {
        QTextCursor cut = m_view.textCursor();
        cut.setPosition(block.position());
        cut.setPosition(caret.position(), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        m_view.setTextCursor(cut);
        QList<LineShape> shapes = m_view.bodyShapes();
        shapes[*line] = {*kind, {0}};
        m_view.applyShapes(shapes);
    });
    return true;
}

void CardTextKeys::returnKey()
{
    const auto newline = [this] {
        QTextCursor caret = m_view.textCursor();
        caret.insertBlock();
        // A split item's text starts at its first letter: other programs read
        // spaces after a marker as part of it, and the lines under the item
        // would no longer be under it.
        if (EditorText::shape(caret.block()).kind.isList()) {
            const QTextDocument& doc = *m_view.document();
            while (!caret.atBlockEnd()
                && (doc.characterAt(caret.position()) == u' ' || doc.characterAt(caret.position()) == u'\t'))
                caret.deleteChar();
        }
        m_view.setTextCursor(caret);
    };
    if (m_view.textCursor().hasSelection()) {
        m_view.edit(u"Typing"_s, CardTextView::Merge::no, newline);
        return;
    }
    const QTextBlock block = m_view.textCursor().block();
    const bool isEmpty
        = EditorText::firstPiece(block) == EditorText::lastPiece(block) && block.text().isEmpty();
    m_view.perform(Typing::onReturn(m_view.bodyShapes(), m_view.caretLine(), isEmpty), u"Typing"_s, newline);
}

// The word keys in a line of pieces: a word goes on across a join, as in a line of one block (whose
// keys Qt takes itself). At the line's ends Qt's own step goes to the next or the previous line.
bool CardTextKeys::wordKey(QKeyEvent* event)
{
    const bool moves = isCommand(event, QKeySequence::MoveToNextWord)
        || isCommand(event, QKeySequence::MoveToPreviousWord);
    const bool selects = isCommand(event, QKeySequence::SelectNextWord)
        || isCommand(event, QKeySequence::SelectPreviousWord);
    const bool deletes = isCommand(event, QKeySequence::DeleteStartOfWord)
        || isCommand(event, QKeySequence::DeleteEndOfWord);
    if (!moves && !selects && !deletes)
        return false;
    QTextCursor caret = m_view.textCursor();
    const QTextBlock block = caret.block();
    if (EditorText::firstPiece(block) == EditorText::lastPiece(block))
        return false;
    if (deletes && caret.hasSelection())
        return false;
    const QTextDocument& doc = *m_view.document();
    bool forward = isCommand(event, QKeySequence::DeleteEndOfWord);
    if (!deletes) {
        // The arrows go by the line's direction: Right steps back through a right-to-left line.
        const bool right = isCommand(event, QKeySequence::MoveToNextWord)
            || isCommand(event, QKeySequence::SelectNextWord);
        forward = right != (block.textDirection() == Qt::RightToLeft);
    }
    const int from = caret.position();
    const std::optional<int> to
        = forward ? LineWords::next(doc, caret.position()) : LineWords::previous(doc, caret.position());
    if (!to)
        return false;
    if (deletes) {
        QTextCursor word = caret;
        word.setPosition(*to, QTextCursor::KeepAnchor);
        // Qt's own key takes the word once it is selected; the selection is made inside the edit, so
        // that the marks of the pieces are kept from its start.
        m_view.edit(u"Typing"_s, CardTextView::Merge::typing, [&] {
            m_view.setTextCursor(word);
            m_view.edit(u"Typing"_s, CardTextView::Merge::typing, [&] { m_view.systemKeyPress(event); });
        });
    } else {
        caret.setPosition(*to, selects ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor);
        m_view.edit(u"Typing"_s, CardTextView::Merge::typing, [&] { m_view.setTextCursor(caret); });
        m_view.dropJoinSelection();
    }
    m_view.keepWholeCharacters(from);
    m_view.m_caretAt = m_view.textCursor().position();
    return true;
}

// Past a join by one character of the text, in the order of the text that the key's side stands for in
// the line's direction.
void CardTextKeys::stepThroughJoin(QKeyEvent* event)
{
    QTextCursor caret = m_view.textCursor();
    const bool rightToLeft = caret.block().textDirection() == Qt::RightToLeft;
    const bool forward = (event->key() == Qt::Key_Right) != rightToLeft;
    const QTextCursor::MoveMode mode
        = event->modifiers() & Qt::ShiftModifier ? QTextCursor::KeepAnchor : QTextCursor::MoveAnchor;
    const CardTextView::Spot start = m_view.spotAt(caret.position());
    // Each step moves on through the text, so this ends: at the next place in the line, or at its end.
    while (m_view.spotAt(caret.position()) == start
        && caret.movePosition(forward ? QTextCursor::NextCharacter : QTextCursor::PreviousCharacter, mode)) {
    }
    m_view.setTextCursor(caret);
}

// A caret at the join between two pieces of a line moves to the side the key
// deletes from, so that the key takes a character and not the join.
void CardTextKeys::leaveJoin(bool forward)
{
    QTextCursor caret = m_view.textCursor();
    if (caret.hasSelection())
        return;
    const int from = caret.position();
    // Past every join there: an emptied piece puts two together.
    for (;;) {
        const QTextBlock block = caret.block();
        if (!forward && caret.atBlockStart() && EditorText::continuesLine(block))
            caret.setPosition(block.position() - 1);
        else if (forward && caret.atBlockEnd() && EditorText::continuesLine(block.next()))
            caret.setPosition(block.next().position());
        else
            break;
    }
    if (caret.position() == from)
        return;
    // The same place in the line: a style picked for the next typing stays.
    const QTextCharFormat typing = m_view.currentCharFormat();
    m_view.setTextCursor(caret);
    m_view.setCurrentCharFormat(typing);
}

void CardTextKeys::backspaceKey(QKeyEvent* event)
{
    const auto system = [this, event] { m_view.systemKeyPress(event); };
    leaveJoin(false);
    const QTextCursor caret = m_view.textCursor();
    if (caret.hasSelection()) {
        m_view.edit(u"Typing"_s, CardTextView::Merge::no, system);
        return;
    }
    const QTextBlock block = caret.block();
    const int position = caret.position();
    if (position > block.position() && isChip(*m_view.document(), position - 1)) {
        // A chip goes whole, as a step of its own.
        m_view.breakCoalescing();
        m_view.edit(u"Typing"_s, CardTextView::Merge::no, system);
        return;
    }
    if (position == block.position() && block.blockNumber() > 0) {
        const LineShape shape = EditorText::shape(block);
        if (shape.kind.isText()) {
            m_view.edit(u"Typing"_s, CardTextView::Merge::no, system);
            return;
        }
        const qsizetype line = EditorText::paragraphOf(block) - 1;
        m_view.perform(Typing::onBacktab(m_view.bodyShapes(), {line, line + 1}), u"Outdent"_s, system);
        return;
    }
    m_view.edit(u"Typing"_s, CardTextView::Merge::typing, system);
}

void CardTextKeys::deleteKey(QKeyEvent* event)
{
    const auto system = [this, event] { m_view.systemKeyPress(event); };
    leaveJoin(true);
    const QTextCursor caret = m_view.textCursor();
    if (!caret.hasSelection() && isChip(*m_view.document(), caret.position())) {
        m_view.breakCoalescing();
        m_view.edit(u"Typing"_s, CardTextView::Merge::no, system);
        return;
    }
    const bool joins = !caret.hasSelection() && caret.atBlockEnd();
    if (!caret.hasSelection() && !joins) {
        // Qt deletes to its next boundary, which may lie inside a character: take the whole one.
        QTextCursor next = caret;
        next.movePosition(QTextCursor::NextCharacter);
        const int end = m_view.characterEdge(next.position(), true);
        if (end != next.position()) {
            next.setPosition(caret.position());
            next.setPosition(end, QTextCursor::KeepAnchor);
            m_view.setTextCursor(next);
        }
    }
    m_view.edit(u"Typing"_s, joins ? CardTextView::Merge::no : CardTextView::Merge::typing, system);
}

} // namespace pinwick
