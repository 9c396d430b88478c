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
#include <sys/signalfd.h>
#include <unistd.h>

namespace pinwick {

namespace {

constexpr std::array handled {SIGTERM, SIGINT, SIGHUP};

// Made once and never closed: a handler that runs on another thread may write into `toWatch` while an
// instance goes, and a closed number can by then be a card's file.
int toMain[2] = {-1, -1}; // from the watch thread to the main thread's event loop
int toWatch[2] = {-1, -1}; // from a handler on a thread made before the signals were held back; 0 stops
constexpr unsigned char stopWatching = 0;
std::atomic<bool> watching {false}; // one instance at a time

sigset_t handledSet()
{
    sigset_t set;
    sigemptyset(&set);
    for (const int signal : handled)
        sigaddset(&set, signal);
    return set;
}

// Nanoseconds on the monotonic clock, never 0.
long long now()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec + 1;
}

// Ends the process by the signal, as its default action would.
[[noreturn]] void endBy(int signal)
{
    ::signal(signal, SIG_DFL);
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

void tell(int end, int signal)
{
    const unsigned char number = static_cast<unsigned char>(signal);
    [[maybe_unused]] const ssize_t n = ::write(end, &number, 1);
}

void drain(int end)
{
    unsigned char bytes[64];
    while (::read(end, bytes, sizeof bytes) > 0) { }
}

// Runs only on a thread that was made before the signals were held back (a library's): it passes the
// signal on to the watch. Only async-signal-safe calls here.
void handler(int signal)
{
    const int saved = errno;
    tell(toWatch[1], signal);
    errno = saved;
}

// Everything that decides happens here, on a thread that waits for nothing but signals.
void watch(int signals, long long bound)
{
    std::array<pollfd, 2> waits {pollfd {signals, POLLIN, 0}, pollfd {toWatch[0], POLLIN, 0}};
    long long firstAt = 0;
    int insisted = 0; // the latest signal after the first, within the bound
    for (;;) {
        int timeout = -1;
        if (firstAt) {
            const long long left = firstAt + bound - now();
            if (left > 0)
                timeout = static_cast<int>((left + 999'999) / 1'000'000);
            else if (insisted)
                endBy(insisted); // the save had its time
        }
        if (::poll(waits.data(), waits.size(), timeout) <= 0)
            continue;
        bool stop = false;
        std::array<int, 16> came {};
        std::size_t count = 0;
        signalfd_siginfo info {};
        while (count < came.size() && ::read(signals, &info, sizeof info) == sizeof info)
            came[count++] = static_cast<int>(info.ssi_signo);
        unsigned char number = 0;
        while (count < came.size() && ::read(toWatch[0], &number, 1) == 1) {
            if (number == stopWatching)
                stop = true;
            else
                came[count++] = number;
        }
        if (stop) {
            ::close(signals);
            return;
        }
        for (std::size_t i = 0; i < count; ++i) {
            const long long at = now();
            if (!firstAt) {
                firstAt = at;
                tell(toMain[1], came[i]);
            } else if (at - firstAt >= bound) {
                // The user or the session insists after the save had its time: end now.
                endBy(came[i]);
            } else {
                insisted = came[i];
            }
        }
    }
}

} // namespace

void TerminationSignals::holdBack()
{
    const sigset_t ours = handledSet();
    ::pthread_sigmask(SIG_BLOCK, &ours, nullptr);
}

TerminationSignals::TerminationSignals(std::function<void(int)> onSignal, std::chrono::milliseconds bound)
    : m_onSignal(std::move(onSignal))
{
    if (watching.exchange(true))
        return; // one per process
    const sigset_t ours = handledSet();
    const bool piped = (toMain[0] >= 0 || ::pipe2(toMain, O_CLOEXEC | O_NONBLOCK) == 0)
        && (toWatch[0] >= 0 || ::pipe2(toWatch, O_CLOEXEC | O_NONBLOCK) == 0);
    const int signals = piped ? ::signalfd(-1, &ours, SFD_CLOEXEC | SFD_NONBLOCK) : -1;
    if (signals < 0) {
        // Nobody would take them: the default actions, even where main held them back.
        ::pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
        watching = false;
        return;
    }
    // What an earlier instance left unread belongs to no one now.
    drain(toMain[0]);
    drain(toWatch[0]);
    // Held back here too, and so in the watch thread made below: only the watch takes them.
    holdBack();
    m_watch = std::thread(watch, signals, std::chrono::nanoseconds(bound).count());
    m_notifier = std::make_unique<QSocketNotifier>(toMain[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &TerminationSignals::readSignals);
    struct sigaction action { };
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : handled)
        ::sigaction(signal, &action, nullptr);
}

TerminationSignals::~TerminationSignals()
{
    if (!m_notifier)
        return;
    tell(toWatch[1], stopWatching);
    m_watch.join();
    m_notifier.reset();
    for (const int signal : handled)
        ::signal(signal, SIG_DFL);
    // A signal that came since ends the process now, as it would have without us.
    const sigset_t ours = handledSet();
    ::pthread_sigmask(SIG_UNBLOCK, &ours, nullptr);
    watching = false;
}

void TerminationSignals::readSignals()
{
    unsigned char number = 0;
    int last = 0;
    while (::read(toMain[0], &number, 1) == 1)
        last = number;
    if (last && m_onSignal)
        m_onSignal(last);
}

} // namespace pinwick
