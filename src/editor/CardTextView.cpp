#include "editor/CardTextView.h"

#include "desk/Palette.h"
#include "editor/EditorText.h"
#include "editor/ListToggle.h"
#include "settings/TextSize.h"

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
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFrame>
#include <QTextLayout>
#include <QUndoCommand>

#include <algorithm>
#include <cmath>

namespace pinwick {

namespace {

// The text's inset from the view's edges (2) plus the padding of each line (5).
constexpr qreal textLeft = 7;
constexpr qreal textRight = 7;
constexpr qreal textTop = 2;
constexpr qreal textBottom = 2;

const LineShape textLine {LineKind::text(), {0}};

// Typed and committed text never makes a soft line break: each kind of line
// end becomes one paragraph break.
QString withLineFeeds(const QString& text)
{
    QString out = text;
    out.replace(u"\r\n"_qs, u"\n"_qs);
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

// The progress label's digits must not shift as the counts change: the
// system font when its digits are all one width, else the fixed font.
QFont progressFont(int pixelSize, bool semibold)
{
    QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    font.setPixelSize(pixelSize);
    font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(u'0');
    for (char16_t digit = u'1'; digit <= u'9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QChar(digit)), zero)) {
            font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
            font.setPixelSize(pixelSize);
            font.setWeight(semibold ? QFont::DemiBold : QFont::Normal);
            break;
        }
    }
    return font;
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

qreal easeOut(qreal u)
{
    return 1 - std::pow(1 - u, 3);
}

} // namespace

// One undo step: the notes before and after, with the selection at each.
// Typing steps merge while the caret moves on from where the last one left it.
class CardTextView::Step : public QUndoCommand {
public:
    Step(CardTextView* view, const QString& name, Note before, Note after,
        std::pair<Spot, Spot> selectionBefore, std::pair<Spot, Spot> selectionAfter, bool mergeable)
        : QUndoCommand(name)
        , m_view(view)
        , m_before(std::move(before))
        , m_after(std::move(after))
        , m_selectionBefore(selectionBefore)
        , m_selectionAfter(selectionAfter)
        , m_mergeable(mergeable)
    { }

    int id() const override { return 1; }

    bool mergeWith(const QUndoCommand* other) override
    {
        const auto* next = static_cast<const Step*>(other);
        if (sealed || !m_mergeable || !next->m_mergeable || next->text() != text()
            || next->m_selectionBefore.second != m_selectionAfter.second)
            return false;
        m_after = next->m_after;
        m_selectionAfter = next->m_selectionAfter;
        return true;
    }

    void undo() override { m_view->restore(m_before, m_selectionBefore.first, m_selectionBefore.second); }

    void redo() override
    {
        // QUndoStack runs redo() on push; the change is already made.
        if (m_pushed) {
            m_view->restore(m_after, m_selectionAfter.first, m_selectionAfter.second);
            return;
        }
        m_pushed = true;
    }

    Spot caretAfter() const { return m_selectionAfter.second; }

