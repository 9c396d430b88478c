/*
 * Drives Launch through its steps: taking words out of argv, choosing the folder and flags,
 * picking preferences, then deciding what a first run shows. The small builders at the top supply
 * argv, build info and environments, so the results don't depend on how the test program itself
 * was started. For the first-run tests, FirstRun passes Launch::run callbacks that write to a log,
 * and the tests compare that log as a sequence. A welcome pauses the run there: its handler is
 * kept, and calling it later continues with the desk and then the tour or the lessons.
 */
#include "settings/Launch.h"
#include "settings/MemoryDefaultsStore.h"

#include <gtest/gtest.h>
#include <QJsonObject>
#include <QStandardPaths>

#include <vector>

using namespace pinwick;

namespace {

// The flag is stored as the text "YES" or "NO", not as a boolean, so the tests go through
// BuildInfo's reading of that text.
BuildInfo buildWith(bool updateTest)
{
    return BuildInfo(QVariantMap {{"PinwickUpdateTest", updateTest ? "YES" : "NO"}});
}

QProcessEnvironment environmentWith(std::initializer_list<std::pair<const char*, const char*>> entries)
{
    // A default-constructed QProcessEnvironment is empty, so variables of the real process can't
    // leak into a case.
    QProcessEnvironment environment;
    for (const auto& [name, value] : entries)
        environment.insert(QLatin1String(name), QString::fromUtf8(value));
    return environment;
}

// A writable argv like the one main receives. storage owns the bytes and pointers refers to them,
// so storage must stay unchanged while the pointers are in use. takeCommandLine edits argc and the
// pointer array in place, and left() then shows what remains.
struct Arguments {
    std::vector<QByteArray> storage;
    std::vector<char*> pointers;
    int argc = 0;

    explicit Arguments(std::initializer_list<const char*> words)
    {
        for (const char* word : words)
            storage.emplace_back(word);
        for (QByteArray& word : storage)
            pointers.push_back(word.data());
        // argv ends with a null pointer that argc doesn't count, so argc comes from storage, which
        // is one shorter than pointers.
        pointers.push_back(nullptr);
        argc = int(storage.size());
    }
    QStringList left() const
    {
        QStringList result;
        for (int i = 0; i < argc; ++i)
            result << QString::fromUtf8(pointers[size_t(i)]);
        return result;
    }
};

} // namespace

TEST(Launch, CommandLine)
{
    struct {
        std::initializer_list<const char*> argv;
        std::optional<QString> folder;
        // A usage error comes with no folder, even when a good one was read before the bad word:
        // "-TesselFolder a -x" expects nullopt, not "a".
        bool usageError;
        // What Qt would get afterwards, program name included. Refused words are gone too: in the
        // last row "-platform xcb" stays, while "-display" without its value is dropped.
        QStringList left;
    } cases[] = {
        {{"pinwick"}, std::nullopt, false, {"pinwick"}},
        {{"pinwick", "-TesselFolder", "/tmp/notes"}, "/tmp/notes", false, {"pinwick"}},
        {{"pinwick", "-TesselFolder"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "-TesselFolder", ""}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "-TesselFolder", "a", "-TesselFolder", "b"}, std::nullopt, true, {"pinwick"}},
        // A folder may be named like an option.
        {{"pinwick", "-TesselFolder", "--help"}, "--help", false, {"pinwick"}},
        // Qt's own options, with "-" or "--", go on to Qt with their values (a value may look like an
        // option).
        {{"pinwick", "-platform", "xcb", "-TesselFolder", "notes", "--style", "fusion", "-reverse"}, "notes",
            false, {"pinwick", "-platform", "xcb", "--style", "fusion", "-reverse"}},
        {{"pinwick", "-display", ":0", "-geometry", "10x10", "-qwindowtitle", "--help", "-style=fusion",
             "--stylesheet=a.qss", "-nograb", "-name", "n", "-qmljsdebugger=port:1"},
            std::nullopt, false,
            {"pinwick", "-display", ":0", "-geometry", "10x10", "-qwindowtitle", "--help", "-style=fusion",
                "--stylesheet=a.qss", "-nograb", "-name", "n", "-qmljsdebugger=port:1"}},
        // Anything else is refused: an option of neither, a word, one of Qt's without its value.
        {{"pinwick", "--bogus"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "-TesselFolder", "a", "-x"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "-tesselfolder", "a"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "notes"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "-"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "--"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "-platform=xcb"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "-sync"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "-style"}, std::nullopt, true, {"pinwick"}},
        {{"pinwick", "-platform", "xcb", "-display"}, std::nullopt, true, {"pinwick", "-platform", "xcb"}},
    };
    for (const auto& c : cases) {
        Arguments arguments(c.argv);
        const Launch::CommandLine line = Launch::takeCommandLine(arguments.argc, arguments.pointers.data());
        EXPECT_EQ(line.tesselFolder, c.folder);
        EXPECT_EQ(line.usageError, c.usageError);
        EXPECT_EQ(arguments.left(), c.left);
        // The terminator has to move along with the shorter list: when three words shrink to one,
        // pointers[1] must be null.
        EXPECT_EQ(arguments.pointers[size_t(arguments.argc)], nullptr);
        // "--help" occurs in two rows, but as the value of another option, so it must not count as
        // a request for help.
        EXPECT_FALSE(line.wantsHelp);
        EXPECT_FALSE(line.wantsVersion);
    }
}

