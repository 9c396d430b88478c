/*
 * Passes presses and losses from a concrete backend to the handlers added here. A press stops at
 * the first handler that takes it, while a loss goes to all of them.
 */
#include "settings/HotKeyBackend.h"

namespace pinwick {

int HotKeyBackend::addHandler(Handler handler)
{
    const int handle = nextHandle_++;
    handlers_.append({handle, std::move(handler)});
    return handle;
}

int HotKeyBackend::addLossHandler(LossHandler handler)
{
    const int handle = nextHandle_++;
    lossHandlers_.append({handle, std::move(handler)});
    return handle;
}

void HotKeyBackend::removeHandler(int handle)
{
    // Both lists draw handles from one counter, so a handle matches at most one entry across the
    // two.
    handlers_.removeIf([handle](const auto& entry) { return entry.first == handle; });
    lossHandlers_.removeIf([handle](const auto& entry) { return entry.first == handle; });
}

bool HotKeyBackend::pressed(quint32 id)
{
    // A handler may remove itself while it runs.
    const auto handlers = handlers_;
    for (const auto& [handle, handler] : handlers) {
        if (handler(id))
            return true;
    }
    return false;
}

void HotKeyBackend::lost(Registration registration, const HotKeyProblem& problem)
{
    // Works on a copy, so a handler may change the list during the loop.
    const auto handlers = lossHandlers_;
    for (const auto& [handle, handler] : handlers)
        handler(registration, problem);
}

} // namespace pinwick