    bool sealed = false;

private:
    CardTextView* m_view;
    Note m_before;
    Note m_after;
    std::pair<Spot, Spot> m_selectionBefore;
    std::pair<Spot, Spot> m_selectionAfter;
    bool m_mergeable;
    bool m_pushed = false;
};

CardTextView::CardTextView(QWidget* parent)
    : QTextEdit(parent)
    , m_style(currentStyle())
    , m_path(*document())
{
    m_elapsed.start();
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
    m_chipLayout.install(document());
    m_motionTimer.setInterval(1000 / 60);
    connect(&m_motionTimer, &QTimer::timeout, this, [this] {
        viewport()->update();
        if (m_motion && now() - m_motion->start > 0.3) {
            m_motion.reset();
            m_motionTimer.stop();
        }
    });
    connect(document(), &QTextDocument::contentsChange, this, &CardTextView::onContentsChange);
    connect(this, &QTextEdit::cursorPositionChanged, this, &CardTextView::onCursorMoved);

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
    m_undo.clear();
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
    if (isComposing())
        QGuiApplication::inputMethod()->reset();
    m_note = note;
    const int old = textCursor().selectionStart();
    m_applying = true;
    m_restoring = true;
    EditorText::show(*document(), note, currentStyle());
    applyLook();
    // A note the document cannot hold as given (untidy levels, line breaks
    // in its text) is read back whole at the next edit.
    const Note held = EditorText::note(*document());
    m_path.reset(held);
    if (held != note)
        m_path.touchAll();
    QTextCursor caret = textCursor();
    caret.setPosition(std::clamp(old, 0, document()->characterCount() - 1));
    setTextCursor(caret);
    m_restoring = false;
    m_applying = false;
    m_dirty = false;
    // An owner that shows a note from inside onChange during an undo must not
    // delete the step that is running.
    if (m_inStack)
        QTimer::singleShot(0, this, [this] { m_undo.clear(); });
    else
        m_undo.clear();
    fixTypingAttributes();
    viewport()->update();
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

void CardTextView::setCornerRoom(qreal width)
{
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
    const EditPath::Look now = look();
    QTextDocument& doc = *document();
    EditorText::restyle(doc, now.style, 0, doc.blockCount() - 1,
        EditorText::checkboxProgress(EditorText::note(doc)).total > 1, now.room);
    m_path.styled(now);
    applyFrame();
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

void CardTextView::fixTypingAttributes()
{
    QTextCursor caret = textCursor();
    // With a selection Qt would apply the format to the selected text.
    if (caret.hasSelection())
        return;
    const QTextBlock block = caret.block();
    const QTextCharFormat format = block.blockNumber() == 0
        ? EditorText::titleCharFormat(m_style)
        : EditorText::bodyCharFormat(m_style, EditorText::shape(block), typingStyle());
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
    fixTypingAttributes();
    // A caret that jumped ends the typing step.
    if (m_undo.index() > 0) {
        const auto* top = static_cast<const Step*>(m_undo.command(m_undo.index() - 1));
        if (top->caretAfter() != spotAt(textCursor().position()))
            breakCoalescing();
    }
    viewport()->update();
}

void CardTextView::breakCoalescing()
{
    if (m_undo.index() > 0)
        static_cast<Step*>(const_cast<QUndoCommand*>(m_undo.command(m_undo.index() - 1)))->sealed = true;
}

void CardTextView::edit(const QString& name, Merge merge, const std::function<void()>& change)
{
    if (m_depth == 0 && !m_dirty) {
        const QTextCursor caret = textCursor();
        m_anchorBefore = spotAt(caret.anchor());
        m_caretBefore = spotAt(caret.position());
        m_blocksBefore = document()->blockCount();
    }
    m_pendingName = name;
    m_pendingMerge = merge;
    ++m_depth;
    change();
    --m_depth;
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
    fixTypingAttributes();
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
}

void CardTextView::publish()
{
    viewport()->update();
    Note now = m_path.held();
    if (now == m_note)
        return;
    Note before = std::exchange(m_note, now);
    if (!m_restoring) {
        const QTextCursor caret = textCursor();
        const bool mergeable = m_pendingMerge == Merge::typing && document()->blockCount() == m_blocksBefore
            && m_anchorBefore == m_caretBefore;
        auto* step = new Step(this, m_pendingName, std::move(before), now, {m_anchorBefore, m_caretBefore},
            {spotAt(caret.anchor()), spotAt(caret.position())}, mergeable);
        const bool inStack = std::exchange(m_inStack, true);
        m_undo.push(step);
        m_inStack = inStack;
        if (!mergeable)
            breakCoalescing();
    }
    onChange(now);
}

void CardTextView::applyShapes(const QList<LineShape>& shapes)
{
    QTextDocument& doc = *document();
    qsizetype i = 0;
    for (QTextBlock block = doc.firstBlock().next(); block.isValid() && i < shapes.size();
         block = block.next(), ++i) {
        const QVariant value = block.blockFormat().property(EditorText::cardLine);
        if (value.isValid() && EditorText::shapeFromAttribute(value) == shapes[i])
            continue;
        QTextBlockFormat format = block.blockFormat();
        format.setProperty(EditorText::cardLine, EditorText::attributeValue(shapes[i]));
        QTextCursor(block).setBlockFormat(format);
    }
}

// MARK: - Undo

void CardTextView::flushPending()
{
    if (m_depth == 0 && m_dirty && !isComposing()) {
        m_pendingName = u"Typing"_qs;
        m_pendingMerge = Merge::no;
        finishEdit();
    }
}

void CardTextView::undoStep()
{
    flushPending();
    if (isComposing() || !m_undo.canUndo())
        return;
    const bool inStack = std::exchange(m_inStack, true);
    m_undo.undo();
    m_inStack = inStack;
}

void CardTextView::redoStep()
{
    flushPending();
    if (isComposing() || !m_undo.canRedo())
        return;
    const bool inStack = std::exchange(m_inStack, true);
    m_undo.redo();
    m_inStack = inStack;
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
        m_path.touchBlocks(int(window.now.lower), int(window.now.upper));
    m_path.settle(look());
    applyFrame();
    QTextCursor caret = textCursor();
    caret.setPosition(positionOf(anchor));
    caret.setPosition(positionOf(position), QTextCursor::KeepAnchor);
    setTextCursor(caret);
    m_applying = false;
    m_dirty = false;
    fixTypingAttributes();
    publish();
    m_restoring = false;
    // Typing after an undo or redo is a step of its own.
    breakCoalescing();
}

// MARK: - Positions

CardTextView::Spot CardTextView::spotAt(int position) const
{
    const QTextDocument& doc = *document();
    const QTextBlock block = doc.findBlock(std::clamp(position, 0, doc.characterCount() - 1));
    return {block.blockNumber(), EditorText::lineOffset(block, position - block.position())};
}

int CardTextView::positionOf(Spot spot) const
{
    const QTextDocument& doc = *document();
    const QTextBlock block
        = doc.findBlockByNumber(int(std::clamp<qsizetype>(spot.line, 0, doc.blockCount() - 1)));
    const int inBlock = std::clamp(EditorText::blockPosition(block, spot.offset), 0, block.length() - 1);
    return block.position() + inBlock;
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

std::optional<qsizetype> CardTextView::caretLine() const
{
    const int number = textCursor().block().blockNumber();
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
    const int first = std::max(doc.findBlock(start).blockNumber(), 1);
    const int last = doc.findBlock(end).blockNumber();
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
            edit(u"Typing"_qs, Merge::typing, system);
    }
}

bool CardTextView::startList()
{
    const std::optional<qsizetype> line = caretLine();
    const QTextCursor caret = textCursor();
    if (!line || caret.hasSelection() || EditorText::shape(caret.block()) != textLine)
        return false;
    const QTextBlock block = caret.block();
    const QString prefix = block.text().left(caret.position() - block.position());
    const std::optional<LineKind> kind = Typing::listKind(prefix);
    if (!kind)
        return false;
    breakCoalescing();
    edit(u"List"_qs, Merge::no, [&] {
        QTextCursor cut = textCursor();
        cut.setPosition(block.position());
        cut.setPosition(caret.position(), QTextCursor::KeepAnchor);
        cut.removeSelectedText();
        setTextCursor(cut);
        QList<LineShape> shapes = bodyShapes();
        shapes[*line] = {*kind, {0}};
        applyShapes(shapes);
    });
    return true;
}

void CardTextView::returnKey()
{
    const auto newline = [this] {
        QTextCursor caret = textCursor();
        caret.insertBlock();
        setTextCursor(caret);
    };
    if (textCursor().hasSelection()) {
        edit(u"Typing"_qs, Merge::no, newline);
        return;
    }
    const bool isEmpty = textCursor().block().text().isEmpty();
    perform(Typing::onReturn(bodyShapes(), caretLine(), isEmpty), u"Typing"_qs, newline);
}

namespace {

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

void CardTextView::backspaceKey(QKeyEvent* event)
{
    const auto system = [this, event] { QTextEdit::keyPressEvent(event); };
    const QTextCursor caret = textCursor();
    if (caret.hasSelection()) {
        edit(u"Typing"_qs, Merge::no, system);
        return;
    }
    const QTextBlock block = caret.block();
    const int position = caret.position();
    if (position > block.position() && isChip(*document(), position - 1)) {
        // A chip goes whole, as a step of its own.
        breakCoalescing();
        edit(u"Typing"_qs, Merge::no, system);
        return;
    }
    if (position == block.position() && block.blockNumber() > 0) {
        const LineShape shape = EditorText::shape(block);
        if (shape.kind.isText()) {
            edit(u"Typing"_qs, Merge::no, system);
            return;
        }
        const qsizetype line = block.blockNumber() - 1;
        perform(Typing::onBacktab(bodyShapes(), {line, line + 1}), u"Outdent"_qs, system);
        return;
    }
    edit(u"Typing"_qs, Merge::typing, system);
}

void CardTextView::deleteKey(QKeyEvent* event)
{
    const auto system = [this, event] { QTextEdit::keyPressEvent(event); };
    const QTextCursor caret = textCursor();
    if (!caret.hasSelection() && isChip(*document(), caret.position())) {
        breakCoalescing();
        edit(u"Typing"_qs, Merge::no, system);
        return;
    }
    const bool joins = !caret.hasSelection() && caret.atBlockEnd();
    edit(u"Typing"_qs, joins ? Merge::no : Merge::typing, system);
}

void CardTextView::toggle(Style style)
{
    QTextCursor caret = textCursor();
    QTextDocument& doc = *document();
    if (!caret.hasSelection()) {
        if (caret.block().blockNumber() == 0)
            return;
        const Style now {std::uint8_t(typingStyle().rawValue ^ style.rawValue)};
        const bool was = m_applying;
        m_applying = true;
        setCurrentCharFormat(EditorText::bodyCharFormat(m_style, EditorText::shape(caret.block()), now));
        m_applying = was;
        return;
    }
    const QTextBlock firstBody = doc.firstBlock().next();
    if (!firstBody.isValid())
        return;
    const int from = std::max(caret.selectionStart(), firstBody.position());
    const int to = caret.selectionEnd();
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
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int a = std::max(fragment.position(), from);
            const int b = std::min(fragment.position() + fragment.length(), to);
            if (a < b)
                stretches.append({a, b,
                    EditorText::styleFromAttribute(fragment.charFormat().property(EditorText::cardStyle))});
        }
    }
    const bool allHave = std::all_of(
        stretches.begin(), stretches.end(), [&](const Stretch& s) { return s.style.contains(style); });
    breakCoalescing();
    edit(u"Typing"_qs, Merge::no, [&] {
        for (const Stretch& s : stretches) {
            QTextCursor range(&doc);
            range.setPosition(s.from);
            range.setPosition(s.to, QTextCursor::KeepAnchor);
            QTextCharFormat format;
            format.setProperty(
                EditorText::cardStyle, int((allHave ? s.style.without(style) : s.style | style).rawValue));
            range.mergeCharFormat(format);
        }
    });
}

void CardTextView::toggleLineKind(LineKind kind)
{
    perform(ListToggle::outcome(bodyShapes(), touchedLines(), kind), u"List"_qs, {});
}

void CardTextView::cutSelection()
{
    if (textCursor().hasSelection())
        edit(u"Typing"_qs, Merge::no, [this] { QTextEdit::cut(); });
}

void CardTextView::deleteSelection()
{
    if (!textCursor().hasSelection())
        return;
    edit(u"Typing"_qs, Merge::no, [this] {
        QTextCursor caret = textCursor();
        caret.removeSelectedText();
        setTextCursor(caret);
    });
}

// MARK: - Events

bool CardTextView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Qt's editor takes these keys before any menu could; so do we, and
        // route them to our own undo stack and styles.
        if (isCommand(key, QKeySequence::Undo) || isCommand(key, QKeySequence::Redo)
            || isCommand(key, QKeySequence::Bold) || isCommand(key, QKeySequence::Italic)) {
            event->accept();
            return true;
        }
    }
    return QTextEdit::event(event);
}

void CardTextView::keyPressEvent(QKeyEvent* event)
{
    const auto system = [this, event] { QTextEdit::keyPressEvent(event); };
    if (isComposing()) {
        edit(u"Typing"_qs, Merge::typing, system);
        return;
    }
    if (isCommand(event, QKeySequence::Undo)) {
        undoStep();
        return;
    }
    if (isCommand(event, QKeySequence::Redo)) {
        redoStep();
        return;
    }
    if (isCommand(event, QKeySequence::Bold)) {
        toggle(Style::bold);
        return;
    }
    if (isCommand(event, QKeySequence::Italic)) {
        toggle(Style::italic);
        return;
    }
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain = (mods & ~Qt::ShiftModifier) == Qt::NoModifier;
    switch (event->key()) {
    case Qt::Key_Escape:
        if (onCancel) {
            onCancel();
            return;
        }
        break;
    case Qt::Key_Tab:
        if (mods == Qt::NoModifier) {
            const QTextCursor caret = textCursor();
            perform(Typing::onTab(bodyShapes(), touchedLines(), !caret.hasSelection()), u"Indent"_qs, [this] {
                QTextCursor at = textCursor();
                at.insertText(u"\t"_qs);
                setTextCursor(at);
            });
            return;
        }
        if (mods == Qt::ShiftModifier) {
            perform(Typing::onBacktab(bodyShapes(), touchedLines()), u"Outdent"_qs, {});
            return;
        }
        break;
    case Qt::Key_Backtab:
        if (plain) {
            perform(Typing::onBacktab(bodyShapes(), touchedLines()), u"Outdent"_qs, {});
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
        if (plain && event->text() == u" "_qs && !textCursor().hasSelection() && startList())
            return;
        break;
    default:
        break;
    }
    const bool replaces = textCursor().hasSelection() || isCommand(event, QKeySequence::Cut);
    edit(u"Typing"_qs, replaces ? Merge::no : Merge::typing, system);
}

void CardTextView::inputMethodEvent(QInputMethodEvent* event)
{
    const QString commit = event->commitString();
    if (!isComposing() && event->preeditString().isEmpty() && commit == u" "_qs
        && event->replacementLength() == 0 && !textCursor().hasSelection() && startList()) {
        event->accept();
        return;
    }
    if (hasLineEnd(commit)) {
        QInputMethodEvent clean(event->preeditString(), event->attributes());
        clean.setCommitString(withLineFeeds(commit), event->replacementStart(), event->replacementLength());
        edit(u"Typing"_qs, Merge::no, [&] { QTextEdit::inputMethodEvent(&clean); });
        event->accept();
        return;
    }
    edit(u"Typing"_qs, Merge::typing, [&] { QTextEdit::inputMethodEvent(event); });
}

void CardTextView::mousePressEvent(QMouseEvent* event)
{
    const QPointF point = event->position();
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<Marker> box = checkboxAt(point)) {
            toggleCheckbox(*box);
            event->accept();
            return;
        }
        if (!(event->modifiers() & Qt::ShiftModifier) && point.y() <= headerBottom()
            && onHeaderPress(event)) {
            event->accept();
            return;
        }
    }
    QTextEdit::mousePressEvent(event);
}

