// The application's start as a user waits for it: from the start of bin/pinwick on a folder of 19 cards
// to its first window, and to the whole desk (19 cards and the stack) shown, beside an empty Qt Widgets
// window shown by a minimal program in the same run, and the stack alone on a new folder. Under a private
// Xvfb with openbox. Also the resident memory of both once shown, as a ratio. A third program shows twenty
// plain windows of a card's size: what the window manager and the backing stores alone cost, a floor under
// the whole desk's figures.

#include "handoff/Endpoint.h"
#include "model/SavedDesk.h"
#include "support/Compare.h"
#include "support/Resident.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>
#include <xcb/xcb.h>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

pid_t spawn(std::vector<std::string> args, int displayFd = -1)
{
    std::vector<char*> argv;
    for (std::string& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    if (displayFd >= 0)
        posix_spawn_file_actions_adddup2(&actions, displayFd, 3);
    pid_t pid = -1;
    if (::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        std::abort();
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

struct Session {
    std::string root;
    std::string folder;
    pid_t xvfb = -1;
    pid_t wm = -1;
    xcb_connection_t* connection = nullptr;
    double appRss = 0;
    double emptyRss = 0;
    double cardWindowsRss = 0;

    Session()
    {
        char pattern[] = "/tmp/pinwick-bench-app-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        root = pattern;
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_DATA_HOME", (root + "/data").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        ::chmod(root.c_str(), 0700);
        ::unsetenv("QT_QPA_PLATFORM");
        makeFolder();

        int pipeEnds[2];
        if (::pipe(pipeEnds) != 0)
            std::abort();
        xvfb = spawn(
            {"Xvfb", "-displayfd", "3", "-nolisten", "tcp", "-screen", "0", "1512x982x24"}, pipeEnds[1]);
        ::close(pipeEnds[1]);
        char number[16] = {};
        if (::read(pipeEnds[0], number, sizeof number - 1) <= 0)
            std::abort();
        ::close(pipeEnds[0]);
        std::string display(1, ':');
        number[std::strcspn(number, "\n")] = '\0';
        display += number;
        ::setenv("DISPLAY", display.c_str(), 1);
        connection = xcb_connect(display.c_str(), nullptr);
        wm = spawn({"openbox"});
        ::usleep(500'000);
        xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection)).data;
        const uint32_t mask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
        xcb_change_window_attributes(connection, screen->root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(connection);
    }

    ~Session()
    {
        xcb_disconnect(connection);
        ::kill(wm, SIGKILL);
        ::kill(xvfb, SIGKILL);
        ::waitpid(wm, nullptr, 0);
        ::waitpid(xvfb, nullptr, 0);
        std::system(("rm -rf '" + root + "'").c_str());
    }

    // 19 cards out on the desktop in their slots, the stack in the last one.
    void makeFolder()
    {
        folder = root + "/notes";
        ::mkdir(folder.c_str(), 0700);
        pinwick::SavedDesk saved;
        saved.stackSlot = 19;
        for (int i = 0; i < 19; ++i) {
            const QString stem = QString("Card %1 — 2026-01-01 0000%2").arg(i + 1).arg(i + 10);
            QFile file(QString::fromStdString(folder) + "/" + stem + ".md");
            if (!file.open(QIODevice::WriteOnly))
                std::abort();
            file.write(QString("# Card %1\n\n- one thing\n- [ ] another\n1. first\n").arg(i + 1).toUtf8());
            saved.placements.append({qint64(i), std::nullopt, pinwick::CardID(stem)});
        }
        QFile arrangement(QString::fromStdString(folder) + "/.cards.json");
        if (!arrangement.open(QIODevice::WriteOnly))
            std::abort();
        arrangement.write(saved.encoded());
    }

    void drain()
    {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection))
            std::free(event);
    }

    // Waits for `count` windows mapped under the root; the time it took.
    double untilMapped(int count, Clock::time_point since)
    {
        int mapped = 0;
        const int fd = xcb_get_file_descriptor(connection);
        while (mapped < count) {
            while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
                if ((event->response_type & 0x7f) == XCB_MAP_NOTIFY)
                    ++mapped;
                std::free(event);
                if (mapped >= count)
                    break;
            }
            if (mapped >= count)
                break;
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 20'000) <= 0)
                std::abort(); // nothing showed in 20 s
        }
        return std::chrono::duration<double>(Clock::now() - since).count();
    }

    void stop(pid_t pid)
    {
        ::kill(pid, SIGTERM);
        ::waitpid(pid, nullptr, 0);
        ::usleep(100'000); // the window manager forgets the frames
        drain();
    }
};

Session& session()
{
    static Session s;
    return s;
}

void run(benchmark::State& state, const std::vector<std::string>& command, int windows, double* rss)
{
    Session& s = session();
    for (auto _ : state) {
        s.drain();
        const auto start = Clock::now();
        const pid_t pid = spawn(command);
        state.SetIterationTime(s.untilMapped(windows, start));
        state.PauseTiming();
        if (rss) {
            ::usleep(300'000);
            *rss = pinwick::bench::residentMB(pid);
        }
        s.stop(pid);
        state.ResumeTiming();
    }
}

void BM_EmptyWindowShown(benchmark::State& state)
{
    run(state, {PINWICK_EMPTY_WINDOW}, 1, &session().emptyRss);
}

void BM_CardWindowsShown(benchmark::State& state)
{
    Session& s = session();
    run(state, {PINWICK_CARD_WINDOWS}, 20, &s.cardWindowsRss);
    if (s.cardWindowsRss > 0 && s.emptyRss > 0) {
        char figure[128];
        std::snprintf(
            figure, sizeof figure, "ratio %.3f (%.1f MB)", s.cardWindowsRss / s.emptyRss, s.cardWindowsRss);
        pinwick::bench::note("resident memory, 20 plain card windows beside empty", figure, "none, a floor");
    }
}

void BM_AppFirstWindowShown(benchmark::State& state)
{
    run(state, {PINWICK_APP_PATH, "-TesselFolder", session().folder}, 1, nullptr);
}

// A new folder: only the stack with its welcome card, so the shell's own share shows.
void BM_AppNewFolderShown(benchmark::State& state)
{
    const std::string fresh = session().root + "/fresh";
    run(state, {PINWICK_APP_PATH, "-TesselFolder", fresh}, 1, nullptr);
}

void BM_AppDeskShown(benchmark::State& state)
{
    Session& s = session();
    run(state, {PINWICK_APP_PATH, "-TesselFolder", s.folder}, 20, &s.appRss);
    if (s.appRss > 0 && s.emptyRss > 0) {
        char figure[128];
        std::snprintf(figure, sizeof figure, "ratio %.3f (%.1f MB beside the empty window's %.1f MB)",
            s.appRss / s.emptyRss, s.appRss, s.emptyRss);
        pinwick::bench::note("resident memory, whole desk beside empty window", figure, "at most 1.6");
    }
}

// MARK: - A new text size in a whole card of 499,500 lines

// The program's CPU time so far, in clock ticks.
long cpuTicks(pid_t pid)
{
    FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (!stat)
        return -1;
    char line[1024] = {};
    const bool read = std::fgets(line, sizeof line, stat) != nullptr;
    std::fclose(stat);
    // The fields after the name, which ends at the last ')': state is the 3rd, utime the 14th, stime the
    // 15th.
    const char* after = read ? std::strrchr(line, ')') : nullptr;
    unsigned long user = 0;
    unsigned long system = 0;
    if (!after
        || std::sscanf(after + 2, "%*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %lu %lu", &user, &system) != 2)
        return -1;
    return long(user + system);
}

// Waits until the program has been all but idle for two seconds: the card is taken in and laid out. A
// focused card's caret still blinks, and each blink repaints the card: a tenth of a CPU is idle enough.
void untilIdle(pid_t pid)
{
    const auto giveUp = Clock::now() + std::chrono::minutes(10);
    long last = cpuTicks(pid);
    int quiet = 0;
    while (quiet < 2) {
        if (Clock::now() > giveUp)
            std::abort(); // still busy after ten minutes
        ::usleep(1'000'000);
        const long now = cpuTicks(pid);
        quiet = now >= 0 && now - last <= ::sysconf(_SC_CLK_TCK) / 10 ? quiet + 1 : 0;
        last = now;
    }
}

void run(std::vector<std::string> command)
{
    const pid_t pid = spawn(std::move(command));
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::abort();
}

// One request of an AI tool's helper through the desk's socket; false when no answer came in two minutes.
bool answered(const std::string& socketPath)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, socketPath.c_str(), sizeof address.sun_path - 1);
    bool got = false;
    const char request[] = "{\"request\":\"instruction\"}\n";
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0
        && ::write(fd, request, sizeof request - 1) == ssize_t(sizeof request - 1)) {
        char buffer[4096];
        pollfd p {fd, POLLIN, 0};
        while (!got && ::poll(&p, 1, 120'000) > 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got = std::memchr(buffer, '\n', size_t(n)) != nullptr;
        }
    }
    ::close(fd);
    return got;
}

