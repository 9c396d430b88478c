/*
 * Keeps card edits on a QUndoStack as pairs of whole notes, so undoing hands back a stored note
 * instead of reversing single changes. The caller makes the change first and then records it; the
 * push may merge it into the step before. A flag marks the time the stack is at work, when
 * emptying it has to wait.
 */
#include "editor/CardTextUndo.h"

#include <QTimer>
#include <QUndoCommand>

namespace pinwick {

class CardTextUndo::Step : public QUndoCommand {
public:
    Step(CardTextUndo* owner, const QString& name, Note before, Note after, Selection selectionBefore,
        Selection selectionAfter, bool mergeable)
        : QUndoCommand(name)
        , m_owner(owner)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_selectionBefore(selectionBefore)
        , m_selectionAfter(selectionAfter)
        , m_mergeable(mergeable)
    { }

    // QUndoStack tries mergeWith() only when both ids match and are not -1. The static_cast there
    // relies on the stack holding only Steps.
    int id() const override { return 1; }

    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const Step*>(other);
        // Typing that took the caret from offset 3 to 4 merges with typing that starts at 4. The
        // earlier before-note stays, so one undo goes back to 3.
        if (sealed || !m_mergeable || !next->m_mergeable || next->text() != text()
            || next->m_selectionBefore.second != m_selectionAfter.second)
            return false;
        m_after = next->m_after;
        m_selectionAfter = next->m_selectionAfter;
        return true;
    }

    void undo() override { m_owner->m_restore(m_before, m_selectionBefore.first, m_selectionBefore.second); }

    void redo() override
    {
        // QUndoStack runs redo() on push; the change is already made.
        if (m_pushed) {
            m_owner->m_restore(m_after, m_selectionAfter.first, m_selectionAfter.second);
            return;
        }
        m_pushed = true;
    }

    TextSpot caretAfter() const { return m_selectionAfter.second; }

    bool sealed = false;

private:
    CardTextUndo* m_owner;
    Note m_before;
    Note m_after;
    Selection m_selectionBefore;
    Selection m_selectionAfter;
    bool m_mergeable;
    bool m_pushed = false;
};

CardTextUndo::CardTextUndo(Restore restore)
    : m_restore(std::move(restore))
{ }

CardTextUndo::~CardTextUndo()
{
    m_stack.clear();
}

void CardTextUndo::record(const QString& name, Note before, Note after, Selection selectionBefore,
    Selection selectionAfter, bool mergeable)
{
    auto* step = new Step(
        this, name, std::move(before), std::move(after), selectionBefore, selectionAfter, mergeable);
    const bool inStack = std::exchange(m_inStack, true);
    // The push may merge the step and delete it, so it is not used after this.
    m_stack.push(step);
    m_inStack = inStack;
    if (!mergeable)
        seal();
}

void CardTextUndo::undo()
{
    if (!m_stack.canUndo())
        return;
    const bool inStack = std::exchange(m_inStack, true);
    m_stack.undo();
    m_inStack = inStack;
}

void CardTextUndo::redo()
{
    if (!m_stack.canRedo())
        return;
    const bool inStack = std::exchange(m_inStack, true);
    m_stack.redo();
    m_inStack = inStack;
}

void CardTextUndo::seal()
{
    // index() counts the steps done, so the last one stands at index() - 1; at 0 there is none to
    // seal.
    if (m_stack.index() > 0)
        static_cast<Step*>(const_cast<QUndoCommand*>(m_stack.command(m_stack.index() - 1)))->sealed = true;
}

std::optional<TextSpot> CardTextUndo::caretAfterLast() const
{
    if (m_stack.index() == 0)
        return std::nullopt;
    return static_cast<const Step*>(m_stack.command(m_stack.index() - 1))->caretAfter();
}

void CardTextUndo::clear(QObject* context)
{
    // Emptying now would delete the step whose undo() or redo() is still running.
    if (m_inStack)
        QTimer::singleShot(0, context, [this] { m_stack.clear(); });
    else
        m_stack.clear();
}

} // namespace pinwick
