/*
 * Starts the application as a detached process, with an environment in which it can reach the
 * user's desktop. start gives up early without an install, leaves a held lock alone, and then
 * takes its variables from appEnvironment, which fills gaps with the runtime folder and with what
 * systemctl reports. Argument and environment lists are built before each fork, so the child
 * processes make only plain system calls until they exec. A failed exec comes back to the parent
 * as an errno through a pipe.
 */
#include "mcp/Launcher.h"

#include "handoff/InstallLayout.h"

#include "handoff/InstanceLock.h"

#include <QFile>
#include <QList>

#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <linux/close_range.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace pinwick {

namespace {

using namespace std::chrono_literals;

constexpr auto serviceManagerTimeout = 2s;

// The session variables a desktop program needs and an MCP client may have left out.
const std::array<const char*, 8> displayVariables
    = {"DISPLAY", "WAYLAND_DISPLAY", "XAUTHORITY", "DBUS_SESSION_BUS_ADDRESS", "XDG_SESSION_TYPE",
        "XDG_CURRENT_DESKTOP", "XDG_SESSION_DESKTOP", "DESKTOP_SESSION"};

bool hasDisplay(const Launcher::Environment& environment)
{
    return !environment.value("DISPLAY").isEmpty() || !environment.value("WAYLAND_DISPLAY").isEmpty();
}

std::vector<QByteArray> flattened(const Launcher::Environment& environment)
{
    std::vector<QByteArray> entries;
    for (auto it = environment.cbegin(); it != environment.cend(); ++it)
        entries.push_back(it.key() + '=' + it.value());
    return entries;
}

// The pointers lead into the given strings, so that vector must stay alive and unchanged until
// execve has used them. The closing null marks the end of the list, as execve requires.
std::vector<char*> pointers(std::vector<QByteArray>& strings)
{
    std::vector<char*> list;
    for (QByteArray& s : strings)
        list.push_back(s.data());
    list.push_back(nullptr);
    return list;
}

// lstat looks at a symbolic link itself, so a link to a directory is refused. The mask 077 covers
// every group and other bit: mode 0700 passes, 0750 does not.
bool isPrivateDirectory(const QString& path)
{
    struct stat st { };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    return S_ISDIR(st.st_mode) && st.st_uid == ::geteuid() && (st.st_mode & 077) == 0;
}

// A signal can interrupt waitpid; without the retry the child would stay behind as a zombie.
void waitForChild(pid_t pid)
{
    while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) { }
}

} // namespace

const QString Launcher::notInstalled = QStringLiteral("this helper is not installed as ")
    + InstallLayout::described() + QStringLiteral(", so it can't start Pinwick.");
const QString Launcher::noDisplay = QStringLiteral(
    "no desktop session was found to open it in (neither DISPLAY nor WAYLAND_DISPLAY is set, here or in the "
    "user's service manager).");

QString Launcher::userRuntimeFolder()
{
    return QStringLiteral("/run/user/%1").arg(::geteuid());
}

Launcher::Environment Launcher::withRuntimeFolder(Environment environment, const QString& folder)
{
    if (environment.value("XDG_RUNTIME_DIR").isEmpty() && isPrivateDirectory(folder))
        environment.insert("XDG_RUNTIME_DIR", QFile::encodeName(folder));
    return environment;
}

Launcher::Environment Launcher::currentEnvironment()
{
    Environment environment;
    for (char** entry = environ; entry && *entry; ++entry) {
        const QByteArray pair(*entry);
        const qsizetype equals = pair.indexOf('=');
        // Only the first equals sign divides name and value: "A=b=c" gives A the value "b=c".
        // Entries without a name are skipped.
        if (equals > 0)
            environment.insert(pair.left(equals), pair.mid(equals + 1));
    }
    return environment;
}

