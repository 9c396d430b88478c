/*
 * Carries one card over a local socket to the application and turns whatever happens into a single
 * ToolReply. send asks reach for a connected descriptor, writes the request as one line and reads
 * one line back. reach tries to connect, rules out obstacles that a start could not remove,
 * launches the application if nobody holds the lock, and then keeps trying. Which reply a failure
 * gets depends on how far the request came: once it is written in full, the card may have been
 * saved.
 */
#include "mcp/HandOff.h"

#include "handoff/HandOffRequest.h"
#include "handoff/InstanceLock.h"
#include "handoff/LineReader.h"
#include "handoff/PathKind.h"
#include "handoff/Socket.h"

#include <algorithm>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pinwick {

namespace {
// The bound LineReader puts on a reply line; a line beyond it counts as no usable answer.
constexpr qsizetype replyLimit = 1'048'576;
} // namespace

ToolReply HandOff::notStarted(const QString& why)
{
    return {QStringLiteral("Pinwick isn't running and didn't start: ") + why
            + QStringLiteral(" Nothing was saved. Open Pinwick, then ask again."),
        true};
}

ToolReply HandOff::quitBefore()
{
    return {QStringLiteral("Pinwick quit before it saved the card. Nothing was saved."), true};
}

ToolReply HandOff::quitWithoutAnswer()
{
    return {QStringLiteral("Pinwick quit before it answered. It may have saved the card, so look in "
                           "Pinwick's stack before you add it again."),
        true};
}

ToolReply HandOff::blocked(const QString& what, const QString& remedy)
{
    return {QStringLiteral("Pinwick can't take cards from AI tools: ") + what
            + QStringLiteral(". Nothing was saved. ") + remedy,
        true};
}

// Gives either a connected descriptor, which the caller then owns and must close, or the reply
// that ends the attempt. The checks run from cheapest cure to longest wait, so a lasting obstacle
// is reported at once and not after appWait.
std::variant<int, ToolReply> HandOff::reach() const
{
    if (const std::optional<int> fd = InstanceLock::connectToHolder(path, lockPath))
        return *fd;
    if (path.isEmpty())
        return blocked(
            noPath + QStringLiteral(", and Pinwick keeps its socket only in a folder no one else can use"),
            QStringLiteral(
                "Ask the user to have that folder removed, or to set XDG_RUNTIME_DIR to a folder of "
                "their own, then try again."));
    // A file of another kind at either path: starting Pinwick would not help, and waiting on it would
    // hang or run out.
    std::optional<QString> taken = PathKind::unlike(path, S_IFSOCK);
    if (!taken)
        taken = PathKind::unlike(lockPath, S_IFREG);
    if (taken)
        return blocked(
            *taken, QStringLiteral("Ask the user to remove it and restart Pinwick, then try again."));
    // No Pinwick started here could listen there either.
    if (!Socket::address(path))
        return tooLong(path);
    // A desk that runs for these notes already is waited for, never started again.
    const bool running = InstanceLock::isHeld(lockPath);
    // A running desk may have recorded another socket path than ours; if that one is too long for
    // a socket, waiting for it would be in vain. When no desk runs, an unset launch counts as no
    // failure and the loop below simply waits.
    if (running) {
        if (const std::optional<QString> recorded = InstanceLock::recordedSocket(lockPath);
            recorded && !Socket::address(*recorded))
            return tooLong(*recorded);
    } else if (const std::optional<QString> failure = launch ? launch() : std::nullopt) {
        return notStarted(*failure);
    }
    // Counted from after the launch, so time spent in launch does not shorten the wait.
    const auto deadline = Socket::Clock::now() + appWait;
    for (;;) {
        if (const std::optional<int> fd = InstanceLock::connectToHolder(path, lockPath))
            return *fd;
        // The pause comes before the deadline check, so there is at least one try even with an
        // appWait of zero. With the defaults, 15,000 ms and 100 ms, there are at most about 150.
        std::this_thread::sleep_for(retryPause);
        if (Socket::Clock::now() >= deadline)
            break;
    }
    const QString seconds = QString::number(double(appWait.count()) / 1000.0, 'f', 1);
    if (running)
        return blocked(
            QStringLiteral("Pinwick runs for these notes, but it opened no connection for AI tools "
                           "within ")
                + seconds + QStringLiteral(" seconds"),
            QStringLiteral("Ask the user to quit Pinwick and open it again, then try again."));
    return notStarted(QStringLiteral("it opened no connection for AI tools within ") + seconds
        + QStringLiteral(" seconds."));
}

ToolReply HandOff::tooLong(const QString& socketPath)
{
    return blocked(QStringLiteral("its socket path ") + socketPath
            + QStringLiteral(" is longer than the %1 bytes a socket path may have").arg(Socket::longestPath),
        QStringLiteral("Ask the user to set XDG_RUNTIME_DIR to a folder of their own with a shorter path, "
                       "then try again."));
}

ToolReply HandOff::send(const AddCard& card) const
{
    using std::chrono::milliseconds;
    const auto start = Socket::Clock::now();
    // One deadline for writing and reading, fixed before reach: if connecting takes 15 of the
    // default 50 seconds, 35 are left. reach itself is bounded by appWait, not by this.
    const auto deadline = start + replyWait;
    const std::variant<int, ToolReply> reached = reach();
    if (const ToolReply* reply = std::get_if<ToolReply>(&reached))
        return *reply;
    // Owned from here on, so each return below closes it first.
    const int fd = std::get<int>(reached);

    const auto spent = std::chrono::duration_cast<milliseconds>(Socket::Clock::now() - start);
    // The request tells the application how long it may take, less what reaching it has used up:
    // after 4 seconds of connecting, longestWait minus 4 seconds. The clamp keeps a slow start
    // from giving a negative wait.
    const milliseconds wait
        = std::clamp(HandOffRequest::longestWait - spent, milliseconds(0), HandOffRequest::longestWait);
    const std::optional<QByteArray> line = HandOffRequest {card, wait}.line();
    // Writing counts against the reply wait: an application that stops reading cannot stretch it.
    if (!line || !Socket::write(*line, fd, deadline)) {
        ::close(fd);
        return quitBefore();
    }
    if (!Socket::waitForInput(fd, deadline)) {
        ::close(fd);
        return ToolReply::noAnswer(replyWait);
    }
    // Every read is bounded too: half a line and then silence is no answer.
    LineReader reader(fd, replyLimit, deadline);
    const std::optional<LineReader::Next> next = reader.next();
    ::close(fd);
    // Asked before the line is looked at, so that running out of time is reported as such and not
    // as a lost connection.
    if (reader.timedOut())
        return ToolReply::noAnswer(replyWait);
    if (next && !next->tooLong) {
        if (std::optional<ToolReply> reply = ToolReply::fromLine(next->line))
            return *reply;
    }
    // Reached when the connection ended without a line, or the line was too long or no valid
    // reply. The request was already out, so this must not claim that nothing was saved.
    return quitWithoutAnswer();
}

} // namespace pinwick
