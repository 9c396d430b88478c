/*
 * Feeds mouse and keyboard input to a ColorPicker value and paints the circles, rings and label
 * from it. Keys and button releases yield an effect, which carryOut turns into a repaint or a
 * callback, while hovering and pressing write to the state directly. Child buttons that draw
 * nothing lie over the circles to give accessibility tools something to name and press.
 */
#include "card/ColorPickerView.h"

#include "ink/Palette.h"

#include <QAbstractButton>
#include <QKeyEvent>
#include <QPainter>
#include <QPointer>

#include <cmath>

namespace pinwick {

namespace {

// One colour as an accessible button; the picker view takes its clicks, an
// accessibility press picks the colour.
class ColorCircle final : public QAbstractButton {
public:
    ColorCircle(CardColor color, ColorPickerView* owner)
        : QAbstractButton(owner)
        , m_owner(owner)
    {
        // Mouse events fall through to the picker view, which needs both press and release to
        // decide on a pick.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // Keyboard focus stays on the picker view, where the arrow keys are handled.
        setFocusPolicy(Qt::NoFocus);
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(CardColors::rawValue(color));
        setCheckable(true);
        setChecked(owner->picker().current == color);
        setGeometry(ColorPicker::circle(color).toRect());
        connect(this, &QAbstractButton::clicked, this, [this, color] {
            // A checkable button has already flipped its mark when clicked arrives, so the mark is
            // set back to match the current colour. Calling onPick comes last, so the button is
            // not touched after the handler has run.
            setChecked(m_owner && m_owner->picker().current == color);
            if (m_owner)
                m_owner->onPick(color);
        });
    }

protected:
    // The button must override this; it stays empty because a child paints over its parent and
    // would cover the circle.
    void paintEvent(QPaintEvent*) override { }

private:
    QPointer<ColorPickerView> m_owner;
};

} // namespace

ColorPickerView::ColorPickerView(ColorPicker picker, QWidget* parent)
    : QWidget(parent)
    , m_picker(picker)
{
    setFixedSize(int(ColorPicker::width), int(ColorPicker::height));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, move events come only while a button is held, and the label could not
    // follow the pointer.
    setMouseTracking(true);
    setAccessibleName(tr("Card color"));
    for (CardColor color : CardColors::allCases)
        new ColorCircle(color, this);
}

QSize ColorPickerView::sizeHint() const
{
    return QSize(int(ColorPicker::width), int(ColorPicker::height));
}

void ColorPickerView::carryOut(const ColorPicker::Effect& effect)
{
    // Nothing matches no branch and is dropped here.
    if (const auto* pick = std::get_if<ColorPicker::Pick>(&effect))
        onPick(pick->color);
    else if (std::holds_alternative<ColorPicker::Redraw>(effect))
        update();
    else if (std::holds_alternative<ColorPicker::Close>(effect))
        onClose();
}

void ColorPickerView::keyPressEvent(QKeyEvent* event)
{
    // Shortcuts with Ctrl, Alt or Meta are not the picker's; Shift does not matter.
    if (event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        // The base class leaves the key unaccepted, so it can travel on to the parent widget.
        QWidget::keyPressEvent(event);
        return;
    }
    switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        // Before any arrow key there is no focused colour, and this picks the current one.
        carryOut(m_picker.confirm());
        return;
    case Qt::Key_Escape:
        carryOut(ColorPicker::Close {});
        return;
    case Qt::Key_Left:
        carryOut(m_picker.move(-1, 0));
        return;
    case Qt::Key_Right:
        carryOut(m_picker.move(1, 0));
        return;
    case Qt::Key_Down:
        carryOut(m_picker.move(0, 1));
        return;
    case Qt::Key_Up:
        carryOut(m_picker.move(0, -1));
        return;
    default:
        QWidget::keyPressEvent(event);
    }
}

void ColorPickerView::hover(std::optional<CardColor> color)
{
    // Of all that is painted, hovering affects only the label, so a repaint is needed only when
    // its text changes. Moving within one circle, or onto the colour already named, costs nothing.
    const QString before = m_picker.label();
    m_picker.hovered = color;
    if (m_picker.label() != before)
        update();
}

void ColorPickerView::mouseMoveEvent(QMouseEvent* event)
{
    hover(colorAt(event->position()));
}

void ColorPickerView::leaveEvent(QEvent*)
{
    hover(std::nullopt);
}

void ColorPickerView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // No repaint, since the pressed colour is not drawn. A press between or outside the hit areas
    // stores none, so its release picks nothing.
    m_picker.pressed = colorAt(event->position());
}

void ColorPickerView::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    carryOut(m_picker.release(colorAt(event->position())));
}

void ColorPickerView::focusInEvent(QFocusEvent* event)
{
    // The focus ring is drawn only while the view has the focus, so gaining or losing it needs a
    // repaint.
    update();
    QWidget::focusInEvent(event);
}

void ColorPickerView::focusOutEvent(QFocusEvent* event)
{
    update();
    QWidget::focusOutEvent(event);
}

void ColorPickerView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // On the popover's own light surface.
    const Palette::CardColors paint;
    painter.setPen(Qt::NoPen);
    for (CardColor color : CardColors::allCases) {
        painter.setBrush(paint[color]);
        painter.drawEllipse(ColorPicker::circle(color));
    }
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Palette::ink(), 2));
    painter.drawEllipse(ColorPicker::currentRing(m_picker.current));
    // The focus ring is 15 wide and lies inside the 22 wide circle, the current ring is 28 wide
    // and lies around it, so both stay visible on the same colour.
    if (m_picker.focus && hasFocus()) {
        painter.setPen(QPen(Qt::white, 2));
        painter.drawEllipse(ColorPicker::focusRing(*m_picker.focus));
    }

    // 11.5 points, rounded to whole pixels for the font.
    QFont font = this->font();
    font.setPixelSize(12);
    painter.setFont(font);
    painter.setPen(Palette::inkSoft());
    const QString text = m_picker.label();
    const QFontMetricsF metrics(font);
    const QSizeF size(metrics.horizontalAdvance(text), metrics.height());
    // Centred, then rounded to whole coordinates so the text does not start between pixels: a
    // label 41 wide in 132 starts at 66 - 20.5 = 45.5, rounded to 46.
    const QPointF topLeft(std::round(width() / 2.0 - size.width() / 2),
        std::round(ColorPicker::labelCentreY - size.height() / 2));
    painter.drawText(QRectF(topLeft, size), Qt::AlignCenter, text);
}

} // namespace pinwick