void CardTextView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Each click in a checkbox toggles it, as fast as they come.
    if (event->button() == Qt::LeftButton) {
        if (const std::optional<Marker> box = checkboxAt(event->position())) {
            toggleCheckbox(*box);
            event->accept();
            return;
        }
    }
    QTextEdit::mouseDoubleClickEvent(event);
}

void CardTextView::mouseReleaseEvent(QMouseEvent* event)
{
    // The middle button pastes the X11 selection here.
    edit(u"Typing"_qs, Merge::no, [&] { QTextEdit::mouseReleaseEvent(event); });
}

void CardTextView::mouseMoveEvent(QMouseEvent* event)
{
    if (event->buttons() == Qt::NoButton) {
        const QPointF point = event->position();
        if (const std::optional<Marker> box = checkboxAt(point)) {
            setHovered(box->line);
            viewport()->setCursor(Qt::PointingHandCursor);
            return;
        }
        setHovered(std::nullopt);
        const std::optional<QRectF> target = dotTarget();
        if (target && target->contains(point)) {
            viewport()->setCursor(Qt::PointingHandCursor);
            return;
        }
        viewport()->setCursor(Qt::IBeamCursor);
        QTextEdit::mouseMoveEvent(event);
        return;
    }
    // A drag started here may move the selected text out of the card.
    edit(u"Typing"_qs, Merge::no, [&] { QTextEdit::mouseMoveEvent(event); });
}

