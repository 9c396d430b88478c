#pragma once

#include "handoff/Instruction.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

#include <chrono>
#include <optional>

namespace pinwick {

// The instruction request on the socket: the application recognises it, pinwick-mcp asks it.
struct InstructionSource {
    QString endpoint; // the application's socket path
    std::optional<QString> settingsFile; // where a saved instruction is read; none for a chosen notes folder
    std::chrono::milliseconds timeout {2000};
    QString lockPath {}; // the application's lock, which names its socket when it sees another runtime folder

    // {"request":"instruction"}, 25 bytes, without the newline.
    static const QByteArray& request();
    // Any object whose "request" is the string "instruction", whatever else it holds.
    static bool isRequest(const QJsonObject& members);

    // The running application's instruction; none when it does not answer well. Never starts it.
    std::optional<Instruction> running() const;
    // The running application's, else the saved one (only for the default notes folder), else the
    // built-in one.
    Instruction current() const;
};

} // namespace pinwick
