#pragma once

#include "card/ColorPicker.h"

#include <QWidget>

#include <functional>

namespace pinwick {

// The colour picker's content: eight circles in two rows of four, the card's
// colour ringed, the keyboard focus ringed in white, the name under them.
// Arrow keys move the focus, Return, Space or Enter pick, Escape closes; a
// press and release on the same circle picks it.
class ColorPickerView : public QWidget {
    Q_OBJECT

public:
    explicit ColorPickerView(ColorPicker picker, QWidget* parent = nullptr);

    std::function<void(CardColor)> onPick = [](CardColor) {};
    std::function<void()> onClose = [] {};

    const ColorPicker& picker() const { return m_picker; }
    static std::optional<CardColor> colorAt(QPointF point) { return ColorPicker::colorAt(point); }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void carryOut(const ColorPicker::Effect& effect);
    void hover(std::optional<CardColor> color);

    ColorPicker m_picker;
};

} // namespace pinwick
