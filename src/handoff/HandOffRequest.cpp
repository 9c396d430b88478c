/*
 * Turns a JSON object into a card with a wait, and back into one line of JSON; a refused card ends
 * parsing before the wait is looked at.
 */
#include "handoff/HandOffRequest.h"

#include "handoff/Json.h"

#include <algorithm>
#include <cmath>

namespace pinwick {

namespace {

std::chrono::milliseconds waitOf(const QJsonValue& value)
{
    if (!value.isDouble())
        return HandOffRequest::longestWait;
    const double ms = value.toDouble();
    if (!std::isfinite(ms) || std::trunc(ms) != ms)
        return HandOffRequest::longestWait;
    // Clamping comes before the cast, because converting a double beyond the range of qint64 is
    // undefined. So -5 gives 0 and 90000 gives 40000, while 1500.5 has already fallen back to
    // 40000 above.
    const double clamped = std::clamp(ms, 0.0, double(HandOffRequest::longestWait.count()));
    return std::chrono::milliseconds(qint64(clamped));
}

} // namespace

std::variant<HandOffRequest, AddCard::Refusal> HandOffRequest::parse(const QJsonObject& members)
{
    auto card = AddCard::parse(members);
    if (const auto* refusal = std::get_if<AddCard::Refusal>(&card))
        return *refusal;
    return HandOffRequest {
        std::get<AddCard>(std::move(card)), waitOf(members.value(QLatin1String("waitMs")))};
}

std::optional<QByteArray> HandOffRequest::line() const
{
    QJsonObject members = card.arguments();
    members.insert(QLatin1String("waitMs"), qint64(wait.count()));
    return json::compact(members);
}

} // namespace pinwick
