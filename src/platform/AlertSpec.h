#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pinwick {

// An alert as a value: what the user is asked, built by the code that needs
// the answer and shown by whoever holds the present closure (tests record it).
struct AlertSpec {
    enum class Style { warning, informational, critical };

    Style style = Style::warning;
    QString message;
    QString informative;
    // In order, the first one the default. Empty: one standard "OK" button.
    QStringList buttons;
    // The button that destroys something (drawn as such where the style can).
    std::optional<int> destructive;
    // The button Escape or closing the alert chooses; without one, the last button.
    std::optional<int> cancel;

    friend bool operator==(const AlertSpec&, const AlertSpec&) = default;
};

// The answer: the index of the chosen button in AlertSpec::buttons (0 for the
// standard button).
using AlertResponse = int;

} // namespace pinwick
