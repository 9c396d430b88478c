#include "mcp/HelperArguments.h"

#include <QDir>

namespace pinwick {

const char* const HelperArguments::usage = "usage: pinwick-mcp [-TesselFolder <folder>]\n";

std::optional<HelperArguments> HelperArguments::parse(
    const QStringList& arguments, const QString& currentDirectory)
{
    if (arguments.isEmpty())
        return HelperArguments {};
    if (arguments.size() != 2 || arguments[0] != QLatin1String("-TesselFolder") || arguments[1].isEmpty())
        return std::nullopt;
    return HelperArguments {QDir::cleanPath(QDir(currentDirectory).absoluteFilePath(arguments[1]))};
}

} // namespace pinwick
