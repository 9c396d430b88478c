#include "mcp/HandOff.h"

#include "handoff/HandOffRequest.h"
#include "handoff/LineReader.h"
#include "handoff/Socket.h"

#include <algorithm>
#include <thread>
#include <unistd.h>

namespace pinwick {

namespace {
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

std::variant<int, ToolReply> HandOff::reach() const
{
    if (const std::optional<int> fd = Socket::connect(path))
        return *fd;
    if (const std::optional<QString> failure = launch ? launch() : std::nullopt)
        return notStarted(*failure);
    const auto deadline = Socket::Clock::now() + appWait;
    for (;;) {
        if (const std::optional<int> fd = Socket::connect(path))
            return *fd;
        std::this_thread::sleep_for(retryPause);
        if (Socket::Clock::now() >= deadline)
            return notStarted(QStringLiteral("it opened no connection for AI tools within %1 seconds.")
                                  .arg(double(appWait.count()) / 1000.0, 0, 'f', 1));
    }
}

ToolReply HandOff::send(const AddCard& card) const
{
    using std::chrono::milliseconds;
    const auto start = Socket::Clock::now();
    const auto deadline = start + replyWait;
    const std::variant<int, ToolReply> reached = reach();
    if (const ToolReply* reply = std::get_if<ToolReply>(&reached))
        return *reply;
    const int fd = std::get<int>(reached);

    const auto spent = std::chrono::duration_cast<milliseconds>(Socket::Clock::now() - start);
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
    if (reader.timedOut())
        return ToolReply::noAnswer(replyWait);
    if (next && !next->tooLong) {
        if (std::optional<ToolReply> reply = ToolReply::fromLine(next->line))
            return *reply;
    }
    return quitBefore();
}

} // namespace pinwick
