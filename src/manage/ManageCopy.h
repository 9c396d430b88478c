#pragma once

#include <QString>

namespace pinwick {

// Every sentence the Manage Cards window and the order sheet show or speak.
// Numbers are plain decimals, never grouped.
namespace ManageCopy {

// "Moved to 3 of 5" for index 2 of 5.
QString movedTo(qsizetype index, qsizetype count);
// "Groceries, 2 of 4" for index 1 of 4.
QString orderRow(const QString& title, qsizetype index, qsizetype count);
// "Saved “Notes.docx”." plus what was left out.
QString saved(const QString& name, qsizetype leftOut);

struct Question {
    QString title;
    QString body;
    friend bool operator==(const Question&, const Question&) = default;
};
Question deleteQuestion(qsizetype count);

} // namespace ManageCopy

} // namespace pinwick
