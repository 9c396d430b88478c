// pinwick-mcp: the MCP server an AI tool starts. It speaks JSON-RPC on standard input and output and hands
// each card to the running application over its socket, starting the application when needed.

#include "handoff/Endpoint.h"
#include "handoff/InstallLayout.h"
#include "handoff/InstructionSource.h"
#include "handoff/LineReader.h"
#include "handoff/PathKind.h"
#include "handoff/SettingsPath.h"
#include "handoff/Socket.h"
#include "mcp/HandOff.h"
#include "mcp/HelperArguments.h"
#include "mcp/Launcher.h"
#include "mcp/MCPServer.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QtGlobal>

#include <chrono>
#include <climits>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace {

constexpr qsizetype inputLimit = 64'000'000;

QString resolvedExecutable(const char* argv0)
{
    char real[PATH_MAX];
    if (::realpath("/proc/self/exe", real))
        return QFile::decodeName(real);
    if (argv0 && ::realpath(argv0, real))
        return QFile::decodeName(real);
    return QString();
}

// A test seam, not a setting: the helper's tests shorten the 50-second reply wait through it, so that
// a silent application need not be waited out in full. Read nowhere else.
constexpr const char* replyWaitSeam = "PINWICK_TEST_REPLY_WAIT_MS";

std::optional<std::chrono::milliseconds> replyWaitForTests()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue(replyWaitSeam, &ok);
    if (!ok || ms <= 0)
        return std::nullopt;
    return std::chrono::milliseconds(ms);
}

} // namespace

int main(int argc, char** argv)
{
    using namespace pinwick;
    // A closed peer or a closed standard output must fail a write, not end the helper.
    std::signal(SIGPIPE, SIG_IGN);

    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QFile::decodeName(argv[i]));
    const std::optional<HelperArguments> arguments = HelperArguments::parse(args, QDir::currentPath());
    if (!arguments) {
        std::fputs(HelperArguments::usage, stderr);
        return 64;
    }
    // Answered before anything starts: no socket, no application.
    switch (arguments->answer) {
    case HelperArguments::Answer::none:
        break;
    case HelperArguments::Answer::help:
        std::fputs(HelperArguments::help, stdout);
        return 0;
    case HelperArguments::Answer::version:
        std::fputs("pinwick-mcp " PINWICK_VERSION "\n", stdout);
        return 0;
    }
    // Decoded and encoded again, such a name would lead to another folder.
    if (const std::optional<QString> notText = argc == 3 ? PathKind::notText(argv[2]) : std::nullopt) {
        std::fprintf(stderr,
            "pinwick-mcp: the notes folder %s is not named in UTF-8, so Pinwick can't open it.\n",
            qUtf8Printable(*notText));
        return 64;
    }

    const QString executable = resolvedExecutable(argc > 0 ? argv[0] : nullptr);
    const std::optional<QString> app = InstallLayout::appFromHelper(executable);
    const QString version = app ? QStringLiteral(PINWICK_VERSION) : QStringLiteral("0");
    const Endpoint endpoint = Endpoint::forFolder(arguments->scratchFolder);
    if (endpoint.path.isEmpty())
        std::fprintf(stderr, "pinwick-mcp: %s, so Pinwick keeps no socket there and no card can reach it.\n",
            qUtf8Printable(endpoint.problem));
    const Launcher launcher {
        app, arguments->scratchFolder, endpoint.lockPath(), Launcher::currentEnvironment()};
    HandOff handOff {endpoint.path, [&] { return launcher.start(); }};
    handOff.lockPath = endpoint.lockPath();
    handOff.noPath = endpoint.problem;
    if (const std::optional<std::chrono::milliseconds> wait = replyWaitForTests())
        handOff.replyWait = *wait;
    // A run on a chosen notes folder never reads the user's real settings.
    const std::optional<QString> settings
        = app && !arguments->scratchFolder ? std::optional<QString>(SettingsPath::file()) : std::nullopt;
    InstructionSource instruction {endpoint.path, settings};
    instruction.lockPath = endpoint.lockPath();
    const MCPServer server {version, [&] { return instruction.current().forSession(); },
        [&](const AddCard& card) { return handOff.send(card); }};

    LineReader input(0, inputLimit);
    while (const std::optional<LineReader::Next> next = input.next()) {
        if (next->tooLong) {
            Socket::write(MCPServer::tooLongLine(), 1);
            continue;
        }
        if (const std::optional<QByteArray> reply = server.respond(next->line))
            Socket::write(*reply, 1);
    }
    return 0;
}
