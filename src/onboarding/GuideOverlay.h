#pragma once

#include "onboarding/TourLayout.h"

#include <QRectF>
#include <QRegion>
#include <QWidget>

#include <optional>

class QPainter;

namespace pinwick {

// A pointing moved into one window's own y-down coordinates.
struct LocalPointing {
    QRectF panel;
    Notch notch;
    struct Ring {
        QRectF rect;
        double radius = 0;
        friend bool operator==(const Ring&, const Ring&) = default;
    };
    QList<Ring> rings;

    // From y-up screen space into a window whose top left is at `origin` in Qt's screen coordinates.
    static LocalPointing of(const Pointing& pointing, QPoint origin);
    // Everything drawn for it: the panel grown by 12, each ring grown by 25.
    QRectF reach() const;
    // The hint card inside the panel window.
    QRectF card() const { return panel.adjusted(3, 3, -3, -3); }

    friend bool operator==(const LocalPointing&, const LocalPointing&) = default;
};

namespace GuideArt {
// The soft glow, the halo band and the line of a ring; without the glow where nothing may be translucent.
void drawRing(QPainter& painter, const LocalPointing::Ring& ring, bool glow);
// The notch on the card's facing edge: a diamond half outside the card, outlined where it stands out.
void drawNotch(QPainter& painter, const Notch& notch, const QRectF& card);
// The card's edge colour as it shows over the panel's paper.
QColor edgeOnPaper();
// The area the ring and the notch cover without the glow, for a window shape.
QRegion ringShape(const LocalPointing::Ring& ring);
QRegion notchShape(const Notch& notch, const QRectF& card);
} // namespace GuideArt

// A window over the whole screen of the hint panel that draws the rings and the
// panel's notch. It takes no input at all (clicks reach the windows below) and
// never takes the focus. Without a compositor it is shaped to what it draws.
class GuideOverlay : public QWidget {
    Q_OBJECT
public:
    GuideOverlay();

    // Places the overlay over the screen that holds the panel's centre, above the panel, and shows the
    // pointing.
    void apply(const Pointing& pointing);
    const std::optional<LocalPointing>& pointing() const { return m_pointing; }
    // The window shape while no compositor runs.
    QRegion shape() const;
    // Nothing translucent may be drawn (X11 without a compositor).
    bool isOpaque() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void showPointing(const Pointing& pointing, QPoint origin);

    std::optional<LocalPointing> m_pointing;
};

} // namespace pinwick