bool fileHolds(const std::string& path, const char* text)
{
    QFile file(QString::fromStdString(path));
    return file.open(QIODevice::ReadOnly) && file.readAll().contains(text);
}

// The user's own desk (so that the new size is stored) holding an AI tool's longest card, 499,500 short
// lines just under the file limit, out in the first slot and taken in whole. A click into it, then Bigger
// Text (Ctrl+=, the menu's key for the setting the Settings window's Text Size sets): the time until the
// desk has stored the new size and answers an AI tool's request, that is until it is free again.
void BM_AppBiggerTextInAWholeLongCard(benchmark::State& state)
{
    Session& s = session();
    const std::string config = s.root + "/config/pinwick";
    const std::string notes = s.root + "/Documents/Pinwick";
    std::system(("mkdir -p '" + config + "' '" + notes + "'").c_str());
    {
        QFile settings(QString::fromStdString(config + "/settings.json"));
        if (!settings.open(QIODevice::WriteOnly))
            std::abort();
        settings.write(R"({"WelcomeSeen": 7, "TourSeen": true, "WalkthroughSeen": 2})");
        QFile card(QString::fromStdString(notes + "/Many.md"));
        if (!card.open(QIODevice::WriteOnly))
            std::abort();
        QByteArray text = "# Many\n\n";
        text.reserve(2'000'000);
        for (int i = 0; i < 499'500; ++i)
            text += QByteArray::number(i % 1000) + '\n';
        card.write(text);
        pinwick::SavedDesk saved;
        saved.stackSlot = 19;
        saved.placements.append({qint64(0), std::nullopt, pinwick::CardID("Many")});
        QFile arrangement(QString::fromStdString(notes + "/.cards.json"));
        if (!arrangement.open(QIODevice::WriteOnly))
            std::abort();
        arrangement.write(saved.encoded());
    }
    const std::string socketPath = pinwick::Endpoint::forFolder(std::nullopt).path.toStdString();
    double seconds = 0;
    for (auto _ : state) {
        s.drain();
        const pid_t pid = spawn({PINWICK_APP_PATH});
        s.untilMapped(2, Clock::now()); // the card and the stack
        untilIdle(pid);
        run({"xdotool", "mousemove", "60", "140", "click", "1"});
        untilIdle(pid);
        const auto start = Clock::now();
        run({"xdotool", "key", "ctrl+equal"});
        while (!fileHolds(config + "/settings.json", "large")) {
            if (Clock::now() - start > std::chrono::minutes(10))
                std::abort(); // the new size never came
            ::usleep(20'000);
        }
        if (!answered(socketPath))
            std::abort();
        seconds = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(seconds);
        state.PauseTiming();
        s.stop(pid);
        // The next run starts at the standard size again.
        QFile settings(QString::fromStdString(config + "/settings.json"));
        if (!settings.open(QIODevice::WriteOnly))
            std::abort();
        settings.write(R"({"WelcomeSeen": 7, "TourSeen": true, "WalkthroughSeen": 2})");
        state.ResumeTiming();
    }
    char figure[128];
    std::snprintf(figure, sizeof figure, "%.1f s", seconds);
    pinwick::bench::note(
        "Bigger Text in a whole card of 499,500 lines: until the desk answers again", figure, "at most 10 s");
}

} // namespace

BENCHMARK(BM_EmptyWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_CardWindowsShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppFirstWindowShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppNewFolderShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppDeskShown)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_AppBiggerTextInAWholeLongCard)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

