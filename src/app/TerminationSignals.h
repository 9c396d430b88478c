#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

class QSocketNotifier;

namespace pinwick {

// SIGTERM, SIGINT and SIGHUP taken by a thread of their own, which waits for nothing else: a main thread
// stuck in a save on a notes folder that stopped answering can hold none of them back. That thread hands
// the first to the main thread's event loop, whose closure saves and quits as a quit from the menu does.
// A logout sends SIGHUP right after SIGTERM, and closing a terminal sends SIGHUP twice: a second signal
// within `bound` of the first waits for that save (the process ends by it only if the save has not let
// the process end by then); a signal after that ends the process at once, as by the signal.
class TerminationSignals : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds standardBound {5000};

    // Blocks the three signals in the calling thread, so that every thread made after it leaves them
    // to the watch: called before Qt makes any thread. Until an instance watches, they wait.
    static void holdBack();

    explicit TerminationSignals(
        std::function<void(int signal)> onSignal, std::chrono::milliseconds bound = standardBound);
    ~TerminationSignals() override; // back to the default actions, in the calling thread too

    bool isInstalled() const { return m_notifier != nullptr; }

private:
    void readSignals();

    std::function<void(int)> m_onSignal;
    std::unique_ptr<QSocketNotifier> m_notifier;
    std::thread m_watch; // takes the signals; ends the process once the bound is over and a second came
};

} // namespace pinwick
