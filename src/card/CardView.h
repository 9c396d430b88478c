#pragma once

#include "card/WindowDrag.h"
#include "ink/Glyph.h"
#include "model/Desk.h"
#include "model/Faces.h"
#include "platform/AlertPresenter.h"

#include <QDateTime>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;
class QScrollBar;

namespace pinwick {

class ActionButton;
class CardTextView;
class ColorTarget;
class FormatBar;
class HoverButtons;
class PressTracker;

// One card as the user sees it: its text in the card editor, the format bar
// while it is edited, the hover buttons in its top right corner and the colour
// stripe that opens the colour picker. A desktop card draws its paper, sheen,
// edge and stripe and is dragged by its edge, title or stripe; the stack's page
// is the same view in its stack form, drawn by the stack.
//
// The view never changes the desk: it shows what `apply` hands it and reports
// every edit and button press as one Command through `send`:
//   edit / writeBlank  text typed (writeBlank on the stack's blank page)
//   returnToStack      the move button of a desktop card
//   pop                the move button of the stack's page
//   setSpreadMember    the spread mark
//   setColor           the colour picker
//   delete             after the delete question
// and the enlarge button through `setEnlarged` (the wished state). Window
// drags report through the Home's WindowDrag (`moved`, `dropped`).
class CardView : public QWidget {
    Q_OBJECT

public:
    // Where the view lives: a card window on the desktop, with the callbacks
    // of its window drags, or the stack window's page.
    class Home {
    public:
        static Home desktop(WindowDrag drag) { return Home(std::move(drag)); }
        static Home stack() { return Home(std::nullopt); }

        bool isStack() const { return !m_drag; }
        // The desktop form's drag callbacks; none for the stack.
        const WindowDrag* drag() const { return m_drag ? &*m_drag : nullptr; }
        // The move button: back to the stack from the desktop, out of the stack from its page.
        Glyph moveGlyph() const { return isStack() ? Glyph::pop : Glyph::returnToStack; }
        Command moveCommand(const CardID& id) const;

    private:
        explicit Home(std::optional<WindowDrag> drag)
            : m_drag(std::move(drag))
        { }
        std::optional<WindowDrag> m_drag;
    };

    using Send = std::function<void(const Command&)>;

    CardView(Home home, Send send, std::function<void(bool)> setEnlarged, QWidget* parent = nullptr);
    ~CardView() override;

    // Told the new editing state whenever it changes (the stack sets it).
    std::function<void(bool)> onEditingChange = [](bool) {};
    // Shows the delete question modal to the card's window; tests record it.
    PresentWindowAlert presentAlert = AlertPresenter::standardOnWindow();
    // The date a card typed on the stack's blank page is made with.
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };

    const Home& home() const { return m_home; }
    CardTextView* editor() const { return m_editor; }
    // Made the first time the card is edited (or asked for): most cards are never edited in a run.
    FormatBar* formatBar() const;
    HoverButtons* hoverButtons() const { return m_hoverButtons; }
    ActionButton* enlargeButton() const { return m_enlargeButton; }
    ActionButton* markButton() const { return m_markButton; }
    ActionButton* moveButton() const { return m_moveButton; }
    ActionButton* deleteButton() const { return m_deleteButton; }
    ColorTarget* colorTarget() const { return m_colorTarget; }
    // The slim scroll bar in the card's right margin, shown while the text is
    // taller than its area.
    QScrollBar* scroller() const { return m_scroller; }

    // None for the stack's blank page and before the first apply.
    const std::optional<CardFace>& face() const { return m_face; }
    bool enlarged() const { return m_enlarged; }
    // Swaps the enlarge button between enlarge and shrink back.
    void setEnlarged(bool enlarged);
    bool isEditing() const { return m_isEditing; }
    // A window drag started from this view is under way.
    bool isDragging() const;

    // Shows a face (none: an empty note). The same card keeps its caret and
    // scroll position; another card whose text differs ends editing and
    // scrolls to the top. The desk passes desktopFull false.
    void apply(const std::optional<CardFace>& face, bool desktopFull, bool enlarged);
    // Gives the editor the keyboard focus and selects a range of UTF-16
    // units (clamped to the text), or puts the caret at the start.
    struct Range {
        int location = 0;
        int length = 0;
    };
    void focusEditor(std::optional<Range> range = std::nullopt);
    // Ends editing when the editor has the focus of its window.
    void dropFocus();
    // Editing: the window is active and its focus is in the editor.
    void editingStateChanged();
    // Restyles the text for the current text size.
    void textSizeChanged();

    // The text area in the view's coordinates.
    QRectF content() const;
    // Closes the colour picker and the delete question (the card goes away).
    void closePopups();
    // Asks whether to delete the shown card.
    void confirmDelete();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;

private:
    void layoutParts();
    QRect formatBarRect() const;
    bool dragIfMoved(QWidget* receiver, QMouseEvent* press);
    void showMark(std::optional<SpreadMark> mark);

    Home m_home;
    Send m_send;
    std::function<void(bool)> m_setEnlarged;
    CardTextView* m_editor = nullptr;
    mutable FormatBar* m_formatBar = nullptr;
    HoverButtons* m_hoverButtons = nullptr;
    ActionButton* m_enlargeButton = nullptr;
    ActionButton* m_markButton = nullptr;
    ActionButton* m_moveButton = nullptr;
    ActionButton* m_deleteButton = nullptr;
    ColorTarget* m_colorTarget = nullptr;
    QScrollBar* m_scroller = nullptr;
    PressTracker* m_drag = nullptr;
    std::optional<CardFace> m_face;
    bool m_enlarged = false;
    bool m_isEditing = false;
    // Bumped whenever an open delete question must no longer act.
    quint64 m_question = 0;
    QPointer<QWidget> m_questionBox;
};

} // namespace pinwick
