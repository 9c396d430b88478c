/*
 * Draws the slot outline in a window of its own, in one of two ways. With a compositor the line is
 * painted antialiased and blended; without one the window is masked to the line and filled with
 * solid ink. Both take their shape from the same outline, line width and dash pattern, so they
 * match. The snap flag selects the look and must be set before the mask is updated.
 */
#include "card/SlotGuide.h"

#include "ink/Palette.h"
#include "platform/ScreenSpace.h"
#include "platform/x11/WindowHints.h"

#include <QPainter>
#include <QPainterPathStroker>

namespace pinwick {

namespace {
constexpr double inset = 3;
constexpr double radius = 10;
constexpr double dashOn = 6;
constexpr double dashOff = 4;
} // namespace

SlotGuide::SlotGuide()
    : QWidget(nullptr,
        Qt::Window | Qt::FramelessWindowHint | Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus
            | Qt::NoDropShadowWindowHint)
{
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setFocusPolicy(Qt::NoFocus);
    // The region is computed from m_snaps as it stands at each call, not as it was when attached.
    x11::WindowHints::attach(this, [this](const QSize& size) { return paintedRegion(size, m_snaps); });
}

void SlotGuide::setSnaps(bool snaps)
{
    if (snaps == m_snaps)
        return;
    m_snaps = snaps;
    // The two looks differ in line width and dashes, so the old mask would cut the new line
    // wrongly.
    if (x11::WindowHints* hints = x11::WindowHints::of(this))
        hints->updateMask();
    update();
}

void SlotGuide::place(const UpRect& frame)
{
    const QRect to = ScreenSpace::current().toQtRect(frame);
    if (geometry() != to)
        setGeometry(to);
}

double SlotGuide::lineWidth(bool snaps)
{
    return snaps ? 2.5 : 1.5;
}

QPainterPath SlotGuide::outline(const QSizeF& size, bool snaps)
{
    // Half the line width is added so that the stroke's outer side lies 3 from the window edge in
    // both looks: 1.25 + 3 = 4.25 when snapping, 0.75 + 3 = 3.75 when not.
    const double by = 0.5 * lineWidth(snaps) + inset;
    QPainterPath path;
    path.addRoundedRect(QRectF(QPointF(0, 0), size).adjusted(by, by, -by, -by), radius, radius);
    return path;
}

QList<qreal> SlotGuide::dashPattern(double lineWidth)
{
    // Qt counts dashes in pen widths: at a width of 1.5 this gives 4 on and about 2.67 off.
    return {dashOn / lineWidth, dashOff / lineWidth};
}

QRegion SlotGuide::paintedRegion(const QSize& size, bool snaps)
{
    const double lw = lineWidth(snaps);
    QPainterPathStroker stroker;
    stroker.setWidth(lw);
    if (!snaps)
        stroker.setDashPattern(dashPattern(lw));
    // Only the line: without a compositor a light fill would come out dark.
    const QPainterPath painted = stroker.createStroke(outline(QSizeF(size), snaps));
    return QRegion(painted.toFillPolygon().toPolygon());
}

void SlotGuide::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const x11::WindowHints* hints = x11::WindowHints::of(this);
    if (hints && hints->isMasked()) {
        // The mask is the line itself: every pixel in it gets the solid ink, since one the
        // stroke missed would show the window's black.
        QColor ink = m_snaps ? Palette::accent() : Palette::guide();
        // Any transparency in the palette colour is removed, as nothing blends it here.
        ink.setAlphaF(1);
        painter.setCompositionMode(QPainter::CompositionMode_Source);
        painter.fillRect(rect(), ink);
        return;
    }
    painter.setRenderHint(QPainter::Antialiasing);
    const double lw = lineWidth(m_snaps);
    const QPainterPath path = outline(QSizeF(size()), m_snaps);
    if (m_snaps) {
        QColor fill = Palette::accent();
        fill.setAlphaF(0.1f);
        painter.fillPath(path, fill);
        // The stroke goes on after the fill, which reaches to the middle of the line and would
        // otherwise tint its inner half.
        QColor ink = Palette::accent();
        ink.setAlphaF(0.9f);
        painter.strokePath(path, QPen(ink, lw));
    } else {
        QPen pen(Palette::guide(), lw);
        pen.setDashPattern(dashPattern(lw));
        pen.setDashOffset(0);
        painter.strokePath(path, pen);
    }
}

} // namespace pinwick
