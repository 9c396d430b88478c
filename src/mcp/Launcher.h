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

    // None when the start was requested (or the application is already starting); otherwise why not.
    std::optional<QString> start() const;

    static Environment currentEnvironment();
    // Runs the user's service manager without a shell, for at most the time-out.
    static std::optional<QByteArray> serviceManagerEnvironment();
    // The display variables among the service manager's lines; values it had to quote are left out.
    static Environment displayEnvironment(const QByteArray& showEnvironment);
    // What the application is started with: this helper's environment, the display taken from the
    // service manager when this helper has none, and PINWICK_BACKGROUND=1. None without a display.
    std::optional<Environment> appEnvironment() const;

    static const QString notInstalled;
    static const QString noDisplay;
};

} // namespace pinwick
