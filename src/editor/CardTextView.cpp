#include "editor/CardTextView.h"

#include "editor/CornerWrap.h"
#include "editor/EditorText.h"
#include "editor/LineWindow.h"
#include "editor/ListToggle.h"
#include "ink/Palette.h"
#include "model/NoteWriter.h"
#include "settings/TextSize.h"
#include "text/Text.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QContextMenuEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHash>
#include <QInputMethod>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyleHints>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

// The text's inset from the view's edges (2) plus the padding of each line (5).
constexpr qreal textLeft = 7;
constexpr qreal textRight = 7;
constexpr qreal textTop = 2;
constexpr qreal textBottom = 2;

const LineShape textLine {LineKind::text(), {0}};

// Without a page height Qt 6.4 lays the document out as one page that ends at its largest fixed-point
// number, 8,388,607 pixels down: a line laid out below that end waits for a next page that never comes,
// and the program hangs for good (a card of a few hundred thousand short lines reaches it). Pages of a
// height it can count keep any card laid out; a line that would cross a page's end starts the next page,
// a few pixels lower, once every few million pixels.
constexpr qreal pageHeight = 4'000'000;

// A card of more lines than this is laid out anew, a step per turn, when the text size changes.
constexpr int laidOutAnewFrom = 20'000;

