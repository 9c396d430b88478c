#include "card/CardView.h"

#include "card/ActionButton.h"
#include "card/CardShape.h"
#include "card/CaretPlace.h"
#include "card/ColorTarget.h"
#include "card/FormatBar.h"
#include "card/HoverButtons.h"
#include "editor/CardTextView.h"
#include "ink/OverlayScroller.h"
#include "ink/Palette.h"
#include "platform/ClosingPress.h"
#include "platform/PressTracker.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/DesktopSettings.h"
#include "settings/TextSize.h"

#include <QApplication>
#include <QLinearGradient>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QSet>

using namespace Qt::StringLiterals;

namespace pinwick {

namespace {

// The text's own right margin inside the editor (its frame margin).
constexpr qreal editorTextRight = 7;

QRect whole(const QRectF& r)
{
    return r.toRect();
}

} // namespace

Command CardView::Home::moveCommand(const CardID& id) const
{
    if (isStack())
        return commands::Pop {};
    return commands::ReturnToStack {id};
}

CardView::CardView(Home home, Send send, std::function<void(bool)> setEnlarged, QWidget* parent)
    : QWidget(parent)
    , m_home(std::move(home))
    , m_send(std::move(send))
    , m_setEnlarged(std::move(setEnlarged))
{
    m_editor = new CardTextView(this);
    // The desktop's reduce-animation switch, read at each tick box so that a change counts at once.
    m_editor->reducesMotion = [] { return x11::DesktopSettings::reducesMotion(); };
    m_hoverButtons = new HoverButtons(this);
    // A press on a button goes up the parents to the first that takes the keyboard on a click
    // (the stack's window does, for its arrows) unless the text on the way has it: the buttons
    // leave it with the text, so that typing goes on after them.
    m_hoverButtons->setFocusProxy(m_editor);
    m_enlargeButton = ActionButton::withSymbol(u"arrow.up.left.and.arrow.down.right"_s, tr("Enlarge"));
    m_markButton = ActionButton::withImage(QImage(), QString());
    const Glyph move = m_home.moveGlyph();
    m_moveButton = ActionButton::withSymbol(Glyphs::symbolName(move), Glyphs::spoken(move));
    m_colorTarget = new ColorTarget(
        m_home.isStack() ? Popover::Edge::bottom : Popover::Edge::right,
        [this](const Command& command) { m_send(command); }, this);

    m_editor->onChange = [this](const Note& note) {
        if (m_face)
            m_send(commands::Edit {m_face->id, note});
        else
            m_send(commands::WriteBlank {note, now()});
    };
    m_editor->onHeaderPress = [this](QMouseEvent* press) { return dragIfMoved(m_editor->viewport(), press); };
    m_editor->onFocusChange = [this] { editingStateChanged(); };
    m_editor->onContextMenu = [](QMenu* menu) { ClosingPress::install(menu); };
    if (m_home.isStack())
        m_editor->onCancel = [this] { dropFocus(); };

    // The editor's own scroll bar would narrow the text and run under the
    // corner buttons; a slim one in the card's right margin mirrors it, and
    // shows while the text scrolls or the pointer comes in.
    m_editor->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroller = new OverlayScroller(
        m_editor->verticalScrollBar(), m_editor->viewport(), this, OverlayScroller::Shows::whenActive);
    // On the stack's page the slim bar lies in the right flip band, and the band wins.
    if (m_home.isStack())
        m_scroller->setAttribute(Qt::WA_TransparentForMouseEvents);

    const QPointer<CardView> self = this;
    m_enlargeButton->handler = [self] {
        if (self && self->m_setEnlarged)
            self->m_setEnlarged(!self->m_enlarged);
    };
    m_markButton->handler = [self] {
        if (self && self->m_face && self->m_face->spreadMark)
            self->m_send(commands::SetSpreadMember {
                self->m_face->id, *self->m_face->spreadMark != SpreadMark::member});
    };
    m_moveButton->handler = [self] {
        if (self && self->m_face)
            self->m_send(self->m_home.moveCommand(self->m_face->id));
    };
    m_deleteButton = ActionButton::withSymbol(u"trash"_s, tr("Delete this card"), [self] {
        if (self)
            self->confirmDelete();
    });
    m_markButton->hide();
    for (ActionButton* button : {m_enlargeButton, m_markButton, m_moveButton, m_deleteButton})
        m_hoverButtons->addButton(button);

    m_colorTarget->onPress = [this] { editingStateChanged(); };
    m_colorTarget->dragIfMoved = [this](QMouseEvent* press) { return dragIfMoved(m_colorTarget, press); };
    m_colorTarget->isReplayedClick = [this] { return m_drag && m_drag->isReplaying(); };

    m_colorTarget->raise();
    m_hoverButtons->raise();

    if (const WindowDrag* drag = m_home.drag()) {
        m_drag = new PressTracker(this);
        const WindowDrag callbacks = *drag;
        m_drag->moved = [callbacks](const QRect& frame) {
            if (callbacks.moved)
                callbacks.moved(ScreenSpace::current().toUp(QRectF(frame)));
        };
        m_drag->dropped = [callbacks](const QRect& frame) {
            if (callbacks.dropped)
                callbacks.dropped(ScreenSpace::current().toUp(QRectF(frame)));
        };
    } else {
        // The colour target follows the title's dot.
        connect(m_editor->verticalScrollBar(), &QScrollBar::valueChanged, this, [this] { layoutParts(); });
    }
    connect(&TextSizeNotifier::instance(), &TextSizeNotifier::didChange, this, &CardView::textSizeChanged);
    // The editor reports gaining the focus; losing it shows here.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (old == m_editor || now == m_editor)
            editingStateChanged();
    });
    layoutParts();
}