Launcher::Environment Launcher::displayEnvironment(const QByteArray& showEnvironment)
{
    Environment found;
    for (const QByteArray& line : showEnvironment.split('\n')) {
        const qsizetype equals = line.indexOf('=');
        if (equals <= 0)
            continue;
        const QByteArray name = line.left(equals);
        const QByteArray value = line.mid(equals + 1);
        // systemctl writes values with unusual characters as $'...': never guess at those.
        if (value.startsWith("$'"))
            continue;
        for (const char* wanted : displayVariables) {
            if (name == wanted)
                found.insert(name, value);
        }
    }
    return found;
}

// Gives the output only if systemctl closed it in time and exited with 0. Anything partial is
// dropped, since a line cut short could carry half a value.
std::optional<QByteArray> Launcher::serviceManagerEnvironment()
{
    // Fixed places instead of a PATH search, so the result does not depend on the PATH an MCP
    // client passed on.
    const char* const candidates[] = {"/usr/bin/systemctl", "/bin/systemctl"};
    const char* program = nullptr;
    for (const char* candidate : candidates) {
        if (::access(candidate, X_OK) == 0) {
            program = candidate;
            break;
        }
    }
    if (!program)
        return std::nullopt;

    // systemctl finds the user's service manager through the runtime folder.
    std::vector<QByteArray> envStrings
        = flattened(withRuntimeFolder(currentEnvironment(), userRuntimeFolder()));
    std::vector<char*> envp = pointers(envStrings);
    int out[2];
    // Close-on-exec removes both pipe ends from the new program; the copy dup2 makes as descriptor
    // 1 does not carry the flag and stays open as its output.
    if (::pipe2(out, O_CLOEXEC) != 0)
        return std::nullopt;
    const pid_t pid = ::fork();
    if (pid < 0) {
        ::close(out[0]);
        ::close(out[1]);
        return std::nullopt;
    }
    if (pid == 0) {
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(out[1], 1);
        ::dup2(null, 2);
        char* const argv[] = {const_cast<char*>(program), const_cast<char*>("--user"),
            const_cast<char*>("show-environment"), nullptr};
        ::execve(program, argv, envp.data());
        ::_exit(127);
    }
    ::close(out[1]);
    // The parent's own write end had to be closed first: read reports the end only when no writer
    // is left, and the loop would otherwise run into the time-out.
    QByteArray output;
    bool complete = false;
    const auto deadline = std::chrono::steady_clock::now() + serviceManagerTimeout;
    for (;;) {
        // Rounded up, so 0.4 ms left still polls for 1 ms; zero or less means the deadline has
        // really passed.
        const auto left
            = std::chrono::ceil<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            break;
        pollfd p {out[0], POLLIN, 0};
        const int ready = ::poll(&p, 1, int(left.count()));
        if (ready < 0 && errno == EINTR)
            continue;
        if (ready <= 0)
            break;
        char chunk[4096];
        const ssize_t n = ::read(out[0], chunk, sizeof chunk);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // Zero bytes is the end of the output; a read error leaves it incomplete.
            complete = n == 0;
            break;
        }
        // Beyond 1 MiB the chunks are still read but thrown away, so that systemctl does not block
        // on a full pipe.
        if (output.size() < 1024 * 1024)
            output.append(chunk, n);
    }
    ::close(out[0]);
    // Killed before the wait below, which has no time limit of its own and could otherwise hang on
    // a stuck systemctl.
    if (!complete)
        ::kill(pid, SIGKILL);
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) { }
    if (!complete || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return std::nullopt;
    return output;
}

std::optional<Launcher::Environment> Launcher::appEnvironment() const
{
    Environment result = withRuntimeFolder(environment, runtimeFolder);
    // An empty variable counts as missing here and in the merge below, where the helper's own
    // non-empty values win over those of the service manager.
    if (result.value("DISPLAY").isEmpty()) {
        const std::optional<QByteArray> shown = askServiceManager ? askServiceManager() : std::nullopt;
        if (shown) {
            const Environment display = displayEnvironment(*shown);
            for (auto it = display.cbegin(); it != display.cend(); ++it) {
                if (result.value(it.key()).isEmpty())
                    result.insert(it.key(), it.value());
            }
        }
        if (!hasDisplay(result))
            return std::nullopt;
    }
    result.insert("PINWICK_BACKGROUND", "1");
    return result;
}