// A long card shows its first lines at once, more than a screen holds, and takes in the rest in steps,
// for about loadingBudget ms a turn.
struct Step {
    qsizetype paragraphs;
    qsizetype units; // of text, UTF-16
};
constexpr Step atOnce {400, 8'000};
constexpr Step perStep {100, 4'000};
constexpr qint64 loadingBudget = 25;

// The end of a step from paragraph `from` (0 = the title): at least one paragraph.
qsizetype stepEnd(const Note& note, qsizetype from, Step step)
{
    const qsizetype paragraphs = note.body.size() + 1;
    qsizetype units = 0;
    qsizetype end = from;
    while (end < paragraphs && end - from < step.paragraphs && units < step.units) {
        // A run costs Qt about as much as a few characters.
        units += end == 0 ? note.header.size()
                          : note.body[end - 1].text().size() + 4 * note.body[end - 1].runCount();
        ++end;
    }
    return end;
}

} // namespace

CardTextView::CardTextView(QWidget* parent)
    : QTextEdit(parent)
    , m_style(currentStyle())
    , m_path(*document())
    , m_undo([this](const Note& note, Spot anchor, Spot caret) { restore(note, anchor, caret); })
    , m_keys(*this)
    , m_pointer(*this)
{
    setUndoRedoEnabled(false);
    setAcceptRichText(true);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setLineWrapMode(QTextEdit::WidgetWidth);
    viewport()->setAutoFillBackground(false);
    viewport()->setMouseTracking(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, Qt::transparent);
    colours.setColor(QPalette::Text, Palette::ink());
    colours.setColor(QPalette::Highlight, Palette::highlight());
    // No colour of its own for selected text: a done to-do stays soft, only the background marks it.
    colours.setBrush(QPalette::HighlightedText, Qt::NoBrush);
    setPalette(colours);

    document()->setDocumentMargin(0);
    keepPageHeight();
    m_chipLayout.install(document());
    m_cornerWrap = new CornerWrap(*document());
    connect(document(), &QTextDocument::contentsChange, this, &CardTextView::onContentsChange);
    connect(this, &QTextEdit::cursorPositionChanged, this, &CardTextView::onCursorMoved);
    m_restyling.setSingleShot(true);
    connect(&m_restyling, &QTimer::timeout, this, &CardTextView::restyleMore);
    m_loadingTurn.setSingleShot(true);
    connect(&m_loadingTurn, &QTimer::timeout, this, [this] {
        loadMore(loadingBudget);
        // The keys that waited, on a turn of their own: the last lines' turn was long enough.
        if (!m_loading && !m_waiting.empty())
            QTimer::singleShot(0, this, [this] { replayWaiting(); });
    });

    m_applying = true;
    applyLook();
    setCurrentCharFormat(EditorText::titleCharFormat(m_style));
    m_applying = false;
}

CardTextView::~CardTextView()
{
    // The steps point back at the view; drop them while it is whole.
    disconnect(document(), nullptr, this, nullptr);
    disconnect(this, &QTextEdit::cursorPositionChanged, this, nullptr);
    m_undo.stack()->clear();
}

EditorStyle CardTextView::currentStyle()
{
    switch (TextSizes::current()) {
    case TextSize::small:
        return EditorStyle::small();
    case TextSize::large:
        return EditorStyle::large();
    case TextSize::standard:
        break;
    }
    return EditorStyle::standard();
}

// MARK: - The note flow

void CardTextView::show(const Note& note)
{
    if (note == m_note)
        return;
    // Keys typed into the note shown so far go into it first.
    if (!m_waiting.empty())
        finishLoading();
    if (isComposing())
        QGuiApplication::inputMethod()->reset();
    m_note = note;
    m_base = note;
    m_loading.reset();
    m_loadingTurn.stop();
    const int old = textCursor().selectionStart();
    m_applying = true;
    m_restoring = true;
    const EditPath::Look now = look();
    const qsizetype first = stepEnd(note, 0, atOnce);
    // A long card counts the to-dos of the lines it has taken in (counting them all costs a pass over
    // every line before the card shows): the progress row shows for those first, for all once all are in.
    std::optional<EditorText::CheckboxProgress> progress;
    if (first <= note.body.size())
        progress = EditorText::checkboxProgress(Note {note.header, note.body.first(first - 1)});
    EditorText::show(*document(), note, now.style, now.room, first,
        progress ? std::optional<bool>(progress->total > 1) : std::nullopt);
    m_path.styled(now);
    applyFrame();
    if (progress) {
        m_loading = Loading {note, 0, 0, {}, {}, {}};
        readBack(*document(), *m_loading, first);
        m_path.reset(note, progress);
        m_loadingTurn.start(0);
        // A caret beyond the lines taken in goes back where it was once they are in.
        if (old > document()->characterCount() - 1)
            m_loading->caret = Loading::Caret {old, old, false};
    } else {
        // A note the document cannot hold as given (untidy levels, line breaks
        // in its text) is read back whole at the next edit.
        const Note held = EditorText::note(*document());
        m_path.reset(held);
        if (held != note)
            m_path.touchAll();
    }
    QTextCursor caret = textCursor();
    caret.setPosition(std::clamp(old, 0, document()->characterCount() - 1));
    setTextCursor(caret);
    m_restoring = false;
    m_applying = false;
    m_dirty = false;
    m_undo.clear(this);
    fixTypingAttributes(true);
    viewport()->update();
}

void CardTextView::finishLoading()
{
    loadMore(std::nullopt);
    replayWaiting();
}

void CardTextView::loadMore(std::optional<qint64> budget)
{
    if (!m_loading)
        return;
    Loading& loading = *m_loading;
    QElapsedTimer spent;
    spent.start();
    const bool was = m_applying;
    m_applying = true;
    // The caret keeps its place if it stood at the end, where the lines come in, unless it waits for
    // the place it had before the note was shown.
    const QTextCursor now = textCursor();
    int anchor = now.anchor();
    int position = now.position();
    const qsizetype paragraphs = loading.note.body.size() + 1;
    do {
        const qsizetype upper = stepEnd(loading.note, loading.next, perStep);
        EditorText::appendParagraphs(*document(), loading.note, {loading.next, upper}, look().style);
        readBack(*document(), loading, upper);
    } while (loading.next < paragraphs && (!budget || spent.elapsed() < *budget));
    const int end = document()->characterCount() - 1;
    bool reveal = false;
    if (loading.caret
        && (std::max(loading.caret->anchor, loading.caret->position) <= end || loading.next >= paragraphs)) {
        anchor = std::min(loading.caret->anchor, end);
        position = std::min(loading.caret->position, end);
        reveal = loading.caret->reveal;
        loading.caret.reset();
    }
    if (textCursor().position() != position || textCursor().anchor() != anchor) {
        QTextCursor caret = textCursor();
        caret.setPosition(anchor);
        caret.setPosition(position, QTextCursor::KeepAnchor);
        // Not scrolled to unless asked for: the lines come in below what the user reads.
        const int scrolled = verticalScrollBar()->value();
        setTextCursor(caret);
        if (!reveal)
            verticalScrollBar()->setValue(scrolled);
    }
    if (reveal)
        ensureCursorVisible();
    if (loading.next < paragraphs) {
        m_loadingTurn.start(0);
    } else {
        // As after a show of the whole note: read back whole at the next edit if the document holds
        // it otherwise, or if something changed it round our entry points meanwhile.
        const Note held {loading.header, Note::tidied(loading.lines)};
        const bool differs = held != loading.note || m_path.isTouched();
        const bool row = m_path.progress().total > 1;
        m_loading.reset();
        m_loadingTurn.stop();
        m_path.reset(held);
        if (differs)
            m_path.touchAll();
        // The title's room for the progress row, now that every to-do is counted.
        if ((m_path.progress().total > 1) != row) {
            const EditPath::Look now = look();
            EditorText::restyle(*document(), now.style, 0, 0, m_path.progress().total > 1, now.room);
        }
        viewport()->update();
    }
    m_applying = was;
}

void CardTextView::replayWaiting()
{
    // One at a time, from the front; a key's own edit does not start on the next.
    if (m_replaying)
        return;
    const bool was = std::exchange(m_replaying, true);
    while (!m_waiting.empty()) {
        const std::unique_ptr<QEvent> event = std::move(m_waiting.front());
        m_waiting.erase(m_waiting.begin());
        if (event->type() == QEvent::InputMethod)
            m_keys.inputMethod(static_cast<QInputMethodEvent*>(event.get()));
        else
            m_keys.press(static_cast<QKeyEvent*>(event.get()));
    }
    m_replaying = was;
}

void CardTextView::placeCaret(int anchor, int position)
{
    const int end = document()->characterCount() - 1;
    if (m_loading && std::max(anchor, position) > end) {
        m_loading->caret = Loading::Caret {anchor, position, true};
        return;
    }
    QTextCursor caret = textCursor();
    caret.setPosition(std::clamp(anchor, 0, end));
    caret.setPosition(std::clamp(position, 0, end), QTextCursor::KeepAnchor);
    setTextCursor(caret);
    ensureCursorVisible();
}

void CardTextView::readBack(const QTextDocument& document, Loading& loading, qsizetype upper)
{
    QTextBlock block = document.findBlockByNumber(loading.nextBlock);
    for (qsizetype p = loading.next; p < upper && block.isValid(); ++p) {
        if (p == 0)
            loading.header = EditorText::lineText(block);
        else
            loading.lines.append(EditorText::line(block));
        block = EditorText::lastPiece(block).next();
    }
    loading.next = upper;
    loading.nextBlock = block.isValid() ? block.blockNumber() : document.blockCount();
}

void CardTextView::setTitleDot(std::optional<CardColor> color)
{
    if (m_titleDot == color)
        return;
    m_titleDot = color;
    const bool was = m_applying;
    m_applying = true;
    applyLook();
    m_applying = was;
    viewport()->update();
}

void CardTextView::setCornerRoom(qreal width, qreal depth)
{
    m_cornerWrap->setDepth(std::max<qreal>(depth, 0));
    width = std::max<qreal>(width, 0);
    if (m_cornerRoom == width)
        return;
    m_cornerRoom = width;
    const bool was = m_applying;
    m_applying = true;
    applyLook();
    m_applying = was;
    viewport()->update();
}

void CardTextView::restyle()
{
    const bool was = m_applying;
    m_applying = true;
    applyLook();
    m_applying = was;
    viewport()->update();
}

EditPath::Look CardTextView::look()
{
    m_style = currentStyle();
    return {m_style, {m_titleDot ? dotRoom().right() : 0, m_cornerRoom}};
}

// The look of every block and character, the margins and the dot's room.
void CardTextView::applyLook()
{
    // In one pass: Qt lays out again every line below each block restyled, so a long card restyled a part
    // per turn would take minutes in all.
    const EditorStyle before = m_style;
    const EditPath::Look now = look();
    QTextDocument& doc = *document();
    // A new text size restyles every line, and Qt lays a range it saw restyled out again before it returns:
    // minutes for a card of hundreds of thousands of lines. Without a page it lays out nothing; the page
    // given back starts a new layout, which Qt does a step per turn, as for a card just shown.
    const bool anew = now.style != before && doc.blockCount() > laidOutAnewFrom;
    const QSizeF page = doc.pageSize();
    const int top = anew ? cursorForPosition(QPoint(0, 0)).position() : 0;
    if (anew)
        doc.setPageSize(QSizeF());
    EditorText::restyle(doc, now.style, 0, doc.blockCount() - 1, progress().total > 1, now.room);
    m_path.styled(now);
    applyFrame();
    if (anew) {
        doc.setPageSize(page);
        // The lines down to the view's first one are laid out now, so that the view stays on it.
        QAbstractTextDocumentLayout& layout = *doc.documentLayout();
        const QRectF shown = layout.blockBoundingRect(doc.findBlock(top));
        // The scroll bar learns the rest of the height as Qt lays it out.
        Q_EMIT layout.documentSizeChanged(QSizeF(page.width(), shown.bottom() + viewport()->height()));
        verticalScrollBar()->setValue(int(shown.top()));
    }
}

void CardTextView::keepPageHeight()
{
    QTextDocument& doc = *document();
    const QSizeF page = doc.pageSize();
    if (page.height() != pageHeight)
        doc.setPageSize(QSizeF(page.width(), pageHeight));
}

void CardTextView::resizeEvent(QResizeEvent* event)
{
    // QTextEdit gives the document a page without a height again at each new width.
    QTextEdit::resizeEvent(event);
    keepPageHeight();
}

void CardTextView::applyFrame()
{
    QTextDocument& doc = *document();
    QTextFrameFormat frame = doc.rootFrame()->frameFormat();
    if (frame.leftMargin() != textLeft || frame.rightMargin() != textRight || frame.topMargin() != textTop
        || frame.bottomMargin() != textBottom) {
        frame.setLeftMargin(textLeft);
        frame.setRightMargin(textRight);
        frame.setTopMargin(textTop);
        frame.setBottomMargin(textBottom);
        doc.rootFrame()->setFrameFormat(frame);
    }
}

void CardTextView::fixTypingAttributes(bool arrived)
{
    QTextCursor caret = textCursor();
    // With a selection Qt would apply the format to the selected text.
    if (caret.hasSelection())
        return;
    const QTextBlock block = caret.block();
    Style style = typingStyle();
    // A caret put at the start of a piece gets the block's own format from Qt; in the line it is the
    // character before.
    if (arrived && caret.atBlockStart() && EditorText::continuesLine(block)) {
        QTextCursor before(document());
        before.setPosition(block.position() - 1);
        style = EditorText::styleFromAttribute(before.charFormat().property(EditorText::cardStyle));
    }
    const QTextCharFormat format = EditorText::isTitle(block)
        ? EditorText::titleCharFormat(m_style)
        : EditorText::bodyCharFormat(m_style, EditorText::shape(block), style);
    if (currentCharFormat() == format)
        return;
    const bool was = m_applying;
    m_applying = true;
    setCurrentCharFormat(format);
    m_applying = was;
}

Style CardTextView::typingStyle() const
{
    return EditorText::styleFromAttribute(currentCharFormat().property(EditorText::cardStyle));
}

bool CardTextView::isComposing() const
{
    const QTextLayout* layout = textCursor().block().layout();
    return layout && !layout->preeditAreaText().isEmpty();
}

void CardTextView::commitComposition()
{
    if (!isComposing())
        return;
    QGuiApplication::inputMethod()->commit();
    if (!isComposing())
        return;
    // The input method did not answer (it may serve another window): take
    // the composed text as it stands and tell the input method to forget it.
    QInputMethodEvent commit;
    commit.setCommitString(textCursor().block().layout()->preeditAreaText());
    inputMethodEvent(&commit);
    QGuiApplication::inputMethod()->reset();
}

void CardTextView::onContentsChange(int position, int removed, int added)
{
    m_changedFrom = std::min(m_changedFrom, position);
    if (m_applying)
        return;
    m_path.touch(position, removed, added);
    m_dirty = true;
    if (m_depth > 0 || m_deferred)
        return;
    // A change made outside our own entry points (a Qt slot called directly):
    // finish it on the next turn, once Qt has completed it.
    m_deferred = true;
    QTimer::singleShot(0, this, [this] {
        m_deferred = false;
        flushPending();
    });
}

void CardTextView::onCursorMoved()
{
    if (m_depth > 0 || m_applying || m_restoring || isComposing())
        return;
    // Put somewhere by the user: it no longer waits for its place in lines still to come.
    if (m_loading)
        m_loading->caret.reset();
    keepWholeCharacters(m_caretAt);
    m_caretAt = textCursor().position();
    dropJoinSelection();
    fixTypingAttributes(true);
    // A caret that jumped ends the typing step.
    const std::optional<Spot> left = m_undo.caretAfterLast();
    if (left && *left != spotAt(textCursor().position()))
        breakCoalescing();
    viewport()->update();
}

// A selection of nothing but joins between pieces selects no text: it is a caret.
void CardTextView::dropJoinSelection()
{
    QTextCursor caret = textCursor();
    if (!caret.hasSelection() || spotAt(caret.anchor()) != spotAt(caret.position()))
        return;
    caret.clearSelection();
    setTextCursor(caret);
}

int CardTextView::characterEdge(int position, bool forward) const
{
    // A character is found in its line, across the joins of its pieces: a window around the position
    // that grows until it holds the whole character (a letter may carry thousands of marks).
    LineWindow window(*document(), position);
    for (qsizetype reach = 64;; reach *= 2) {
        const bool before = window.growBefore(reach);
        const bool after = window.growAfter(reach);
        const std::optional<qsizetype> edge = text::wholeCharacterEdgeIn(
            window.text(), window.at(), forward, window.startsLine(), window.endsLine());
        if (edge)
            return *edge == window.at() ? position : window.positionOf(*edge);
        if (!before && !after)
            return position;
    }
}

void CardTextView::keepWholeCharacters(int previous)
{
    QTextCursor caret = textCursor();
    const int position = caret.position();
    const int anchor = caret.anchor();
    // A selection keeps the characters it reaches into; a caret goes on the way it moved.
    const bool selects = caret.hasSelection();
    const int p = characterEdge(position, selects ? position > anchor : position > previous);
    const int a = selects ? characterEdge(anchor, anchor > position) : p;
    if (a == anchor && p == position)
        return;
    caret.setPosition(a);
    caret.setPosition(p, QTextCursor::KeepAnchor);
    setTextCursor(caret);
}

void CardTextView::selectWholeLine(QMouseEvent* event)
{
    const bool tripleClick = m_doubleClicked.isValid()
        && m_doubleClicked.elapsed() < QGuiApplication::styleHints()->mouseDoubleClickInterval();
    QTextCursor caret = textCursor();
    if (!tripleClick || event->button() != Qt::LeftButton || (event->modifiers() & Qt::ShiftModifier)
        || !caret.hasSelection())
        return;
    m_doubleClicked.invalidate();
    // Qt selects the block under the pointer and the break after it: typing over that would join the
    // next line on. The line is its text alone, across every piece of a long line.
    const QTextBlock block = document()->findBlock(caret.selectionStart());
    const int blockEnd = block.position() + block.length() - 1;
    if (caret.selectionStart() != block.position()
        || (caret.selectionEnd() != blockEnd && caret.selectionEnd() != blockEnd + 1))
        return;
    const QTextBlock first = EditorText::firstPiece(block);
    const QTextBlock last = EditorText::lastPiece(block);
    const int end = last.position() + last.length() - 1;
    if (first == block && caret.selectionEnd() == end)
        return;
    caret.setPosition(first.position());
    caret.setPosition(end, QTextCursor::KeepAnchor);
    setTextCursor(caret);
}

void CardTextView::breakCoalescing()
{
    m_undo.seal();
}

void CardTextView::edit(const QString& name, Merge merge, const std::function<void()>& change)
{
    finishLoading();
    if (m_depth == 0 && !m_dirty) {
        const QTextCursor caret = textCursor();
        m_anchorBefore = spotAt(caret.anchor());
        m_caretBefore = spotAt(caret.position());
        m_linesBefore = EditorText::paragraphCount(*document());
    }
    m_pendingName = name;
    m_pendingMerge = merge;
    // Where the change began, for the marks of the pieces before it.
    const EditorText::Marks marks = EditorText::marksBefore(*document(), textCursor().selectionStart());
    const int changedFrom = std::exchange(m_changedFrom, std::numeric_limits<int>::max());
    ++m_depth;
    change();
    --m_depth;
    if (m_changedFrom != std::numeric_limits<int>::max())
        EditorText::keepMarks(*document(), marks, m_changedFrom);
    m_changedFrom = std::min(changedFrom, m_changedFrom);
    if (m_depth == 0)
        finishEdit();
}

void CardTextView::finishEdit()
{
    // A composition in progress is finished when the input method commits it.
    if (!m_dirty || isComposing())
        return;
    afterChange();
    m_dirty = false;
    // An edit that moved the caret (typing, Backspace) or took a selection leaves it where Qt reads
    // the style anew.
    fixTypingAttributes(spotAt(textCursor().position()) != m_caretBefore || m_anchorBefore != m_caretBefore);
    publish();
}

// Chips for typed braced words, valid levels, and the look of the lines touched.
void CardTextView::afterChange()
{
    const bool was = m_applying;
    m_applying = true;
    m_path.settle(look());
    applyFrame();
    m_applying = was;
    if (m_path.lookPending())
        m_restyling.start(0);
}

void CardTextView::restyleMore()
{
    // Not under an input method's composition, which Qt keeps in the caret's block.
    if (isComposing()) {
        m_restyling.start(100);
        return;
    }
    const bool was = m_applying;
    m_applying = true;
    const bool more = m_path.restyleMore(look());
    m_applying = was;
    if (more)
        m_restyling.start(0);
}

void CardTextView::publish()
{
    viewport()->update();
    Note now = m_path.held();
    if (now == m_note)
        return;
    if (!m_restoring)
        now = readAnew(m_note, std::move(now));
    Note before = std::exchange(m_note, now);
    if (!m_restoring) {
        const QTextCursor caret = textCursor();
        const bool mergeable = m_pendingMerge == Merge::typing
            && EditorText::paragraphCount(*document()) == m_linesBefore && m_anchorBefore == m_caretBefore;
        m_undo.record(m_pendingName, std::move(before), now, {m_anchorBefore, m_caretBefore},
            {spotAt(caret.anchor()), spotAt(caret.position())}, mergeable);
    }
    onChange(now);
}

Note CardTextView::readAnew(const Note& before, Note now)
{
    // Only an edit of a line that is, or was, a fence can change how fences pair.
    const QList<Line>& was = before.body;
    const QList<Line>& is = now.body;
    qsizetype head = 0;
    while (head < was.size() && head < is.size() && was[head] == is[head])
        ++head;
    qsizetype tail = 0;
    while (tail < was.size() - head && tail < is.size() - head
        && was[was.size() - 1 - tail] == is[is.size() - 1 - tail])
        ++tail;
    const auto fenceLike = [](const Line& line) {
        return line.shape().kind.isText()
            && CardMarkdown::mayOpenFence(CardMarkdown::indentation(line.text()).rest);
    };
    const bool fences = std::any_of(was.begin() + head, was.end() - tail, fenceLike)
        || std::any_of(is.begin() + head, is.end() - tail, fenceLike);
    // A line added, taken away or given another kind may renumber a list, and so move what stands under
    // an item whose number grows or shrinks a digit; Return in indented code indents the new line.
    const bool reshaped = was.size() - head - tail != is.size() - head - tail
        || !std::equal(was.begin() + head, was.end() - tail, is.begin() + head,
            [](const Line& a, const Line& b) { return a.shape() == b.shape(); });
    const auto numbered = [](const Line& line) { return line.shape().kind.isNumbered(); };
    const auto code = [](const Line& line) {
        return line.shape().kind.isText() && CardMarkdown::indentation(line.text()).columns >= 4;
    };
    // The list the edit ends in is all that it renumbers.
    auto listEnd = is.end() - tail;
    while (listEnd != is.end() && listEnd->shape().kind.isList())
        ++listEnd;
    const bool moves = reshaped
        && (std::any_of(is.begin() + head, listEnd, numbered)
            || std::any_of(was.begin() + head, was.end() - tail, numbered)
            || std::any_of(was.begin() + head, was.end() - tail, code));
    if (!fences && !moves)
        return now;
    Note saved {now.header, now.body, m_base.source.isEmpty() ? m_base.markdown() : m_base.source};
    const QString file = saved.markdown();
    Note read = Note::fromMarkdown(file);
    if (read.header != now.header || read.body.size() != now.body.size())
        return now;
    m_base = read;
    if (read.body == now.body)
        return now;
    // In a line that the save indented otherwise, the caret keeps its place in the line's text.
    const auto kept = [&](Spot spot) {
        const qsizetype k = spot.line - 1;
        if (k < 0 || k >= read.body.size())
            return spot;
        const QString& shown = now.body[k].text();
        const QString& saved = read.body[k].text();
        const QStringView rest = CardMarkdown::indentation(shown).rest;
        if (shown == saved || rest != CardMarkdown::indentation(saved).rest)
            return spot;
        const qsizetype lead = shown.size() - rest.size();
        if (spot.offset >= lead)
            spot.offset += saved.size() - shown.size();
        return spot;
    };
    const QTextCursor caret = textCursor();
    const Spot anchor = kept(spotAt(caret.anchor()));
    const Spot position = kept(spotAt(caret.position()));
    const bool applying = m_applying;
    m_applying = true;
    QTextDocument& doc = *document();
    const EditorText::ChangedParagraphs window = EditorText::changedParagraphs(now, read);
    EditorText::replaceParagraphs(doc, window.old, read, window.now, m_style);
    m_path.reset(read);
    m_path.touchParagraphs(int(window.now.lower), int(window.now.upper));
    m_path.settle(look());
    applyFrame();
    if (m_path.lookPending())
        m_restyling.start(0);
    QTextCursor moved = textCursor();
    moved.setPosition(positionOf(anchor));
    moved.setPosition(positionOf(position), QTextCursor::KeepAnchor);
    setTextCursor(moved);
    m_applying = applying;
    return m_path.held();
}

void CardTextView::applyShapes(const QList<LineShape>& shapes)
{
    QTextDocument& doc = *document();
    qsizetype i = 0;
    for (QTextBlock block = EditorText::lastPiece(doc.firstBlock()).next();
         block.isValid() && i < shapes.size(); ++i) {
        // Every piece of the line.
        const QTextBlock end = EditorText::lastPiece(block).next();
        for (; block != end; block = block.next()) {
            const QVariant value = block.blockFormat().property(EditorText::cardLine);
            if (value.isValid() && EditorText::shapeFromAttribute(value) == shapes[i])
                continue;
            QTextBlockFormat format = block.blockFormat();
            format.setProperty(EditorText::cardLine, EditorText::attributeValue(shapes[i]));
            QTextCursor(block).setBlockFormat(format);
        }
    }
}

// MARK: - Undo

void CardTextView::flushPending()
{
    finishLoading();
    if (m_depth == 0 && m_dirty && !isComposing()) {
        m_pendingName = u"Typing"_s;
        m_pendingMerge = Merge::no;
        finishEdit();
    }
}

void CardTextView::undoStep()
{
    flushPending();
    if (!isComposing())
        m_undo.undo();
}

void CardTextView::redoStep()
{
    flushPending();
    if (!isComposing())
        m_undo.redo();
}

void CardTextView::restore(const Note& note, Spot anchor, Spot position)
{
    m_restoring = true;
    m_applying = true;
    QTextDocument& doc = *document();
    // A change not settled yet (made round our entry points) is read whole.
    const bool unsettled = m_path.isTouched();
    const EditorText::ChangedParagraphs window
        = EditorText::changedParagraphs(unsettled ? EditorText::note(doc) : m_path.held(), note);
    if (window.old.size() > 0 || window.now.size() > 0)
        EditorText::replaceParagraphs(doc, window.old, note, window.now, m_style);
    m_path.reset(note);
    if (unsettled)
        m_path.touchAll();
    else
        m_path.touchParagraphs(int(window.now.lower), int(window.now.upper));
    m_path.settle(look());
    applyFrame();
    if (m_path.lookPending())
        m_restyling.start(0);
    QTextCursor caret = textCursor();
    caret.setPosition(positionOf(anchor));
    caret.setPosition(positionOf(position), QTextCursor::KeepAnchor);
    setTextCursor(caret);
    m_applying = false;
    m_dirty = false;
    fixTypingAttributes(true);
    publish();
    m_restoring = false;
    // Typing after an undo or redo is a step of its own.
    breakCoalescing();
}

// MARK: - Positions

CardTextView::Spot CardTextView::spotAt(int position) const
{
    const EditorText::Place place = EditorText::placeAt(*document(), position);
    return {place.paragraph, place.offset};
}

int CardTextView::positionOf(Spot spot) const
{
    return EditorText::positionOf(*document(), {spot.line, spot.offset});
}

Clipboard::Span CardTextView::span(int from, int to) const
{
    const Spot start = spotAt(from);
    const Spot end = spotAt(to);
    return {start.line, start.offset, end.line, end.offset};
}

QList<LineShape> CardTextView::bodyShapes() const
{
    if (!settled())
        return EditorText::bodyShapes(*document());
    QList<LineShape> shapes;
    shapes.reserve(m_path.held().body.size());
    for (const Line& line : m_path.held().body)
        shapes.append(line.shape());
    return shapes;
}

bool CardTextView::settled() const
{
    return !m_dirty && !m_path.isTouched();
}

Note CardTextView::heldNote() const
{
    return settled() ? m_path.held() : EditorText::note(*document());
}

EditorText::CheckboxProgress CardTextView::progress() const
{
    return settled() ? m_path.progress() : EditorText::checkboxProgress(EditorText::note(*document()));
}

std::optional<qsizetype> CardTextView::caretLine() const
{
    const int number = EditorText::paragraphOf(textCursor().block());
    if (number <= 0)
        return std::nullopt;
    return number - 1;
}

LineRange CardTextView::touchedLines() const
{
    const QTextCursor caret = textCursor();
    const QTextDocument& doc = *document();
    const int start = caret.selectionStart();
    int end = caret.selectionEnd();
    // A selection that ends at a line's start does not reach into that line.
    if (end > start && doc.findBlock(end).position() == end)
        end -= 1;
    const int first = std::max(EditorText::paragraphOf(doc.findBlock(start)), 1);
    const int last = EditorText::paragraphOf(doc.findBlock(end));
    if (last < first)
        return {0, 0};
    return {first - 1, last};
}

// MARK: - Editing commands

void CardTextView::perform(
    const Typing::Outcome& outcome, const QString& name, const std::function<void()>& system)
{
    if (const auto* reshape = std::get_if<Typing::Reshape>(&outcome)) {
        edit(name, Merge::no, [&] { applyShapes(reshape->shapes); });
    } else if (const auto* next = std::get_if<Typing::ContinueWith>(&outcome)) {
        const std::optional<qsizetype> line = caretLine();
        const LineShape current = line ? bodyShapes().value(*line, textLine) : textLine;
        edit(name, Merge::no, [&] {
            if (system)
                system();
            if (current == next->shape)
                return;
            if (const std::optional<qsizetype> now = caretLine()) {
                QList<LineShape> shapes = bodyShapes();
                shapes[*now] = next->shape;
                applyShapes(shapes);
            }
        });
    } else if (std::holds_alternative<Typing::PassThrough>(outcome)) {
        if (system)
            edit(u"Typing"_s, Merge::typing, system);
    }
}

void CardTextView::toggle(Style style)
{
    QTextCursor caret = textCursor();
    QTextDocument& doc = *document();
    // Code keeps no styles: their marks would be written into the code.
    const QList<bool> code = CardMarkdown::codeLines(heldNote().body);
    const auto isCode
        = [&](const QTextBlock& block) { return code.value(EditorText::paragraphOf(block) - 1); };
    if (!caret.hasSelection()) {
        if (EditorText::isTitle(caret.block()) || isCode(caret.block()))
            return;
        const Style now {std::uint8_t(typingStyle().rawValue ^ style.rawValue)};
        const bool was = m_applying;
        m_applying = true;
        setCurrentCharFormat(EditorText::bodyCharFormat(m_style, EditorText::shape(caret.block()), now));
        m_applying = was;
        return;
    }
    const QTextBlock firstBody = EditorText::lastPiece(doc.firstBlock()).next();
    if (!firstBody.isValid())
        return;
    // A selection end inside a code span, an address or a link's destination
    // takes in the whole piece: a style's marks never go inside one.
    const Note held = heldNote();
    const auto widened = [&](int position, bool start) {
        const Spot spot = spotAt(position);
        if (spot.line < 1 || spot.line > held.body.size())
            return position;
        for (const CardMarkdown::Span& piece : CardMarkdown::wholePieces(held.body[spot.line - 1].text())) {
            if (spot.offset > piece.start && spot.offset < piece.end)
                return positionOf({spot.line, start ? piece.start : piece.end});
        }
        return position;
    };
    const int from = widened(std::max(caret.selectionStart(), firstBody.position()), true);
    const int to = widened(caret.selectionEnd(), false);
    if (from >= to)
        return;

    struct Stretch {
        int from;
        int to;
        Style style;
    };
    QList<Stretch> stretches;
    for (QTextBlock block = doc.findBlock(from); block.isValid() && block.position() < to;
         block = block.next()) {
        if (isCode(block))
            continue;
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(fragment.position(), from);
            const int b = std::min(fragment.position() + fragment.length(), to);
            if (a < b)
                stretches.append({a, b,
                    EditorText::styleFromAttribute(fragment.charFormat().property(EditorText::cardStyle))});
        }
    }
    if (stretches.isEmpty())
        return;
    const bool allHave = std::all_of(
        stretches.begin(), stretches.end(), [&](const Stretch& s) { return s.style.contains(style); });
    breakCoalescing();
    edit(u"Typing"_s, Merge::no, [&] {
        for (const Stretch& s : stretches) {
            QTextCursor range(&doc);
            range.setPosition(s.from);
            range.setPosition(s.to, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setProperty(
                EditorText::cardStyle, int((allHave ? s.style.without(style) : s.style | style).rawValue));
            range.mergeCharFormat(format);
        }
        showAsTheFileReads(held, spotAt(from).line, spotAt(to).line);
    });
}

void CardTextView::showAsTheFileReads(const Note& before, qsizetype firstLine, qsizetype lastLine)
{
    // A style over part of a link, or over a table row's bars, is written
    // over the whole link, or inside each cell: the card shows it so.
    QTextDocument& doc = *document();
    Note now = before;
    for (qsizetype l = std::max<qsizetype>(firstLine, 1); l <= lastLine && l <= now.body.size(); ++l)
        now.body[l - 1] = EditorText::line(EditorText::paragraphBlock(doc, l));
    const std::optional<Note> whole = CardMarkdown::withWholePieces(now);
    if (!whole)
        return;
    for (qsizetype l = std::max<qsizetype>(firstLine, 1); l <= lastLine && l <= whole->body.size(); ++l) {
        const Line& line = whole->body[l - 1];
        if (line == now.body[l - 1])
            continue;
        qsizetype at = 0;
        line.forEachRun([&](QStringView text, Style style) {
            QTextCursor range(&doc);
            range.setPosition(positionOf({l, at}));
            range.setPosition(positionOf({l, at + text.size()}), QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setProperty(EditorText::cardStyle, int(style.rawValue));
            range.mergeCharFormat(format);
            at += text.size();
        });
    }
}

void CardTextView::toggleLineKind(LineKind kind)
{
    perform(ListToggle::outcome(bodyShapes(), touchedLines(), kind), u"List"_s, {});
}

void CardTextView::cutSelection()
{
    if (textCursor().hasSelection())
        edit(u"Typing"_s, Merge::no, [this] { QTextEdit::cut(); });
}

void CardTextView::deleteSelection()
{
    if (!textCursor().hasSelection())
        return;
    edit(u"Typing"_s, Merge::no, [this] {
        QTextCursor caret = textCursor();
        caret.removeSelectedText();
        setTextCursor(caret);
    });
}

// MARK: - Events

// MARK: - Keys and pointer

bool CardTextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && m_keys.overrides(static_cast<QKeyEvent*>(event)))
        return true;
    return QTextEdit::event(event);
}

