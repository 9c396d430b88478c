#pragma once

#include "model/Note.h"

#include <QString>
#include <QUndoStack>

#include <functional>
#include <optional>
#include <utility>

class QObject;

namespace pinwick {

// A caret or selection end as a line and an offset into its text (a chip
// counts as its braced word), so that it survives rebuilding the text.
struct TextSpot {
    qsizetype line = 0;
    qsizetype offset = 0;
    friend bool operator==(const TextSpot&, const TextSpot&) = default;
};

// The undo steps of card text: the notes before and after each, with the
// selection at each. Typing steps merge while the caret moves on from where
// the last one left it; undo and redo hand the note back through `restore`.
class CardTextUndo {
public:
    using Selection = std::pair<TextSpot, TextSpot>; // anchor, caret
    using Restore = std::function<void(const Note& note, TextSpot anchor, TextSpot caret)>;

    explicit CardTextUndo(Restore restore);
    ~CardTextUndo();

    QUndoStack* stack() { return &m_stack; }

    void record(const QString& name, Note before, Note after, Selection selectionBefore,
        Selection selectionAfter, bool mergeable);
    void undo();
    void redo();
    // The last step takes no more typing.
    void seal();
    // Where the last step left the caret.
    std::optional<TextSpot> caretAfterLast() const;
    // Forgets every step; later when a step is running (an owner showing a
    // note from inside onChange during an undo), on `context`'s next turn.
    void clear(QObject* context);

private:
    class Step;

    Restore m_restore;
    QUndoStack m_stack;
    bool m_inStack = false;
};

} // namespace pinwick
