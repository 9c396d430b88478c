/*
 * Puts the stack view in a frameless top-level window and adds what needs a window: dragging,
 * resizing, flipping by scroll and arrow keys, and rectangles in y-up screen coordinates. A ribbon
 * press goes from the view to m_tracker, which reports back through the drag hooks. Wheel events
 * are caught for the whole application in eventFilter, turned into swipe events, and judged by
 * scrolled, which flips, swallows or passes them. Popups and drags are ended when the window
 * hides.
 */
#include "stack/StackWindow.h"

#include "card/ActionButton.h"
#include "card/CardShape.h"
#include "card/CardView.h"
#include "card/EnlargeResizer.h"
#include "card/HoverButtons.h"
#include "platform/PressTracker.h"
#include "platform/ResizeTracker.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/WindowHints.h"
#include "stack/CountBadge.h"
#include "stack/SpreadPickerPopover.h"
#include "stack/StackArranger.h"
#include "stack/StackView.h"

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QPainter>
#include <QPropertyAnimation>
#include <QWheelEvent>

namespace pinwick {

StackWindow::StackWindow(Hooks hooks)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_hooks(std::move(hooks))
{
    // Showing the window leaves the keyboard with whatever is active; makeKeyAndOrderFront is the
    // way to take it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    setMouseTracking(true);
    x11::WindowHints::attach(this, [](const QSize& size) { return CardShape::windowShape(size); });
    // The backdrop is painted differently with and without a mask.
    connect(x11::Compositor::instance(), &x11::Compositor::changed, this, [this] { update(); });
    // The window calls send without a test, from flip and from the arrow keys, so it needs a
    // default here as well.
    if (!m_hooks.send)
        m_hooks.send = [](const Command&) {};

    const QPointer<StackWindow> self(this);
    // Filled by position, so the order must follow StackView::Hooks. These are copies; m_hooks
    // keeps its own.
    StackView::Hooks view {m_hooks.send, m_hooks.menu, m_hooks.toggleHidden, m_hooks.spread,
        m_hooks.pickerAction, m_hooks.arrangerChanged, m_hooks.setEnlarged};
    m_view = new StackView(std::move(view), this);
    m_view->setGeometry(rect());
    // The window itself holds the keyboard until the page is clicked: activated
    // without a focus widget, Qt would hand the focus to the page's editor (the
    // first Tab stop), and the arrows would move its caret instead of flipping.
    setFocusPolicy(Qt::ClickFocus);
    setFocus(Qt::OtherFocusReason);

    m_resizer = new EnlargeResizer(
        this,
        [self](const UpRect& frame) {
            if (self && self->m_hooks.resized)
                self->m_hooks.resized(frame);
        },
        [self](bool holding) {
            if (self)
                self->m_resizing = holding;
        });

    m_tracker = new PressTracker(this);
    m_tracker->moved = [self](const QRect& frame) {
        if (!self)
            return;
        // Set before the hook runs, so isDragging already answers true inside it; dropped clears
        // it in the same way.
        self->m_moving = true;
        if (self->m_hooks.drag.moved)
            self->m_hooks.drag.moved(self->cardRect(frame));
    };
    m_tracker->dropped = [self](const QRect& frame) {
        if (!self)
            return;
        self->m_moving = false;
        if (self->m_hooks.drag.dropped)
            self->m_hooks.drag.dropped(self->cardRect(frame));
    };
    m_view->onRibbonPress
        = [self](QMouseEvent* press) { return self && self->m_tracker->begin(self->m_view, self, press); };

    // Scroll events reach the widget under the pointer first (the page's text);
    // the window must see them before it does, as it decides between flipping
    // and scrolling.
    qApp->installEventFilter(this);
}

StackWindow::~StackWindow()
{
    // The application object may already be gone when the window is destroyed.
    if (qApp)
        qApp->removeEventFilter(this);
}

UpRect StackWindow::cardRect(const QRect& qtFrame) const
{
    // The full card hangs from the window's top left corner, also while only the ribbon shows.
    const UpRect f = ScreenSpace::current().toUp(QRectF(qtFrame));
    // In y-up space the shared edge is maxY, so the card's height is taken down from it. A window
    // 46 high at y 500 has its top at 546; a card 300 high then starts at y 246.
    return UpRect {f.minX(), f.maxY() - m_cardFrame.height, m_cardFrame.width, m_cardFrame.height};
}

void StackWindow::apply(const StackFace& face, const Arrangement& arrangement, const Visibility& visibility,
    const std::optional<EnlargeLimits>& enlarge)
{
    m_view->apply(face, arrangement, visibility, enlarge);
}

std::optional<EnlargeLimits> StackWindow::limits() const
{
    return m_resizer->limits();
}

void StackWindow::setLimits(const std::optional<EnlargeLimits>& limits)
{
    m_resizer->setLimits(limits);
}

bool StackWindow::isDragging() const
{
    return m_moving || m_resizing || m_tracker->isDragging();
}

UpRect StackWindow::frame() const
{
    return ScreenSpace::current().toUp(QRectF(geometry()));
}

void StackWindow::setFrame(const UpRect& frame, bool animate)
{
    const QRect target = ScreenSpace::current().toQtRect(frame);
    if (target == geometry())
        return;
    // Only a visible window glides, over 200 ms; a hidden one takes the new frame at once. The
    // animation deletes itself when it stops.
    if (animate && isVisible()) {
        auto* animation = new QPropertyAnimation(this, "geometry", this);
        animation->setDuration(200);
        animation->setEndValue(target);
        animation->start(QAbstractAnimation::DeleteWhenStopped);
    } else {
        setGeometry(target);
    }
}

void StackWindow::orderFront()
{
    if (!isVisible())
        show();
    raise();
}

void StackWindow::orderOut()
{
    hide();
}

void StackWindow::makeKeyAndOrderFront()
{
    orderFront();
    activateWindow();
}

void StackWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    m_view->setGeometry(rect());
}

void StackWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // The card view is told to look at its editing state again whenever the window gains or loses
    // activation.
    if (event->type() == QEvent::ActivationChange)
        m_view->cardView()->editingStateChanged();
}

void StackWindow::hideEvent(QHideEvent* event)
{
    m_view->arranger()->close();
    m_view->spreadPicker()->close();
    m_tracker->cancel();
    // Cleared by hand, so isDragging does not depend on dropped being called for a cancelled drag.
    m_moving = false;
    QWidget::hideEvent(event);
}

void StackWindow::closeEvent(QCloseEvent* event)
{
    // The stack always shows: the window manager's close (Alt+F4) is refused.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // A close asked for by the program itself is not spontaneous and goes through.
    QWidget::closeEvent(event);
}

void StackWindow::flip(double by)
{
    m_view->cardView()->dropFocus();
    // A positive amount goes back, a negative one forward; zero counts as forward.
    m_hooks.send(commands::FlipStack {by <= 0 ? Direction::next : Direction::previous});
}

bool StackWindow::scrolled(const SwipeTracker::Event& event)
{
    // True means the event is used up. With the page hidden, the swipe tracker does not see the
    // event at all.
    if (!m_view->showsCard())
        return false;
    const SwipeTracker::Outcome outcome = m_swipes.track(event);
    switch (outcome.which) {
    case SwipeTracker::Outcome::Case::pass:
        return false;
    case SwipeTracker::Outcome::Case::consume:
        return true;
    case SwipeTracker::Outcome::Case::flip:
        flip(outcome.by);
        return true;
    }
    return false;
}

bool StackWindow::eventFilter(QObject* watched, QEvent* event)
{
    // This runs for the events of the whole application, so the cheap type test comes first. The
    // widget test guards the cast below, as a QWindow receives wheel events too.
    if (event->type() != QEvent::Wheel || !watched->isWidgetType())
        return false;
    auto* widget = static_cast<QWidget*>(watched);
    // Widgets in other windows, such as popups, keep their scrolling.
    if (widget->window() != this)
        return false;
    auto* wheel = static_cast<QWheelEvent*>(event);
    // Touchpads give points; a plain wheel gives eighths of a degree.
    const QPointF delta
        = wheel->pixelDelta().isNull() ? QPointF(wheel->angleDelta()) / 8 : QPointF(wheel->pixelDelta());
    SwipeTracker::Event e;
    e.dx = delta.x();
    e.dy = delta.y();
    e.begins = wheel->phase() == Qt::ScrollBegin;
    // A plain wheel has no phase, so begins, gesture and momentum are all false for it. Momentum
    // after the fingers lift is not counted as part of the gesture.
    e.gesture = wheel->phase() != Qt::NoScrollPhase && wheel->phase() != Qt::ScrollMomentum;
    e.momentum = wheel->phase() == Qt::ScrollMomentum;
    // Milliseconds become seconds: 1500 gives 1.5.
    e.timestamp = double(wheel->timestamp()) / 1000;
    if (!scrolled(e))
        return false;
    wheel->accept();
    // Returning true keeps the event from the widget under the pointer, so the page's text does
    // not scroll as well.
    return true;
}

void StackWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto* hints = x11::WindowHints::of(this);
    CardShape::paintBackdrop(painter, rect(), hints && hints->isMasked());
}

void StackWindow::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys can carry the keypad modifier, which must not count as a held key. With Shift,
    // Control, Alt or Meta the arrows go to the base class.
    const Qt::KeyboardModifiers mods = event->modifiers() & ~Qt::KeypadModifier;
    const bool plain
        = !(mods & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    if (m_view->showsCard() && plain && (event->key() == Qt::Key_Left || event->key() == Qt::Key_Right)) {
        event->accept();
        m_view->cardView()->dropFocus();
        m_hooks.send(
            commands::FlipStack {event->key() == Qt::Key_Left ? Direction::previous : Direction::next});
        return;
    }
    QWidget::keyPressEvent(event);
}

void StackWindow::pointerMoved(UpPoint p, bool shows)
{
    std::optional<QPointF> at;
    if (isVisible() && shows && m_placed.contains(p))
        at = QPointF(p.x - m_placed.x, m_placed.height - (p.y - m_placed.y));
    m_view->hover(at, isVisible() && m_holdsHover);
    // The resizer follows the pointer only while this window is active.
    if (isActiveWindow())
        m_resizer->pointerMoved(p);
}

std::optional<UpRect> StackWindow::onScreen(const QWidget* child) const
{
    // Laid out first, so the child's geometry is current when it is read.
    m_view->layOut();
    // During a drag or resize the window's live geometry counts; otherwise m_placed does.
    const UpRect base = isDragging() ? frame() : m_placed;
    if (!child || base.isEmpty() || child->isHidden())
        return std::nullopt;
    const QRect r(child->mapTo(this, QPoint(0, 0)), child->size());
    // With the base at y 100 and 400 high, a child at y 3 and 40 high gets y 100 + 400 - 3 - 40 =
    // 457.
    if (r.isEmpty())
        return std::nullopt;
    // Window coordinates are y-down from the top; up space counts from the bottom.
    return UpRect {
        base.x + r.x(), base.y + base.height - r.y() - r.height(), double(r.width()), double(r.height())};
}

std::optional<UpRect> StackWindow::screenRect(RibbonControl control) const
{
    switch (control) {
    case RibbonControl::new_:
        return onScreen(m_view->newButton());
    case RibbonControl::hideShow:
        return onScreen(m_view->toggleButton());
    case RibbonControl::more:
        return onScreen(m_view->menuButton());
    }
    return std::nullopt;
}

std::optional<UpRect> StackWindow::screenRectOfCountBadge() const
{
    return onScreen(m_view->badge());
}

std::optional<UpRect> StackWindow::hoverCornerRect() const
{
    // The page has to be tested here: hiding it does not make its children report isHidden, so
    // onScreen would still return a rectangle.
    if (!m_view->showsCard())
        return std::nullopt;
    return onScreen(m_view->cardView()->hoverButtons());
}

bool StackWindow::arrangerShown() const
{
    return m_view->arranger()->isShown();
}

void StackWindow::closeArranger()
{
    m_view->arranger()->close();
}

bool StackWindow::spreadPickerShown() const
{
    return m_view->spreadPicker()->isShown();
}

void StackWindow::showSpreadPicker(const SpreadPicker& picker)
{
    // The button's geometry is in the view's coordinates, so the view is passed along with it.
    m_view->spreadPicker()->show(picker, m_view->spreadButton()->geometry(), m_view);
}

void StackWindow::closeSpreadPicker()
{
    m_view->spreadPicker()->close();
}

} // namespace pinwick