TEST(Launch, FolderAndFlags)
{
    MemoryDefaultsStore stored(QJsonObject {{"TesselFolder", "/stored/notes"}});
    // An empty string or a number under the key counts as no folder, so even an update-test run
    // with such a store isn't a scratch run.
    MemoryDefaultsStore storedEmpty(QJsonObject {{"TesselFolder", ""}});
    MemoryDefaultsStore storedNumber(QJsonObject {{"TesselFolder", 3}});
    struct {
        // The argument wins over the store: "/arg" is chosen although the store names
        // "/stored/notes".
        std::optional<QString> argument;
        const DefaultsStore* defaults;
        bool updateTest;
        std::optional<QString> folder;
    } cases[] = {
        {std::nullopt, nullptr, false, std::nullopt},
        {"/abs/notes/", nullptr, false, "/abs/notes"},
        {"notes", nullptr, false, "/work/dir/notes"},
        {"../up/./notes", nullptr, false, "/work/up/notes"},
        {"~/notes", nullptr, false, "/work/dir/~/notes"}, // a tilde is an ordinary character
        {std::nullopt, &stored, false, std::nullopt}, // only an update-test build reads the store
        {std::nullopt, &stored, true, "/stored/notes"},
        {"/arg", &stored, true, "/arg"},
        {std::nullopt, &storedEmpty, true, std::nullopt},
        {std::nullopt, &storedNumber, true, std::nullopt},
    };
    for (const auto& c : cases) {
        // The last argument is the directory that relative folders start from, and the result is
        // tidied: "../up/./notes" from "/work/dir" becomes "/work/up/notes", and a trailing slash
        // is dropped.
        const Launch launch(
            c.argument, c.defaults, buildWith(c.updateTest), QProcessEnvironment(), "/work/dir");
        EXPECT_EQ(launch.folder, c.folder) << c.argument.value_or("(none)").toStdString();
        EXPECT_EQ(launch.isScratch(), c.folder.has_value());
    }

    // A flag is on for exactly "1". Other text, even "true" or "1 " with a space, leaves it off.
    struct {
        const char* value; // null: unset
        bool on;
    } flags[] = {{"1", true}, {nullptr, false}, {"", false}, {"true", false}, {"01", false}, {"1 ", false}};
    for (const auto& f : flags) {
        for (const char* name : {"TESSEL_SHOW_WELCOME", "TESSEL_SHOW_LESSONS", "PINWICK_BACKGROUND"}) {
            // Each variable is set alone. A null value gives an empty environment, while "" gives
            // a variable that is set but empty.
            const QProcessEnvironment environment
                = f.value ? environmentWith({{name, f.value}}) : QProcessEnvironment();
            const Launch launch(std::nullopt, nullptr, buildWith(false), environment);
            // Picks the field belonging to the name. The last branch takes whatever is left, so a
            // further name in the list above needs a branch of its own.
            const bool set = QLatin1String(name) == QLatin1String("TESSEL_SHOW_WELCOME")
                ? launch.forcesWelcome
                : QLatin1String(name) == QLatin1String("TESSEL_SHOW_LESSONS") ? launch.forcesLessons
                                                                              : launch.inBackground;
            EXPECT_EQ(set, f.on) << name << "=" << (f.value ? f.value : "(unset)");
        }
    }
}

TEST(Launch, PreferencesAndDocumentsFolder)
{
    auto standard = std::make_shared<MemoryDefaultsStore>();
    const Launch normal(std::nullopt, nullptr, buildWith(false), {});
    EXPECT_EQ(normal.preferences(standard).defaults(), standard.get());
    EXPECT_EQ(normal.documentsFolder(), QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));

    const Launch scratch(QStringLiteral("/tmp/scratch/notes"), nullptr, buildWith(false), {});
    // A scratch run drops the store it is offered, which keeps it from reading or changing the
    // user's settings. Its documents folder is the parent of the scratch folder.
    EXPECT_EQ(scratch.preferences(standard).defaults(), nullptr);
    EXPECT_EQ(scratch.documentsFolder(), "/tmp/scratch");

    // An update-test build that takes its folder from the store runs without it, all seen.
    auto withFolder = std::make_shared<MemoryDefaultsStore>(QJsonObject {{"TesselFolder", "/t"}});
    // The same store first supplies the folder and is then offered for preferences. It holds no
    // seen records, so reading it would give a fresh user; the all-seen result shows that it was
    // left out.
    const Launch fromStore(std::nullopt, withFolder.get(), buildWith(true), {});
    EXPECT_EQ(
        fromStore.preferences(withFolder).records(), (LaunchRecords {true, true, WalkthroughSeen::seen}));
}

