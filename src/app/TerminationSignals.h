#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class QSocketNotifier;

namespace pinwick {

// SIGTERM, SIGINT and SIGHUP brought to the main thread: the handler only writes the signal's number
// into a pipe, a notifier reads it there and calls the closure, which saves and quits as a quit from
// the menu does. A logout sends SIGHUP right after SIGTERM, and closing a terminal sends SIGHUP twice:
// a second signal within `bound` of the first waits for that save (the process ends by it only if the
// save has not let the process end by then); a signal after that ends the process at once, as by the
// signal.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds standardBound {5000};

    explicit TerminationSignals(
        std::function<void(int signal)> onSignal, std::chrono::milliseconds bound = standardBound);
    ~TerminationSignals() override; // back to the default actions

    bool isInstalled() const { return m_notifier != nullptr; }

private:
    void readSignals();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::thread m_watch; // ends the process once the bound is over and a second signal has come
};

} // namespace pinwick
