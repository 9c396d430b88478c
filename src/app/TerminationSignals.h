#pragma once

#include <QObject>

#include <functional>
#include <memory>

class QSocketNotifier;

namespace pinwick {

// SIGTERM, SIGINT and SIGHUP brought to the main thread: the handler only writes the signal's number
// into a pipe, a notifier reads it there and calls the closure, which saves and quits as a quit from
// the menu does. A second signal while that runs ends the process at once, as by the signal.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignals(std::function<void(int signal)> onSignal);
    ~TerminationSignals() override; // back to the default actions

    bool isInstalled() const { return m_notifier != nullptr; }

private:
    void readSignals();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace pinwick