namespace {

// Runs the first-run decision and records what it did, in order.
struct FirstRun {
    // Kept here even when preferences gets no store. It is declared before preferences, and log
    // before lessons, because members are initialised in that order.
    std::shared_ptr<MemoryDefaultsStore> store;
    Preferences preferences;
    QStringList log;
    LessonsProgress lessons;
    std::optional<WelcomeKind> kind;
    // Filled when the welcome is shown and empty otherwise. The tests call it themselves to play
    // the user's choice.
    Launch::WelcomeHandler handler;

    // The lessons callback holds this, so a FirstRun must stay where it was built and not be
    // copied or moved.
    explicit FirstRun(QJsonObject stored, bool withStore = true)
        : store(std::make_shared<MemoryDefaultsStore>(std::move(stored)))
        , preferences(withStore ? store : nullptr)
        , lessons(preferences, [this] { log << "lessons"; })
    { }

    void run(const Launch& launch)
    {
        launch.run(
            preferences, lessons,
            [this](WelcomeKind k, Launch::WelcomeHandler h) {
                log << "welcome";
                kind = k;
                handler = std::move(h);
            },
            [this] { log << "desk"; },
            [this](TourStart start) { log << (start == TourStart::firstPage ? "tour:first" : "tour:last"); });
    }
};

Launch launchWith(bool welcome, bool lessons, bool background)
{
    // Sets the fields directly, which leaves the environment and the folder out of the first-run
    // tests.
    Launch launch;
    launch.forcesWelcome = welcome;
    launch.forcesLessons = lessons;
    launch.inBackground = background;
    return launch;
}

// 7 is the smallest WelcomeSeen that counts as seen, and 2 means that the lessons were opened.
const QJsonObject allSeen {{"WelcomeSeen", 7}, {"TourSeen", true}, {"WalkthroughSeen", 2}};

} // namespace

TEST(Launch, FirstRunDecision)
{
    // Without WalkthroughSeen the lessons count as not shown.
    const QJsonObject lessonsUnseen {{"WelcomeSeen", 7}, {"TourSeen", true}};
    // 3 is below 7, so the welcome is due again, though the tour isn't.
    const QJsonObject oldWelcome {{"WelcomeSeen", 3}, {"TourSeen", true}, {"WalkthroughSeen", 2}};
    const QJsonObject tourOnly {{"TourSeen", true}};
    struct {
        const char* name;
        QJsonObject stored;
        bool welcome, lessons, background;
        // Empty when the desk opens directly. A forced welcome is treated like a fresh user, even
        // with everything seen. In the background the full tour becomes endOnly, while noTour
        // stays as it is.
        std::optional<WelcomeKind> kind;
        // Lessons follow the desk at once only when no welcome is shown and the run isn't in the
        // background. With a welcome the log stops there, because the rest waits for the handler.
        QStringList log;
    } cases[] = {
        {"fresh user", {}, false, false, false, WelcomeKind::fullTour, {"welcome"}},
        {"everything seen", allSeen, false, false, false, std::nullopt, {"desk"}},
        {"lessons never shown", lessonsUnseen, false, false, false, std::nullopt, {"desk", "lessons"}},
        {"new welcome, tour seen", oldWelcome, false, false, false, WelcomeKind::noTour, {"welcome"}},
        {"forced welcome", allSeen, true, false, false, WelcomeKind::fullTour, {"welcome"}},
        {"background, all seen", allSeen, false, false, true, std::nullopt, {"desk"}},
        {"background, forced welcome", allSeen, true, false, true, WelcomeKind::endOnly, {"welcome"}},
        {"background, fresh", {}, false, false, true, WelcomeKind::endOnly, {"welcome"}},
        {"background, welcome outdated", tourOnly, false, false, true, WelcomeKind::noTour, {"welcome"}},
        {"background never opens lessons", lessonsUnseen, false, true, true, std::nullopt, {"desk"}},
        {"forced lessons, all seen", allSeen, false, true, false, std::nullopt, {"desk", "lessons"}},
        {"forced lessons, fresh", {}, false, true, false, WelcomeKind::fullTour, {"welcome"}},
        {"forced lessons, welcome outdated", tourOnly, false, true, false, WelcomeKind::noTour, {"welcome"}},
    };
    for (const auto& c : cases) {
        FirstRun run(c.stored);
        run.run(launchWith(c.welcome, c.lessons, c.background));
        EXPECT_EQ(run.kind, c.kind) << c.name;
        EXPECT_EQ(run.log, c.log) << c.name;
    }

    // Nothing is stored, as for the fresh user above, but here preferences has no store, so the
    // run goes straight to the desk.
    FirstRun scratch({}, false);
    scratch.run(launchWith(false, false, false));
    EXPECT_EQ(scratch.log, QStringList {"desk"}) << "a run without a store has seen everything";
}

