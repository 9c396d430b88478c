/*
 * Finds the current instruction by asking the running application over its socket, then falls back
 * to the settings file if there is one, and last to the built-in text. Each question uses its own
 * connection, on which one request goes out and at most one reply line is read. A failure at any
 * step counts as no answer, so current() moves on.
 */
#include "handoff/InstructionSource.h"

#include "handoff/InstanceLock.h"
#include "handoff/LineReader.h"
#include "handoff/Socket.h"
#include "handoff/ToolReply.h"

#include <unistd.h>

namespace pinwick {

namespace {
constexpr qsizetype replyLimit = 1'048'576;
} // namespace

const QByteArray& InstructionSource::request()
{
    static const QByteArray bytes = QByteArrayLiteral("{\"request\":\"instruction\"}");
    return bytes;
}

bool InstructionSource::isRequest(const QJsonObject& members)
{
    const QJsonValue request = members.value(QLatin1String("request"));
    return request.isString() && request.toString() == QLatin1String("instruction");
}

std::optional<Instruction> InstructionSource::running() const
{
    const std::optional<int> fd = InstanceLock::connectToHolder(endpoint, lockPath);
    if (!fd)
        return std::nullopt;
    // One deadline covers the whole reply: a timeout on each read alone would start afresh with
    // every byte a slow peer sends.
    const auto deadline = Socket::Clock::now() + timeout;
    std::optional<Instruction> result;
    if (Socket::setTimeouts(*fd, timeout) && Socket::write(request(), *fd)) {
        LineReader reader(*fd, replyLimit, deadline);
        const std::optional<LineReader::Next> next = reader.next();
        if (next && !next->tooLong) {
            const std::optional<ToolReply> reply = ToolReply::fromLine(next->line);
            if (reply && !reply->isError)
                result = Instruction::fromEdited(reply->text);
        }
    }
    ::close(*fd);
    return result;
}

Instruction InstructionSource::current() const
{
    if (std::optional<Instruction> fromApp = running())
        return *fromApp;
    if (settingsFile)
        return Instruction::saved(*settingsFile);
    return Instruction();
}

} // namespace pinwick
