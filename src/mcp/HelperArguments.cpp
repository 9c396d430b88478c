/*
 * Turns the command line of the helper into a value, or none for a usage error, and holds the
 * texts that explain it. parse reads every argument before it decides, because a request for help
 * or the version outranks an error anywhere on the line.
 */
#include "mcp/HelperArguments.h"

#include <QDir>

namespace pinwick {

const char* const HelperArguments::usage = "usage: pinwick-mcp [-TesselFolder <folder>]\n";

const char* const HelperArguments::help
    = "usage: pinwick-mcp [-TesselFolder <folder>]\n"
      "The MCP server through which AI tools add cards to Pinwick. An AI tool starts it and speaks the\n"
      "Model Context Protocol with it on standard input and output; the MCP pane of Pinwick's Settings\n"
      "copies each tool's setup. When Pinwick is not running, pinwick-mcp starts it.\n"
      "\n"
      "  -TesselFolder <folder>  hands cards to the Pinwick of another notes folder\n"
      "  --help                  shows this text\n"
      "  --version               shows the version\n";

std::optional<HelperArguments> HelperArguments::parse(
    const QStringList& arguments, const QString& currentDirectory)
{
    HelperArguments parsed;
    bool usageError = false;
    bool wantsHelp = false;
    bool wantsVersion = false;
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& argument = arguments[i];
        if (argument == QLatin1String("--help")) {
            wantsHelp = true;
        } else if (argument == QLatin1String("--version")) {
            wantsVersion = true;
        } else if (argument == QLatin1String("-TesselFolder") && i + 1 < arguments.size()
            && !arguments[i + 1].isEmpty() && !parsed.scratchFolder) {
            // The increment consumes the folder, so "-TesselFolder --help" names a folder called
            // --help. From /home/a, "../notes" becomes /home/notes.
            parsed.scratchFolder = QDir::cleanPath(QDir(currentDirectory).absoluteFilePath(arguments[++i]));
        } else {
            // An empty or missing folder must never fall back to the default notes folder.
            usageError = true;
            // The word after a refused option is still its folder and must not be read as an
            // option: "-TesselFolder a -TesselFolder --help" is a usage error, not a call for
            // help.
            if (argument == QLatin1String("-TesselFolder"))
                ++i;
        }
    }
    // Help wins when both are asked for, and a folder given beside them is dropped.
    if (wantsHelp || wantsVersion)
        return HelperArguments {std::nullopt, wantsHelp ? Answer::help : Answer::version};
    if (usageError)
        return std::nullopt;
    return parsed;
}

} // namespace pinwick
