#include "app/AppDelegate.h"
#include "app/SettingsWindow.h"
#include "app/StartRefusal.h"
#include "app/TerminationSignals.h"
#include "desk/DeskController.h"
#include "desk/DeskWindowsQt.h"
#include "fs/Folders.h"
#include "handoff/Endpoint.h"
#include "handoff/HelperCommand.h"
#include "handoff/InstanceLock.h"
#include "handoff/SettingsPath.h"
#include "manage/ManageWindow.h"
#include "onboarding/LessonsWindow.h"
#include "onboarding/TourSession.h"
#include "onboarding/TourStage.h"
#include "onboarding/WelcomeHost.h"
#include "platform/x11/Activation.h"
#include "platform/x11/HotKeyBackend.h"
#include "platform/x11/KeyboardLayout.h"
#include "settings/BuildInfo.h"
#include "settings/FileDefaultsStore.h"
#include "settings/Launch.h"
#include "settings/Shortcut.h"
#include "store/Library.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QStyle>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <unistd.h>
#include <xcb/xcb.h>

using namespace pinwick;

namespace {

AppDelegate::Services services(const Launch& launch)
{
    AppDelegate::Services s;
    s.exit = [](int code) { QCoreApplication::exit(code); };
    s.beep = [] { QApplication::beep(); };
    s.activate = x11::Activation::standard();
    auto hotKeys = std::make_shared<x11::HotKeyBackend>();
    s.hotKeyBackend = hotKeys;
    // Shortcuts are written with the key names of the keyboard in use.
    Shortcut::setKeyText([weak = std::weak_ptr<x11::HotKeyBackend>(hotKeys)](quint32 keyCode) {
        const auto backend = weak.lock();
        return backend ? backend->keyText(keyCode) : QString();
    });
    // And what Alt combinations would type there, for the shortcut pane's warning.
    Shortcut::setLayoutSource([] { return x11::KeyboardLayout::current(); });
    // The running desk, for the windows that open over its stack.
    auto desk = std::make_shared<std::weak_ptr<DeskController>>();
    // The guided tour: one session made with the desk and kept for the life of the process.
    auto tour = std::make_shared<std::unique_ptr<TourSession>>();
    auto welcomeAgain = std::make_shared<std::function<void()>>();
    auto lessons = std::make_shared<std::unique_ptr<LessonsWindow>>();
    // The stack's new-lessons dot: while the lessons wait behind it, no tour runs and no welcome is up.
    auto refreshLessonsDot = std::make_shared<std::function<void()>>([] {});
    auto welcomeUp = std::make_shared<std::function<bool()>>();
    s.startDesk = [desk, tour, welcomeAgain, lessons, refreshLessonsDot, welcomeUp](
                      AppDelegate& app, const QString& folder) -> std::optional<DeskHooks> {
        Library::Options options;
        options.welcomesNewFolder = true;
        // main holds the folder's instance lock for the whole run.
        options.clearsTemporaryFiles = true;
        auto controller = std::make_shared<DeskController>(
            std::make_unique<Library>(folder, options),
            DeskSettings {app.cardColors(), app.gridShape(), app.enlargeSize()},
            [&app] { return app.makeAppMenu(MenuSurface::stackWindow); }, std::make_unique<DeskWindowsQt>());
        *desk = controller;
        *tour = std::make_unique<TourSession>(
            TourSources::live(
                *controller, app.hotKey(), folder, [&app] { app.lessons().open(); },
                [welcomeAgain] {
                    if (*welcomeAgain)
                        (*welcomeAgain)();
                },
                [lessons, refreshLessonsDot](bool running) {
                    // The tour and the lessons never show together.
                    if (running && *lessons)
                        (*lessons)->close();
                    (*refreshLessonsDot)();
                }),
            std::make_unique<TourStage>());
        *refreshLessonsDot = [&app, desk, tour, welcomeUp] {
            const std::shared_ptr<DeskController> controller = desk->lock();
            if (!controller)
                return;
            const bool welcomeShown = *welcomeUp && (*welcomeUp)();
            const bool tourRunning = *tour && (*tour)->flow().stop.has_value();
            controller->stackWindow().setShowsLessonsDot(
                app.lessons().stage() == WalkthroughSeen::dotPending && !tourRunning && !welcomeShown);
        };
        app.lessons().setListener([refreshLessonsDot] { (*refreshLessonsDot)(); });
        (*refreshLessonsDot)();
        return AppDelegate::deskHooks(std::move(controller));
    };
    // The welcome window at a first start; the desk starts only after the user's press.
    WelcomeHost::Options welcome;
    welcome.inBackground = launch.inBackground;
    welcome.deskRunning = [desk] { return !desk->expired(); };
    welcome.changed = [refreshLessonsDot] { (*refreshLessonsDot)(); };
    welcome.notesFolder = launch.folder.value_or(defaultNotesFolder());
    const auto host = std::make_shared<WelcomeHost>(welcome);
    WelcomeHost::fill(host, s.onboarding);
    *welcomeUp = s.onboarding.welcomeUp;
    const auto begin = [tour](TourStart start) {
        if (*tour)
            (*tour)->receive(TourInput::begin(start));
    };
    *welcomeAgain = [weak = std::weak_ptr<WelcomeHost>(host), begin] {
        if (const auto shown = weak.lock())
            shown->showAgain(begin);
    };
    s.onboarding.beginTour = begin;
    s.onboarding.hasTour = [tour] { return *tour != nullptr; };
    s.onboarding.tourRunning = [tour] { return *tour && (*tour)->flow().stop.has_value(); };
    s.onboarding.tourOnLastPage = [tour] { return *tour && (*tour)->flow().isOnLastPage(); };
    s.onboarding.tourOpenLessons = [tour] {
        if (*tour)
            (*tour)->receive(TourInput::openLessons());
    };
    // The lessons: made once, opened over the stack (its live frame while it is dragged).
    s.onboarding.presentLessons = [desk, lessons] {
        // On the next turn: a desk that has just started raises its stack on its first pass, and the
        // lessons must come up over it.
        QTimer::singleShot(0, qApp, [desk, lessons] {
            const std::shared_ptr<DeskController> controller = desk->lock();
            if (!controller)
                return;
            if (!*lessons)
                *lessons = std::make_unique<LessonsWindow>();
            const DeskStackWindow& stack = controller->stackWindow();
            (*lessons)->open(stack.isDragging() ? stack.frame() : stack.placed());
        });
    };
    // Built on first use and kept; centred again on every opening.
    auto settings = std::make_shared<std::unique_ptr<SettingsWindow>>();
    s.openSettings = [settings](AppDelegate& app) {
        if (!*settings) {
            HotKey* hotKey = app.hotKey();
            if (!hotKey)
                return;
            *settings = std::make_unique<SettingsWindow>(SettingsWindow::Collaborators {*hotKey,
                app.updates(), app.aiTools(), app.cardColors(), app.textSize(), app.gridShape(),
                HelperCommand::forApp(QCoreApplication::applicationFilePath(), app.launch().folder)});
        }
        (*settings)->showSettings();
    };
    // Made on the first request and kept for the life of the process.
    auto manage = std::make_shared<std::unique_ptr<ManageWindow>>();
    s.openManageCards = [manage](AppDelegate& app) {
        if (!*manage) {
            const auto controller
                = app.desk() ? std::dynamic_pointer_cast<DeskController>(app.desk()->owner) : nullptr;
            if (!controller)
                return;
            DocumentSetup setup;
            setup.folders
                = std::make_shared<DocumentFolders>(app.preferences(), app.launch().documentsFolder(),
                    app.launch().folder.value_or(defaultNotesFolder()), app.preferences().documentFolder());
            *manage = std::make_unique<ManageWindow>(deskPileService(controller), nullptr, setup);
        }
        (*manage)->open();
    };
    return s;
}

// Why no X11 display can be opened, when Qt is to run on one.
std::optional<QString> missingDisplay()
{
    if (!qgetenv("QT_QPA_PLATFORM").startsWith("xcb"))
        return std::nullopt;
    const QByteArray display = qgetenv("DISPLAY");
    if (display.isEmpty())
        return QStringLiteral("DISPLAY is not set");
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    const bool failed = xcb_connection_has_error(connection) != 0;
    xcb_disconnect(connection);
    if (failed)
        return QStringLiteral("the display ") + QString::fromLocal8Bit(display)
            + QStringLiteral(" could not be opened");
    return std::nullopt;
}

} // namespace

