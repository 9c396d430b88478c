/*
 * Converts points and rectangles between the two coordinate systems by shifting x to the primary
 * screen's left edge and mirroring y at its bottom edge. Both directions use the same flip line,
 * so one undoes the other up to floating-point rounding. The static queries build a fresh space on
 * each call, so they follow a change of primary screen.
 */
#include "platform/ScreenSpace.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <cmath>

namespace pinwick {

ScreenSpace::ScreenSpace(const QRect& primaryGeometry)
    : m_primary(primaryGeometry)
{ }

ScreenSpace ScreenSpace::current()
{
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    // Without a screen the flip line is 0, so toUp just negates y.
    return ScreenSpace(screen ? screen->geometry() : QRect());
}

// QRect::bottom() is one pixel short of the edge; the flip line is the edge itself.
static double flipLine(const QRect& primary)
{
    return double(primary.y()) + primary.height();
}

UpPoint ScreenSpace::toUp(const QPointF& p) const
{
    return UpPoint {p.x() - m_primary.x(), flipLine(m_primary) - p.y()};
}

QPointF ScreenSpace::toQt(const UpPoint& p) const
{
    return QPointF(p.x + m_primary.x(), flipLine(m_primary) - p.y);
}

UpRect ScreenSpace::toUp(const QRectF& r) const
{
    // Mirroring swaps top and bottom, so the lower edge gives the new y: on a 1080 high primary at
    // 0, y 100 with height 50 becomes 930.
    return UpRect {r.x() - m_primary.x(), flipLine(m_primary) - (r.y() + r.height()), r.width(), r.height()};
}

QRectF ScreenSpace::toQt(const UpRect& r) const
{
    return QRectF(r.x + m_primary.x(), flipLine(m_primary) - (r.y + r.height), r.width, r.height);
}

QRect ScreenSpace::toQtRect(const UpRect& r) const
{
    const QRectF f = toQt(r);
    // Edges are rounded, not the size, so rectangles that share an edge still meet: left 10.4 and
    // width 10.4 give edges 10 and 21, a width of 11.
    const auto whole = [](double v) { return int(std::lround(v)); };
    const int left = whole(f.left());
    const int top = whole(f.top());
    return QRect(left, top, whole(f.right()) - left, whole(f.bottom()) - top);
}

Screen ScreenSpace::screen(const QScreen* screen) const
{
    if (!screen)
        return {};
    return Screen {toUp(QRectF(screen->geometry())), toUp(QRectF(screen->availableGeometry()))};
}

std::optional<Screen> ScreenSpace::primaryScreen()
{
    const QScreen* screen = qGuiApp ? QGuiApplication::primaryScreen() : nullptr;
    if (!screen)
        return std::nullopt;
    return current().screen(screen);
}

QList<Screen> ScreenSpace::screens()
{
    QList<Screen> all;
    if (!qGuiApp)
        return all;
    const ScreenSpace space = current();
    const QScreen* primary = QGuiApplication::primaryScreen();
    if (primary)
        all.append(space.screen(primary));
    for (const QScreen* s : QGuiApplication::screens())
        if (s != primary)
            all.append(space.screen(s));
    return all;
}

UpPoint ScreenSpace::pointer()
{
    return current().toUp(QPointF(QCursor::pos()));
}

} // namespace pinwick