CardView::~CardView()
{
    // The children go after this body: focus moving off the dying editor must
    // not reach a half-destroyed view.
    disconnect(qApp, nullptr, this, nullptr);
    disconnect(m_editor->verticalScrollBar(), nullptr, this, nullptr);
    if (m_drag)
        m_drag->cancel();
    m_editor->onChange = [](const Note&) {};
    m_editor->onFocusChange = [] {};
    m_editor->onHeaderPress = [](QMouseEvent*) { return false; };
}

bool CardView::isDragging() const
{
    return m_drag && m_drag->isDragging();
}

void CardView::setEnlarged(bool enlarged)
{
    if (m_enlarged == enlarged)
        return;
    m_enlarged = enlarged;
    const Glyph glyph = enlarged ? Glyph::shrinkBack : Glyph::enlarge;
    m_enlargeButton->setSymbol(Glyphs::symbolName(glyph), Glyphs::spoken(glyph));
    m_enlargeButton->setToolTip(Glyphs::spoken(glyph));
}

// MARK: - Showing a face

void CardView::apply(const std::optional<CardFace>& face, bool desktopFull, bool enlarged)
{
    const std::optional<CardFace> old = m_face;
    m_face = face;
    setEnlarged(enlarged);
    const Note note = face ? face->note : Note::blank();

    bool toTop = false;
    const bool sameCard = old && face ? old->id == face->id : !old && !face;
    if (!sameCard) {
        // A question about the card shown before must not act any more.
        ++m_question;
        if (m_questionBox)
            m_questionBox->close();
        if (m_editor->note() != note) {
            dropFocus();
            toTop = true;
        }
    }
    // Another program's text taken in under the caret: the caret keeps to the user's own words.
    std::optional<EditorText::Place> caret;
    if (sameCard && face && m_editor->hasFocus() && m_editor->note() != note)
        caret = caretAfterReplacing(m_editor->note(), note,
            EditorText::placeAt(*m_editor->document(), m_editor->textCursor().position()));
    // Rebuilding the text moves the view to the caret; the same card keeps
    // its place.
    QScrollBar* bar = m_editor->verticalScrollBar();
    const int scrolled = bar->value();
    m_editor->show(note);
    if (!toTop)
        bar->setValue(scrolled);
    if (caret) {
        // The place may lie in lines a long card has not taken in yet.
        m_editor->finishLoading();
        QTextCursor at = m_editor->textCursor();
        at.setPosition(EditorText::positionOf(*m_editor->document(), *caret));
        m_editor->setTextCursor(at);
    }

    const std::optional<CardColor> dot = m_home.isStack() && face ? face->color : std::nullopt;
    m_editor->setTitleDot(dot);

    if (face && face->color)
        m_colorTarget->show(ColorTarget::Card {face->id, *face->color});
    else
        m_colorTarget->show(std::nullopt);

    if (toTop)
        bar->setValue(0);

    m_hoverButtons->setHidden(!face);
    showMark(face ? face->spreadMark : std::nullopt);

    m_moveButton->setEnabled(!desktopFull);
    m_moveButton->setToolTip(
        desktopFull ? tr("Desktop full: no free slot to pop into") : Glyphs::spoken(m_home.moveGlyph()));

    layoutParts();
    // The view itself draws the paper and the colour stripe; its parts repaint themselves. A render
    // that changed nothing of this card (the desk re-renders every card) repaints nothing.
    const auto stripe = [](const std::optional<CardFace>& f) { return f ? f->color : std::nullopt; };
    if (stripe(old) != stripe(face))
        update();
}

