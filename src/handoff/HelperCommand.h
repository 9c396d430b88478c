#pragma once

#include "handoff/RunPlace.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pinwick {

// How an AI tool starts pinwick-mcp for this application.
struct HelperCommand {
    QString executable; // pinwick-mcp beside the application
    QStringList arguments;
    RunPlace place;

    // The helper of the application at appPath, for the default notes folder or a chosen one
    // (its standardized absolute path).
    static HelperCommand forApp(const QString& appPath, const std::optional<QString>& scratchFolder);

    // The executable and the arguments as one POSIX shell line.
    QString shellLine() const;
    // The application runs from a place that will not last (RunPlace::isTemporary).
    bool isTemporary() const;

    // A word a shell reads back unchanged.
    static QString shellQuoted(const QString& word);

    friend bool operator==(const HelperCommand&, const HelperCommand&) = default;
};

} // namespace pinwick