void CardTextView::leaveEvent(QEvent* event)
{
    setHovered(std::nullopt);
    QTextEdit::leaveEvent(event);
}

bool CardTextView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::Leave)
        setHovered(std::nullopt);
    return QTextEdit::viewportEvent(event);
}

void CardTextView::setHovered(std::optional<qsizetype> line)
{
    if (m_hoveredCheckbox == line)
        return;
    m_hoveredCheckbox = line;
    viewport()->update();
}

void CardTextView::dropEvent(QDropEvent* event)
{
    // A move inside the card removes the dragged text and inserts it as one step.
    edit(u"Paste"_qs, Merge::no, [&] { QTextEdit::dropEvent(event); });
}

void CardTextView::focusInEvent(QFocusEvent* event)
{
    QTextEdit::focusInEvent(event);
    onFocusChange();
}

void CardTextView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = contextMenu(event->pos());
    menu->exec(event->globalPos());
    delete menu;
}

QMenu* CardTextView::contextMenu(QPoint position)
{
    QMenu* menu = createStandardContextMenu(position);
    // Qt's own undo, cut and delete would go round our undo stack.
    for (QAction* action : menu->actions()) {
        const QString name = action->objectName();
        std::function<void()> ours;
        if (name == u"edit-undo"_qs) {
            action->setEnabled(m_undo.canUndo());
            ours = [this] { undoStep(); };
        } else if (name == u"edit-redo"_qs) {
            action->setEnabled(m_undo.canRedo());
            ours = [this] { redoStep(); };
        } else if (name == u"edit-cut"_qs) {
            ours = [this] { cutSelection(); };
        } else if (name == u"edit-delete"_qs) {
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
    edit(u"Paste"_qs, Merge::no, [&] {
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
    const QTextBlock title = document()->firstBlock();
    const QTextLayout* layout = title.layout();
    if (!layout || layout->lineCount() == 0)
        return textOrigin().y() + QFontMetricsF(m_style.titleFont()).height();
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    return layout->position().y() + last.y() + last.height() + title.blockFormat().bottomMargin()
        - scrollOffset().y();
}

QList<CardTextView::Marker> CardTextView::markers() const
{
    QList<Marker> result;
    const QList<LineShape> shapes = bodyShapes();
    const QList<std::optional<int>> numbers = listNumbers(shapes);
    const QPointF scroll = scrollOffset();
    const qreal x0 = textOrigin().x();
    const qreal pt = m_style.bodySize();
    const qreal capHeight = QFontMetricsF(m_style.font(Style::plain)).capHeight();
    qsizetype i = 0;
    for (QTextBlock block = document()->firstBlock().next(); block.isValid() && i < shapes.size();
         block = block.next(), ++i) {
        const LineShape shape = shapes[i];
        if (shape.kind.isText())
            continue;
        const QTextLayout* layout = block.layout();
        if (!layout || layout->lineCount() == 0)
            continue;
        const QTextLine line = layout->lineAt(0);
        if (line.height() <= 0)
            continue;
        const qreal lineTop = layout->position().y() + line.y() - scroll.y();
        const qreal baseline = lineTop + line.ascent();
        const qreal markerX = x0 + shape.level.rawValue * m_style.scaled(20);
        Marker marker;
        marker.line = i;
        marker.shape = shape;
        marker.baseline = baseline;
        switch (shape.kind.which()) {
        case LineKind::Case::bullet:
            marker.label = EditorStyle::bullet(shape.level);
            marker.box = QRectF(markerX - 1, baseline - m_style.scaled(11), pt, m_style.scaled(13));
            break;
        case LineKind::Case::numbered:
            marker.label = QString::number(numbers.value(i).value_or(1)) + u'.';
            marker.box = QRectF(markerX + 2, baseline - m_style.scaled(11), pt, m_style.scaled(13));
            break;
        case LineKind::Case::todo: {
            const qreal side = m_style.scaled(15);
            marker.box = QRectF(markerX, baseline - capHeight / 2 - side / 2, side, side);
            marker.hit = QRectF(markerX - 7, lineTop, m_style.scaled(20) + 7, line.height());
            break;
        }
        case LineKind::Case::text:
            break;
        }
        result.append(marker);
    }
    return result;
}

std::optional<CardTextView::Marker> CardTextView::checkboxAt(QPointF point) const
{
    for (const Marker& marker : markers()) {
        if (marker.shape.kind.isTodo() && marker.hit.contains(point))
            return marker;
    }
    return std::nullopt;
}

// MARK: - Checkboxes

void CardTextView::toggleCheckbox(const Marker& marker)
{
    const EditorText::CheckboxProgress progress = EditorText::checkboxProgress(EditorText::note(*document()));
    const qreal from = progress.total > 0 ? qreal(progress.done) / progress.total : 0;
    QList<LineShape> shapes = bodyShapes();
    if (marker.line >= shapes.size())
        return;
    const bool done = !shapes[marker.line].kind.done();
    shapes[marker.line] = {LineKind::todo(done), shapes[marker.line].level};
    breakCoalescing();
    edit(u"Checkbox"_qs, Merge::no, [&] { applyShapes(shapes); });
    startMotion(done ? std::optional<qsizetype>(marker.line) : std::nullopt, from);
}

qreal CardTextView::now() const
{
    return clock ? clock() : m_elapsed.nsecsElapsed() / 1e9;
}

void CardTextView::startMotion(std::optional<qsizetype> popping, qreal progressFrom)
{
    m_motionTimer.stop();
    m_motion.reset();
    if (reducesMotion && reducesMotion()) {
        viewport()->update();
        return;
    }
    m_motion = Motion {popping, progressFrom, now()};
    m_motionTimer.start();
    viewport()->update();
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

    if (const std::optional<QRectF> dot = dotRect()) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(Palette::CardColors {}[*m_titleDot]);
        painter.drawEllipse(*dot);
    }

    if (document()->isEmpty()) {
        const QFont font = m_style.titleFont();
        const QPointF origin = textOrigin();
        painter.setFont(font);
        painter.setPen(Palette::inkFaint());
        const qreal x = origin.x() + (m_titleDot ? dotRoom().right() : 0);
        painter.drawText(QPointF(x, origin.y() + QFontMetricsF(font).ascent()), u"Title"_qs);
    }

    const QFont labelFont = m_style.font(Style::plain);
    const QFontMetricsF labelMetrics(labelFont);
    painter.setFont(labelFont);
    for (const Marker& marker : markers()) {
        if (marker.shape.kind.isTodo()) {
            drawCheckbox(painter, marker, marker.shape.kind.done());
            continue;
        }
        painter.setPen(Palette::inkSoft());
        const qreal width = labelMetrics.horizontalAdvance(marker.label);
        painter.drawText(QPointF(marker.box.right() - width, marker.baseline), marker.label);
    }

    drawProgress(painter);
}

void CardTextView::drawCheckbox(QPainter& painter, const Marker& marker, bool done) const
{
    qreal scale = 1;
    qreal tick = 1;
    if (m_motion && m_motion->line && *m_motion->line == marker.line) {
        const qreal t = (now() - m_motion->start) / 0.22;
        qreal p = 1;
        if (t <= 0) {
            scale = 0.86;
            p = 0;
        } else if (t < 0.6) {
            scale = 0.86 + 0.21 * easeOut(t / 0.6);
            p = t;
        } else if (t <= 1) {
            scale = 1.07 - 0.07 * easeOut((t - 0.6) / 0.4);
            p = t;
        }
        tick = easeOut(std::clamp((p - 0.18) / 0.82, 0.0, 1.0));
    }

    painter.save();
    const QPointF centre = marker.box.center();
    painter.translate(centre);
    painter.scale(scale, scale);
    painter.translate(-centre);

    const QRectF box = marker.box.adjusted(0.75, 0.75, -0.75, -0.75);
    QPainterPath outline;
    outline.addRoundedRect(box, 3.5, 3.5);
    if (done) {
        painter.setPen(QPen(Palette::accent(), 1.5));
        painter.setBrush(Palette::accent());
        painter.drawPath(outline);

        const QRectF& b = marker.box;
        const auto at = [&](qreal x, qreal y) {
            return QPointF(b.x() + b.width() * x / 15, b.y() + b.height() * y / 15);
        };
        const QPointF p0 = at(4.1, 7.8);
        const QPointF p1 = at(6.5, 10.1);
        const QPointF p2 = at(11, 5.1);
        const qreal first = QLineF(p0, p1).length();
        const qreal second = QLineF(p1, p2).length();
        qreal left = tick * (first + second);
        QPainterPath path(p0);
        if (left > 0) {
            const qreal a = std::min(left, first);
            path.lineTo(p0 + (p1 - p0) * (first > 0 ? a / first : 0));
            left -= a;
            if (left > 0)
                path.lineTo(p1 + (p2 - p1) * (second > 0 ? std::min(left, second) / second : 0));
            QPen pen(Palette::check(), 1.8);
            pen.setCapStyle(Qt::RoundCap);
            pen.setJoinStyle(Qt::RoundJoin);
            painter.setPen(pen);
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(path);
        }
    } else if (m_hoveredCheckbox == marker.line) {
        painter.setPen(QPen(Palette::ink(), 1.5));
        painter.setBrush(Palette::shade());
        painter.drawPath(outline);
    } else {
        painter.setPen(QPen(Palette::inkSoft(), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(outline);
    }
    painter.restore();
}

void CardTextView::drawProgress(QPainter& painter) const
{
    const EditorText::CheckboxProgress progress = EditorText::checkboxProgress(heldNote());
    if (progress.total < 2)
        return;
    const QTextBlock title = document()->firstBlock();
    const QTextLayout* layout = title.layout();
    if (!layout || layout->lineCount() == 0)
        return;
    const QTextLine last = layout->lineAt(layout->lineCount() - 1);
    const qreal rowTop
        = layout->position().y() + last.y() + last.height() - scrollOffset().y() + m_style.scaled(4);
    const qreal left = textOrigin().x();
    const qreal right = document()->textWidth() - textRight - scrollOffset().x();

    const bool allDone = progress.done == progress.total;
    const QFont font = progressFont(m_style.scaled(11), allDone);
    const QFontMetricsF metrics(font);
    const QString label = progress.label();
    const qreal labelX = right - metrics.horizontalAdvance(label);
    const qreal labelTop = rowTop + (m_style.bodySize() - metrics.height()) / 2;
    painter.save();
    painter.setFont(font);
    painter.setPen(allDone ? Palette::accent() : Palette::inkSoft());
    painter.drawText(QPointF(labelX, labelTop + metrics.ascent()), label);

    const QRectF track(
        left, rowTop + m_style.scaled(5), std::max<qreal>(0, labelX - m_style.scaled(8) - left), 3);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Palette::line());
    painter.drawRoundedRect(track, 1.5, 1.5);

    qreal fraction = qreal(progress.done) / progress.total;
    if (m_motion) {
        const qreal u = std::clamp((now() - m_motion->start) / 0.3, 0.0, 1.0);
        fraction = m_motion->progressFrom + (fraction - m_motion->progressFrom) * easeOut(u);
    }
    if (fraction > 0) {
        painter.setBrush(Palette::accent());
        painter.drawRoundedRect(
            QRectF(track.x(), track.y(), std::max<qreal>(3, fraction * track.width()), track.height()), 1.5,
            1.5);
    }
    painter.restore();
}

} // namespace pinwick