bool CardTextView::waitsForTheRest(QEvent* event)
{
    if (!m_loading && m_waiting.empty())
        return false;
    // The rest of most cards comes in at once; the keys after one that waits wait too, in order.
    if (m_loading && m_waiting.empty()) {
        loadMore(keyTakeInBudget);
        if (!m_loading)
            return false;
    }
    m_waiting.emplace_back(event->clone());
    event->accept();
    return true;
}

void CardTextView::keyPressEvent(QKeyEvent* event)
{
    // Keys move and edit in the whole note: while the rest of a long card comes in they wait for it.
    if (!waitsForTheRest(event))
        m_keys.press(event);
}

void CardTextView::inputMethodEvent(QInputMethodEvent* event)
{
    if (!waitsForTheRest(event))
        m_keys.inputMethod(event);
}

void CardTextView::systemKeyPress(QKeyEvent* event)
{
    QTextEdit::keyPressEvent(event);
}

void CardTextView::systemInputMethod(QInputMethodEvent* event)
{
    QTextEdit::inputMethodEvent(event);
}

void CardTextView::mousePressEvent(QMouseEvent* event)
{
    if (m_pointer.press(event))
        return;
    const QTextCursor caret = textCursor();
    const int at = cursorForPosition(event->position().toPoint()).position();
    m_pressedOnSelection = caret.hasSelection() && at >= caret.selectionStart() && at <= caret.selectionEnd();
    QTextEdit::mousePressEvent(event);
    selectWholeLine(event);
}

void CardTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (m_pointer.doubleClick(event))
        return;
    // The card stays still under the pointer: a word longer than the card would scroll it to the
    // word's end, and the next click would land elsewhere.
    const int scrolled = verticalScrollBar()->value();
    QTextEdit::mouseDoubleClickEvent(event);
    m_pointer.selectWord(event);
    verticalScrollBar()->setValue(scrolled);
    m_doubleClicked.start();
}

void CardTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the X11 selection here; the left one only moves the caret, also in lines
    // of a long card taken in so far.
    if (m_loading && event->button() != Qt::MiddleButton) {
        QTextEdit::mouseReleaseEvent(event);
        return;
    }
    edit(u"Typing"_s, Merge::no, [&] { QTextEdit::mouseReleaseEvent(event); });
}

void CardTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton) {
        if (!m_pointer.hover(event))
            QTextEdit::mouseMoveEvent(event);
        return;
    }
    // A drag started on the selection may move the selected text out of the card; any other only selects.
    if (m_loading && !m_pressedOnSelection)
        QTextEdit::mouseMoveEvent(event);
    else
        edit(u"Typing"_s, Merge::no, [&] { QTextEdit::mouseMoveEvent(event); });
    keepWholeCharacters(m_caretAt);
    m_caretAt = textCursor().position();
}

