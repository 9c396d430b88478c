/*
 * Shows a widget in a frameless pop-up beside an anchor rectangle and settles what becomes of the
 * press that closes it. The first show() creates the window; later calls reuse it, swap the
 * content and take a new geometry from place(). An outside press arrives in the window's
 * mousePressEvent, which consults pressedOutside(), lets Qt close the pop-up, and then passes the
 * press on unless it hit the control. In that case its timestamp stays in m_closingPress, so that
 * closingPress() can recognise the same press when the control gets it.
 */
#include "platform/Popover.h"

#include "platform/ClosingPress.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace pinwick {

class Popover::Window final : public QWidget {
public:
    // The window has no parent widget, so ~Popover has to delete it.
    explicit Window(Popover* owner)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint)
        , m_owner(owner)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(0);
    }

    QPointer<QWidget> content;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        const bool outside = !rect().contains(event->position().toPoint());
        // Qt hands the closing press on only on some platforms (not on X11): we do it ourselves.
        setAttribute(Qt::WA_NoMouseReplay, outside);
        QPointer<Popover> owner = m_owner;
        // Asked before the base class closes the pop-up: closing runs onClose, which may change
        // the control that the answer depends on.
        const bool handOn = outside && owner && owner->pressedOutside(event);
        // For a press outside a Qt::Popup the base class closes it here, so hideEvent and onClose
        // have run before the press goes on.
        QWidget::mousePressEvent(event);
        if (handOn)
            ClosingPress::handOn(*event);
    }

    // close() and an outside press both end in a hide, so onClose is reported from this one place.
    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (m_owner)
            m_owner->closed();
    }

private:
    QPointer<Popover> m_owner;
};

Popover::Popover(QWidget* control)
    : QObject(control)
    , m_control(control)
{ }

Popover::~Popover()
{
    // Hiding an open window still runs onClose, while the members exist; a window already hidden
    // reports nothing again.
    if (m_window) {
        // Never deleted inside its own events: it may be the one being handled now.
        m_window->hide();
        m_window->deleteLater();
    }
}

void Popover::show(QWidget* content, const QRect& anchor, Edge preferred)
{
    if (!m_window) {
        m_window = new Window(this);
        m_window->setAttribute(Qt::WA_DeleteOnClose, false);
    }
    // Showing the same widget again keeps it. A replaced one is hidden at once, so that the layout
    // leaves it out of the size, and deleted later, because show() may be called from one of its
    // own handlers.
    if (m_window->content && m_window->content != content) {
        m_window->content->hide();
        m_window->content->deleteLater();
    }
    if (content && m_window->content != content) {
        // Adding it to the layout makes the content a child of the window, which then owns it.
        m_window->layout()->addWidget(content);
        m_window->content = content;
    }
    // A timestamp left from an earlier closing must not make closingPress() claim a later press.
    m_closingPress.reset();
    m_window->adjustSize();
    const QSize size = m_window->sizeHint().expandedTo(m_window->minimumSizeHint());
    // Null when the anchor's centre lies on no screen; then the control's screen serves, then the
    // primary one.
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen && m_control)
        screen = m_control->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    // An empty rectangle makes place() skip both the change of edge and the clamping.
    const QRect available = screen ? screen->availableGeometry() : QRect();
    m_window->setGeometry(place(size, anchor, preferred, available));
    m_window->show();
    if (m_window->content)
        m_window->content->setFocus(Qt::PopupFocusReason);
}

void Popover::close()
{
    if (m_window && m_window->isVisible())
        m_window->hide();
}

bool Popover::isOpen() const
{
    return m_window && m_window->isVisible();
}

QWidget* Popover::content() const
{
    return m_window ? m_window->content.data() : nullptr;
}

QWidget* Popover::window() const
{
    return m_window.data();
}

