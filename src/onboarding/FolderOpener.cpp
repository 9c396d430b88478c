#include "onboarding/FolderOpener.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

namespace pinwick::FolderOpener {

namespace {

// Whether xdg-open would find a program for folders. xdg-open itself runs detached and fails unseen
// when it finds none, so xdg-mime is asked first; when it cannot answer, xdg-open may still try.
bool knowsAProgramForFolders()
{
    const QString xdgMime = QStandardPaths::findExecutable(QStringLiteral("xdg-mime"));
    if (xdgMime.isEmpty())
        return true;
    QProcess query;
    query.setStandardInputFile(QProcess::nullDevice());
    query.setStandardErrorFile(QProcess::nullDevice());
    query.start(
        xdgMime, {QStringLiteral("query"), QStringLiteral("default"), QStringLiteral("inode/directory")});
    if (!query.waitForStarted(1000))
        return true;
    if (!query.waitForFinished(2000)) {
        query.kill();
        query.waitForFinished(1000);
        return true;
    }
    if (query.exitStatus() != QProcess::NormalExit || query.exitCode() != 0)
        return true;
    return !query.readAllStandardOutput().trimmed().isEmpty();
}

} // namespace

bool open(const QString& folder)
{
    if (!QStandardPaths::findExecutable(QStringLiteral("xdg-open")).isEmpty() && !knowsAProgramForFolders())
        return false;
    return QDesktopServices::openUrl(QUrl::fromLocalFile(folder));
}

} // namespace pinwick::FolderOpener
