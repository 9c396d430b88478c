#pragma once

#include <QString>
#include <QStringList>

#include <optional>

namespace pinwick {

// The command line of pinwick-mcp: nothing, or -TesselFolder and one folder; or --help or --version,
// which are answered on standard output while nothing starts.
struct HelperArguments {
    enum class Answer { none, help, version };

    std::optional<QString> scratchFolder; // absolute and standardized
    Answer answer = Answer::none;

    static const char* const usage;
    static const char* const help;

    // None for any other command line (an empty folder included). --help or --version anywhere but
    // as the folder answers, whatever else the line holds.
    static std::optional<HelperArguments> parse(
        const QStringList& arguments, const QString& currentDirectory);

    friend bool operator==(const HelperArguments&, const HelperArguments&) = default;
};

} // namespace pinwick
