#include "onboarding/GuideOverlay.h"

#include "onboarding/HintPanel.h"

#include "ink/Palette.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/Compositor.h"
#include "platform/x11/WindowHints.h"

#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QPaintEvent>
#include <QScreen>
#include <QtGui/qguiapplication_platform.h>
#include <QTransform>

#include <X11/extensions/shape.h>
#include <X11/extensions/Xfixes.h>
#include <X11/Xlib.h>

namespace pinwick {

namespace {

QPainterPath rounded(const QRectF& r, double radius)
{
    QPainterPath path;
    path.addRoundedRect(r, radius, radius);
    return path;
}

QRectF grown(const QRectF& r, double by)
{
    return r.adjusted(-by, -by, by, by);
}

// A translucent colour as it looks over white, for surfaces that must be solid.
QColor overWhite(const QColor& c, double alpha)
{
    return QColor::fromRgbF(float(1 - alpha + c.redF() * alpha), float(1 - alpha + c.greenF() * alpha),
        float(1 - alpha + c.blueF() * alpha));
}

// Where the notch sits on the card and which way its outlined corner turns, y down.
QTransform notchPlace(const Notch& notch, const QRectF& card)
{
    QPointF at;
    double turn = 0;
    switch (notch.side) {
    case Side::above: // on the card's bottom edge, pointing down
        at = QPointF(card.left() + notch.at, card.bottom() - 0.5);
        turn = 45;
        break;
    case Side::right: // on the left edge, pointing left
        at = QPointF(card.left() + 0.5, card.top() + notch.at);
        turn = 135;
        break;
    case Side::left: // on the right edge, pointing right
        at = QPointF(card.right() - 0.5, card.top() + notch.at);
        turn = -45;
        break;
    case Side::below: // on the top edge, pointing up
        at = QPointF(card.left() + notch.at, card.top() + 0.5);
        turn = -135;
        break;
    }
    QTransform t;
    t.translate(at.x(), at.y());
    t.rotate(turn);
    return t;
}

QRegion regionOf(const QPainterPath& path)
{
    QRegion region;
    for (const QPolygonF& polygon : path.toFillPolygons())
        region += QRegion(polygon.toPolygon());
    return region;
}

// An input shape of zero area: the X server hands every click to the window below.
void takeNoInput(QWidget* window)
{
    if (!x11::isX11() || !window->testAttribute(Qt::WA_WState_Created))
        return;
    auto* native = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = native ? native->display() : nullptr;
    int events = 0;
    int errors = 0;
    if (!display || !XFixesQueryExtension(display, &events, &errors))
        return;
    const XserverRegion none = XFixesCreateRegion(display, nullptr, 0);
    XFixesSetWindowShapeRegion(display, Window(window->winId()), ShapeInput, 0, 0, none);
    XFixesDestroyRegion(display, none);
    XFlush(display);
}

bool compositing()
{
    if (!x11::isX11())
        return true;
    x11::Compositor* compositor = x11::Compositor::instance();
    return compositor && compositor->isRunning();
}

} // namespace

LocalPointing LocalPointing::of(const Pointing& pointing, QPoint origin)
{
    const ScreenSpace space = ScreenSpace::current();
    const QPointF offset(-origin.x(), -origin.y());
    LocalPointing local;
    local.panel = space.toQt(pointing.panel).translated(offset);
    local.notch = pointing.notch;
    for (const RingShape& ring : pointing.rings)
        local.rings.append(Ring {space.toQt(ring.rect).translated(offset), ring.radius});
    return local;
}

QRectF LocalPointing::reach() const
{
    QRectF r = grown(panel, 12);
    for (const Ring& ring : rings)
        r = r.united(grown(ring.rect, 25));
    return r;
}

namespace GuideArt {

void drawRing(QPainter& painter, const LocalPointing::Ring& ring, bool glow)
{
    const QRectF& r = ring.rect;
    const double radius = ring.radius;
    const QPainterPath hole = rounded(r, radius);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (glow) {
        // A soft shadow of the shape, outside it only: layers that fade outwards.
        constexpr int layers = 10;
        for (int i = layers; i >= 1; --i) {
            const double d = i * 2.0;
            QPainterPath band = rounded(grown(r, d), radius + d);
            band.addPath(hole);
            band.setFillRule(Qt::OddEvenFill);
            painter.fillPath(band, withAlpha(Palette::accent(), 0.35 / layers * 1.2));
        }
    }
    QPainterPath halo = rounded(grown(r, 5), radius + 5);
    halo.addPath(hole);
    halo.setFillRule(Qt::OddEvenFill);
    painter.fillPath(halo, glow ? withAlpha(Palette::accent(), 0.2) : overWhite(Palette::accent(), 0.2));

    const double inner = std::max(0.0, radius - 2);
    QPainterPath line = rounded(r, inner + 2);
    line.addPath(rounded(r.adjusted(2, 2, -2, -2), inner));
    line.setFillRule(Qt::OddEvenFill);
    painter.fillPath(line, Palette::accent());
    painter.restore();
}

QColor edgeOnPaper()
{
    const QColor paper = HintView::shownPaper();
    const QColor edge = Palette::line();
    const float a = edge.alphaF();
    return QColor::fromRgbF(edge.redF() * a + paper.redF() * (1 - a),
        edge.greenF() * a + paper.greenF() * (1 - a), edge.blueF() * a + paper.blueF() * (1 - a));
}

void drawNotch(QPainter& painter, const Notch& notch, const QRectF& card)
{
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setTransform(notchPlace(notch, card), true);
    // Filled with the paper exactly as the panel shows it, so that no seam shows where they join.
    const QColor paper = HintView::shownPaper();
    painter.fillRect(QRectF(-7.5, -7.5, 15, 15), paper);
    // The two sides that stand out of the card, in the colour of its edge.
    const QColor edge = edgeOnPaper();
    painter.fillRect(QRectF(6.5, -7.5, 1, 15), edge);
    painter.fillRect(QRectF(-7.5, 6.5, 14, 1), edge);
    painter.restore();
}

QRegion ringShape(const LocalPointing::Ring& ring)
{
    const QRectF& r = ring.rect;
    const QRegion outer = regionOf(rounded(grown(r, 5), ring.radius + 5));
    const QRegion inner = regionOf(rounded(r.adjusted(2, 2, -2, -2), std::max(0.0, ring.radius - 2)));
    return outer - inner;
}

QRegion notchShape(const Notch& notch, const QRectF& card)
{
    const QPolygonF square = notchPlace(notch, card).map(QPolygonF(QRectF(-7.5, -7.5, 15, 15)));
    return QRegion(square.toPolygon());
}

} // namespace GuideArt

GuideOverlay::GuideOverlay()
    : QWidget(nullptr,
        Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowTransparentForInput
            | Qt::WindowDoesNotAcceptFocus | Qt::NoDropShadowWindowHint | Qt::X11BypassWindowManagerHint)
{
    setWindowTitle(QStringLiteral("Pinwick guide"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // Unmanaged: a window manager's frame around it would catch the clicks on
    // what it draws, whatever its own (empty) input shape says. It shows on every
    // workspace as it is. Translucent with a compositor; without one a full-screen translucent
    // window paints the desktop black, so it is shaped to what it draws.
    x11::WindowHints::attach(this, [this](const QSize&) { return shape(); });
    if (x11::isX11())
        connect(x11::Compositor::instance(), &x11::Compositor::changed, this, [this] { update(); });
}

bool GuideOverlay::isOpaque() const
{
    return !compositing();
}

QRegion GuideOverlay::shape() const
{
    QRegion region;
    if (m_pointing) {
        for (const LocalPointing::Ring& ring : m_pointing->rings)
            region += GuideArt::ringShape(ring);
        // Rings never cover the hint card.
        region -= regionOf(rounded(m_pointing->card(), 10));
        region += GuideArt::notchShape(m_pointing->notch, m_pointing->card());
    }
    // An empty mask would mean no mask at all: keep one pixel, painted solid.
    if (region.isEmpty())
        region = QRegion(0, 0, 1, 1);
    return region;
}

void GuideOverlay::apply(const Pointing& pointing)
{
    const ScreenSpace space = ScreenSpace::current();
    const QPointF centre = space.toQt(pointing.panel).center();
    const QList<QScreen*> screens = QGuiApplication::screens();
    QScreen* chosen = nullptr;
    for (QScreen* screen : screens) {
        if (screen->geometry().contains(centre.toPoint())) {
            chosen = screen;
            break;
        }
    }
    if (!chosen && !screens.isEmpty())
        chosen = screens.first();
    if (chosen && geometry() != chosen->geometry())
        setGeometry(chosen->geometry());
    showPointing(pointing, geometry().topLeft());
    // One level above the panel, so that the notch lies over the panel's edge.
    if (isVisible())
        raise();
}

void GuideOverlay::showPointing(const Pointing& pointing, QPoint origin)
{
    const LocalPointing local = LocalPointing::of(pointing, origin);
    if (m_pointing && *m_pointing == local)
        return;
    if (m_pointing)
        update(m_pointing->reach().toAlignedRect());
    m_pointing = local;
    update(local.reach().toAlignedRect());
    if (x11::WindowHints* hints = x11::WindowHints::of(this))
        hints->updateMask();
    takeNoInput(this);
}

void GuideOverlay::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    takeNoInput(this);
}

void GuideOverlay::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const bool opaque = isOpaque();
    if (opaque) {
        // Everything inside the shape is solid; antialiased edges blend with this.
        painter.setClipRegion(shape());
        painter.fillRect(event->rect(), overWhite(Palette::accent(), 0.2));
        painter.setClipping(false);
    }
    if (!m_pointing)
        return;
    const QRectF card = m_pointing->card();
    painter.save();
    QPainterPath outside;
    outside.addRect(rect());
    outside.addPath(rounded(card, 10));
    outside.setFillRule(Qt::OddEvenFill);
    painter.setClipPath(outside);
    for (const LocalPointing::Ring& ring : m_pointing->rings)
        GuideArt::drawRing(painter, ring, !opaque);
    painter.restore();
    if (opaque) {
        // The notch's hard shape is a little larger than its soft drawing: the pixels at its border
        // take the panel's paper over the panel and the edge's colour outside it, not the fill above.
        const QRegion notch = GuideArt::notchShape(m_pointing->notch, card);
        const QRegion inside = regionOf(rounded(card, 10));
        painter.setClipRegion(notch & inside);
        painter.fillRect(notch.boundingRect(), HintView::shownPaper());
        painter.setClipRegion(notch - inside);
        painter.fillRect(notch.boundingRect(), GuideArt::edgeOnPaper());
        painter.setClipping(false);
    }
    GuideArt::drawNotch(painter, m_pointing->notch, card);
}

} // namespace pinwick
