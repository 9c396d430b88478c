#pragma once

#include "model/CardColor.h"

#include <QRectF>
#include <QString>

#include <optional>
#include <variant>

namespace pinwick {

// The colour picker's state: the eight colours in two rows of four, the
// card's colour ringed, a keyboard focus that appears with the first arrow
// key, the hovered and pressed colours. Its rules answer with what the view
// should do.
struct ColorPicker {
    struct Pick {
        CardColor color;
        friend bool operator==(const Pick&, const Pick&) = default;
    };
    struct Nothing {
        friend bool operator==(Nothing, Nothing) = default;
    };
    struct Redraw {
        friend bool operator==(Redraw, Redraw) = default;
    };
    struct Close {
        friend bool operator==(Close, Close) = default;
    };
    using Effect = std::variant<Pick, Nothing, Redraw, Close>;

    CardColor current = CardColor::clay;
    std::optional<CardColor> focus;
    std::optional<CardColor> hovered;
    std::optional<CardColor> pressed;

    // The name under the circles: hovered, else focused, else current.
    QString label() const;
    Effect move(int columns, int rows);
    Effect release(std::optional<CardColor> over);
    // Return, Space or Enter.
    Effect confirm() const { return Pick {focus.value_or(current)}; }

    friend bool operator==(const ColorPicker&, const ColorPicker&) = default;

    // Geometry in the view's y-down coordinates, in points.
    static constexpr qreal width = 132;
    static constexpr qreal height = 107;
    static constexpr qreal labelCentreY = 89;
    static QRectF circle(CardColor color);
    static QRectF hitArea(CardColor color);
    static QRectF currentRing(CardColor color);
    static QRectF focusRing(CardColor color);
    // The first colour whose hit area holds the point.
    static std::optional<CardColor> colorAt(QPointF point);
};

} // namespace pinwick
