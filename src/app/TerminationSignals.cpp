#include "app/TerminationSignals.h"

#include <QSocketNotifier>

#include <array>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <unistd.h>

namespace pinwick {

namespace {

constexpr std::array handled {SIGTERM, SIGINT, SIGHUP};

int pipeEnds[2] = {-1, -1}; // to the main thread
int watchEnds[2] = {-1, -1}; // to the watch thread; a 0 byte tells it to stop
constexpr unsigned char stopWatching = 0;

// Nanoseconds on the monotonic clock; 0 until the first signal.
std::atomic<long long> firstAt {0};
std::atomic<int> insisted {0}; // the latest signal after the first, 0 before one
std::atomic<long long> boundNanoseconds {0};
static_assert(std::atomic<long long>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

// clock_gettime is async-signal-safe.
long long now()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    // Never 0: that means "no signal yet".
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec + 1;
}

// Ends the process by the signal, as its default action would; from the handler or the watch thread.
[[noreturn]] void endBy(int signal)
{
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    // Inside the handler the signal is blocked until it returns: let it through now.
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void tell(int end, int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(end, &number, 1);
}

// Only async-signal-safe calls here.
void handler(int signal)
{
    const int saved = errno;
    long long none = 0;
    const long long at = now();
    if (firstAt.compare_exchange_strong(none, at)) {
        tell(pipeEnds[1], signal);
        tell(watchEnds[1], signal);
    } else if (at - none >= boundNanoseconds.load()) {
        // The save had its time: the user or the session insists, so end now.
        endBy(signal);
    } else {
        // The save the first asked for may be under way: it ends the process, or the watch does at
        // the bound.
        insisted.store(signal);
        tell(watchEnds[1], signal);
    }
    errno = saved;
}

void watch()
{
    pollfd wait {watchEnds[0], POLLIN, 0};
    for (;;) {
        int timeout = -1;
        if (const long long at = firstAt.load()) {
            const long long left = at + boundNanoseconds.load() - now();
            if (left > 0) {
                timeout = static_cast<int>((left + 999'999) / 1'000'000);
            } else if (const int signal = insisted.load()) {
                endBy(signal);
            }
            // Past the bound a signal ends the process itself; one that found the bound not yet over
            // as it came wakes this wait.
        }
        if (::poll(&wait, 1, timeout) <= 0)
            continue;
        unsigned char number = 0;
        while (::read(watchEnds[0], &number, 1) == 1) {
            if (number == stopWatching)
                return;
        }
    }
}

} // namespace

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, std::chrono::milliseconds bound)
    : m_onSignal(std::move(onSignal))
{
    if (pipeEnds[0] >= 0 || ::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0)
        return; // one per process
    if (::pipe2(watchEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    firstAt = 0;
    insisted = 0;
    boundNanoseconds = std::chrono::nanoseconds(bound).count();
    // The handler never runs on the watch thread: it only unblocks the signal it ends the process by.
    sigset_t ours;
    sigset_t was;
    sigemptyset(&ours);
    for (const int signal : handled)
        sigaddset(&ours, signal);
    ::pthread_sigmask(SIG_BLOCK, &ours, &was);
    m_watch = std::thread(watch);
    ::pthread_sigmask(SIG_SETMASK, &was, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    struct sigaction action { };
    action.sa_handler = handler;
    // One handler at a time on a thread: the first signal is recorded whole before another is looked at.
    sigemptyset(&action.sa_mask);
    for (const int signal : handled)
        sigaddset(&action.sa_mask, signal);
    action.sa_flags = SA_RESTART;
    for (const int signal : handled)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    for (const int signal : handled)
        ::signal(signal, SIG_DFL);
    tell(watchEnds[1], stopWatching);
    m_watch.join();
    m_notifier.reset();
    for (int* ends : {pipeEnds, watchEnds}) {
        ::close(ends[0]);
        ::close(ends[1]);
        ends[0] = ends[1] = -1;
    }
}

void TerminationSignals::readSignals()
{
    unsigned char number = 0;
    int last = 0;
    while (::read(pipeEnds[0], &number, 1) == 1)
        last = number;
    if (last && m_onSignal)
        m_onSignal(last);
}

} // namespace pinwick
