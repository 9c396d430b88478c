#include "platform/x11/KeyHold.h"

#include <QTimer>

#include <chrono>
#include <utility>

namespace pinwick::x11::KeyHold {

namespace {

// However long the window takes, the keyboard never stays frozen longer than this.
constexpr std::chrono::milliseconds longest {2000};

bool handling = false;
bool asked = false;
std::function<void()> waiting;
// Which hold a deadline belongs to: a later press's hold ends on its own deadline.
unsigned holds = 0;

} // namespace

void ask()
{
    if (handling)
        asked = true;
}

void release()
{
    if (std::function<void()> thaw = std::exchange(waiting, {}))
        thaw();
}

void pressed(const std::function<void()>& handle, std::function<void()> thaw)
{
    release();
    handling = true;
    asked = false;
    handle();
    handling = false;
    if (!std::exchange(asked, false)) {
        thaw();
        return;
    }
    waiting = std::move(thaw);
    const unsigned hold = ++holds;
    QTimer::singleShot(longest, [hold] {
        if (hold == holds)
            release();
    });
}

} // namespace pinwick::x11::KeyHold
