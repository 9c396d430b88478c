// pinwick-mcp as an AI tool meets it: its cold start through initialize and tools/list, beside a minimal
// server written with the official TypeScript SDK; and a card's round trip through it to an application,
// beside a bare socket round trip to the same application.

#include "support/Compare.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <spawn.h>
#include <string>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

// Spawns MCP servers as child processes and times line-based JSON-RPC exchanges with them over
// pipes. The cold-start pair runs a whole process life in each iteration, while the tools/call
// benchmark keeps one helper alive and times only the calls. That helper and the bare-socket
// benchmark both face a FakeApp listening in the run folder. The folder and environment must exist
// before a child starts, so spawnChild and FakeApp both go through runFolder first.
extern char** environ;

namespace {

// Three messages but only two replies, since a notification gets none; callers therefore wait for
// two lines.
const std::string handshake
    = R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"protocolVersion":"2025-06-18","capabilities":{},"clientInfo":{"name":"bench","version":"1"}}})"
      "\n"
      R"({"jsonrpc":"2.0","method":"notifications/initialized"})"
      "\n"
      R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})"
      "\n";
const std::string toolsCall
    = R"({"jsonrpc":"2.0","id":3,"method":"tools/call","params":{"name":"add_card","arguments":{"title":"Bench","body":"- one\n- two"}}})"
      "\n";
const std::string cardLine = R"({"title":"Bench","body":"- one\n- two","waitMs":40000})"
                             "\n";
const std::string replyLine = R"({"text":"Added \"Bench\" to the top of the stack.","isError":false})"
                              "\n";

// A private run folder for the whole benchmark, as the helper requires.
const std::string& runFolder()
{
    // The static initializer runs once, so every later call returns the same folder and the
    // environment is set a single time.
    static const std::string folder = [] {
        char pattern[] = "/tmp/pinwick-bench-XXXXXX";
        if (!::mkdtemp(pattern))
            std::abort();
        const std::string root = pattern;
        ::setenv("HOME", root.c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
        ::setenv("XDG_RUNTIME_DIR", root.c_str(), 1);
        ::setenv("PINWICK_E2E_DIR", PINWICK_E2E_DIR, 1);
        // Writing to a child that has exited now fails with EPIPE instead of killing the
        // benchmark; the missing reply then shows the failure.
        std::signal(SIGPIPE, SIG_IGN);
        return root;
    }();
    return folder;
}

// Holds the parent's pipe ends and has no destructor, so each spawned child needs a call to finish
// to close them and reap the process.
struct Child {
    pid_t pid = -1;
    int in = -1; // its standard input
    int out = -1; // its standard output
};

Child spawnChild(const std::vector<std::string>& argv)
{
    // Called for its side effects: the child receives environ as it stands at the spawn.
    runFolder();
    int in[2], out[2];
    // Close-on-exec keeps the parent's ends out of the child. If the child inherited the write end
    // of its own input, it would never see end of input. The copies made by dup2 lose the flag and
    // stay open.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
        std::abort();
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    std::vector<char*> args;
    for (const std::string& a : argv)
        args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    Child child;
    if (::posix_spawnp(&child.pid, args[0], &actions, nullptr, args.data(), environ) != 0)
        std::abort();
    // The child has its own copies by now. Keeping out[1] open here would stop reads from
    // child.out from ever reaching end of file.
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    child.in = in[1];
    child.out = out[0];
    return child;
}

void writeAll(int fd, const std::string& bytes)
{
    // A pipe may take only part of the bytes, so the loop resumes at the offset. Errors other than
    // EINTR end it silently.
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0 && errno != EINTR)
            return;
        if (n > 0)
            done += size_t(n);
    }
}

// Reads until `lines` newlines came or the input ended.
std::string readLines(int fd, int lines)
{
    std::string got;
    char buffer[65536];
    while (lines > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        // The count can pass below zero: with 2 lines wanted and 3 newlines in one chunk, it ends
        // at -1. The surplus bytes are still returned, not kept for the next call.
        for (ssize_t i = 0; i < n; ++i)
            lines -= buffer[i] == '\n';
        got.append(buffer, size_t(n));
    }
    return got;
}

void finish(Child& child)
{
    ::close(child.in);
    // Closing the input first tells the child to stop. Draining up to end of file keeps it from
    // blocking on a full pipe before waitpid.
    readLines(child.out, 1 << 30);
    ::close(child.out);
    int status = 0;
    ::waitpid(child.pid, &status, 0);
}

