/*
 * Draws a chevron whose shape and colour follow three flags: open and row hover, set from outside,
 * and pointer hover, kept by the enter and leave events. Changing a flag schedules a repaint, and
 * color is worked out again at that paint. A click calls onPress and leaves the open flag alone,
 * so the arrow turns when setOpen is called.
 */
#include "manage/DisclosureArrow.h"

#include "ink/Palette.h"
#include "look/SettingsStyle.h"
#include "platform/Symbols.h"

#include <QPainter>

using namespace Qt::StringLiterals;

namespace pinwick {

DisclosureArrow::DisclosureArrow(QWidget* parent)
    : QAbstractButton(parent)
{
    setFixedSize(20, 20);
    setFocusPolicy(Qt::NoFocus);
    setCursor(Qt::ArrowCursor);
    setToolTip(u"Show what the card says"_s);
    // The lambda reads onPress at the click, so a handler assigned after construction is the one
    // that runs.
    connect(this, &QAbstractButton::clicked, this, [this] { onPress(); });
}

void DisclosureArrow::setOpen(bool open)
{
    m_open = open;
    setToolTip(open ? u"Hide what the card says"_s : u"Show what the card says"_s);
    setAccessibleDescription(open ? u"expanded"_s : u"collapsed"_s);
    update();
}

void DisclosureArrow::setRowHovered(bool hovered)
{
    if (m_rowHovered == hovered)
        return;
    m_rowHovered = hovered;
    update();
}

QColor DisclosureArrow::color() const
{
    if (m_hovered)
        return Palette::Settings::ink();
    if (!m_open && !m_rowHovered)
        return Palette::Settings::inkDisabled();
    // Left here are an open arrow and a closed one in a hovered row.
    return SettingsStyle::color(SettingsStyle::Tone::muted);
}

void DisclosureArrow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QSizeF size = Symbols::size(m_open ? u"chevron.down" : u"chevron.right", 10);
    QRectF box(QPointF(0, 0), size);
    box.moveCenter(QRectF(rect()).center());
    Symbols::draw(
        painter, m_open ? u"chevron.down" : u"chevron.right", box, color(), Symbols::Weight::semibold);
}

void DisclosureArrow::enterEvent(QEnterEvent* event)
{
    m_hovered = true;
    update();
    QAbstractButton::enterEvent(event);
}

void DisclosureArrow::leaveEvent(QEvent* event)
{
    m_hovered = false;
    update();
    QAbstractButton::leaveEvent(event);
}

} // namespace pinwick
