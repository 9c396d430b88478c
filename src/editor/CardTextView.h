#pragma once

#include "editor/CardTextKeys.h"
#include "editor/CardTextPainter.h"
#include "editor/CardTextPointer.h"
#include "editor/CardTextUndo.h"
#include "editor/ChipLayout.h"
#include "editor/Clipboard.h"
#include "editor/EditorStyle.h"
#include "editor/EditPath.h"
#include "model/CardColor.h"
#include "model/ListRules.h"
#include "model/Note.h"

#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QTextEdit>
#include <QTimer>
#include <QUndoStack>

#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <vector>

class QMenu;
class QMouseEvent;

namespace pinwick {

class CornerWrap;

// The text of one card: the title and one paragraph per body line, edited
// with the list rules. Every change, however it is made, runs through one
// path that tidies the lines and hands the new note to `onChange` once.
class CardTextView : public QTextEdit {
    Q_OBJECT

public:
    // One drawn list marker.
    using Marker = TextMarker;
    // The tick animation after a checkbox click.
    using Motion = CheckboxMotion;
    // A caret or selection end that survives rebuilding the text.
    using Spot = TextSpot;

    explicit CardTextView(QWidget* parent = nullptr);
    ~CardTextView() override;

    std::function<void(const Note&)> onChange = [](const Note&) {};
    // Offered a press in the title; true when it took the press (a window drag).
    std::function<bool(QMouseEvent*)> onHeaderPress = [](QMouseEvent*) { return false; };
    std::function<void()> onFocusChange = [] {};
    std::function<void()> onCancel; // Escape; none by default
    // Seconds on a monotonic clock, for the tick animation.
    std::function<qreal()> clock;
    // The desktop asks for less motion: ticks appear without their animation. Qt 6.4 cannot read
    // that setting; the card view gives the desktop's.
    std::function<bool()> reducesMotion = [] { return false; };

    using QTextEdit::show;
    // Shows a note from the model. Never reports it back.
    void show(const Note& note);
    const Note& note() const { return m_note; }

    // The colour dot before the title, or none.
    void setTitleDot(std::optional<CardColor> color);
    std::optional<CardColor> titleDot() const { return m_titleDot; }

    // Room kept free at the right end of the title for the card's corner
    // buttons, beyond the text's own margin, down to `depth` below the top of
    // the text: the title's lines that start above it wrap before the room.
    void setCornerRoom(qreal width, qreal depth);
    qreal cornerRoom() const { return m_cornerRoom; }

    // Applies the current text size's look again (after a text-size change).
    void restyle();
    // `arrived`: the caret was just put where it is, not moved by typing.
    void fixTypingAttributes(bool arrived = false);

    // Bold or italic over the body part of the selection, or for the next typing.
    void toggle(Style style);
    void toggleLineKind(LineKind kind);

    QList<LineShape> bodyShapes() const;
    LineRange touchedLines() const;
    std::optional<qsizetype> caretLine() const;

    // Carries out a list rule's outcome as one undo step; `system` is the
    // key's own editing, run for pass-through and continue outcomes.
    void perform(const Typing::Outcome& outcome, const QString& name, const std::function<void()>& system);

    // Ends an input-method composition with its text as it stands.
    void commitComposition();
    bool isComposing() const;

    QUndoStack* undoStack() { return m_undo.stack(); }
    // Qt's editing menu, its undo, redo, cut and delete bound to our edit path.
    QMenu* contextMenu(QPoint position);
    // Called with that menu before it opens.
    std::function<void(QMenu*)> onContextMenu;

    // Geometry in viewport coordinates.
    qreal headerBottom() const;
    std::optional<QRectF> dotTarget() const;
    // The room kept free at the start of the title line for the dot, in
    // document coordinates relative to the text's top left.
    QRectF dotRoom() const;

    QList<Marker> markers() const;
    // The markers of the lines reaching into top..bottom (viewport coordinates).
    QList<Marker> markersIn(qreal top, qreal bottom) const;
    std::optional<qsizetype> hoveredCheckbox() const;
    const std::optional<Motion>& motion() const;
    bool isAnimating() const;
    // Whether part of a long line still waits for its new look (it gets it over the next turns).
    bool isRestyling() const { return m_path.lookPending(); }
    // Whether lines of the note shown still wait to be taken in (they come over the next turns).
    bool isLoading() const { return m_loading.has_value(); }
    // Takes in the rest of the note shown at once.
    void finishLoading();
    // Selects anchor..position, at once where the lines taken in reach that far, else once they do; shows
    // the selection's end.
    void placeCaret(int anchor, int position);
    // Whether keys typed while the rest of a long card comes in still wait for it.
    bool hasWaitingKeys() const { return !m_waiting.empty(); }
    // A key first takes in the rest of the card for up to this many ms; if more is left, it waits for it.
    static inline qint64 keyTakeInBudget = 250;

    // The left edge of the text and the top of the title, in viewport coordinates.
    QPointF textOrigin() const;

    // `position` if it lies between whole characters, else the edge of its character before it (or
    // after it, `forward`). Qt gives positions inside characters after some scripts.
    int characterEdge(int position, bool forward) const;

    // Where a spot lies in the document, and back.
    Spot spotAt(int position) const;
    int positionOf(Spot spot) const;

