#include "platform/Popover.h"

#include "platform/ClosingPress.h"
#include "platform/x11/WindowHints.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QVBoxLayout>
#include <QWidget>
#include <QWindow>

#include <algorithm>

namespace pinwick {

namespace {

// The bubble: a light surface with an edge and round corners, and an arrow on the side that
// faces the anchor.
constexpr int arrowDepth = 8;
constexpr int arrowHalf = 9;
constexpr double cornerRadius = 9;

QColor surface()
{
    return QColor(250, 248, 244);
}

QColor edgeColour()
{
    return QColor(196, 186, 172);
}

} // namespace

class Popover::Window final : public QWidget {
public:
    explicit Window(Popover* owner)
        : QWidget(nullptr, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint)
        , m_owner(owner)
    {
        auto* layout = new QVBoxLayout(this);
        layout->setSpacing(0);
        // Translucent round corners with a compositor, the bubble's shape without one.
        x11::WindowHints::attach(this, [this](const QSize& size) {
            QRegion region;
            for (const QPolygonF& polygon : bubble(QRectF(QPointF(0, 0), QSizeF(size))).toFillPolygons())
                region += QRegion(polygon.toPolygon());
            return region;
        });
        pointAt(Edge::bottom, 0);
    }

    QPointer<QWidget> content;

    // The arrow on the side of the bubble that faces the anchor (`side`, the anchor's edge the
    // popover opens on), `at` pixels along that side.
    void pointAt(Edge side, int at)
    {
        m_side = side;
        m_arrowAt = at;
        const int edge = 1;
        layout()->setContentsMargins(edge + (side == Edge::right ? arrowDepth : 0),
            edge + (side == Edge::bottom ? arrowDepth : 0), edge + (side == Edge::left ? arrowDepth : 0),
            edge + (side == Edge::top ? arrowDepth : 0));
        if (x11::WindowHints* hints = x11::WindowHints::of(this))
            hints->updateMask();
        update();
    }

