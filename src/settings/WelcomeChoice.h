#pragma once

namespace pinwick {

// The welcome window button the user pressed.
enum class WelcomeChoice { start, skip, proceed };

} // namespace pinwick
