/*
 * Paints a small square in one of three looks, chosen by a single stored state. The widget lets
 * mouse events through to what lies beneath it, so a click never changes the state here; the owner
 * calls setState, which schedules the repaint.
 */
#include "manage/TickBox.h"

#include "ink/Palette.h"

#include <QPainter>
#include <QPainterPath>

namespace pinwick {

TickBox::TickBox(QWidget* parent)
    : QWidget(parent)
{
    setFixedSize(16, 16);
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void TickBox::setState(ManageList::SelectAll state)
{
    if (m_state == state)
        return;
    m_state = state;
    update();
}

void TickBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRectF r = rect();
    if (m_state == ManageList::SelectAll::none) {
        painter.fillRect(r, Palette::Settings::surface());
        painter.setPen(QPen(Palette::Settings::ink(), 1));
        // The pen is centred on its path, so the half-point inset keeps the whole one-point frame
        // inside the box.
        painter.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        return;
    }
    painter.fillRect(r, Palette::Settings::inverse());
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(Palette::Settings::inkInverse(), 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    const double mid = r.center().y();
    QPainterPath path;
    if (m_state == ManageList::SelectAll::mixed) {
        path.moveTo(r.left() + 4, mid);
        path.lineTo(r.right() - 4, mid);
    } else {
        // y grows downwards here: the tick dips below the middle, then rises.
        path.moveTo(r.left() + 4, mid);
        // In the 16-point box the tick runs from (4, 8) through (7, 11) to (12, 4.5).
        path.lineTo(r.left() + 7, mid + 3);
        path.lineTo(r.right() - 4, mid - 3.5);
    }
    painter.drawPath(path);
}

} // namespace pinwick