int main(int argc, char** argv)
{
    // Our option comes out before Qt sees the command line.
    const Launch::CommandLine commandLine = Launch::takeCommandLine(argc, argv);
    // Answered before anything starts: no desk, no lock, no display needed.
    if (commandLine.wantsHelp || commandLine.wantsVersion) {
        if (commandLine.wantsHelp)
            std::fputs(qUtf8Printable(Launch::helpText(defaultNotesFolder(), QDir::homePath())), stdout);
        else
            std::printf("Pinwick %s\n", qUtf8Printable(BuildInfo::current().versionLine()));
        return 0;
    }
    if (commandLine.usageError) {
        std::fputs(Launch::usageLine, stderr);
        return Launch::usageExitCode;
    }
    if (commandLine.folderNotText) {
        std::fprintf(stderr,
            "Pinwick: the notes folder %s is not named in UTF-8, so Pinwick can't open it.\n",
            qUtf8Printable(*commandLine.folderNotText));
        return Launch::usageExitCode;
    }
    // Qt takes -platform and -display over the environment: what is checked below is what Qt will use.
    if (commandLine.qtPlatform)
        qputenv("QT_QPA_PLATFORM", *commandLine.qtPlatform);
    if (commandLine.qtDisplay)
        qputenv("DISPLAY", *commandLine.qtDisplay);
    // Global key grabs and window placement need X11; on Wayland that is XWayland.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "xcb");
    // Qt looks for the session bus at start (accessibility, the tray). Without an address libdbus
    // would start a bus of its own through X11 when none runs; we take the user's bus at its standard
    // place or go without.
    if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
        QByteArray runtime = qgetenv("XDG_RUNTIME_DIR");
        if (runtime.isEmpty())
            runtime = "/run/user/" + QByteArray::number(::getuid());
        qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=" + runtime + "/bus");
    }

    auto standard = std::make_shared<FileDefaultsStore>(SettingsPath::file());
    const Launch launch(commandLine.tesselFolder, standard.get(), BuildInfo::current(),
        QProcessEnvironment::systemEnvironment());

    // One instance per notes folder: a second start asks the first to show itself and leaves.
    const Endpoint endpoint = Endpoint::forFolder(launch.folder);
    // What stops the start is also shown on screen: a start from the menu has no terminal.
    const auto canShow = [] {
        const QByteArray platform = qgetenv("QT_QPA_PLATFORM");
        return !platform.startsWith("offscreen") && !platform.startsWith("minimal") && !missingDisplay();
    };
    InstanceLock::Attempt lock;
    if (endpoint.lockPath().isEmpty()) {
        // Another user's folder in our runtime folder's place, and no folder of our own: nothing of
        // ours goes there.
        std::fprintf(stderr,
            "Pinwick: %s, so Pinwick keeps no lock or socket there: AI tools can't reach it, and nothing "
            "keeps a second Pinwick off these notes.\n",
            qUtf8Printable(endpoint.lockProblem));
    } else {
        lock = InstanceLock::acquire(endpoint.lockPath());
        if (lock.result == InstanceLock::Attempt::Result::unusable) {
            // Nobody runs behind a lock that cannot be opened: saying so would leave the user with no
            // desk and no reason.
            StartRefusal::tell(
                argc, argv, StartRefusal::unusableLock(endpoint.lockPath(), lock.reason()), canShow());
            return 1;
        }
        if (!lock) {
            if (!AppDelegate::askRunningToReopen(endpoint))
                StartRefusal::tell(argc, argv, StartRefusal::silentInstance(), canShow());
            return 0;
        }
        // Where our socket is, for the programs that see another runtime folder.
        InstanceLock::record(*lock, endpoint.path);
    }
    // However the start ends, the lock goes with it: a start that stops before the desk runs leaves
    // no lock file behind.
    const auto releaseLock = qScopeGuard([&lock, &endpoint] {
        if (lock)
            InstanceLock::release(*lock, endpoint.lockPath());
    });

    // Qt aborts without a display, after saying that reinstalling might help: one line says what is
    // missing instead.
    if (const std::optional<QString> missing = missingDisplay()) {
        std::fprintf(stderr, "Pinwick: Pinwick needs an X11 display (X11 or XWayland), and %s.\n",
            qUtf8Printable(*missing));
        return 1;
    }

    // Before Qt makes a thread: every thread after this leaves SIGTERM, SIGINT and SIGHUP to the watch,
    // so none goes to a main thread stuck in a save.
    TerminationSignals::holdBack();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pinwick"));
    QApplication::setDesktopFileName(QStringLiteral("pinwick"));
    QApplication::setApplicationVersion(BuildInfo::current().version);
    QApplication::setQuitOnLastWindowClosed(false); // closing Settings or a dialog never quits the desk
    // Always light: no desktop theme may pass a dark palette into our windows.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    QApplication::setPalette(QApplication::style()->standardPalette());

    AppDelegate::Services appServices = services(launch);
    // The socket the lock names: Qt may have made a missing runtime folder since, which would give
    // another path now.
    appServices.endpoint = endpoint;
    AppDelegate delegate(launch, launch.preferences(standard), std::move(appServices));
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.didFinishLaunching(); });
    return QApplication::exec();
}
