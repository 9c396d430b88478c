#pragma once

#include <QString>

#include <functional>

namespace pinwick {

// Speaks a short status to assistive technology. Passed in as a closure
// everywhere, so tests record what would be said.
using Announce = std::function<void(const QString&)>;

namespace Announcer {

// Best effort: Qt has no announcement event, so the text goes out as an alert
// of a hidden accessible label; Qt passes it on only while assistive technology listens.
void post(const QString& text);
Announce standard();
// Says nothing.
Announce silent();

} // namespace Announcer

} // namespace pinwick
