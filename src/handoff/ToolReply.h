#pragma once

#include "model/Landing.h"

#include <QByteArray>
#include <QString>

#include <chrono>
#include <optional>

namespace pinwick {

// The answer to an AI tool: what it is told, and whether nothing (or not everything) was done.
struct ToolReply {
    QString text;
    bool isError = false;

    static ToolReply added(const QString& title, Landing landing);
    static ToolReply notSaved(const QString& title, const QString& folderPath);
    // The reply when the application stayed silent: the card may still arrive later.
    static ToolReply noAnswer(std::chrono::milliseconds within);

    // The reply line read back from the application: an object with a string "text" and a boolean
    // "isError", nothing otherwise.
    static std::optional<ToolReply> fromLine(const QByteArray& line);
    // The reply line the application writes, without its newline.
    QByteArray line() const;

    friend bool operator==(const ToolReply&, const ToolReply&) = default;
};

} // namespace pinwick