void CardTextView::leaveEvent(QEvent* event)
{
    m_pointer.left();
    QTextEdit::leaveEvent(event);
}

bool CardTextView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        m_pointer.left();
    return QTextEdit::viewportEvent(event);
}

void CardTextView::dropEvent(QDropEvent* event)
{
    // A move inside the card removes the dragged text and inserts it as one step.
    edit(u"Paste"_s, Merge::no, [&] { QTextEdit::dropEvent(event); });
}

void CardTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    onFocusChange();
}

void CardTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = contextMenu(event->pos());
    // Not exec(): no event loop of its own, so that nothing else waits while it is open.
    connect(menu, &QMenu::aboutToHide, menu, &QObject::deleteLater);
    if (onContextMenu)
        onContextMenu(menu);
    menu->popup(event->globalPos());
}

QMenu* CardTextView::contextMenu(QPoint position)
{
    QMenu* menu = createStandardContextMenu(position);
    // Qt's own undo, cut and delete would go round our undo stack.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        std::function<void()> ours;
        if (name == u"edit-undo"_s) {
            action->setEnabled(m_undo.stack()->canUndo());
            ours = [this] { undoStep(); };
        } else if (name == u"edit-redo"_s) {
            action->setEnabled(m_undo.stack()->canRedo());
            ours = [this] { redoStep(); };
        } else if (name == u"edit-cut"_s) {
            ours = [this] { cutSelection(); };
        } else if (name == u"edit-delete"_s) {
            ours = [this] { deleteSelection(); };
        }
        if (ours) {
            disconnect(action, &QAction::triggered, nullptr, nullptr);
            connect(action, &QAction::triggered, this, ours);
        }
    }
    return menu;
}