// One session from start to exit: initialize, the initialized notification, tools/list, end of input.
void coldStart(benchmark::State& state, const std::vector<std::string>& argv)
{
    for (auto _ : state) {
        Child child = spawnChild(argv);
        writeAll(child.in, handshake);
        const std::string replies = readLines(child.out, 2);
        if (replies.find("\"add_card\"") == std::string::npos) {
            state.SkipWithError("the server did not list add_card");
            finish(child);
            return;
        }
        // Inside the loop, so shutdown and reaping count towards the measured time.
        finish(child);
    }
}

void BM_ColdStart_PinwickMcp(benchmark::State& state)
{
    coldStart(state, {PINWICK_MCP_PATH});
}

void BM_ColdStart_SdkServer(benchmark::State& state)
{
    const std::string sdk
        = std::string(PINWICK_E2E_DIR) + "/node_modules/@modelcontextprotocol/sdk/package.json";
    struct stat st { };
    if (::stat(sdk.c_str(), &st) != 0) {
        state.SkipWithError("run `npm ci` in tests/e2e for the SDK reference");
        return;
    }
    coldStart(state, {"node", PINWICK_REFERENCE_SERVER});
}

// The application's side: answers every card line with a fixed reply, on plain POSIX calls.
class FakeApp {
public:
    FakeApp()
    {
        m_path = runFolder() + "/pinwick-mcp.sock";
        ::unlink(m_path.c_str());
        m_listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy(address.sun_path, m_path.c_str(), sizeof address.sun_path - 1);
        if (::bind(m_listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0
            || ::listen(m_listener, 16) != 0)
            std::abort();
        // Started only after listen succeeds, so a client can connect as soon as the constructor
        // returns. It serves one connection at a time.
        m_thread = std::thread([this] {
            for (;;) {
                const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC);
                if (fd < 0)
                    return;
                readLines(fd, 1);
                ::send(fd, replyLine.data(), replyLine.size(), MSG_NOSIGNAL);
                ::close(fd);
            }
        });
    }
    ~FakeApp()
    {
        ::shutdown(m_listener, SHUT_RDWR);
        // The shutdown makes the blocked accept4 fail, which ends the thread; the descriptor is
        // closed only after the join, while nothing uses it.
        m_thread.join();
        ::close(m_listener);
        ::unlink(m_path.c_str());
    }
    const std::string& path() const { return m_path; }

private:
    std::string m_path;
    int m_listener = -1;
    std::thread m_thread;
};

void BM_ToolsCall_RoundTrip(benchmark::State& state)
{
    FakeApp app;
    Child helper = spawnChild({PINWICK_MCP_PATH});
    writeAll(helper.in, handshake);
    // Takes the handshake replies out of the pipe, so the first timed read gets the tools/call
    // reply.
    readLines(helper.out, 2);
    for (auto _ : state) {
        writeAll(helper.in, toolsCall);
        const std::string reply = readLines(helper.out, 1);
        if (reply.find("isError\":false") == std::string::npos) {
            state.SkipWithError(("unexpected reply: " + reply).c_str());
            // Leaves the loop rather than the function, so the helper is still finished.
            break;
        }
    }
    finish(helper);
}

void BM_BareSocket_RoundTrip(benchmark::State& state)
{
    FakeApp app;
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy(address.sun_path, app.path().c_str(), sizeof address.sun_path - 1);
    for (auto _ : state) {
        // A new connection each time, because FakeApp closes after one reply.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
            std::abort();
        ::send(fd, cardLine.data(), cardLine.size(), MSG_NOSIGNAL);
        benchmark::DoNotOptimize(readLines(fd, 1));
        ::close(fd);
    }
}

} // namespace

BENCHMARK(BM_ColdStart_PinwickMcp)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(40);
BENCHMARK(BM_ColdStart_SdkServer)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(10);
BENCHMARK(BM_ToolsCall_RoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);
BENCHMARK(BM_BareSocket_RoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime()->Iterations(2000);

// These names include the iteration counts and real_time suffix set above, so changing
// Iterations(40) means changing "iterations:40" here too.
[[maybe_unused]] const bool figures
    = pinwick::bench::compare("cold start to exit: pinwick-mcp vs SDK server",
          "BM_ColdStart_PinwickMcp/iterations:40/real_time", "BM_ColdStart_SdkServer/iterations:10/real_time",
          pinwick::bench::Figure::timePerIteration)
    && pinwick::bench::compare("tools/call to an app vs bare socket round trip",
        "BM_ToolsCall_RoundTrip/iterations:2000/real_time",
        "BM_BareSocket_RoundTrip/iterations:2000/real_time", pinwick::bench::Figure::timePerIteration);