    QPainterPath bubble(const QRectF& box) const
    {
        QRectF body = box;
        switch (m_side) {
        case Edge::right:
            body.setLeft(box.left() + arrowDepth);
            break;
        case Edge::left:
            body.setRight(box.right() - arrowDepth);
            break;
        case Edge::bottom:
            body.setTop(box.top() + arrowDepth);
            break;
        case Edge::top:
            body.setBottom(box.bottom() - arrowDepth);
            break;
        }
        QPainterPath path;
        path.addRoundedRect(body, cornerRadius, cornerRadius);
        const bool across = m_side == Edge::top || m_side == Edge::bottom;
        const double length = across ? body.width() : body.height();
        const double room = cornerRadius + arrowHalf;
        if (length < 2 * room)
            return path;
        const double at = std::clamp(double(m_arrowAt), room, length - room);
        QPolygonF arrow;
        switch (m_side) {
        case Edge::right: // pointing left
            arrow << QPointF(body.left() + 1, body.top() + at - arrowHalf)
                  << QPointF(box.left(), body.top() + at)
                  << QPointF(body.left() + 1, body.top() + at + arrowHalf);
            break;
        case Edge::left: // pointing right
            arrow << QPointF(body.right() - 1, body.top() + at - arrowHalf)
                  << QPointF(box.right(), body.top() + at)
                  << QPointF(body.right() - 1, body.top() + at + arrowHalf);
            break;
        case Edge::bottom: // pointing up
            arrow << QPointF(body.left() + at - arrowHalf, body.top() + 1)
                  << QPointF(body.left() + at, box.top())
                  << QPointF(body.left() + at + arrowHalf, body.top() + 1);
            break;
        case Edge::top: // pointing down
            arrow << QPointF(body.left() + at - arrowHalf, body.bottom() - 1)
                  << QPointF(body.left() + at, box.bottom())
                  << QPointF(body.left() + at + arrowHalf, body.bottom() - 1);
            break;
        }
        QPainterPath point;
        point.addPolygon(arrow);
        point.closeSubpath();
        return path.united(point).simplified();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const x11::WindowHints* hints = x11::WindowHints::of(this);
        if (hints && hints->isMasked()) {
            // The shape cuts the window to the bubble with hard edges: its outermost pixels are the
            // edge's, and the surface lies inside them.
            painter.fillRect(rect(), edgeColour());
            painter.setRenderHint(QPainter::Antialiasing);
            painter.fillPath(bubble(QRectF(rect()).adjusted(1, 1, -1, -1)), surface());
            return;
        }
        painter.setRenderHint(QPainter::Antialiasing);
        const QPainterPath path = bubble(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        painter.fillPath(path, surface());
        painter.strokePath(path, QPen(edgeColour(), 1));
    }

    void mousePressEvent(QMouseEvent* event) override
    {
        const bool outside = !rect().contains(event->position().toPoint());
        // Qt hands the closing press on only on some platforms (not on X11): we do it ourselves.
        setAttribute(Qt::WA_NoMouseReplay, outside);
        QPointer<Popover> owner = m_owner;
        const bool handOn = outside && owner && owner->pressedOutside(event);
        QWidget::mousePressEvent(event);
        if (handOn)
            ClosingPress::handOn(*event);
    }

    void hideEvent(QHideEvent* event) override
    {
        QWidget::hideEvent(event);
        if (m_owner)
            m_owner->closed();
    }

private:
    QPointer<Popover> m_owner;
    Edge m_side = Edge::bottom;
    int m_arrowAt = 0;
};

Popover::Popover(QWidget* control)
    : QObject(control)
    , m_control(control)
{ }

Popover::~Popover()
{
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
    if (m_window->content && m_window->content != content) {
        m_window->content->hide();
        m_window->content->deleteLater();
    }
    if (content && m_window->content != content) {
        m_window->layout()->addWidget(content);
        m_window->content = content;
    }
    m_closingPress.reset();
    m_window->pointAt(preferred, 0);
    m_window->adjustSize();
    const QSize size = m_window->sizeHint().expandedTo(m_window->minimumSizeHint());
    QScreen* screen = QGuiApplication::screenAt(anchor.center());
    if (!screen && m_control)
        screen = m_control->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect placed = place(size, anchor, preferred, available);
    // The arrow points at the anchor's middle from the side the popover ended up on.
    Edge side = preferred;
    if (placed.left() >= anchor.right())
        side = Edge::right;
    else if (placed.right() <= anchor.left())
        side = Edge::left;
    else if (placed.top() >= anchor.bottom())
        side = Edge::bottom;
    else if (placed.bottom() <= anchor.top())
        side = Edge::top;
    const QPoint middle = anchor.center() - placed.topLeft();
    m_window->pointAt(side, side == Edge::left || side == Edge::right ? middle.y() : middle.x());
    m_window->setGeometry(placed);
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
    const bool closes = isOpen() || (press && m_closingPress && *m_closingPress == press->timestamp());
    m_closingPress.reset();
    close();
    return closes;
}

void Popover::setControl(QWidget* control, const std::optional<QRect>& area)
{
    m_control = control;
    m_controlArea = area;
}

bool Popover::pressedOutside(const QMouseEvent* press)
{
    // A press on the opening control only closes: handing it on would open the popover again.
    const QRect area = m_control ? m_controlArea.value_or(m_control->rect()) : QRect();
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
    if (!fits(preferred) && fits(opposite(preferred)))
        r = at(opposite(preferred));
    if (available.isEmpty())
        return r;
    // Inside the area; a popover larger than the area keeps its top left corner in it.
    const int x = std::max(available.x(), std::min(r.x(), available.x() + available.width() - r.width()));
    const int y = std::max(available.y(), std::min(r.y(), available.y() + available.height() - r.height()));
    return QRect(QPoint(x, y), r.size());
}

} // namespace pinwick
