#pragma once

#include "handoff/Endpoint.h"
#include "handoff/HandOffRequest.h"
#include "handoff/ToolReply.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pinwick {

// The application's server on the hand-off socket. One thread of its own accepts, reads and writes;
// every descriptor is non-blocking, so neither a silent peer nor one that never reads can hold anyone
// else up, and the main thread never waits for a peer. Each connection gets exactly one reply line,
// or none when the inbox was closed first.
class ToolInbox {
public:
    // The socket file this process made, told apart from a later one at the same path.
    struct File {
        QString path;
        quint64 device = 0;
        quint64 inode = 0;

        // Unlinks the path only while it is still this file; safe on any thread.
        bool remove() const;
    };

    // Answers one connection; safe on any thread and any number of times: only the first call counts.
    using Reply = std::function<void(const ToolReply&)>;
    // Called on the main thread for each instruction request.
    using InstructionText = std::function<QString()>;
    // Called on the main thread for each checked card; it must reply, at once or later.
    using Receive = std::function<void(const HandOffRequest&, Reply)>;

    // How many connections may be read or written at once: most of the descriptors the process may open,
    // far more than a desktop ever sends. Connections whose answer the main thread owes (held cards) do
    // not count.
    static int defaultReadingLimit();

    struct Limits {
        int reading = defaultReadingLimit(); // more wait in the listen backlog
        std::chrono::milliseconds readIdle {10'000};
        std::chrono::milliseconds sendTimeout {10'000};
        qsizetype lineLimit = 8'000'000;
    };

    // None when the socket cannot be served: another live process listens there, or the socket calls
    // fail. Must be made on the thread that runs the callbacks (the main thread).
    static std::unique_ptr<ToolInbox> open(
        const Endpoint& endpoint, InstructionText instruction, Receive receive, Limits limits);
    static std::unique_ptr<ToolInbox> open(
        const Endpoint& endpoint, InstructionText instruction, Receive receive);
    // With reopen, a second start of the application for the same notes folder (reopenRequest) is
    // passed on to the main thread.
    static std::unique_ptr<ToolInbox> open(const Endpoint& endpoint, InstructionText instruction,
        Receive receive, Limits limits, std::function<void()> reopen);

    ~ToolInbox(); // closes
    ToolInbox(const ToolInbox&) = delete;
    ToolInbox& operator=(const ToolInbox&) = delete;

    const File& file() const { return m_file; }

    // Stops accepting, drops every connection still owed a reply (shut down before any descriptor is
    // closed) and removes the socket file while it is still ours. Later calls do nothing.
    void close();

    static const QString couldNotRead;
    static const QByteArray reopenRequest; // {"request":"reopen"}, without the newline

    struct Shared;
    struct Server;

private:
    ToolInbox() = default;

    File m_file;
    std::shared_ptr<Shared> m_shared;
    std::unique_ptr<Server> m_server;
};

} // namespace pinwick
