#include "handoff/InstallLayout.h"

#include <QDir>
#include <QFileInfo>

namespace pinwick::InstallLayout {

namespace {

QString parentOf(const QString& path)
{
    return QFileInfo(path).path();
}

} // namespace

std::optional<QString> appFromHelper(const QString& helperPath)
{
    const QString folder = parentOf(QDir::cleanPath(helperPath));
    if (QFileInfo(folder).fileName() != QLatin1String("pinwick"))
        return std::nullopt;
    const QString libexec = parentOf(folder);
    if (QFileInfo(libexec).fileName() != QLatin1String("libexec"))
        return std::nullopt;
    return QDir::cleanPath(parentOf(libexec) + QStringLiteral("/bin/pinwick"));
}

QString helperFromApp(const QString& appPath)
{
    return QDir::cleanPath(
        parentOf(QDir::cleanPath(appPath)) + QStringLiteral("/../libexec/pinwick/pinwick-mcp"));
}

} // namespace pinwick::InstallLayout
