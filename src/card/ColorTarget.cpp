/*
 * Turns a left press into a popover with a colour picker, and a pick into a SetColor command. The
 * target keeps the current card; having none hides it, and a change to another card closes an open
 * picker first. A fresh press runs onPress, then the popover's closing test, then the drag offer,
 * and only then may open a picker.
 */
#include "card/ColorTarget.h"

#include "card/ColorPickerView.h"

#include <QMouseEvent>
#include <QPointer>

namespace pinwick {

ColorTarget::ColorTarget(Popover::Edge opens, std::function<void(const Command&)> send, QWidget* parent)
    : QWidget(parent)
    , m_opens(opens)
    , m_send(std::move(send))
    , m_popover(new Popover(this))
{
    setToolTip(tr("Change color"));
    setAccessibleName(tr("Color"));
    setAccessibleDescription(tr("Change this card's color"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::NoFocus);
    setHidden(true);
}

ColorTarget::~ColorTarget() = default;

void ColorTarget::show(const std::optional<Card>& card)
{
    // Cards match by id alone, so a new colour for the same card leaves an open picker up. None
    // after none also counts as the same.
    const bool sameCard = card && m_card ? card->id == m_card->id : !card && !m_card;
    if (!sameCard)
        closePicker();
    m_card = card;
    setHidden(!card);
}

bool ColorTarget::isOpen() const
{
    return m_popover->isOpen();
}

void ColorTarget::closePicker()
{
    if (m_popover->isOpen())
        m_popover->close();
}

ColorPickerView* ColorTarget::pickerView() const
{
    return isOpen() ? qobject_cast<ColorPickerView*>(m_popover->content()) : nullptr;
}

bool ColorTarget::openPicker(std::optional<qreal> height)
{
    if (!m_card)
        return false;
    auto* view = new ColorPickerView(ColorPicker {m_card->color, {}, {}, {}});
    const QPointer<ColorTarget> self = this;
    // The id is copied, so a pick goes to the card the picker was opened for, whatever m_card
    // holds by then.
    const CardID id = m_card->id;
    view->onPick = [self, id](CardColor color) {
        if (!self)
            return;
        self->closePicker();
        self->m_send(commands::SetColor {id, color});
    };
    view->onClose = [self] {
        if (self)
            self->closePicker();
    };
    QRect anchor = rect();
    if (m_opens == Popover::Edge::right) {
        // Points at the pressed spot of the tall stripe.
        const int y = int(height.value_or(rect().center().y()));
        // Two pixels high around y: a height of 37.6 truncates to 37 and covers rows 36 and 37.
        anchor = QRect(0, y - 1, width(), 2);
    }
    anchor.moveTopLeft(mapToGlobal(anchor.topLeft()));
    m_popover->show(view, anchor, m_opens);
    return true;
}

void ColorTarget::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    event->accept();
    if (isReplayedClick()) {
        // The press stayed a click: it opens the picker unless it closed it.
        if (!m_pressClosed)
            openPicker(event->position().y());
        return;
    }
    onPress();
    // Kept in a member because a replayed click arrives as a separate event and must know whether
    // this press closed the picker.
    m_pressClosed = m_popover->closingPress(event);
    if (dragIfMoved(event))
        return;
    if (!m_pressClosed)
        openPicker(event->position().y());
}

void ColorTarget::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void ColorTarget::hideEvent(QHideEvent* event)
{
    closePicker();
    QWidget::hideEvent(event);
}

} // namespace pinwick