// MARK: - Clipboard

QMimeData* CardTextView::createMimeDataFromSelection() const
{
    auto* mime = new QMimeData;
    const QTextCursor caret = textCursor();
    if (!caret.hasSelection())
        return mime;
    const std::optional<Clipboard::Copy> copy
        = Clipboard::copy(EditorText::note(*document()), span(caret.selectionStart(), caret.selectionEnd()));
    if (copy)
        Clipboard::write(*copy, *mime);
    return mime;
}

bool CardTextView::canInsertFromMimeData(const QMimeData* source) const
{
    return source && Clipboard::lines(Clipboard::offer(*source)).has_value();
}

void CardTextView::insertFromMimeData(const QMimeData* source)
{
    if (!source || isComposing())
        return;
    const std::optional<QList<Line>> lines = Clipboard::lines(Clipboard::offer(*source));
    if (!lines)
        return;
    breakCoalescing();
    edit(u"Paste"_s, Merge::no, [&] {
        // From the text as it stands: a drop may have removed its source already.
        const Note base = EditorText::note(*document());
        const QTextCursor caret = textCursor();
        const Clipboard::Pasted pasted = Clipboard::paste(
            *lines, base, span(caret.selectionStart(), caret.selectionEnd()), typingStyle());
        replaceDocument(base, pasted);
    });
}