static const bool compared
    = pinwick::bench::compare("start to the first window shown, 19 cards",
          "BM_AppFirstWindowShown/iterations:10/manual_time", "BM_EmptyWindowShown/iterations:10/manual_time",
          pinwick::bench::Figure::timePerIteration)
    && pinwick::bench::compare("start to the stack shown, new folder",
        "BM_AppNewFolderShown/iterations:10/manual_time", "BM_EmptyWindowShown/iterations:10/manual_time",
        pinwick::bench::Figure::timePerIteration)
    && pinwick::bench::compare("start to the whole desk shown (19 cards and the stack)",
        "BM_AppDeskShown/iterations:10/manual_time", "BM_EmptyWindowShown/iterations:10/manual_time",
        pinwick::bench::Figure::timePerIteration, "at most 2")
    && pinwick::bench::compare("20 plain card windows shown (a floor)",
        "BM_CardWindowsShown/iterations:10/manual_time", "BM_EmptyWindowShown/iterations:10/manual_time",
        pinwick::bench::Figure::timePerIteration, "none, a floor")
    && pinwick::bench::compare("whole desk beside 20 plain card windows",
        "BM_AppDeskShown/iterations:10/manual_time", "BM_CardWindowsShown/iterations:10/manual_time",
        pinwick::bench::Figure::timePerIteration);
