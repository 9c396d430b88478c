/*
 * Wraps one card's view in a frameless top-level window, paints the backdrop behind it and keeps
 * the view stretched over the whole window. Window events are passed on to the view: activation
 * changes refresh its editing state, and hiding closes its popups. The view can be taken out
 * again, so the handlers check for it before use.
 */
#include "card/CardWindow.h"

#include "card/CardShape.h"
#include "card/CardView.h"
#include "card/EnlargeResizer.h"
#include "card/HoverButtons.h"
#include "editor/CardTextView.h"
#include "platform/ResizeTracker.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/WindowHints.h"

#include <QCloseEvent>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QUndoGroup>
#include <QUndoStack>

namespace pinwick {

CardWindow::CardWindow(CardView* view, WindowEnlarge enlarge, QUndoGroup* history)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint)
    , m_view(view)
    , m_enlarge(std::move(enlarge))
    , m_history(history)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_DeleteOnClose, false);
    x11::WindowHints::attach(this, [](const QSize& size) { return CardShape::windowShape(size); });
    // The backdrop is painted differently with and without a mask.
    connect(x11::Compositor::instance(), &x11::Compositor::changed, this, [this] { update(); });

    // setParent leaves a widget hidden, so the view needs its own show() to appear together with
    // the window.
    m_view->setParent(this);
    m_view->setGeometry(rect());
    m_view->show();

    // A guarded pointer, so a resizer callback that runs after the window is gone does nothing.
    const QPointer<CardWindow> self = this;
    m_resizer = new EnlargeResizer(
        this,
        [self](const UpRect& frame) {
            if (self && self->m_enlarge.resized)
                self->m_enlarge.resized(frame);
        },
        [self](bool holding) {
            if (self)
                self->m_resizing = holding;
        });

    // Adding a stack the group already holds has no effect, so a later window around the same view
    // can repeat this.
    if (m_history)
        m_history->addStack(m_view->editor()->undoStack());
}

CardWindow::~CardWindow() = default;

CardView* CardWindow::takeView()
{
    CardView* view = m_view;
    if (!view)
        return nullptr;
    view->closePopups();
    view->hide();
    // Without a parent the view no longer dies with this window; the caller owns it from here.
    view->setParent(nullptr);
    m_view = nullptr;
    return view;
}

bool CardWindow::isDragging() const
{
    return m_resizing || (m_view && m_view->isDragging());
}

std::optional<UpRect> CardWindow::hoverCornerRect() const
{
    if (!isVisible() || !m_view)
        return std::nullopt;
    const HoverButtons* row = m_view->hoverButtons();
    const QRect r(row->mapTo(this, QPoint(0, 0)), row->size());
    // During a drag or resize the placed frame is out of date, so the live geometry is converted
    // instead. In a window 300 high, a row at y 10 that is 20 high starts 300 - 10 - 20 = 270
    // above the bottom.
    const UpRect base = isDragging() ? ScreenSpace::current().toUp(QRectF(geometry())) : m_placed;
    // Window coordinates are y-down from the top; up space counts from the bottom.
    return UpRect {
        base.x + r.x(), base.y + (height() - r.y() - r.height()), double(r.width()), double(r.height())};
}

void CardWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const auto* hints = x11::WindowHints::of(this);
    CardShape::paintBackdrop(painter, rect(), hints && hints->isMasked());
}

void CardWindow::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_view)
        m_view->setGeometry(rect());
}

void CardWindow::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || !m_view)
        return;
    // Losing activation leaves the group's active stack as it is; only the editing state is
    // refreshed then.
    if (isActiveWindow() && m_history)
        m_history->setActiveStack(m_view->editor()->undoStack());
    m_view->editingStateChanged();
}

void CardWindow::hideEvent(QHideEvent* event)
{
    // A card leaving the screen takes its picker, question, drag and resize with it.
    if (m_view)
        m_view->closePopups();
    // An idle resizer keeps its limits through a hide.
    if (m_resizer && m_resizer->isResizing())
        m_resizer->setLimits(std::nullopt);
    QWidget::hideEvent(event);
}

void CardWindow::closeEvent(QCloseEvent* event)
{
    // The window manager's close (Alt+F4) is refused: a card leaves the desk
    // only through the desk, and its window shows while it is there.
    if (event->spontaneous()) {
        event->ignore();
        return;
    }
    // A close() from the program is not spontaneous and gets here; with WA_DeleteOnClose off it
    // hides the window and does not delete it.
    QWidget::closeEvent(event);
}

} // namespace pinwick