void CardTextView::replaceDocument(const Note& base, const Clipboard::Pasted& pasted)
{
    const EditorText::ChangedParagraphs window = EditorText::changedParagraphs(base, pasted.note);
    EditorText::replaceParagraphs(*document(), window.old, pasted.note, window.now, m_style);
    QTextCursor caret = textCursor();
    caret.setPosition(positionOf({pasted.caretLine, pasted.caretOffset}));
    setTextCursor(caret);
}

// MARK: - Geometry

QPointF CardTextView::scrollOffset() const
{
    return {qreal(horizontalScrollBar()->value()), qreal(verticalScrollBar()->value())};
}

QPointF CardTextView::textOrigin() const
{
    return QPointF(textLeft, textTop) - scrollOffset();
}

QRectF CardTextView::dotRoom() const
{
    const qreal lineHeight = QFontMetricsF(m_style.titleFont()).lineSpacing();
    const qreal side = m_style.scaled(10);
    return {0, (lineHeight - side) / 2, side + m_style.scaled(6), side};
}

std::optional<QRectF> CardTextView::dotRect() const
{
    if (!m_titleDot)
        return std::nullopt;
    const QPointF origin = textOrigin();
    const qreal side = m_style.scaled(10);
    return QRectF(origin.x(), origin.y() + dotRoom().top(), side, side);
}

