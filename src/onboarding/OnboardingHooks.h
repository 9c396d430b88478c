#pragma once

#include "settings/Launch.h"
#include "settings/TourStart.h"
#include "settings/WelcomeKind.h"

#include <functional>

namespace pinwick {

// The welcome window, the tour and the lessons, as far as the menus and the start-up need them.
// Every hook may be empty: then there is no welcome window and no tour.
struct OnboardingHooks {
    std::function<void(WelcomeKind, Launch::WelcomeHandler)> showWelcome;
    std::function<bool()> welcomeUp;
    std::function<void()> raiseWelcome;
    std::function<bool()> hasTour;
    std::function<bool()> tourRunning;
    std::function<bool()> tourOnLastPage;
    std::function<void(TourStart)> beginTour;
    std::function<void()> tourOpenLessons;
    std::function<void()> presentLessons;
};

} // namespace pinwick
