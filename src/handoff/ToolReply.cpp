#include "handoff/ToolReply.h"

#include "handoff/Json.h"
#include "text/Text.h"

#include <QJsonObject>

#include <cmath>

namespace pinwick {

namespace {

// The tool knows the title it sent: the reply only names it. A whole title could take the
// reply line past what the helper reads, and a saved card would be reported as lost.
QString namedTitle(const QString& title)
{
    constexpr qsizetype longest = 100;
    const QString clipped = text::clipGraphemes(title, longest);
    return clipped.size() == title.size() ? title : clipped + QStringLiteral("…");
}

} // namespace

ToolReply ToolReply::added(const QString& title, Landing landing)
{
    return {QStringLiteral("Added \"%1\" to the %2 of the stack.")
                .arg(namedTitle(title),
                    landing == Landing::top ? QStringLiteral("top") : QStringLiteral("bottom")),
        false};
}

ToolReply ToolReply::notSaved(const QString& title, const QString& folderPath)
{
    return {QStringLiteral("Pinwick added \"") + namedTitle(title)
            + QStringLiteral("\" to the stack but couldn't save it to ") + folderPath
            + QStringLiteral(". It saves the card once the folder lets it, so don't add it again."),
        true};
}

ToolReply ToolReply::noAnswer(std::chrono::milliseconds within)
{
    // Whole seconds, halves away from zero.
    const long long seconds = std::llround(double(within.count()) / 1000.0);
    return {QStringLiteral("Pinwick did not answer within %1 seconds. It may still save the card, "
                           "so look in Pinwick's stack before you add it again.")
                .arg(seconds),
        true};
}

std::optional<ToolReply> ToolReply::fromLine(const QByteArray& line)
{
    const std::optional<QJsonObject> object = json::parseObject(line);
    if (!object)
        return std::nullopt;
    const QJsonValue text = object->value(QLatin1String("text"));
    const QJsonValue isError = object->value(QLatin1String("isError"));
    if (!text.isString() || !isError.isBool())
        return std::nullopt;
    return ToolReply {text.toString(), isError.toBool()};
}

QByteArray ToolReply::line() const
{
    return json::compact(QJsonObject {{QLatin1String("text"), text}, {QLatin1String("isError"), isError}});
}

} // namespace pinwick