// Success means that the program was executed, not that it listens yet; the caller still has to
// wait for its socket.
std::optional<QString> Launcher::start() const
{
    if (!app)
        return notInstalled;
    // The application is running or starting for this notes folder: wait for its socket instead.
    if (InstanceLock::isHeld(lockPath))
        return std::nullopt;
    const std::optional<Environment> appEnv = appEnvironment();
    if (!appEnv)
        return noDisplay;

    std::vector<QByteArray> argvStrings {QFile::encodeName(*app)};
    if (scratchFolder) {
        argvStrings.push_back("-TesselFolder");
        argvStrings.push_back(QFile::encodeName(*scratchFolder));
    }
    std::vector<QByteArray> envStrings = flattened(*appEnv);
    std::vector<char*> argv = pointers(argvStrings);
    std::vector<char*> envp = pointers(envStrings);

    // The grandchild reports a failed exec through this pipe; a clean close means it ran.
    int report[2];
    if (::pipe2(report, O_CLOEXEC) != 0)
        return QStringLiteral("%1 could not be started: %2.")
            .arg(*app, QString::fromLocal8Bit(std::strerror(errno)));
    const pid_t child = ::fork();
    if (child < 0) {
        // Saved first, because the two close calls may overwrite errno.
        const int error = errno;
        ::close(report[0]);
        ::close(report[1]);
        return QStringLiteral("%1 could not be started: %2.")
            .arg(*app, QString::fromLocal8Bit(std::strerror(error)));
    }
    if (child == 0) {
        // Detached: a new session, and not our child, so it outlives this helper and leaves no zombie.
        ::setsid();
        // The second fork leaves a process that is not the session leader and so cannot pick up a
        // controlling terminal.
        const pid_t grandchild = ::fork();
        if (grandchild < 0) {
            const int error = errno;
            if (::write(report[1], &error, sizeof error) < 0)
                ::_exit(1);
            ::_exit(1);
        }
        // The middle process ends at once, which lets waitForChild in the parent return without
        // waiting for the application.
        if (grandchild > 0)
            ::_exit(0);
        struct sigaction deflt { };
        // An ignored signal stays ignored across exec, so SIGPIPE is put back to its default for
        // the application.
        deflt.sa_handler = SIG_DFL;
        ::sigaction(SIGPIPE, &deflt, nullptr);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0);
        ::dup2(null, 1);
        ::dup2(null, 2);
        // If the helper itself was started with a standard descriptor closed, open may have
        // returned 0, 1 or 2, and that one must stay open.
        if (null > 2)
            ::close(null);
        // Descriptors the AI tool left open must not reach the application.
        ::close_range(3, ~0U, CLOSE_RANGE_CLOEXEC);
        // Never hold the AI tool's working directory, which may be on a mount the user wants to remove.
        if (::chdir("/") == 0)
            ::execve(argv[0], argv.data(), envp.data());
        // Reached only when chdir or execve failed. close_range merely marked the descriptors for
        // closing at exec, so the report pipe still works here.
        const int error = errno;
        if (::write(report[1], &error, sizeof error) < 0)
            ::_exit(127);
        ::_exit(127);
    }
    ::close(report[1]);
    waitForChild(child);
    int error = 0;
    ssize_t n;
    // Blocks until the last write end is gone. A successful exec closes it and read gives 0; a
    // failure delivers one whole int, the errno.
    do {
        n = ::read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    ::close(report[0]);
    if (n == ssize_t(sizeof error))
        return QStringLiteral("%1 could not be started: %2.")
            .arg(*app, QString::fromLocal8Bit(std::strerror(error)));
    return std::nullopt;
}

} // namespace pinwick
