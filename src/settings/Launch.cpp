/*
 * Settles how a run starts. takeCommandLine() strips the program's own options from argv and
 * leaves Qt's in place; the constructor fixes the notes folder and the environment flags; run()
 * then chooses between opening the notes at once and showing a welcome whose answer opens them. A
 * welcome's answer also records what was seen and may start the tour or the lessons.
 */
#include "settings/Launch.h"

#include "handoff/PathKind.h"

#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <cstring>

namespace pinwick {

namespace {

const char* const folderOption = "-TesselFolder";

// Only the exact value "1" turns a flag on.
bool flag(const QProcessEnvironment& environment, const char* name)
{
    const QString key = QLatin1String(name);
    return environment.contains(key) && environment.value(key) == QLatin1String("1");
}

QString directoryPath(const QString& path, const QString& currentDirectory)
{
    // An absolute path ignores the current directory. Cleaning also drops a trailing slash, which
    // documentsFolder() relies on to get the parent.
    return QDir::cleanPath(QDir(currentDirectory).absoluteFilePath(path));
}

// The options Qt 6.4 itself reads (QGuiApplication, QApplication, the xcb platform), each with "-" or
// "--", and whether a value follows. Anything else on the command line is refused.
struct QtOption {
    const char* name;
    bool takesValue;
};
constexpr QtOption qtOptions[] = {
    {"-platform", true},
    {"-platformpluginpath", true},
    {"-platformtheme", true},
    {"-plugin", true},
    {"-qwindowgeometry", true},
    {"-qwindowicon", true},
    {"-qwindowtitle", true},
    {"-geometry", true},
    {"-title", true},
    {"-icon", true},
    {"-reverse", false},
    {"-session", true},
    {"-style", true},
    {"-stylesheet", true},
    {"-widgetcount", false},
    {"-testability", false},
    {"-qdebug", false},
    {"-qdevel", false},
    {"-display", true},
    {"-name", true},
    {"-visual", true},
    {"-dograb", false},
    {"-nograb", false},
    {"-qmljsdebugger", true},
};
// The ones Qt also reads with the value joined by "=".
constexpr const char* qtJoinedOptions[] = {"-style=", "-stylesheet=", "-qmljsdebugger="};

const QtOption* qtOption(const char* argument)
{
    if (argument[0] != '-')
        return nullptr;
    // Skips one dash of "--platform", so a single table entry covers both spellings.
    const char* name = argument[1] == '-' ? argument + 1 : argument;
    for (const QtOption& option : qtOptions) {
        if (std::strcmp(name, option.name) == 0)
            return &option;
    }
    // A joined option such as "-style=fusion" carries its own value, so this stand-alone entry
    // keeps the next argument from being swallowed.
    static constexpr QtOption joined {"", false};
    for (const char* prefix : qtJoinedOptions) {
        if (std::strncmp(name, prefix, std::strlen(prefix)) == 0)
            return &joined;
    }
    return nullptr;
}

} // namespace

// Compacts argv in place: kept is the next free slot and never passes i. With "pinwick
// -TesselFolder a -style fusion", argv becomes "pinwick -style fusion" and argc 3.
Launch::CommandLine Launch::takeCommandLine(int& argc, char** argv)
{
    CommandLine line;
    int kept = argc > 0 ? 1 : 0;
    for (int i = kept; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "--version") == 0) {
            // The character after the dashes tells the two apart; both can be set by one command
            // line.
            line.wantsHelp = line.wantsHelp || argv[i][2] == 'h';
            line.wantsVersion = line.wantsVersion || argv[i][2] == 'v';
            continue;
        }
        if (std::strcmp(argv[i], folderOption) != 0) {
            // Qt's own options go on to Qt, with their values; anything else is no option of ours.
            const QtOption* option = qtOption(argv[i]);
            // A value option in last place is an error, since reading its value would run past the
            // arguments.
            if (!option || (option->takesValue && i + 1 >= argc)) {
                line.usageError = true;
                continue;
            }
            argv[kept++] = argv[i];
            if (option->takesValue) {
                // The value is taken unread, so "-title --help" sets a title and does not ask for
                // help.
                const char* value = argv[++i];
                argv[kept++] = argv[i];
                if (std::strcmp(option->name, "-platform") == 0)
                    line.qtPlatform = QByteArray(value);
                else if (std::strcmp(option->name, "-display") == 0)
                    line.qtDisplay = QByteArray(value);
            }
            continue;
        }
        // A missing or empty value must never fall back to the real notes folder.
        if (i + 1 >= argc || argv[i + 1][0] == '\0' || line.tesselFolder)
            line.usageError = true;
        // The value is consumed even after an error, so it is not judged as an option itself. A
        // repeated option is an error too.
        if (i + 1 < argc) {
            const QByteArray bytes(argv[++i]);
            line.tesselFolder = QFile::decodeName(bytes);
            // Keeps the first finding, so a later value cannot replace it.
            if (!line.folderNotText)
                line.folderNotText = PathKind::notText(bytes);
        }
    }
    argc = kept;
    // Restores the null that ends argv; kept is at most the old argc, so the slot exists.
    if (argv)
        argv[kept] = nullptr;
    // A caller never gets a folder together with an error.
    if (line.usageError || line.folderNotText)
        line.tesselFolder.reset();
    return line;
}

