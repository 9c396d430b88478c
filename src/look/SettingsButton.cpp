/*
 * Measures, hit-tests and paints one button whose look is fixed at construction. Three nested
 * rectangles drive it: the frame, the drawn control inside it, and the target that decides clicks
 * and hover. Mouse events only update the hover flag and ask for a repaint; paintEvent then picks
 * the drawing method for the look and reads the enabled, pressed, checked and hover states afresh.
 * Segments are the exception to this independence, since each looks at its siblings to draw the
 * group's focus ring.
 */
#include "look/SettingsButton.h"

#include "ink/Palette.h"
#include "look/ContrastSetting.h"
#include "look/SettingsFocusRing.h"
#include "look/SettingsStyle.h"
#include "platform/Symbols.h"

#include <QEnterEvent>
#include <QFontMetrics>
#include <QPainter>

#include <cmath>

namespace pinwick {

namespace {

using SettingsStyle::inset;
using SettingsStyle::TextRole;
namespace Colors = Palette::Settings;

QFont lookFont(SettingsButton::Look look)
{
    QFont font;
    switch (look) {
    case SettingsButton::Look::link:
        return SettingsStyle::font(TextRole::caption);
    case SettingsButton::Look::checkbox:
        return SettingsStyle::font(TextRole::body);
    case SettingsButton::Look::segmentLeading:
    case SettingsButton::Look::segmentTrailing:
        // Segments are measured in this role although one that is off is drawn in the body role,
        // so the width does not depend on which is on.
        return SettingsStyle::font(TextRole::term);
    default:
        return SettingsStyle::font(TextRole::label);
    }
}

// A frame drawn inside the rectangle, width points wide.
void frameInside(QPainter& painter, const QRect& r, int width, const QColor& color)
{
    painter.fillRect(QRect(r.left(), r.top(), r.width(), width), color);
    painter.fillRect(QRect(r.left(), r.bottom() - width + 1, r.width(), width), color);
    painter.fillRect(QRect(r.left(), r.top(), width, r.height()), color);
    painter.fillRect(QRect(r.right() - width + 1, r.top(), width, r.height()), color);
}

// The ring: the control grown by 3, stroked 2 wide on that line.
void strokeRing(QPainter& painter, const QRect& control)
{
    // The band lies between 2 and 4 points outside the control, leaving a gap of 2. It therefore
    // needs the full inset around the control; anything less would clip it.
    frameInside(painter, control.adjusted(-4, -4, 4, 4), 2, Colors::ink());
}

QColor greyEdge()
{
    // Asks the setting at each paint, so a change shows at the next redraw.
    return ContrastSetting::instance().isIncreased() ? Colors::ink() : QColor(127, 138, 133);
}

} // namespace

SettingsButton::SettingsButton(Look look, const QString& title, QWidget* parent)
    : QAbstractButton(parent)
    , look_(look)
{
    setText(title);
    setFont(lookFont(look));
    setFocusPolicy(Qt::StrongFocus);
    // Without tracking, moves arrive only while a button is held, and hover could not follow the
    // pointer across the edge of targetRect.
    setMouseTracking(true);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    SettingsStyle::setVerticalInset(this, inset);
    if (look == Look::checkbox || isSegment())
        setCheckable(true);
    // Qt applies auto-exclusion among buttons with the same parent, so the segments of a group
    // must share one, and separate groups must not.
    if (isSegment())
        setAutoExclusive(true);
}

void SettingsButton::setSymbol(const QString& name)
{
    symbol_ = name;
    // In the button and primary looks a symbol widens the control by 22, so the layout has to ask
    // for the size again as well as repaint.
    updateGeometry();
    update();
}

void SettingsButton::setMinimumControlWidth(int width)
{
    minimumControlWidth_ = width;
    updateGeometry();
}

// Rounds the title's width up so that it is never cut: a title of 40.2 counts as 41, making a
// button 65 wide, or 87 with a symbol. A recorder stays at least 120 wide and a segment at least
// 72, so short titles do not shrink them.
QSize SettingsButton::controlSize(const QString& title) const
{
    const QFontMetricsF metrics(lookFont(look_));
    const int w = int(std::ceil(metrics.horizontalAdvance(title)));
    QSize size;
    switch (look_) {
    case Look::button:
    case Look::primary:
        size = {symbol_.isEmpty() ? w + 24 : w + 46, 28};
        break;
    case Look::link:
        size = {w, 16};
        break;
    case Look::checkbox:
        size = {w + 24, 20};
        break;
    case Look::recorder:
        size = {std::max(w + 24, 120), 28};
        break;
    case Look::segmentLeading:
    case Look::segmentTrailing:
        size = {std::max(w + 24, 72), 28};
        break;
    }
    // Applied last, so the minimum holds for every look.
    size.setWidth(std::max(size.width(), minimumControlWidth_));
    return size;
}

QSize SettingsButton::sizeHint() const
{
    // Adds the insets that controlRect() takes off again; the two must stay in step.
    return controlSize(text()) + QSize(2 * inset, 2 * inset);
}

QRect SettingsButton::controlRect() const
{
    return rect().adjusted(inset, inset, -inset, -inset);
}

// Grows a small control to 24 evenly about its middle, with an odd point going right or down: a
// width of 19 gains 2 on the left and 3 on the right. A link 16 high gains 4 above and 4 below,
// which just fills its frame.
QRect SettingsButton::targetRect() const
{
    QRect r = controlRect();
    if (r.width() < 24) {
        const int grow = 24 - r.width();
        r.adjust(-grow / 2, 0, grow - grow / 2, 0);
    }
    if (r.height() < 24) {
        const int grow = 24 - r.height();
        r.adjust(0, -grow / 2, 0, grow - grow / 2);
    }
    return r;
}

bool SettingsButton::hitButton(const QPoint& pos) const
{
    return targetRect().contains(pos);
}

void SettingsButton::setHovered(bool hovered)
{
    // Mouse moves come in streams; only a real change is worth a repaint.
    if (hovered == isHovered_)
        return;
    isHovered_ = hovered;
    update();
}

void SettingsButton::enterEvent(QEnterEvent* event)
{
    // Being inside the widget is not enough, because around a large control the margin for the
    // ring does not count as the target.
    setHovered(targetRect().contains(event->position().toPoint()));
    QAbstractButton::enterEvent(event);
}

void SettingsButton::leaveEvent(QEvent* event)
{
    setHovered(false);
    QAbstractButton::leaveEvent(event);
}

void SettingsButton::mouseMoveEvent(QMouseEvent* event)
{
    setHovered(targetRect().contains(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void SettingsButton::hideEvent(QHideEvent* event)
{
    QAbstractButton::hideEvent(event);
    // Clears the flag without relying on a leave event, so a button shown again does not start out
    // hovered.
    setHovered(false);
}

void SettingsButton::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::EnabledChange)
        update();
}

void SettingsButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QRect r = controlRect();
    switch (look_) {
    case Look::button:
        drawButton(painter, r);
        break;
    case Look::primary:
        drawPrimary(painter, r);
        break;
    case Look::link:
        drawLink(painter, r);
        break;
    case Look::checkbox:
        drawCheckbox(painter, r);
        break;
    case Look::segmentLeading:
    case Look::segmentTrailing:
        drawSegment(painter, r);
        // Returns at once because drawSegment has already dealt with the ring for the whole group;
        // the code below would ring the focused segment even when another is on.
        return;
    case Look::recorder:
        drawRecorder(painter, r);
        break;
    }
    if (isEnabled() && SettingsFocusRing::shows(this))
        strokeRing(painter, r);
}

void SettingsButton::drawContent(QPainter& painter, const QRect& r, const QColor& color)
{
    painter.setPen(color);
    painter.setFont(font());
    if (symbol_.isEmpty()) {
        painter.drawText(r, Qt::AlignCenter, text());
        return;
    }
    // Symbol and title are centred as one block: 14 for the symbol, a gap of 8, then the title.
    // With a title of 41 in a control 87 wide starting at 4, the block is 63 wide and starts at
    // 16, leaving 12 on either side.
    const int w = int(std::ceil(QFontMetricsF(font()).horizontalAdvance(text())));
    const int x0 = int(std::lround(r.center().x() + 0.5 - (w + 22) / 2.0));
    Symbols::draw(painter, symbol_, QRectF(x0, r.center().y() + 0.5 - 7, 14, 14), color);
    // QRect::right() is the last point inside, hence the + 1 that lets the title reach the
    // control's edge.
    painter.drawText(QRect(x0 + 22, r.top(), r.right() - x0 - 22 + 1, r.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text());
}

void SettingsButton::drawButton(QPainter& painter, const QRect& r)
{
    QColor fill = Colors::canvas(), edge = Colors::ink(), content = Colors::ink();
    // The order ranks the states: disabled beats pressed, and pressed beats hover.
    if (!isEnabled()) {
        edge = content = Colors::inkDisabled();
    } else if (isDown()) {
        fill = Colors::inverse();
        content = Colors::inkInverse();
    } else if (isHovered_) {
        fill = Colors::wash();
    }
    painter.fillRect(r, fill);
    frameInside(painter, r, 1, edge);
    drawContent(painter, r, content);
}

void SettingsButton::drawPrimary(QPainter& painter, const QRect& r)
{
    QColor fill = Colors::inverse(), content = Colors::inkInverse();
    if (!isEnabled()) {
        fill = Colors::inkDisabled();
        content = Colors::canvas();
    } else if (isDown() || isHovered_) {
        fill = Colors::inverseRaised();
    }
    painter.fillRect(r, fill);
    drawContent(painter, r, content);
}

void SettingsButton::drawLink(QPainter& painter, const QRect& r)
{
    // Underlines a copy, so the widget's own font stays as it is.
    QFont underlined = font();
    underlined.setUnderline(true);
    painter.setFont(underlined);
    painter.setPen(isEnabled() ? Colors::ink() : Colors::inkDisabled());
    painter.drawText(r, Qt::AlignCenter, text());
}

void SettingsButton::drawCheckbox(QPainter& painter, const QRect& r)
{
    const bool enabled = isEnabled();
    // Centres the box in the row: in a control 20 high starting at 4, center().y() is 13, so the
    // box starts at 6 with 2 points above and 2 below.
    const QRect box(r.left(), r.center().y() + 1 - 8, 16, 16);
    if (isChecked()) {
        painter.fillRect(box, enabled ? Colors::inverse() : Colors::inkDisabled());
        Symbols::draw(painter, u"checkmark", QRectF(box).adjusted(2.5, 2.5, -2.5, -2.5),
            enabled ? Colors::inkInverse() : Colors::canvas(), Symbols::Weight::semibold);
    } else {
        painter.fillRect(box, enabled && isDown() ? Colors::wash() : Colors::canvas());
        // The frame thickens inwards on hover, so the box keeps its size.
        frameInside(
            painter, box, enabled && isHovered_ ? 2 : 1, enabled ? Colors::ink() : Colors::inkDisabled());
    }
    painter.setFont(font());
    painter.setPen(enabled ? Colors::ink() : Colors::inkDisabled());
    // The title starts 24 from the left, 16 for the box and 8 for the gap, matching the 24 that
    // controlSize adds.
    painter.drawText(QRect(box.right() + 1 + 8, r.top(), r.right() - box.right() - 8, r.height()),
        Qt::AlignLeft | Qt::AlignVCenter, text());
}

void SettingsButton::drawSegment(QPainter& painter, const QRect& r)
{
    const bool enabled = isEnabled();
    const bool on = isChecked();
    QColor fill = Colors::canvas();
    QColor titleColor = Colors::ink();
    TextRole role = on ? TextRole::term : TextRole::body;
    if (enabled && on) {
        fill = Colors::inverse();
        titleColor = Colors::inkInverse();
    } else if (enabled && (isHovered_ || isDown())) {
        fill = Colors::wash();
    } else if (!enabled && on) {
        fill = Colors::inkDisabled();
        titleColor = Colors::canvas();
    } else if (!enabled) {
        titleColor = Colors::inkDisabled();
    }
    painter.fillRect(r, fill);
    const QColor edge = enabled ? Colors::ink() : Colors::inkDisabled();
    painter.fillRect(QRect(r.left(), r.top(), r.width(), 1), edge);
    painter.fillRect(QRect(r.left(), r.bottom(), r.width(), 1), edge);
    // Each segment draws its right edge and only the leading one its left, so neighbours share a
    // single line.
    painter.fillRect(QRect(r.right(), r.top(), 1, r.height()), edge);
    if (look_ == Look::segmentLeading)
        painter.fillRect(QRect(r.left(), r.top(), 1, r.height()), edge);
    painter.setFont(SettingsStyle::font(role));
    painter.setPen(titleColor);
    painter.drawText(r, Qt::AlignCenter, text());

    if (!enabled)
        return;
    // The group shows one ring, around the segment that is on, while any of it has the focus.
    QList<SettingsButton*> group;
    if (parentWidget()) {
        // The search runs over the parent's children and so finds this segment too. Any other
        // segment under the same parent counts as part of the group.
        for (QObject* child : parentWidget()->children()) {
            if (auto* button = qobject_cast<SettingsButton*>(child); button && button->isSegment())
                group << button;
        }
    }
    bool focused = SettingsFocusRing::shows(this);
    for (SettingsButton* sibling : group)
        focused = focused || SettingsFocusRing::shows(sibling);
    if (!focused)
        return;
    if (on) {
        strokeRing(painter, r);
        return;
    }
    for (SettingsButton* sibling : group) {
        if (sibling->isChecked()) {
            // The ring reaches 4 points beyond its control, into the neighbour's, whose own fill
            // would cover it. So each neighbour paints it too, shifted into its own coordinates;
            // the part outside its frame is clipped away.
            strokeRing(painter, sibling->controlRect().translated(sibling->pos() - pos()));
            return;
        }
    }
}

void SettingsButton::drawRecorder(QPainter& painter, const QRect& r)
{
    // The base class answers false, so the recording look appears only in a subclass that
    // overrides this. It ignores hover.
    if (isRecording()) {
        painter.fillRect(r, Colors::inverse());
        painter.setPen(Colors::inkInverse());
    } else {
        painter.fillRect(r, isHovered_ ? Colors::wash() : Colors::surface());
        frameInside(painter, r, 1, greyEdge());
        painter.setPen(Colors::ink());
    }
    painter.setFont(font());
    painter.drawText(r, Qt::AlignCenter, text());
}

} // namespace pinwick