std::optional<QRectF> CardTextView::dotTarget() const
{
    const std::optional<QRectF> dot = dotRect();
    if (!dot)
        return std::nullopt;
    const qreal grow = m_style.scaled(6) / 2.0;
    return dot->adjusted(-grow, -grow, grow, grow);
}

qreal CardTextView::headerBottom() const
{
    const QTextBlock title = EditorText::lastPiece(document()->firstBlock());
    const QTextLayout* layout = title.layout();
    if (!layout || layout->lineCount() == 0)
        return textOrigin().y() + QFontMetricsF(m_style.titleFont()).height();
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return layout->position().y() + last.y() + last.height() + title.blockFormat().bottomMargin()
        - scrollOffset().y();
}

QList<CardTextView::Marker> CardTextView::markers() const
{
    return markersIn(std::nullopt);
}

QList<CardTextView::Marker> CardTextView::markersIn(qreal top, qreal bottom) const
{
    return markersIn(std::pair(top, bottom));
}

QList<CardTextView::Marker> CardTextView::markersIn(std::optional<std::pair<qreal, qreal>> band) const
{
    // Painted often: the held lines are not copied.
    CardTextPainter::Shapes shapes;
    QList<LineShape> read;
    if (settled()) {
        const QList<Line>& lines = m_path.held().body;
        shapes = {lines.size(), [&lines](qsizetype i) { return lines[i].shape(); }};
    } else {
        read = EditorText::bodyShapes(*document());
        shapes = {read.size(), [&read](qsizetype i) { return read[i]; }};
    }
    return CardTextPainter::markers(*document(), shapes, m_style, textOrigin(), scrollOffset().y(), band);
}

std::optional<qsizetype> CardTextView::hoveredCheckbox() const
{
    return m_pointer.hovered();
}

const std::optional<CardTextView::Motion>& CardTextView::motion() const
{
    return m_pointer.motion();
}

bool CardTextView::isAnimating() const
{
    return m_pointer.isAnimating();
}

// MARK: - Drawing

void CardTextView::paintEvent(QPaintEvent* event)
{
    QTextEdit::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHint(QPainter::Antialiasing);

    // Qt lays the selection colour over chips; selected chips show their own look.
    const QTextCursor caret = textCursor();
    if (caret.hasSelection() && hasFocus())
        m_chipLayout.drawSelectedChips(
            painter, *document(), -scrollOffset(), caret.selectionStart(), caret.selectionEnd());

    CardTextPainter::Scene scene;
    scene.style = m_style;
    scene.origin = textOrigin();
    scene.dot = dotRect();
    scene.dotColor = m_titleDot;
    scene.placeholder = document()->isEmpty();
    scene.placeholderIndent = m_titleDot ? dotRoom().right() : 0;
    // Markers only for the lines the paint reaches.
    const QRect area = event->rect();
    scene.markers = markersIn(area.top(), area.bottom() + 1);
    scene.hovered = m_pointer.hovered();
    scene.motion = m_pointer.motion();
    scene.now = m_pointer.now();
    scene.progress = progress();
    const QTextLayout* title = EditorText::lastPiece(document()->firstBlock()).layout();
    if (scene.progress.total > 1 && title && title->lineCount() > 0) {
        const QTextLine last = title->lineAt(title->lineCount() - 1);
        scene.progressTop
            = title->position().y() + last.y() + last.height() - scrollOffset().y() + m_style.scaled(4);
    }
    scene.right = document()->textWidth() - textRight - scrollOffset().x();
    CardTextPainter::paint(painter, scene);
}

} // namespace pinwick