QString Launch::helpText(const QString& notesFolder, const QString& home)
{
    return QStringLiteral("usage: pinwick [-TesselFolder <folder>]\n"
                          "Sticky-note cards on the desktop, each one a Markdown file in ")
        + shownFolder(notesFolder, home)
        + QStringLiteral(
            ".\n"
            "\n"
            "  -TesselFolder <folder>  a separate desk on another notes folder, with no settings file\n"
            "                          and no global shortcut\n"
            "  --help                  shows this text\n"
            "  --version               shows the version\n");
}

QString Launch::shownFolder(const QString& folder, const QString& home)
{
    const QString cleanHome = QDir::cleanPath(home);
    const QString cleanFolder = QDir::cleanPath(folder);
    // With an empty home, "/notes" would pass the prefix test below and show as "~/notes".
    if (cleanHome.isEmpty() || cleanHome == QStringLiteral("/"))
        return cleanFolder;
    if (cleanFolder == cleanHome)
        return QStringLiteral("~");
    // The added slash keeps "/home/ab" from matching the home "/home/a"; "/home/a/notes" becomes
    // "~/notes".
    if (cleanFolder.startsWith(cleanHome + QLatin1Char('/')))
        return QStringLiteral("~") + cleanFolder.mid(cleanHome.size());
    return cleanFolder;
}

Launch::Launch(const std::optional<QString>& argumentFolder, const DefaultsStore* defaults,
    const BuildInfo& build, const QProcessEnvironment& environment, const QString& currentDirectory)
{
    // The argument wins over the stored folder, which counts only in an update-test build.
    if (argumentFolder) {
        folder = directoryPath(*argumentFolder, currentDirectory);
    } else if (build.isUpdateTest && defaults) {
        const std::optional<QString> stored = defaults->stringValue(DefaultsKey::tesselFolder);
        // An empty text would resolve to the current directory, so it is passed over.
        if (stored && !stored->isEmpty())
            folder = directoryPath(*stored, currentDirectory);
    }
    forcesWelcome = flag(environment, "TESSEL_SHOW_WELCOME");
    forcesLessons = flag(environment, "TESSEL_SHOW_LESSONS");
    inBackground = flag(environment, "PINWICK_BACKGROUND");
}

Preferences Launch::preferences(std::shared_ptr<DefaultsStore> standard) const
{
    // A scratch launch gets a null store, so the standard one is neither read nor changed through
    // it.
    return Preferences(isScratch() ? nullptr : std::move(standard));
}

QString Launch::documentsFolder() const
{
    // The notes folder's parent stands in here: "/home/a/notes" gives "/home/a".
    if (folder)
        return QFileInfo(*folder).path();
    return QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
}

void Launch::run(const Preferences& preferences, LessonsProgress& lessons,
    const std::function<void(WelcomeKind, WelcomeHandler)>& welcome, const std::function<void()>& openNotes,
    const std::function<void(TourStart)>& startTour) const
{
    const LaunchRecords records = preferences.records();
    // Forcing the welcome makes this false whatever the records say.
    const bool allSeen = records.tourSeen && !forcesWelcome && records.welcomeSeen;
    const bool lessonsNotShown = records.walkthrough == WalkthroughSeen::notShown;

    const auto showWelcome = [&](WelcomeKind kind, bool opensLessons) {
        // Shared, because copies of the handler must agree on whether an answer was given.
        auto answered = std::make_shared<bool>(false);
        LessonsProgress* progress = &lessons;
        // Captures copies, so the handler may be called after run() returns; lessons is held by
        // pointer and must still exist then.
        welcome(kind, [=](WelcomeChoice choice) {
            if (std::exchange(*answered, true))
                return;
            // The notes open on any first answer, before the tour or the lessons start.
            openNotes();
            if (DefaultsStore* defaults = preferences.defaults()) {
                const qint64 seen = preferences.integer(DefaultsKey::welcomeSeen);
                defaults->setValue(DefaultsKey::welcomeSeen, seen < 8 ? 7 : seen);
                defaults->setValue(DefaultsKey::tourSeen, true);
            }
            switch (kind) {
            case WelcomeKind::fullTour:
                progress->tourOffered();
                startTour(choice == WelcomeChoice::skip ? TourStart::lastPage : TourStart::firstPage);
                break;
            case WelcomeKind::endOnly:
                progress->tourOffered();
                startTour(TourStart::lastPage);
                break;
            case WelcomeKind::noTour:
                // opensLessons matters only here; the other kinds start the tour instead.
                if (opensLessons)
                    progress->open();
                break;
            }
        });
    };
    const bool noTourOffer = records.tourSeen && !forcesWelcome;

    // Tested first, so a background start ignores forcesLessons and never opens the lessons
    // itself.
    if (inBackground) {
        if (allSeen)
            openNotes();
        else
            showWelcome(noTourOffer ? WelcomeKind::noTour : WelcomeKind::endOnly, false);
    } else if (forcesLessons) {
        // Lessons open at once only when no welcome is due; otherwise they wait for the answer to
        // a welcome without a tour.
        if (allSeen) {
            openNotes();
            lessons.open();
        } else {
            showWelcome(noTourOffer ? WelcomeKind::noTour : WelcomeKind::fullTour, true);
        }
    } else if (!records.tourSeen) {
        showWelcome(WelcomeKind::fullTour, false);
    } else if (allSeen) {
        openNotes();
        if (lessonsNotShown)
            lessons.open();
    } else {
        // The tour was seen, so either the welcome is forced, which offers the full tour again, or
        // only the welcome record is lacking.
        showWelcome(forcesWelcome ? WelcomeKind::fullTour : WelcomeKind::noTour, lessonsNotShown);
    }
}

} // namespace pinwick
