#pragma once

#include "settings/BuildInfo.h"
#include "settings/DefaultsStore.h"
#include "settings/LessonsProgress.h"
#include "settings/Preferences.h"
#include "settings/TourStart.h"
#include "settings/WelcomeChoice.h"
#include "settings/WelcomeKind.h"

#include <QByteArray>
#include <QDir>
#include <QProcessEnvironment>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pinwick {

// How this run was started: which notes folder it uses and what it shows first.
// A run on a chosen folder (-TesselFolder) is a scratch run: no settings store,
// no global shortcut, its own socket.
struct Launch {
    // Our part of the command line, taken out before Qt reads the rest.
    struct CommandLine {
        std::optional<QString> tesselFolder;
        // -TesselFolder without a value, with an empty one, or twice; an option neither ours nor Qt's, or
        // one of Qt's without its value.
        bool usageError = false;
        // The values of Qt's -platform and -display, which win over QT_QPA_PLATFORM and DISPLAY.
        std::optional<QByteArray> qtPlatform;
        std::optional<QByteArray> qtDisplay;
        // The folder's bytes, escaped, when they are not UTF-8: refused, never opened under another name.
        std::optional<QString> folderNotText;
        // --help or --version: answered on standard output, and nothing starts.
        bool wantsHelp = false;
        bool wantsVersion = false;
    };
    static constexpr const char* usageLine = "usage: pinwick [-TesselFolder <folder>]\n";
    // The text of --help, naming the default notes folder as the user's folders make it.
    static QString helpText(const QString& notesFolder, const QString& home);
    // A folder as texts name it: the home folder written as "~".
    static QString shownFolder(const QString& folder, const QString& home);
    static constexpr int usageExitCode = 64;

    // Removes "-TesselFolder <folder>", --help and --version from argv, leaving Qt's options for Qt.
    static CommandLine takeCommandLine(int& argc, char** argv);

    std::optional<QString> folder; // absolute and clean; none in a normal run
    bool forcesWelcome = false;
    bool forcesLessons = false;
    bool inBackground = false;

    Launch() = default;
    // defaults may be null. An update-test build also honours "TesselFolder" from the defaults.
    Launch(const std::optional<QString>& argumentFolder, const DefaultsStore* defaults,
        const BuildInfo& build, const QProcessEnvironment& environment,
        const QString& currentDirectory = QDir::currentPath());

    bool isScratch() const { return folder.has_value(); }
    // Over the standard store in a normal run; with no store in a scratch run.
    Preferences preferences(std::shared_ptr<DefaultsStore> standard) const;
    // Where document save panels start.
    QString documentsFolder() const;

    using WelcomeHandler = std::function<void(WelcomeChoice)>;
    // The first-run decision: the desk at once, or the welcome window with a handler
    // that starts the desk (and the tour or the lessons) on the user's first choice.
    // lessons must outlive the handler.
    void run(const Preferences& preferences, LessonsProgress& lessons,
        const std::function<void(WelcomeKind, WelcomeHandler)>& welcome,
        const std::function<void()>& openNotes, const std::function<void(TourStart)>& startTour) const;
};

} // namespace pinwick
