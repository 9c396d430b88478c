#pragma once

#include "look/SettingsButton.h"
#include "store/Pile.h"

namespace pinwick {

// A button that moves the ticked cards to one place. The Trash's reads "Delete".
class DestinationButton : public SettingsButton {
    Q_OBJECT
public:
    explicit DestinationButton(const Location& destination, QWidget* parent = nullptr);

    const Location& destination() const { return m_destination; }

    static QString title(const Location& destination);

private:
    Location m_destination;
};

} // namespace pinwick