TEST(Launch, WelcomeChoices)
{
    // Unlike the object of this name in the previous test, WelcomeSeen is 3 here, so a welcome
    // appears and there is a handler to call.
    const QJsonObject lessonsUnseen {{"WelcomeSeen", 3}, {"TourSeen", true}};
    struct {
        const char* name;
        QJsonObject stored;
        bool welcome, lessons, background;
        WelcomeChoice choice;
        QStringList log; // after "welcome"
        // The number stored afterwards: 1 when a tour was started or skipped and the lessons are
        // still unopened, 2 when they were opened now or earlier.
        qint64 walkthrough;
    } cases[] = {
        {"start the tour", {}, false, false, false, WelcomeChoice::start, {"desk", "tour:first"}, 1},
        {"skip the tour", {}, false, false, false, WelcomeChoice::skip, {"desk", "tour:last"}, 1},
        {"background continues at the end", {}, false, false, true, WelcomeChoice::proceed,
            {"desk", "tour:last"}, 1},
        {"no tour, lessons pending", lessonsUnseen, false, false, false, WelcomeChoice::proceed,
            {"desk", "lessons"}, 2},
        {"no tour, lessons seen", {{"WelcomeSeen", 3}, {"TourSeen", true}, {"WalkthroughSeen", 2}}, false,
            false, false, WelcomeChoice::proceed, {"desk"}, 2},
        {"forced lessons, no tour", {{"TourSeen", true}, {"WalkthroughSeen", 2}}, false, true, false,
            WelcomeChoice::proceed, {"desk", "lessons"}, 2},
    };
    for (const auto& c : cases) {
        FirstRun run(c.stored);
        // The Launch and the callbacks passed to it are temporaries, gone before the handler is
        // called below. The handler must therefore own what it needs and not refer back to them.
        run.run(launchWith(c.welcome, c.lessons, c.background));
        ASSERT_TRUE(run.handler) << c.name;
        run.handler(c.choice);
        // A second choice that got through would show up in the log as another "desk" and
        // "tour:first".
        run.handler(WelcomeChoice::start); // every later choice is ignored
        EXPECT_EQ(run.log, QStringList {"welcome"} + c.log) << c.name;
        EXPECT_EQ(run.store->integerValue("WelcomeSeen"), 7) << c.name;
        EXPECT_EQ(run.store->boolValue("TourSeen"), true) << c.name;
        EXPECT_EQ(run.store->integerValue("WalkthroughSeen"), c.walkthrough) << c.name;
    }
}

TEST(Launch, WelcomeSeenKeepsLargerNumbers)
{
    // No TourSeen is stored, so the welcome appears even for 7 and above, and there is a handler
    // for each number.
    for (qint64 stored : {-4, 0, 6, 7, 8, 9, 100}) {
        FirstRun run({{"WelcomeSeen", stored}});
        run.run(launchWith(false, false, false));
        ASSERT_TRUE(run.handler);
        run.handler(WelcomeChoice::proceed);
        // The larger of the stored number and 7 is kept: -4 and 6 become 7, while 9 stays 9, so a
        // higher record is never lowered.
        EXPECT_EQ(run.store->integerValue("WelcomeSeen"), stored < 8 ? 7 : stored);
    }
}

TEST(Launch, NamesAFolderFromHome)
{
    EXPECT_EQ(Launch::shownFolder("/home/ann/Documents/Pinwick", "/home/ann"), "~/Documents/Pinwick");
    // Home itself becomes a bare tilde, and a trailing slash on home makes no difference.
    EXPECT_EQ(Launch::shownFolder("/home/ann", "/home/ann/"), "~");
    // Whole folder names are compared. A plain text prefix would match here and give a wrong path.
    EXPECT_EQ(Launch::shownFolder("/home/annie/Pinwick", "/home/ann"), "/home/annie/Pinwick");
    // With "/" as home every absolute path would lie below it, so nothing is shortened.
    EXPECT_EQ(Launch::shownFolder("/srv/Pinwick", "/"), "/srv/Pinwick");
}
