/*
 * Draws the card count as a small rounded badge that acts as a button only while the count is
 * above zero. show() changes the count, text, enabled state, focus policy and mouse handling
 * together, so they cannot disagree; the constructor calls it with 0, and the badge starts out
 * disabled. The focus events keep the flag that decides whether painting adds the ring.
 */
#include "stack/CountBadge.h"

#include "ink/Palette.h"

#include <QFocusEvent>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

using namespace Qt::StringLiterals;

namespace pinwick {

CountBadge::CountBadge(QWidget* parent)
    : QAbstractButton(parent)
{
    setFont(badgeFont());
    setToolTip(u"Arrange the stack"_s);
    setFocusPolicy(Qt::TabFocus);
    // handler is looked up at each click, so the host may assign it after construction.
    connect(this, &QAbstractButton::clicked, this, [this] { handler(); });
    show(0);
}

QFont CountBadge::badgeFont()
{
    QFont f;
    f.setPixelSize(11);
    f.setWeight(QFont::DemiBold);
    f.setStyleHint(QFont::SansSerif);
    return f;
}

// Hides QWidget::show(), so a call without a count does not compile on a CountBadge;
// setVisible(true) still works.
void CountBadge::show(int count)
{
    m_count = count;
    setText(QString::number(count));
    const bool enabled = count > 0;
    setEnabled(enabled);
    setFocusPolicy(enabled ? Qt::TabFocus : Qt::NoFocus);
    setAttribute(Qt::WA_TransparentForMouseEvents, !enabled);
    setAccessibleName(count == 1 ? u"1 card in the stack"_s : u"%1 cards in the stack"_s.arg(count));
    // The preferred width follows the text, so a layout must ask again when, say, 9 becomes 10.
    updateGeometry();
    update();
}

QSize CountBadge::sizeHint() const
{
    // Rounded up so that the digits are not cut: an advance of 12.3 gives 13 + 4 = 17.
    return QSize(int(std::ceil(QFontMetricsF(badgeFont()).horizontalAdvance(text()))) + 4, 14);
}

void CountBadge::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QColor back = Palette::paper();
    back.setAlphaF(0.85f);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), 8, 8);
    painter.fillPath(shape, back);
    if (hasFocus() && m_tabbedTo) {
        // A pen 2 wide reaches 1 to either side of its path, so the inset of 1 keeps the whole
        // ring inside the badge.
        painter.setPen(QPen(Palette::focus(), 2));
        painter.drawRoundedRect(QRectF(rect()).adjusted(1, 1, -1, -1), 7, 7);
    }
    painter.setFont(badgeFont());
    painter.setPen(Palette::ribbonInk());
    painter.drawText(QRectF(rect()), Qt::AlignCenter, text());
}

void CountBadge::focusInEvent(QFocusEvent* event)
{
    // Focus gained by a click or from code clears the flag and draws no ring.
    m_tabbedTo = event->reason() == Qt::TabFocusReason || event->reason() == Qt::BacktabFocusReason;
    QAbstractButton::focusInEvent(event);
}

void CountBadge::focusOutEvent(QFocusEvent* event)
{
    m_tabbedTo = false;
    QAbstractButton::focusOutEvent(event);
}

void CountBadge::keyPressEvent(QKeyEvent* event)
{
    // A plain button would move the focus with them.
    switch (event->key()) {
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Qt passes an ignored key event on to the parent widget.
        event->ignore();
        return;
    default:
        QAbstractButton::keyPressEvent(event);
    }
}

} // namespace pinwick
