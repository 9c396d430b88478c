#pragma once

#include "manage/DocumentFailure.h"
#include "store/Pile.h"

#include <QString>

#include <optional>

namespace pinwick {

// Every sentence the Manage Cards window and the order sheet show or speak.
// Numbers are plain decimals, never grouped.
namespace ManageCopy {

// "Current", "Backlog", "Archive" or "the Trash".
QString name(const Location& place);

// "Moved to 3 of 5" for index 2 of 5.
QString movedTo(qsizetype index, qsizetype count);
// "Groceries, 2 of 4" for index 1 of 4.
QString orderRow(const QString& title, qsizetype index, qsizetype count);
// "Saved “Notes.docx”." plus what was left out.
QString saved(const QString& name, qsizetype leftOut);
QString couldNotSave(const DocumentFailure& failure);

struct Question {
    QString title;
    QString body;
    friend bool operator==(const Question&, const Question&) = default;
};
Question deleteQuestion(qsizetype count);

// The clause for why a card did not move: no capital added, no full stop.
QString reason(const StayReason& reason, const Location& going);
// The status sentence after a move: what moved, then what stayed and why.
QString message(const Shift& shift);
// None when every card came back.
std::optional<QString> undoMessage(const Shift& shift);

} // namespace ManageCopy

} // namespace pinwick
