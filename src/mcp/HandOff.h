#pragma once

#include "handoff/AddCard.h"
#include "handoff/ToolReply.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>
#include <variant>

namespace pinwick {

// Delivers one card to the running application, starting it when nobody answers, and turns every
// failure on the way into a reply for the AI tool.
struct HandOff {
    QString path; // the application's socket; empty when there is no private folder for it
    std::function<std::optional<QString>()> launch; // a failure text, or none when the start was requested
    std::chrono::milliseconds appWait {15'000}; // how long to keep connecting after a launch
    std::chrono::milliseconds replyWait {50'000}; // from the start of send to the reply
    std::chrono::milliseconds retryPause {100};
    QString lockPath {}; // the application's lock for this notes folder
    QString noPath {}; // why path is empty ("/tmp/pinwick-1000 belongs to another user")

    ToolReply send(const AddCard& card) const;

    static ToolReply notStarted(const QString& why);
    static ToolReply quitBefore();
    // The request was written in full and the connection ended without an answer: the card may be saved.
    static ToolReply quitWithoutAnswer();
    // Something in the way that no start of Pinwick removes.
    static ToolReply blocked(const QString& what, const QString& remedy);
    // A socket path that no Pinwick can listen at.
    static ToolReply tooLong(const QString& socketPath);

private:
    std::variant<int, ToolReply> reach() const;
};

} // namespace pinwick
