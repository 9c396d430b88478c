#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pinwick {

// The command line of pinwick-mcp: nothing, or -TesselFolder and one folder.
struct HelperArguments {
    std::optional<QString> scratchFolder; // absolute and standardized

    static const char* const usage;

    // None for any other command line (an empty folder included).
    static std::optional<HelperArguments> parse(
        const QStringList& arguments, const QString& currentDirectory);

    friend bool operator==(const HelperArguments&, const HelperArguments&) = default;
};

} // namespace pinwick
