#pragma once

#include "model/CardColor.h"
#include "model/CardID.h"
#include "model/Desk.h"
#include "platform/Popover.h"

#include <QWidget>

#include <functional>
#include <optional>

class QMouseEvent;

namespace pinwick {

class ColorPickerView;

// The place on a card that opens its colour picker: the stripe of a desktop
// card, the dot after the title on the stack's page. A click opens the
// picker; a press that closes an open picker does not open it again; on a
// desktop card the same press may drag the window instead.
class ColorTarget : public QWidget {
    Q_OBJECT

public:
    struct Card {
        CardID id;
        CardColor color;
        friend bool operator==(const Card&, const Card&) = default;
    };

    // `opens`: the side the picker opens on (right of a desktop card's
    // stripe, below the stack page's dot).
    ColorTarget(Popover::Edge opens, std::function<void(const Command&)> send, QWidget* parent = nullptr);
    ~ColorTarget() override;

    // At the start of every press.
    std::function<void()> onPress = [] {};
    // Offered each press: true when a window drag took it. A press that
    // stays a click comes back as a replayed press, for which
    // `isReplayedClick` is true.
    std::function<bool(QMouseEvent*)> dragIfMoved = [](QMouseEvent*) { return false; };
    std::function<bool()> isReplayedClick = [] { return false; };

    // The card whose colour the picker changes; none hides the target.
    void show(const std::optional<Card>& card);
    const std::optional<Card>& card() const { return m_card; }

    bool isOpen() const;
    void closePicker();
    Popover* popover() const { return m_popover; }
    // The open picker's content; none while closed.
    ColorPickerView* pickerView() const;

    // Opens the picker pointing at a height of the target (y-down, in its own
    // coordinates), or at its middle. False without a card.
    bool openPicker(std::optional<qreal> height = std::nullopt);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    Popover::Edge m_opens;
    std::function<void(const Command&)> m_send;
    std::optional<Card> m_card;
    Popover* m_popover = nullptr;
    bool m_pressClosed = false;
};

} // namespace pinwick
