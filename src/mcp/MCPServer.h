#pragma once

#include "handoff/AddCard.h"
#include "handoff/ToolReply.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <functional>
#include <optional>

namespace pinwick {

// The Model Context Protocol layer: one request line in, one reply line (or none) out.
class MCPServer {
public:
    QString version;
    std::function<std::optional<QString>()> instructions; // none leaves them out
    std::function<ToolReply(const AddCard&)> addCard;

    // The reply without its newline; none for notifications, responses and method-less messages.
    std::optional<QByteArray> respond(const QByteArray& line) const;

    // The error line for a message over the input limit, without its newline.
    static QByteArray tooLongLine();
    static QJsonObject addCardTool();

private:
    enum class Era { legacy, modern };
    Era era(const QString& method, const QJsonObject& params) const;
    QJsonObject result(const QString& method, const QJsonObject& params) const;
    QJsonObject withInstructions(QJsonObject result) const;
    QJsonObject serverInfo() const;
};

} // namespace pinwick
