/*
 * Keeps the picker's rules and geometry free of widgets: moves and releases update the state and
 * return an effect for the view to carry out. A colour's index in allCases fixes its place, four
 * to a row, and the hit areas and rings are all derived from its circle.
 */
#include "card/ColorPicker.h"

#include <algorithm>

namespace pinwick {

namespace {

int indexOf(CardColor color)
{
    const auto& all = CardColors::allCases;
    return int(std::find(all.begin(), all.end(), color) - all.begin());
}

CardColor at(int column, int row)
{
    return CardColors::allCases[std::size_t(row * 4 + column)];
}

} // namespace

QString ColorPicker::label() const
{
    return CardColors::rawValue(hovered.value_or(focus.value_or(current)));
}

ColorPicker::Effect ColorPicker::move(int columns, int rows)
{
    if (!focus) {
        // The first arrow key only shows where the focus is.
        focus = current;
        return Redraw {};
    }
    const int index = indexOf(*focus);
    const int column = std::clamp(index % 4 + columns, 0, 3);
    // Columns and rows stop at the edges without wrapping. Up from index 6 (column 2, row 1) gives
    // row 0, index 2; right from index 3 stays there and returns Nothing.
    const int row = index / 4 + rows < 1 ? 0 : 1;
    const CardColor target = at(column, row);
    if (target == *focus)
        return Nothing {};
    focus = target;
    return Redraw {};
}

ColorPicker::Effect ColorPicker::release(std::optional<CardColor> over)
{
    // The press is forgotten wherever the button comes up; only a release over the pressed colour
    // picks it.
    const std::optional<CardColor> was = pressed;
    pressed.reset();
    if (over && over == was)
        return Pick {*over};
    return Nothing {};
}

QRectF ColorPicker::circle(CardColor color)
{
    const int i = indexOf(color);
    return QRectF(13 + 28 * (i % 4), 13 + 33 * (i / 4), 22, 22);
}

QRectF ColorPicker::hitArea(CardColor color)
{
    // Circles are 22 wide and 28 apart, so 3 on each side makes neighbours meet: 10 to 38, then 38
    // to 66. The rows meet likewise, with 5.5 above and below.
    return circle(color).adjusted(-3, -5.5, 3, 5.5);
}

QRectF ColorPicker::currentRing(CardColor color)
{
    return circle(color).adjusted(-3, -3, 3, 3);
}

QRectF ColorPicker::focusRing(CardColor color)
{
    return circle(color).adjusted(3.5, 3.5, -3.5, -3.5);
}

std::optional<CardColor> ColorPicker::colorAt(QPointF point)
{
    for (CardColor color : CardColors::allCases) {
        // Half-open, so a point on the line between two neighbours has one colour.
        const QRectF area = hitArea(color);
        if (point.x() >= area.left() && point.x() < area.right() && point.y() >= area.top()
            && point.y() < area.bottom())
            return color;
    }
    return std::nullopt;
}

} // namespace pinwick