void CardView::showMark(std::optional<SpreadMark> mark)
{
    m_markButton->setHidden(!mark);
    if (mark == SpreadMark::member) {
        m_hoverButtons->setResting(m_markButton);
        m_markButton->setSymbol(u"square.grid.2x2.fill"_s, tr("Remove from set"));
        m_markButton->setContentTint(Palette::accent());
        m_markButton->setToolTip(tr("Remove from set"));
        return;
    }
    m_hoverButtons->setResting(nullptr);
    if (!mark)
        return;
    m_markButton->setSymbol(u"square.grid.2x2"_s, tr("Add to set"));
    m_markButton->setContentTint(Palette::inkSoft());
    m_markButton->setToolTip(tr("Add to set"));
}

// MARK: - Focus

void CardView::focusEditor(std::optional<Range> range)
{
    m_editor->setFocus(Qt::OtherFocusReason);
    QTextCursor caret = m_editor->textCursor();
    if (!range) {
        // The caret to the start without scrolling.
        QScrollBar* bar = m_editor->verticalScrollBar();
        const int scrolled = bar->value();
        caret.setPosition(0);
        m_editor->setTextCursor(caret);
        bar->setValue(scrolled);
        editingStateChanged();
        return;
    }
    // A range may lie in lines a long card has not taken in yet: it is selected once they are in.
    const int location = std::max(range->location, 0);
    m_editor->placeCaret(location, location + std::max(range->length, 0));
    editingStateChanged();
}

void CardView::dropFocus()
{
    if (window()->focusWidget() != m_editor)
        return;
    // The stack's window keeps the keyboard itself, for its arrows.
    if (m_home.isStack() && window()->focusPolicy() != Qt::NoFocus)
        window()->setFocus(Qt::OtherFocusReason);
    else
        m_editor->clearFocus();
    editingStateChanged();
}

void CardView::editingStateChanged()
{
    QWidget* win = window();
    const bool editing = win->isActiveWindow() && win->focusWidget() == m_editor && m_editor->hasFocus();
    if (editing == m_isEditing)
        return;
    m_isEditing = editing;
    if (editing || m_formatBar)
        formatBar()->setHidden(!editing);
    layoutParts();
    update();
    onEditingChange(editing);
}

void CardView::textSizeChanged()
{
    m_editor->restyle();
    m_editor->fixTypingAttributes();
    m_editor->viewport()->update();
    layoutParts();
}

// MARK: - Layout

QRectF CardView::content() const
{
    const QRectF bounds = rect();
    qreal left = bounds.left() + 16;
    if (!m_home.isStack() && m_face && m_face->color)
        left = CardShape::stripeRect(bounds).right() + 6;
    return QRectF(left, bounds.top() + 12, std::max<qreal>(bounds.right() - 16 - left, 0),
        std::max<qreal>(bounds.height() - 24, 0));
}

