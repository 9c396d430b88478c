/*
 * Ties one stored shortcut to an action through a shared backend. The constructor only adds
 * handlers; claimCurrent() or choose() makes the registration, and a loss reported by the backend
 * clears it again.
 */
#include "settings/HotKey.h"

#include <atomic>

namespace pinwick {

namespace {
// Incremented before use, so ids start at 1 and differ between instances.
std::atomic<quint32> lastId {0};
}

// shortcut_ is declared before preferences_, so it is read before the parameter is moved from.
HotKey::HotKey(Preferences preferences, std::function<void()> action, std::shared_ptr<HotKeyBackend> backend)
    : shortcut_(preferences.shortcut())
    , id_(++lastId)
    , preferences_(std::move(preferences))
    , action_(std::move(action))
    , backend_(std::move(backend))
{
    handler_ = backend_->addHandler([this](quint32 id) {
        if (id != id_)
            return false;
        if (action_)
            action_();
        return true;
    });
    // Lost as a claim at start-up fails: no shortcut, and the problem says why.
    lossHandler_ = backend_->addLossHandler([this](Registration registration, const Problem& problem) {
        // Every instance on the backend hears of each loss; only the holder of that registration
        // reacts.
        if (registration_ != registration)
            return;
        registration_.reset();
        problem_ = problem;
    });
}

HotKey::~HotKey()
{
    unregister();
    // The handlers capture this, and the shared backend may outlive this object.
    backend_->removeHandler(handler_);
    backend_->removeHandler(lossHandler_);
}

HotKeyBackend::Claim HotKey::claim(const Shortcut& shortcut, quint32 id) const
{
    return backend_->claim(shortcut, id);
}

void HotKey::claimCurrent()
{
    if (registration_)
        return;
    const HotKeyBackend::Claim result = claim(shortcut_, id_);
    if (const auto* registration = std::get_if<Registration>(&result)) {
        registration_ = *registration;
        problem_.reset();
    } else {
        problem_ = std::get<Problem>(result);
    }
}

bool HotKey::unregister()
{
    if (!registration_)
        return false;
    backend_->release(*registration_);
    registration_.reset();
    return true;
}

std::optional<HotKey::Problem> HotKey::choose(const Shortcut& shortcut)
{
    // With nothing registered, even the same shortcut is claimed again.
    if (shortcut == shortcut_ && registration_)
        return std::nullopt;
    // The new claim comes before the old release, so a failure leaves the old one untouched.
    const HotKeyBackend::Claim result = claim(shortcut, id_);
    if (const auto* problem = std::get_if<Problem>(&result))
        return *problem;
    unregister();
    registration_ = std::get<Registration>(result);
    shortcut_ = shortcut;
    problem_.reset();
    preferences_.setShortcut(shortcut);
    return std::nullopt;
}

} // namespace pinwick
