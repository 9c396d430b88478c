#pragma once

#include "settings/HotKeyBackend.h"
#include "settings/HotKeyProblem.h"
#include "settings/Preferences.h"
#include "settings/Shortcut.h"

#include <functional>
#include <memory>
#include <optional>

namespace pinwick {

// The one global shortcut that hides or shows every card from any application.
// It keeps the registration with the backend and why the last claim failed.
class HotKey {
public:
    using Problem = HotKeyProblem;
    using Registration = HotKeyBackend::Registration;

    // Takes the stored shortcut; registers nothing yet, but listens for presses.
    HotKey(Preferences preferences, std::function<void()> action, std::shared_ptr<HotKeyBackend> backend);
    ~HotKey();
    HotKey(const HotKey&) = delete;
    HotKey& operator=(const HotKey&) = delete;

    const Shortcut& shortcut() const { return shortcut_; }
    const std::optional<Problem>& problem() const { return problem_; }
    quint32 id() const { return id_; }
    bool isRegistered() const { return registration_.has_value(); }

    HotKeyBackend::Claim claim(const Shortcut& shortcut, quint32 id) const;

    // Claims the current shortcut when nothing is registered: at start-up, and when the
    // shortcut pane gives back what it released for recording. A failure is kept in problem.
    void claimCurrent();
    // Gives up the registration (the pane records the next keys); whether there was one.
    bool unregister();

    // Switches to another shortcut. On failure the old registration keeps working and
    // nothing is stored; the problem is given back.
    std::optional<Problem> choose(const Shortcut& shortcut);

private:
    Shortcut shortcut_;
    std::optional<Problem> problem_;
    quint32 id_;
    Preferences preferences_;
    std::function<void()> action_;
    std::shared_ptr<HotKeyBackend> backend_;
    std::optional<Registration> registration_;
    int handler_ = 0;
    int lossHandler_ = 0;
};

} // namespace pinwick
