#pragma once

#include "card/ActionButton.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class QParallelAnimationGroup;

namespace pinwick {

// The row of buttons in a card's top right corner. They fade in while the
// pointer is over the card (`shown`); one `resting` button (a spread-set
// member's mark) may stay while the others are hidden. Hidden buttons take no
// clicks: those reach the card's text beneath.
class HoverButtons : public QWidget {
    Q_OBJECT

public:
    explicit HoverButtons(QWidget* parent = nullptr);
    ~HoverButtons() override;

    static constexpr int spacing = 6;
    static constexpr int fadeMilliseconds = 150;

    // Adds a button at the end of the row, at the alpha the row's state gives.
    void addButton(ActionButton* button);
    const QList<ActionButton*>& buttons() const { return m_buttons; }

    bool shown() const { return m_shown; }
    void setShown(bool shown);
    ActionButton* resting() const { return m_resting; }
    void setResting(ActionButton* button);

    // Animates every button to its visibility.
    void fade();
    bool isFading() const;

    // The button a press at a point (in the parent's coordinates) reaches, or
    // none where only hidden buttons lie.
    QWidget* hitTest(QPoint point) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    bool visible(const ActionButton* button) const;
    void updateHitArea(bool withFading);

    QList<ActionButton*> m_buttons;
    bool m_shown = false;
    QPointer<ActionButton> m_resting;
    QPointer<QParallelAnimationGroup> m_fade;
};

} // namespace pinwick
