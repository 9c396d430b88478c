/*
 * Puts edits of a plain-text editor to the owner's callback before they reach the document, and
 * paints the editor's border itself. Typed keys, input-method commits and pasted or dropped data
 * are caught in the virtual handlers, turned into a range and a new text, and handed to
 * QPlainTextEdit only when allows() agrees. replaceAll() asks the same question, then edits
 * through a cursor. The border depends on the error flag, the focus and the contrast setting; the
 * first two are followed by an update() here.
 */
#include "look/SettingsEditorWell.h"

#include "ink/OverlayScroller.h"
#include "ink/Palette.h"
#include "look/ContrastSetting.h"
#include "look/SettingsFocusRing.h"
#include "look/SettingsStyle.h"

#include <QKeyEvent>
#include <QMimeData>
#include <QPainter>
#include <QTextBlock>
#include <QTextDocument>

namespace pinwick {

namespace {
constexpr int edgeRoom = 2; // room around the viewport for the widest edge
}

void drawWellEdge(QPainter& painter, const QRect& rect, bool error, bool focused)
{
    QColor color(127, 138, 133);
    if (error)
        color = Palette::Settings::dangerStrong();
    else if (focused || ContrastSetting::instance().isIncreased())
        color = Palette::Settings::ink();
    // Increased contrast alone changes the colour but not the width, so focus still stands out by
    // its second point.
    const int width = error || focused ? 2 : 1;
    painter.fillRect(QRect(rect.left(), rect.top(), rect.width(), width), color);
    // bottom() and right() name the last pixel inside, hence the + 1: a rect 112 high from 0 ends
    // at 111, so a 2-point edge starts at 110.
    painter.fillRect(QRect(rect.left(), rect.bottom() - width + 1, rect.width(), width), color);
    painter.fillRect(QRect(rect.left(), rect.top(), width, rect.height()), color);
    painter.fillRect(QRect(rect.right() - width + 1, rect.top(), width, rect.height()), color);
}

SettingsEditorWell::SettingsEditorWell(QWidget* parent)
    : QPlainTextEdit(parent)
{
    // A frame as wide as the widest edge keeps the viewport and the scroll bar inside the edge,
    // which this well paints itself (see event()).
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(edgeRoom);
    setBackgroundVisible(false);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Base, Palette::Settings::surface());
    palette.setColor(QPalette::Window, Palette::Settings::surface());
    setPalette(palette);
    setAutoFillBackground(true);
    // Starts from the palette set just above and adds to it, so the Base and Window colours
    // survive.
    SettingsStyle::styleEditing(this);
    // The frame already takes 2 points, so a margin of 6 puts the text 8 from the outer edge.
    document()->setDocumentMargin(8 - edgeRoom);
    setFont(SettingsStyle::font(SettingsStyle::TextRole::body));
    setLineWrapMode(QPlainTextEdit::WidgetWidth);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    new OverlayScroller(this, OverlayScroller::Shows::whenActive);
    setTabChangesFocus(true);
    setUndoRedoEnabled(true);
}

void SettingsEditorWell::setShowsError(bool error)
{
    if (error == showsError_)
        return;
    showsError_ = error;
    update();
}

QString SettingsEditorWell::text() const
{
    // Each separator is swapped for one character, so the length stays the same and an index in
    // the result is also a document position, as ShouldChange needs.
    QString text = document()->toRawText();
    for (QChar& c : text) {
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = QLatin1Char('\n');
    }
    return text;
}

// Without a callback everything is allowed; calling an empty std::function would throw.
bool SettingsEditorWell::allows(int start, int end, const QString& replacement) const
{
    return !shouldChange_ || shouldChange_(start, end, replacement);
}

// With nothing selected both ends are the cursor position: typing "a" at 5 asks about (5, 5, "a"),
// a pure insertion.
bool SettingsEditorWell::allowsAtSelection(const QString& replacement) const
{
    const QTextCursor cursor = textCursor();
    return allows(cursor.selectionStart(), cursor.selectionEnd(), replacement);
}

bool SettingsEditorWell::replaceAll(const QString& text)
{
    QTextCursor cursor(document());
    cursor.select(QTextCursor::Document);
    if (!allows(cursor.selectionStart(), cursor.selectionEnd(), text))
        return false;
    // Unlike setPlainText(), an edit through a cursor keeps the undo history; the block joins
    // removal and insertion into one step.
    cursor.beginEditBlock();
    cursor.insertText(text);
    cursor.endEditBlock();
    return true;
}

bool SettingsEditorWell::event(QEvent* event)
{
    // The edge lies in the room around the viewport, above nothing it scrolls.
    if (event->type() == QEvent::Paint) {
        QPainter painter(this);
        painter.fillRect(rect(), Palette::Settings::surface());
        drawWellEdge(painter, rect(), showsError_, SettingsFocusRing::shows(this));
        // Stopping here keeps the base class from drawing its own box frame over the edge. The
        // text is not affected, as the viewport's paint events take another path.
        return true;
    }
    return QPlainTextEdit::event(event);
}

// Works out what the key would insert. Arrows, shortcuts and other keys that insert no printable
// text leave typed empty and go straight to the base class; Ctrl+V is asked about later, in
// insertFromMimeData().
void SettingsEditorWell::keyPressEvent(QKeyEvent* event)
{
    QString typed;
    if (event->matches(QKeySequence::InsertParagraphSeparator)
        || event->matches(QKeySequence::InsertLineSeparator)) {
        // The key event itself carries "\r" for Return; the callback gets the "\n" that text()
        // would show.
        typed = QStringLiteral("\n");
    } else if (!event->text().isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::MetaModifier))) {
        const QChar first = event->text().at(0);
        if (first.isPrint() || first == QLatin1Char('\t'))
            typed = event->text();
    }
    if (!typed.isEmpty() && !isReadOnly() && !allowsAtSelection(typed)) {
        event->accept();
        return;
    }
    QPlainTextEdit::keyPressEvent(event);
}

void SettingsEditorWell::inputMethodEvent(QInputMethodEvent* event)
{
    if (!event->commitString().isEmpty() && !isReadOnly()) {
        const QTextCursor cursor = textCursor();
        int start = cursor.selectionStart();
        int end = cursor.selectionEnd();
        if (event->replacementLength() > 0) {
            // The input method counts from the cursor: at position 10, a start of -3 and a length
            // of 3 replace 7 to 10.
            start = cursor.position() + event->replacementStart();
            end = start + event->replacementLength();
        }
        if (!allows(start, end, event->commitString())) {
            // Keep the composition going; only the commit is refused.
            QInputMethodEvent kept(event->preeditString(), event->attributes());
            QPlainTextEdit::inputMethodEvent(&kept);
            event->accept();
            return;
        }
    }
    QPlainTextEdit::inputMethodEvent(event);
}

// Paste and drop both end up here. Data without text, such as a bare image, is dropped before the
// callback is asked.
void SettingsEditorWell::insertFromMimeData(const QMimeData* source)
{
    if (!source || !source->hasText())
        return;
    if (!allowsAtSelection(source->text()))
        return;
    QPlainTextEdit::insertFromMimeData(source);
}

void SettingsEditorWell::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    // Focus widens the edge, which lies outside the viewport, so the whole widget is repainted.
    update();
}

void SettingsEditorWell::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    update();
}

} // namespace pinwick