bool Popover::closingPress(const QMouseEvent* press)
{
    // Evaluated before close() below changes isOpen(). If a press stamped 5000 closed the pop-up
    // over the control, the same press arriving here matches 5000 and gives true; the next press
    // finds nothing remembered.
    const bool closes = isOpen() || (press && m_closingPress && *m_closingPress == press->timestamp());
    m_closingPress.reset();
    close();
    return closes;
}

void Popover::setControl(QWidget* control, const std::optional<QRect>& area)
{
    // The QObject parent stays the constructor's control, whose destruction still deletes the
    // popover. Leaving out the area makes the whole control count again.
    m_control = control;
    m_controlArea = area;
}

bool Popover::pressedOutside(const QMouseEvent* press)
{
    // A press on the opening control only closes: handing it on would open the popover again.
    const QRect area = m_control ? m_controlArea.value_or(m_control->rect()) : QRect();
    // With the control gone or hidden, the press counts as one elsewhere and is handed on.
    const bool onControl = m_control && m_control->isVisible()
        && area.contains(m_control->mapFromGlobal(press->globalPosition()).toPoint());
    if (onControl)
        m_closingPress = press->timestamp();
    return !onControl;
}

void Popover::closed()
{
    if (onClose)
        onClose();
}

QRect Popover::place(const QSize& size, const QRect& anchor, Edge preferred, const QRect& available)
{
    // Centred on the anchor along the edge.
    const int midX = anchor.x() + (anchor.width() - size.width()) / 2;
    const int midY = anchor.y() + (anchor.height() - size.height()) / 2;
    // A 200x100 popover at an anchor of 40x20 at (100, 50) has midX 20 and midY 10: bottom gives
    // (20, 70), top gives (20, -50).
    const auto at = [&](Edge edge) {
        switch (edge) {
        case Edge::right:
            return QRect(QPoint(anchor.x() + anchor.width(), midY), size);
        case Edge::left:
            return QRect(QPoint(anchor.x() - size.width(), midY), size);
        case Edge::bottom:
            return QRect(QPoint(midX, anchor.y() + anchor.height()), size);
        case Edge::top:
            return QRect(QPoint(midX, anchor.y() - size.height()), size);
        }
        return QRect(anchor.topLeft(), size);
    };
    const auto opposite = [](Edge edge) {
        switch (edge) {
        case Edge::right:
            return Edge::left;
        case Edge::left:
            return Edge::right;
        case Edge::bottom:
            return Edge::top;
        case Edge::top:
            return Edge::bottom;
        }
        return edge;
    };
    // Whether the popover fits on the side of the anchor that edge names.
    const auto fits = [&](Edge edge) {
        if (available.isEmpty())
            return true;
        const QRect r = at(edge);
        // Only the axis of the edge is checked; overflow along the other one is left to the
        // clamping at the end.
        switch (edge) {
        case Edge::right:
            return r.x() + r.width() <= available.x() + available.width();
        case Edge::left:
            return r.x() >= available.x();
        case Edge::bottom:
            return r.y() + r.height() <= available.y() + available.height();
        case Edge::top:
            return r.y() >= available.y();
        }
        return true;
    };
    QRect r = at(preferred);
    // In an 800x600 area at (0, 0), the example's top edge fails with y -50, and bottom ends at
    // 170, so the popover flips to bottom.
    if (!fits(preferred) && fits(opposite(preferred)))
        r = at(opposite(preferred));
    if (available.isEmpty())
        return r;
    // Inside the area; a popover larger than the area keeps its top left corner in it.
    const int x = std::max(available.x(), std::min(r.x(), available.x() + available.width() - r.width()));
    // In a height of 600 from 0, a popover 100 high at y 550 moves to 500. One 700 high gets at
    // most -100 from min, and max brings it back to 0.
    const int y = std::max(available.y(), std::min(r.y(), available.y() + available.height() - r.height()));
    return QRect(QPoint(x, y), r.size());
}

} // namespace pinwick