    // The current text size's look.
    static EditorStyle currentStyle();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

    QMimeData* createMimeDataFromSelection() const override;
    bool canInsertFromMimeData(const QMimeData* source) const override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    // The keys and the pointer edit through the same path as everything else.
    friend class CardTextKeys;
    friend class CardTextPointer;

    enum class Merge { no, typing };

    // Runs `change` as one edit: what it changes is tidied, restyled and
    // published once when the outermost edit ends.
    void edit(const QString& name, Merge merge, const std::function<void()>& change);
    void finishEdit();
    void flushPending();
    void afterChange();
    void publish();
    // After an edit that changes how code fences pair: the lines the card
    // left alone read as the file they are saved in reads them, from their
    // own bytes. Gives the note the document then holds.
    Note readAnew(const Note& before, Note now);
    // Lines firstLine..lastLine restyled, the rest as in `before`: styles as the card's file reads them.
    void showAsTheFileReads(const Note& before, qsizetype firstLine, qsizetype lastLine);
    void onContentsChange(int position, int removed, int added);
    void onCursorMoved();
    void breakCoalescing();
    void dropJoinSelection();
    // Moves the caret and the anchor that Qt put inside a character to its edges; `previous`: where
    // the caret came from, for the side a caret goes to.
    void keepWholeCharacters(int previous);
    // A triple click selects the line's text, without its break, across all its pieces.
    void selectWholeLine(QMouseEvent* event);

    void applyShapes(const QList<LineShape>& shapes);
    void applyLook();
    void restyleMore();
    // Takes in the next lines of the note shown, for about `budget` ms (all of them for none).
    void loadMore(std::optional<qint64> budget);
    void applyFrame();
    // A page height Qt can lay out to its end (see the .cpp).
    void keepPageHeight();
    EditPath::Look look();
    // Whether the held note is the document's, every edit settled.
    bool settled() const;
    Note heldNote() const;
    // The held note's to-dos, drawn at every paint.
    EditorText::CheckboxProgress progress() const;
    // Qt's own handling, for the keys to fall back on.
    void systemKeyPress(QKeyEvent* event);
    void systemInputMethod(QInputMethodEvent* event);
    void cutSelection();
    void deleteSelection();
    void undoStep();
    void redoStep();
    void restore(const Note& note, Spot anchor, Spot position);

    Style typingStyle() const;
    Clipboard::Span span(int from, int to) const;
    void replaceDocument(const Note& base, const Clipboard::Pasted& pasted);

    QList<Marker> markersIn(std::optional<std::pair<qreal, qreal>> band) const;
    QPointF scrollOffset() const;
    std::optional<QRectF> dotRect() const;

    Note m_note = Note::blank();
    // The note last shown, with the file it was read from when there is one: what the lines the card
    // leaves alone are saved as.
    Note m_base = Note::blank();
    // A card of many lines shows its first ones at once and takes in the rest a budget per turn, so
    // that the desk never waits for Qt to take in a megabyte of short lines. Every edit takes in the
    // rest first: the document is whole before anything reads it back.
    struct Loading {
        Note note;
        qsizetype next = 0; // the next paragraph to take in
        int nextBlock = 0; // the first block of the paragraph after the last one read back
        QString header; // the note as the document holds it, read back as it comes
        QList<Line> lines;
        // Where the caret goes once the lines up to it are in, and whether it is then shown.
        struct Caret {
            int anchor = 0;
            int position = 0;
            bool reveal = false;
        };
        std::optional<Caret> caret;
    };
    // Keys and input-method events that came while the rest of a long card comes in: they wait, in order,
    // and the desk goes on meanwhile.
    std::vector<std::unique_ptr<QEvent>> m_waiting;
    void replayWaiting();
    bool m_replaying = false;
    // Whether the event waits for the rest of the card (it then keeps a copy).
    bool waitsForTheRest(QEvent* event);
    // Whether the last press started on the selection (a drag of it may follow).
    bool m_pressedOnSelection = false;
    std::optional<Loading> m_loading;
    // Reads back the paragraphs taken in, up to `upper`.
    static void readBack(const QTextDocument& document, Loading& loading, qsizetype upper);
    QTimer m_loadingTurn;
    // Gives the rest of a long line its new look, a budget per turn (see EditPath).
    QTimer m_restyling;
    std::optional<CardColor> m_titleDot;
    qreal m_cornerRoom = 0;
    CornerWrap* m_cornerWrap = nullptr;
    ChipLayout m_chipLayout;
    EditorStyle m_style;
    EditPath m_path;
    CardTextUndo m_undo;
    CardTextKeys m_keys;
    CardTextPointer m_pointer;

    // The edit in progress.
    int m_depth = 0;
    bool m_applying = false; // our own tidying and restyling
    bool m_restoring = false; // undo, redo and show
    bool m_dirty = false;
    bool m_deferred = false;
    QString m_pendingName;
    Merge m_pendingMerge = Merge::typing;
    int m_linesBefore = 0;
    // The first position changed inside the current edit.
    int m_changedFrom = std::numeric_limits<int>::max();
    Spot m_anchorBefore;
    Spot m_caretBefore;
    // Where the caret stood after the last move we saw, and when the last double click came.
    int m_caretAt = 0;
    QElapsedTimer m_doubleClicked;
};

} // namespace pinwick
