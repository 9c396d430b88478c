#pragma once

#include "model/UpGeometry.h"

#include <QList>
#include <QPainterPath>
#include <QSizeF>
#include <QWidget>

namespace pinwick {

// The outline of the grid slot a dragged card would land in: a window of its
// own that takes no input and no focus (clicks pass through to what lies
// below). A thin dashed outline while the card is far from the slot's centre,
// a thicker accent outline, lightly filled, once it would snap.
class SlotGuide final : public QWidget {
    Q_OBJECT
public:
    SlotGuide();

    bool snaps() const { return m_snaps; }
    // Redraws when the flag changes.
    void setSnaps(bool snaps);
    // Moves the guide over a screen rectangle (up space).
    void place(const UpRect& frame);

    static double lineWidth(bool snaps);
    // The card's own outline at a size, for the line width.
    static QPainterPath outline(const QSizeF& size, bool snaps);
    // The dash of the thin outline (6 points on, 4 off) in Qt's units of the pen width.
    static QList<qreal> dashPattern(double lineWidth);
    // The painted area: what shows of the guide where no compositor blends it.
    static QRegion paintedRegion(const QSize& size, bool snaps);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool m_snaps = false;
};

} // namespace pinwick
