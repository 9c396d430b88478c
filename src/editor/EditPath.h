#pragma once

#include "editor/EditorStyle.h"
#include "editor/EditorText.h"
#include "model/Note.h"

class QTextDocument;

namespace pinwick {

// What follows an edit of a card's document: braced words become chips,
// levels are kept valid, every line gets its look, and the note is read back.
// Only the paragraphs the edits touched are visited (every block of their
// lines), with the lines after them whose levels change; the rest of the note is the one held before. The
// whole document is the reference and the way back whenever the held note cannot be trusted.
class EditPath {
public:
    explicit EditPath(QTextDocument& document);

    // Every settle visits the whole document (the reference, for tests).
    static inline bool wholeDocument = false;

    struct Look {
        EditorStyle style;
        EditorText::TitleRoom room;
    };

    // A change as QTextDocument::contentsChange reports it.
    void touch(int position, int removed, int added);
    // The paragraphs first..last (0 = the title), as the document holds them now.
    void touchParagraphs(int first, int last);
    // The next settle visits the whole document.
    void touchAll();
    bool isTouched() const { return m_touched || m_all; }

    // The document holds `held`, with nothing touched since; `progress`, when given, stands for its
    // to-dos (a long card counts those of the lines it has taken in).
    void reset(const Note& held, std::optional<EditorText::CheckboxProgress> progress = std::nullopt);
    // The note the document held at the last settle or reset, and its to-dos.
    const Note& held() const { return m_held; }
    const EditorText::CheckboxProgress& progress() const { return m_progress; }

    // The whole document was given this look.
    void styled(const Look& look)
    {
        m_look = look;
        m_lookPending = false;
    }

    // Settles what the edits touched and gives the note the document holds. A
    // settle gives its look to about `lookBudget` units of text: the rest of a
    // long line that changed look (joined to the title, or split off it) gets
    // it from restyleMore(), a budget at a time, so that a key never waits for
    // Qt to lay out a megabyte. The note is whole at once.
    const Note& settle(const Look& look);
    static inline qsizetype lookBudget = 8 * EditorText::longestUnbrokenStretch;
    // Whether some text still waits for its look.
    bool lookPending() const { return m_lookPending; }
    // Gives the next budget of text its look; whether some still waits.
    bool restyleMore(const Look& look);

private:
    void tidyFrom(int firstParagraph, int& lastParagraph);

    QTextDocument& m_document;
    Note m_held = Note::blank();
    EditorText::CheckboxProgress m_progress;
    bool m_all = true;
    bool m_touched = false;
    int m_from = 0;
    int m_to = 0;
    std::optional<Look> m_look;
    bool m_lookPending = false;
};

} // namespace pinwick
