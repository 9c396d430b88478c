#pragma once

#include "handoff/AddCard.h"
#include "handoff/HandOffRequest.h"
#include "handoff/ToolReply.h"

#include <chrono>
#include <functional>
#include <optional>
#include <vector>

class QTimer;

namespace pinwick {

// Cards from AI tools that came before the desk started, waiting for it or for their wait to run out.
// Main thread only. The deadline decides; a timer only wakes the holder, so after the computer slept
// any wake-up answers every card that is due.
class HeldCards {
public:
    // Nanoseconds of a clock that keeps counting while the computer sleeps.
    using Now = std::function<std::chrono::nanoseconds()>;
    using Reply = std::function<void(const ToolReply&)>;
    // The reply for a card now, or none when there is still no desk to take it.
    using Answer = std::function<std::optional<ToolReply>(const AddCard&)>;

    explicit HeldCards(Now now = bootClock);
    ~HeldCards();
    HeldCards(const HeldCards&) = delete;
    HeldCards& operator=(const HeldCards&) = delete;

    void hold(const HandOffRequest& request, Reply reply);
    // Answers the due cards with the welcome refusal, then every other one in arrival order with the
    // answer (the welcome refusal when it has none). Leaves nothing held.
    void release(const Answer& answer);
    qsizetype size() const { return qsizetype(m_held.size()); }

    static const ToolReply welcomeRefusal;
    static std::chrono::nanoseconds bootClock(); // CLOCK_BOOTTIME

private:
    struct Held {
        AddCard card;
        Reply reply;
        std::chrono::nanoseconds deadline;
        QTimer* timer;
    };
    void expire(const QTimer* firing);
    static void retire(QTimer* timer);

    Now m_now;
    std::vector<Held> m_held;
};

} // namespace pinwick
