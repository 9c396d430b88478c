#pragma once

#include "settings/HotKeyProblem.h"
#include "settings/Shortcut.h"

#include <QList>

#include <functional>
#include <variant>

namespace pinwick {

// What grabs global key combinations for HotKey. The X11 one lives with the windows;
// tests use a fake.
class HotKeyBackend {
public:
    using Registration = quint64;
    using Claim = std::variant<Registration, HotKeyProblem>;
    // Told the id of each press; answers whether it took the press.
    using Handler = std::function<bool(quint32 id)>;
    // Told that a registration is gone, and why (another program took the combination).
    using LossHandler = std::function<void(Registration registration, const HotKeyProblem& problem)>;

    virtual ~HotKeyBackend() = default;

    // Grabs the combination for the id, all or nothing.
    virtual Claim claim(const Shortcut& shortcut, quint32 id) = 0;
    virtual void release(Registration registration) = 0;

    int addHandler(Handler handler);
    int addLossHandler(LossHandler handler);
    // Either kind.
    void removeHandler(int handle);

protected:
    // One call per physical press of a claimed combination, on the main thread.
    // Handlers are asked in the order they were added until one takes the press.
    bool pressed(quint32 id);
    // On the main thread: a registration the backend could not keep.
    void lost(Registration registration, const HotKeyProblem& problem);

private:
    QList<std::pair<int, Handler>> handlers_;
    QList<std::pair<int, LossHandler>> lossHandlers_;
    int nextHandle_ = 1;
};

} // namespace pinwick