void CardView::layoutParts()
{
    const QRectF c = content();
    const qreal top = m_isEditing ? FormatBar::height : 0;
    // y-down: the format bar takes the bottom strip of the text area.
    m_editor->setGeometry(whole(QRectF(c.left(), c.top(), c.width(), std::max<qreal>(c.height() - top, 0))));
    if (m_formatBar)
        m_formatBar->setGeometry(formatBarRect());

    if (!m_home.isStack()) {
        m_colorTarget->setGeometry(whole(CardShape::stripeRect(rect())));
    } else {
        QRect target;
        if (const std::optional<QRectF> dot = m_editor->dotTarget()) {
            const QRectF inView = dot->translated(m_editor->viewport()->mapTo(this, QPoint(0, 0)));
            target = whole(inView).intersected(m_editor->geometry());
        }
        m_colorTarget->setGeometry(target);
    }

    const QSize size = m_hoverButtons->sizeHint();
    const QRectF corner(c.right() - size.width(), c.top(), size.width(), size.height());
    m_hoverButtons->setGeometry(whole(corner));
    m_scroller->setGeometry(whole(QRectF(c.right() + 5, c.top(), 6, std::max<qreal>(c.height() - top, 0))));

    // The title's lines beside the corner buttons end a row spacing left of
    // them instead of at the text's right margin; the lines below take the
    // whole width.
    const qreal textRight = c.right() - editorTextRight;
    const qreal room = m_hoverButtons->isHidden() ? 0 : textRight - (corner.left() - HoverButtons::spacing);
    m_editor->setCornerRoom(room, corner.bottom() - c.top());
}

QRect CardView::formatBarRect() const
{
    const QRectF c = content();
    return whole(QRectF(c.left(), c.bottom() - FormatBar::height, c.width(), FormatBar::height));
}

FormatBar* CardView::formatBar() const
{
    if (!m_formatBar) {
        auto* self = const_cast<CardView*>(this);
        m_formatBar = new FormatBar(m_editor, self);
        m_formatBar->setFocusProxy(m_editor);
        m_formatBar->hide();
        // Where it always lay among the view's parts: just above the text.
        m_formatBar->stackUnder(m_scroller);
        m_formatBar->setGeometry(formatBarRect());
    }
    return m_formatBar;
}

void CardView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layoutParts();
}

void CardView::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::ActivationChange)
        editingStateChanged();
}

// MARK: - Drawing

void CardView::paintEvent(QPaintEvent*)
{
    if (m_home.isStack())
        return;
    const qreal lw = m_isEditing ? 2 : 1;
    const QRectF bounds = rect();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);

    painter.save();
    painter.setClipPath(CardShape::edgePath(bounds, lw));
    painter.fillRect(bounds, Palette::paper());
    CardShape::paintSheen(painter, bounds);
    painter.restore();

    CardShape::strokeEdge(painter, bounds, lw, m_isEditing);
    if (m_face && m_face->color)
        CardShape::fillStripe(painter, Palette::CardColors()[*m_face->color], bounds, lw);
}

// MARK: - Dragging

bool CardView::dragIfMoved(QWidget* receiver, QMouseEvent* press)
{
    if (!m_drag || window() == this)
        return false;
    return m_drag->begin(receiver, window(), press);
}

void CardView::mousePressEvent(QMouseEvent* event)
{
    // The stack's page hands presses on to the stack.
    if (m_home.isStack() || !dragIfMoved(this, event)) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
}

// MARK: - Going away

void CardView::closePopups()
{
    m_colorTarget->closePicker();
    ++m_question;
    if (m_questionBox)
        m_questionBox->close();
    if (m_drag)
        m_drag->cancel();
}

void CardView::confirmDelete()
{
    if (!m_face || !presentAlert)
        return;
    AlertSpec spec;
    spec.style = AlertSpec::Style::warning;
    spec.message = tr("Delete this card?");
    spec.informative = tr("Its Markdown file moves to the Trash.");
    spec.buttons = {tr("Delete"), tr("Cancel")};
    spec.destructive = 0;
    spec.cancel = 1;

    const CardID id = m_face->id;
    const quint64 question = ++m_question;
    const QPointer<CardView> self = this;
    QWidget* win = window();
    const QList<QMessageBox*> before = win->findChildren<QMessageBox*>();
    presentAlert(win, spec, [self, id, question](AlertResponse response) {
        // Nothing once the card is gone from this view, or the view itself.
        if (!self || self->m_question != question || response != 0)
            return;
        if (!self->m_face || self->m_face->id != id)
            return;
        self->m_send(commands::Delete {id});
    });
    // Remember the dialog, so that the card going away closes it.
    for (QMessageBox* box : win->findChildren<QMessageBox*>())
        if (!before.contains(box) && box->isVisible())
            m_questionBox = box;
}

} // namespace pinwick
