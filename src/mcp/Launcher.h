#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pinwick {

// Starts the application in the background for an AI tool's card.
struct Launcher {
    using Environment = QMap<QByteArray, QByteArray>;

    std::optional<QString> app; // bin/pinwick beside this helper; none outside an install
    std::optional<QString> scratchFolder; // passed on as -TesselFolder
    QString lockPath; // held by the application while it runs for this notes folder
    Environment environment; // this helper's own
    // The output of `systemctl --user show-environment`, or none when it cannot be had.
    std::function<std::optional<QByteArray>()> askServiceManager = serviceManagerEnvironment;
    // Given to the application (and the service manager) when the environment names none: without it an
    // MCP client's reduced environment cannot reach the user's session.
    QString runtimeFolder = userRuntimeFolder();

    // None when the start was requested (or the application is already starting); otherwise why not.
    std::optional<QString> start() const;

    static Environment currentEnvironment();
    // /run/user/<uid>.
    static QString userRuntimeFolder();
    // The environment with XDG_RUNTIME_DIR set to the folder when it names none and the folder is a real
    // directory owned by this user with no group or other access.
    static Environment withRuntimeFolder(Environment environment, const QString& folder);
    // Runs the user's service manager without a shell, for at most the time-out, with this helper's
    // environment and its runtime folder.
    static std::optional<QByteArray> serviceManagerEnvironment();
    // The display variables among the service manager's lines; values it had to quote are left out.
    static Environment displayEnvironment(const QByteArray& showEnvironment);
    // What the application is started with: this helper's environment, the runtime folder when it names
    // none, the display taken from the service manager when this helper has no DISPLAY (with Wayland alone
    // the application still needs XWayland), and PINWICK_BACKGROUND=1. None without any display.
    std::optional<Environment> appEnvironment() const;

    static const QString notInstalled;
    static const QString noDisplay;
};

} // namespace pinwick
