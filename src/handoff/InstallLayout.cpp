#include "handoff/InstallLayout.h"

#include <QDir>
#include <QFileInfo>

#ifndef PINWICK_INSTALL_BINDIR
#define PINWICK_INSTALL_BINDIR "bin"
#endif
#ifndef PINWICK_INSTALL_LIBEXECDIR
#define PINWICK_INSTALL_LIBEXECDIR "libexec"
#endif
#ifndef PINWICK_INSTALL_PREFIX
#define PINWICK_INSTALL_PREFIX "/usr/local"
#endif

namespace pinwick::InstallLayout {

namespace {

// Functions, not globals: described() may run while other files' statics are made.
QString appName()
{
    return QStringLiteral("pinwick");
}

QString helperName()
{
    return QStringLiteral("pinwick-mcp");
}

QString parentOf(const QString& path)
{
    return QFileInfo(path).path();
}

QString full(const QString& folder, const Folders& folders)
{
    return QDir::cleanPath(QDir::isAbsolutePath(folder) ? folder : folders.prefix + u'/' + folder);
}

QString appFolder(const Folders& folders)
{
    return full(folders.bin, folders);
}

QString helperFolder(const Folders& folders)
{
    return full(folders.libexec, folders) + u'/' + appName();
}

} // namespace

Folders Folders::configured()
{
    return {QStringLiteral(PINWICK_INSTALL_BINDIR), QStringLiteral(PINWICK_INSTALL_LIBEXECDIR),
        QStringLiteral(PINWICK_INSTALL_PREFIX)};
}

QString helperFromApp(const QString& appPath, const Folders& folders)
{
    // The same steps from the application's folder as from the bin folder to the helper's folder.
    const QString steps = QDir(appFolder(folders)).relativeFilePath(helperFolder(folders));
    return QDir::cleanPath(parentOf(QDir::cleanPath(appPath)) + u'/' + steps + u'/' + helperName());
}

std::optional<QString> appFromHelper(const QString& helperPath, const Folders& folders)
{
    const QString helper = QDir::cleanPath(helperPath);
    const QString steps = QDir(helperFolder(folders)).relativeFilePath(appFolder(folders));
    const QString app = QDir::cleanPath(parentOf(helper) + u'/' + steps + u'/' + appName());
    // Only a helper in the folder the application looks in belongs to it.
    if (helperFromApp(app, folders) != helper)
        return std::nullopt;
    return app;
}

QString described(const Folders& folders)
{
    return QDir::cleanPath(folders.libexec + u'/' + appName() + u'/' + helperName())
        + QStringLiteral(" beside ") + QDir::cleanPath(folders.bin + u'/' + appName());
}

} // namespace pinwick::InstallLayout
