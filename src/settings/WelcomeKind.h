#pragma once

namespace pinwick {

// Which buttons the welcome window offers, and where a tour after it starts.
enum class WelcomeKind { fullTour, endOnly, noTour };

} // namespace pinwick
