/*
 * Answers mouse events on the card for its view: a click in a checkbox flips that to-do, a move
 * picks the cursor shape, and a double click can widen its word over several pieces. Checkboxes
 * are found anew from the view's markers at each event, so no geometry is kept here. A toggle goes
 * through the view's edit(), then starts a short animation whose state the view reads when it
 * paints.
 */
#include "editor/CardTextPointer.h"

#include "editor/CardTextView.h"
#include "editor/EditorText.h"
#include "editor/LineWindow.h"

#include <QMouseEvent>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

using namespace Qt::StringLiterals;

namespace pinwick {

CardTextPointer::CardTextPointer(CardTextView& view)
    : m_view(view)
{
    m_elapsed.start();
    m_timer.setInterval(1000 / 60);
    // Each tick asks for a repaint, about every 16 ms (1000 / 60 in whole numbers). update() only
    // schedules the paint, so the tick that drops the motion after 0.3 s still gets a last frame,
    // drawn without it.
    QObject::connect(&m_timer, &QTimer::timeout, &view, [this] {
        m_view.viewport()->update();
        if (m_motion && now() - m_motion->start > 0.3) {
            m_motion.reset();
            m_timer.stop();
        }
    });
}

bool CardTextPointer::press(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (event->button() != Qt::LeftButton)
        return false;
    if (const std::optional<TextMarker> box = checkboxAt(point)) {
        toggle(*box);
        event->accept();
        return true;
    }
    // With Shift held the press goes on to Qt's editor, which extends the selection, even over the
    // header.
    if (!(event->modifiers() & Qt::ShiftModifier) && point.y() <= m_view.headerBottom()
        && m_view.onHeaderPress(event)) {
        event->accept();
        return true;
    }
    return false;
}

bool CardTextPointer::doubleClick(QMouseEvent* event)
{
    // Each click in a checkbox toggles it, as fast as they come.
    if (event->button() != Qt::LeftButton)
        return false;
    // Qt delivers the second of two fast presses as a double click, not as a press, so press()
    // does not see it.
    if (const std::optional<TextMarker> box = checkboxAt(event->position())) {
        toggle(*box);
        event->accept();
        return true;
    }
    return false;
}

void CardTextPointer::selectWord(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const QTextCursor clicked = m_view.cursorForPosition(event->position().toPoint());
    const QTextBlock block = clicked.block();
    // In a line of one piece Qt's own word selection stands.
    if (EditorText::firstPiece(block) == EditorText::lastPiece(block))
        return;
    const std::optional<std::pair<int, int>> word = LineWords::under(*m_view.document(), clicked.position());
    if (!word)
        return;
    QTextCursor caret = m_view.textCursor();
    if (caret.anchor() == word->first && caret.position() == word->second)
        return;
    caret.setPosition(word->first);
    caret.setPosition(word->second, QTextCursor::KeepAnchor);
    m_view.setTextCursor(caret);
}

bool CardTextPointer::hover(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (const std::optional<TextMarker> box = checkboxAt(point)) {
        setHovered(box->line);
        m_view.viewport()->setCursor(Qt::PointingHandCursor);
        return true;
    }
    setHovered(std::nullopt);
    const std::optional<QRectF> target = m_view.dotTarget();
    if (target && target->contains(point)) {
        m_view.viewport()->setCursor(Qt::PointingHandCursor);
        return true;
    }
    m_view.viewport()->setCursor(Qt::IBeamCursor);
    return false;
}

void CardTextPointer::left()
{
    setHovered(std::nullopt);
}

void CardTextPointer::setHovered(std::optional<qsizetype> line)
{
    if (m_hovered == line)
        return;
    m_hovered = line;
    m_view.viewport()->update();
}

std::optional<TextMarker> CardTextPointer::checkboxAt(QPointF point) const
{
    // Only the lines at the pointer's height are measured.
    for (const TextMarker& marker : m_view.markersIn(point.y(), point.y())) {
        if (marker.shape.kind.isTodo() && marker.hit.contains(point))
            return marker;
    }
    return std::nullopt;
}

void CardTextPointer::toggle(const TextMarker& marker)
{
    // Read before the edit, which changes the count: with 1 of 4 done the motion starts from 0.25.
    // Without to-dos it is 0, which also avoids dividing by zero.
    const EditorText::CheckboxProgress progress = m_view.progress();
    const qreal from = progress.total > 0 ? qreal(progress.done) / progress.total : 0;
    QList<LineShape> shapes = m_view.bodyShapes();
    if (marker.line >= shapes.size())
        return;
    const bool done = !shapes[marker.line].kind.done();
    shapes[marker.line] = {LineKind::todo(done), shapes[marker.line].level};
    m_view.breakCoalescing();
    m_view.edit(u"Checkbox"_s, CardTextView::Merge::no, [&] { m_view.applyShapes(shapes); });
    startMotion(done ? std::optional<qsizetype>(marker.line) : std::nullopt, from);
}

qreal CardTextPointer::now() const
{
    return m_view.clock ? m_view.clock() : m_elapsed.nsecsElapsed() / 1e9;
}

// A new click replaces a motion still running; when the view reduces motion, the old one is
// dropped and one plain repaint follows.
void CardTextPointer::startMotion(std::optional<qsizetype> popping, qreal progressFrom)
{
    m_timer.stop();
    m_motion.reset();
    if (m_view.reducesMotion && m_view.reducesMotion()) {
        m_view.viewport()->update();
        return;
    }
    m_motion = CheckboxMotion {popping, progressFrom, now()};
    m_timer.start();
    m_view.viewport()->update();
}

} // namespace pinwick
