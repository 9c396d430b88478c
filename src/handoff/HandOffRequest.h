#pragma once

#include "handoff/AddCard.h"

#include <QByteArray>
#include <QJsonObject>

#include <chrono>
#include <optional>
#include <variant>

namespace pinwick {

// A card handed from pinwick-mcp to the application, with how long the application may hold it.
struct HandOffRequest {
    static constexpr std::chrono::milliseconds longestWait {40'000};

    AddCard card;
    std::chrono::milliseconds wait {longestWait}; // 0 to 40 seconds

    // The card checks, then "waitMs": an integer in milliseconds, anything else 40 seconds, clamped.
    static std::variant<HandOffRequest, AddCard::Refusal> parse(const QJsonObject& members);
    // The card's arguments and "waitMs", compact, without the newline.
    std::optional<QByteArray> line() const;

    friend bool operator==(const HandOffRequest&, const HandOffRequest&) = default;
};

} // namespace pinwick
