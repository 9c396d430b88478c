#pragma once

#include "model/Grid.h"
#include "stack/SpreadPicker.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace pinwick {

class SpreadFooterButton;
class SpreadPickerView;

// Where the picker's cells and buttons sit, in the view's coordinates (origin
// at the top left): cells of 44 × 32 points with gaps of 5 and margins of 12.
namespace SpreadPickerLayout {
inline constexpr double margin = 12;
inline constexpr double cellWidth = 44;
inline constexpr double cellHeight = 32;
inline constexpr double pitchX = 49;
inline constexpr double pitchY = 37;
// The footer buttons' faces start 8 points below the grid.
inline constexpr double footerTop = 163;

QRectF cellRect(Slot slot);
double gridWidth(GridShape shape);
// The cell whose face or the gap to its right or below holds the point; none
// in the margins and the footer.
std::optional<Slot> cellAt(QPointF point, GridShape shape);
// The nearest cell, also for a point outside the grid.
Slot clamped(QPointF point, GridShape shape);
// 264 wide for the standard grid and 215 for the bigger one.
QSizeF contentSize(GridShape shape);
} // namespace SpreadPickerLayout

// One cell as assistive technology sees it: a check box (the stack's own cell
// a button). Mouse input passes through to the view.
class SpreadPickerCell : public QAbstractButton {
    Q_OBJECT
public:
    SpreadPickerCell(Slot cell, SpreadPickerView* owner);
    Slot cell() const { return m_cell; }
    // Reads the texts and state from the owner's picker.
    void refresh();

protected:
    void paintEvent(QPaintEvent*) override { }

private:
    Slot m_cell;
    QPointer<SpreadPickerView> m_owner;
};

// The spread picker's map of the grid with its launch and Clear buttons. It
// turns presses, drags, keys and accessibility presses into the picker's
// operations and carries out their effects.
class SpreadPickerView : public QWidget {
    Q_OBJECT
public:
    explicit SpreadPickerView(const SpreadPicker& picker, QWidget* parent = nullptr);

    SpreadPicker picker;
    std::function<void(const SpreadPickerAction&)> onAction = [](const SpreadPickerAction&) {};
    std::function<void()> onClose = [] {};
    std::function<void()> onBeep;
    std::function<void(const QString&)> announce = [](const QString&) {};

    SpreadFooterButton* launchButton() const { return m_launch; }
    SpreadFooterButton* clearButton() const { return m_clear; }
    const QList<SpreadPickerCell*>& cellElements() const { return m_cells; }

    static double footerHeight();

    // Refreshes the texts, the buttons and the drawing from the picker.
    void refresh();
    void apply(const SpreadPicker::Effect& effect);
    void launchPressed();
    void clearPressed();

    QSize sizeHint() const override;

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void beep();
    void layOutFooter();

    QList<SpreadPickerCell*> m_cells;
    SpreadFooterButton* m_clear = nullptr;
    SpreadFooterButton* m_launch = nullptr;
    bool m_pressed = false;
};

} // namespace pinwick
