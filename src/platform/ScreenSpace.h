#pragma once

#include "model/Grid.h"
#include "model/UpGeometry.h"

#include <QList>
#include <QPointF>
#include <QRect>
#include <QRectF>

#include <optional>

class QScreen;

namespace pinwick {

// The one bridge between the desk's y-up geometry (origin at the bottom left of
// the primary screen) and Qt's y-down virtual desktop. Screens above or left of
// the primary one have negative Qt coordinates relative to the primary's top
// left, and y values above the primary's height (or negative x) in up space.
class ScreenSpace {
public:
    // A space laid out around the primary screen's geometry in Qt coordinates.
    explicit ScreenSpace(const QRect& primaryGeometry);
    // The space of the current primary screen; an empty one without a screen.
    static ScreenSpace current();

    const QRect& primary() const { return m_primary; }

    UpPoint toUp(const QPointF& p) const;
    QPointF toQt(const UpPoint& p) const;
    UpRect toUp(const QRectF& r) const;
    QRectF toQt(const UpRect& r) const;
    // The rectangle in whole Qt pixels (rounded), for window geometry.
    QRect toQtRect(const UpRect& r) const;

    // A screen's full frame and the part not taken by panels.
    Screen screen(const QScreen* screen) const;

    // The primary screen; none when Qt has no screen.
    static std::optional<Screen> primaryScreen();
    // Every screen, the primary first.
    static QList<Screen> screens();
    // The pointer in up space.
    static UpPoint pointer();

    friend bool operator==(const ScreenSpace&, const ScreenSpace&) = default;

private:
    QRect m_primary;
};

} // namespace pinwick
