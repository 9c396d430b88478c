#include "app/AppDelegate.h"
#include "app/AppMenu.h"
#include "app/TerminationSignals.h"

#include "TestEnvironment.h"

#include "handoff/Socket.h"
#include "settings/MemoryDefaultsStore.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QMenu>

#include <csignal>
#include <ctime>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace pinwick;
using namespace std::chrono_literals;

namespace {

// The menu's facts named by what is true.
MenuFacts facts(std::initializer_list<const char*> flags)
{
    MenuFacts f;
    for (const QString flag : flags) {
        if (flag == "desk")
            f.hasDesk = true;
        else if (flag == "welcome")
            f.welcomeUp = true;
        else if (flag == "tour")
            f.hasTour = true;
        else if (flag == "running")
            f.tourRunning = true;
        else if (flag == "lastPage")
            f.tourOnLastPage = true;
        else if (flag == "updater")
            f.updaterCanCheck = true;
    }
    return f;
}

void spinFor(std::chrono::milliseconds time)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < time.count())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

// As a logout, a closing terminal or kill(1) send it: to the process, whichever thread takes it.
void send(int signal)
{
    ::kill(::getpid(), signal);
}

bool spinUntil(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done()) {
        if (timer.elapsed() > 10'000)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// A desk that records what the application asked of it.
struct FakeDesk {
    QStringList calls;
    bool saveWorks = true;
    bool userQuitsAnyway = false;
    bool allShown = true;
    std::optional<QString> endSays; // what the last save has the user told

    DeskHooks hooks()
    {
        DeskHooks h;
        h.add = [this](const AddCard& card, Landing landing) {
            calls << "add " + card.title;
            return ToolReply::added(card.title, landing);
        };
        h.shouldQuit = [this] {
            calls << "final save";
            return saveWorks || userQuitsAnyway; // a failed save asks; the answer decides
        };
        h.saveAtOnce = [this] { calls << "save at once"; };
        h.saveAtEnd = [this]() -> std::optional<QString> {
            calls << "save at end";
            return endSays;
        };
        h.showAll = [this] { calls << "show all"; };
        h.hideAll = [this] { calls << "hide all"; };
        h.focusStack = [this] { calls << "focus stack"; };
        h.allShown = [this] { return allShown; };
        h.setHidden = [this](bool hidden) { calls << (hidden ? "hide" : "unhide"); };
        h.endEnlargement = [this] { calls << "end enlargement"; };
        return h;
    }
};

struct App {
    FakeDesk desk;
    QStringList system; // activate, exit, beep
    QStringList told; // standard error
    std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
    std::unique_ptr<AppDelegate> delegate;
    bool deskStarts = true;

    explicit App(bool scratch = true, bool signals = false)
    {
        Launch launch;
        if (scratch)
            launch.folder = test::makeFolder("notes");
        AppDelegate::Services services;
        services.startDesk = [this](AppDelegate&, const QString&) -> std::optional<DeskHooks> {
            if (!deskStarts)
                return std::nullopt;
            return desk.hooks();
        };
        services.activate = [this] { system << "activate"; };
        services.exit = [this](int code) { system << QString("exit %1").arg(code); };
        services.beep = [this] { system << "beep"; };
        services.tell = [this](const QString& line) { told << line; };
        services.openSettings = [this](AppDelegate&) { system << "settings"; };
        services.statusItem = false;
        services.signals = signals;
        delegate = std::make_unique<AppDelegate>(launch, Preferences(scratch ? nullptr : defaults), services);
    }
    Endpoint endpoint() const { return Endpoint::forFolder(delegate->launch().folder); }
};

std::optional<ToolReply> sendCard(const QString& path, const QString& title)
{
    const std::optional<int> fd = Socket::connect(path);
    if (!fd)
        return std::nullopt;
    Socket::write(QJsonDocument(QJsonObject {{"title", title}}).toJson(QJsonDocument::Compact), *fd);
    std::optional<ToolReply> reply;
    std::atomic<bool> done = false;
    std::thread reader([&] {
        QByteArray all;
        char chunk[4096];
        for (ssize_t n; (n = ::recv(*fd, chunk, sizeof chunk, 0)) > 0;)
            all.append(chunk, n);
        reply = ToolReply::fromLine(all.trimmed());
        done = true;
    });
    spinUntil([&] { return bool(done); });
    reader.join();
    ::close(*fd);
    return reply;
}

} // namespace

TEST(AppMenuTest, ValidationTable)
{
    const MenuItemState on {true, std::nullopt};
    const MenuItemState off {false, std::nullopt};
    const struct {
        MenuAction action;
        MenuFacts facts;
        MenuItemState expected;
    } cases[] = {
        {MenuAction::manageCards, facts({}), off},
        {MenuAction::manageCards, facts({"desk"}), on},
        {MenuAction::manageCards, facts({"desk", "welcome"}), off},
        {MenuAction::showTour, facts({"desk"}), off},
        {MenuAction::showTour, facts({"desk", "tour"}), on},
        {MenuAction::showTour, facts({"desk", "tour", "welcome"}), off},
        {MenuAction::showLessons, facts({}), off},
        {MenuAction::showLessons, facts({"desk"}), on},
        {MenuAction::showLessons, facts({"desk", "welcome"}), off},
        {MenuAction::showLessons, facts({"desk", "tour"}), on},
        {MenuAction::showLessons, facts({"desk", "tour", "running"}), off},
        {MenuAction::showLessons, facts({"desk", "tour", "running", "lastPage"}), on},
        {MenuAction::checkForUpdates, facts({"desk"}), {false, QString("Check for Updates…")}},
        {MenuAction::checkForUpdates, facts({"updater"}), {true, QString("Check for Updates…")}},
        {MenuAction::showAll, facts({"welcome"}), on},
        {MenuAction::quit, facts({}), on},
        {MenuAction::openSettings, facts({"welcome"}), on},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(&c - cases));
        EXPECT_EQ(AppMenu::validate(c.action, c.facts), c.expected);
    }
    MenuFacts waiting = facts({"updater"});
    waiting.updatesTitle = "Update to 1.4 (87)…";
    EXPECT_EQ(AppMenu::validate(MenuAction::checkForUpdates, waiting).title, "Update to 1.4 (87)…");
}

TEST(AppMenuTest, EachSurfaceHasItsItemsInOrder)
{
    const auto titles = [](MenuSurface surface) {
        std::unique_ptr<QMenu> menu(AppMenu::make(
            surface, [](MenuAction) {}, [] { return MenuFacts {}; }));
        QStringList result;
        for (QAction* action : menu->actions())
            result << (action->isSeparator() ? "-" : action->text());
        return result;
    };
    EXPECT_EQ(titles(MenuSurface::statusItem),
        QStringList({"Show All", "Hide All", "Open Stack", "Manage Cards…", "-", "Tour", "Lessons",
            "Settings", "Check for Updates…", "-", "Quit"}));
    EXPECT_EQ(titles(MenuSurface::stackWindow),
        QStringList({"Manage Cards…", "-", "Tour", "Lessons", "Settings", "-", "Quit"}));
}

TEST(AppMenuTest, OpeningTheMenuValidatesAndChoosingPerforms)
{
    App app;
    app.delegate->didFinishLaunching();
    std::unique_ptr<QMenu> menu(app.delegate->makeAppMenu(MenuSurface::statusItem));
    Q_EMIT menu->aboutToShow();
    QAction* manage = nullptr;
    QAction* hide = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == "Manage Cards…")
            manage = action;
        if (action->text() == "Hide All")
            hide = action;
    }
    ASSERT_TRUE(manage && hide);
    EXPECT_TRUE(manage->isEnabled());
    EXPECT_FALSE(menu->actions().at(8)->isEnabled()); // no updater on Linux
    app.system.clear();
    hide->trigger();
    spinFor(10ms);
    EXPECT_EQ(app.desk.calls, QStringList({"hide all"}));
    EXPECT_FALSE(app.system.contains("activate")); // Hide All leaves the focus where it is
}

TEST(AppDelegateTest, QuitSavesAndLeavesOnlyWhenTheSaveWorksOrTheUserInsists)
{
    const struct {
        bool saveWorks;
        bool quitAnyway;
        bool leaves;
    } cases[] = {{true, false, true}, {false, false, false}, {false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.saveWorks * 2 + c.quitAnyway);
        App app;
        app.desk.saveWorks = c.saveWorks;
        app.desk.userQuitsAnyway = c.quitAnyway;
        app.delegate->didFinishLaunching();
        const QString socket = app.endpoint().path;
        ASSERT_TRUE(QFile::exists(socket));
        app.delegate->perform(MenuAction::quit);
        EXPECT_EQ(app.desk.calls, QStringList({"final save"}));
        EXPECT_EQ(app.system.contains("exit 0"), c.leaves);
        EXPECT_EQ(QFile::exists(socket), !c.leaves); // the inbox closes only on the way out
    }
}

// The windows the services keep (Manage Cards keeps the desk, whose end lets go of the settings'
// listeners) are gone before the settings they use.
TEST(AppDelegateTest, WindowsTheServicesKeepGoBeforeTheSettings)
{
    struct Setting {
        std::shared_ptr<bool> gone;
        ~Setting() { *gone = true; }
    };
    struct Window {
        std::shared_ptr<bool> settingGone;
        std::shared_ptr<std::optional<bool>> settingAliveAtEnd;
        ~Window() { *settingAliveAtEnd = !*settingGone; }
    };
    const auto settingGone = std::make_shared<bool>(false);
    const auto settingAliveAtEnd = std::make_shared<std::optional<bool>>();
    Launch launch;
    launch.folder = test::makeFolder("notes");
    AppDelegate::Services services;
    services.statusItem = false;
    services.openManageCards
        = [window = std::make_shared<Window>(settingGone, settingAliveAtEnd)](AppDelegate&) {};
    {
        AppDelegate delegate(launch, Preferences(nullptr), std::move(services));
        delegate.cardColors().setListener([setting = std::make_shared<Setting>(settingGone)](bool) {});
        delegate.gridShape().setListener([setting = std::make_shared<Setting>(settingGone)](GridShape) {});
    }
    ASSERT_TRUE(settingAliveAtEnd->has_value());
    EXPECT_TRUE(**settingAliveAtEnd);
}

TEST(AppDelegateTest, WithoutADeskQuitLeavesAtOnce)
{
    App app;
    app.deskStarts = false;
    app.delegate->didFinishLaunching();
    app.delegate->perform(MenuAction::quit);
    EXPECT_TRUE(app.system.contains("exit 0"));
}

TEST(AppDelegateTest, ASignalSavesWithoutAQuestionAndLeavesWithZero)
{
    for (const std::optional<QString>& said : {std::optional<QString>(), std::optional<QString>("kept")}) {
        App app(true, true);
        app.desk.saveWorks = false; // no question is asked on this road
        app.desk.endSays = said;
        app.delegate->didFinishLaunching();
        const QString socket = app.endpoint().path;
        send(SIGTERM);
        ASSERT_TRUE(spinUntil([&] { return app.system.contains("exit 0"); }));
        EXPECT_EQ(app.desk.calls, QStringList({"save at end"}));
        // Where the unsaved cards went, on standard error.
        EXPECT_EQ(app.told, said ? QStringList {"Pinwick: " + *said} : QStringList());
        EXPECT_FALSE(QFile::exists(socket));
        app.delegate.reset(); // back to the default actions
    }
}

// A logout sends SIGHUP right after SIGTERM, closing a terminal SIGHUP twice, a user may press Ctrl+C
// twice: a second signal that comes before the save the first asked for has ended waits for it, and the
// process ends as the save lets it (here with 7). Only a save that has not ended by the bound is cut
// short by the second signal.
TEST(AppDelegateTest, ASecondSignalWaitsForTheSaveTheFirstAskedFor)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const struct {
        int first;
        int second;
        bool duringSave; // else before the event loop has read the first
    } pairs[] = {
        {SIGTERM, SIGHUP, false},
        {SIGHUP, SIGTERM, false},
        {SIGINT, SIGTERM, false},
        {SIGHUP, SIGHUP, false},
        {SIGTERM, SIGHUP, true},
        {SIGINT, SIGINT, true},
    };
    for (const auto& c : pairs) {
        SCOPED_TRACE(std::to_string(c.first) + " then " + std::to_string(c.second)
            + (c.duringSave ? " during the save" : " before it"));
        EXPECT_EXIT(
            {
                bool saved = false;
                TerminationSignals signals([&](int) {
                    if (c.duringSave)
                        send(c.second);
                    std::this_thread::sleep_for(100ms); // the save, on a slow disk
                    saved = true;
                });
                send(c.first); // noted, waiting for the event loop
                if (!c.duringSave)
                    send(c.second);
                spinUntil([&] { return saved; });
                ::_exit(saved ? 7 : 3);
            },
            testing::ExitedWithCode(7), "");
    }
}

TEST(AppDelegateTest, ASaveThatOutlastsTheBoundIsEndedOnlyByASecondSignal)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr auto bound = 200ms;
    // Asked twice: the second signal ends the process once the bound is over, whatever the save does.
    EXPECT_EXIT(
        {
            TerminationSignals signals(
                [](int) {
                    send(SIGHUP);
                    for (;;)
                        std::this_thread::sleep_for(1s); // hung on a lost network share
                },
                bound);
            send(SIGTERM);
            spinFor(10s);
            ::_exit(3);
        },
        testing::KilledBySignal(SIGHUP), "");
    // Asked once: a slow save ends as it would.
    EXPECT_EXIT(
        {
            bool saved = false;
            TerminationSignals signals(
                [&](int) {
                    std::this_thread::sleep_for(3 * bound);
                    saved = true;
                },
                bound);
            send(SIGTERM);
            spinUntil([&] { return saved; });
            ::_exit(saved ? 7 : 3);
        },
        testing::ExitedWithCode(7), "");
    // Ctrl+C pressed again after the bound ends the process at once.
    EXPECT_EXIT(
        {
            TerminationSignals signals([](int) {}, bound);
            send(SIGINT); // noted, waiting for the event loop
            std::this_thread::sleep_for(2 * bound);
            send(SIGINT);
            std::this_thread::sleep_for(5 * bound);
            ::_exit(3);
        },
        testing::KilledBySignal(SIGINT), "");
}

// Nanoseconds on the monotonic clock, which the death tests' processes share.
long long monotonicNow()
{
    timespec t {};
    ::clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1'000'000'000LL + t.tv_nsec;
}

// When the first signal went, written where the test reads it once the process it went to has ended.
void noteFirstSent(const QString& file)
{
    QFile out(file);
    if (out.open(QIODevice::WriteOnly))
        out.write(QByteArray::number(monotonicNow()));
}

// The bound on its clock: a second signal during a save that takes less waits for it; a save that hangs
// is ended by the second signal once the bound is over, not before and not long after.
TEST(AppDelegateTest, TheBoundIsKeptToTheMillisecondsItNames)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr auto bound = 1500ms;
    // A save of 300 ms, and one that takes most of the bound: the process ends as the save lets it.
    for (const auto save : {300ms, 900ms}) {
        SCOPED_TRACE(std::to_string(save.count()) + " ms save");
        EXPECT_EXIT(
            {
                bool saved = false;
                TerminationSignals signals(
                    [&](int) {
                        send(SIGHUP);
                        std::this_thread::sleep_for(save);
                        saved = true;
                    },
                    bound);
                send(SIGTERM);
                spinUntil([&] { return saved; });
                ::_exit(saved ? 7 : 3);
            },
            testing::ExitedWithCode(7), "");
    }
    // A save that hangs, asked twice. The death test's process runs this test again from its start: it
    // finds the file's name in the environment the test left it.
    if (!qEnvironmentVariableIsSet("PINWICK_TEST_FIRST_SENT"))
        qputenv("PINWICK_TEST_FIRST_SENT", QFile::encodeName(test::makeFolder("bound") + "/first"));
    const QString firstSent = qEnvironmentVariable("PINWICK_TEST_FIRST_SENT");
    EXPECT_EXIT(
        {
            TerminationSignals signals(
                [](int) {
                    send(SIGHUP);
                    std::this_thread::sleep_for(10s); // hung on a lost network share
                    ::_exit(3);
                },
                bound);
            noteFirstSent(firstSent);
            send(SIGTERM);
            spinFor(10s);
            ::_exit(3);
        },
        testing::KilledBySignal(SIGHUP), "");
    qunsetenv("PINWICK_TEST_FIRST_SENT");
    QFile in(firstSent);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    const auto ended = std::chrono::nanoseconds(monotonicNow() - in.readAll().toLongLong());
    EXPECT_GE(ended, bound);
    // Room for a start of the test process beside busy ones, not for a wait of another unit.
    EXPECT_LT(ended, bound + 3s);
}

// A wait no handler can interrupt, as a write to a network share or a FUSE mount that stopped answering:
// a vfork parent waits for its child, woken only by a signal that ends it.
void stuckFor(std::chrono::seconds time)
{
    const pid_t child = ::vfork();
    if (child == 0) {
        // The test's pipes stay the parent's: the death test ends when its process does.
        ::close_range(3, ~0U, 0);
        const timespec wait {time.count(), 0};
        ::nanosleep(&wait, nullptr);
        ::_exit(0);
    }
}

// The kernel gives a process's signal to its main thread first: stuck in a save, that thread would hold
// the first signal back, and the next one would count as the first. The watch takes them all.
TEST(AppDelegateTest, SignalsCountWhileTheMainThreadIsStuckInASave)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    constexpr auto bound = 1000ms;
    const struct {
        const char* name;
        std::chrono::milliseconds second; // after the first
        int endsBy;
    } cases[] = {
        {"a second signal within the bound ends the process at the bound", 300ms, SIGHUP},
        {"a second signal after the bound ends the process at once", bound + 300ms, SIGHUP},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                TerminationSignals signals([](int) {}, bound);
                std::thread sender([&] {
                    std::this_thread::sleep_for(200ms);
                    send(SIGTERM);
                    std::this_thread::sleep_for(c.second);
                    send(c.endsBy);
                    // By now the process has ended, whatever the main thread is doing.
                    std::this_thread::sleep_for(bound + 1500ms);
                    ::_exit(3);
                });
                stuckFor(10s);
                ::_exit(4);
            },
            testing::KilledBySignal(c.endsBy), "");
    }
}

// Once the instance goes, each signal ends the process as it did before: by itself, whichever thread
// takes it.
TEST(AppDelegateTest, AfterTheInstanceGoesEachSignalEndsTheProcessByItself)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(signal);
        EXPECT_EXIT(
            {
                TerminationSignals::holdBack(); // as main does before Qt's threads
                {
                    TerminationSignals signals([](int) { ::_exit(5); });
                }
                sigset_t held;
                ::pthread_sigmask(SIG_BLOCK, nullptr, &held);
                if (sigismember(&held, signal))
                    ::_exit(6); // a thread made now would never take it
                send(signal);
                spinFor(3s);
                ::_exit(3);
            },
            testing::KilledBySignal(signal), "");
    }
}

TEST(AppDelegateTest, CardsFromAIToolsBeforeAndAfterTheDeskStarts)
{
    // Turned off: refused whatever the desk does.
    {
        App app;
        AIToolSettings settings;
        settings.enabled = false;
        app.delegate->aiTools().value = settings;
        app.delegate->didFinishLaunching();
        EXPECT_EQ(
            sendCard(app.endpoint().path, "Off"), (ToolReply {"Turned off in Pinwick's Settings", true}));
        EXPECT_TRUE(app.desk.calls.isEmpty());
    }
    // On: the desk adds it where the settings say.
    {
        App app;
        AIToolSettings settings;
        settings.landing = Landing::bottom;
        app.delegate->aiTools().value = settings;
        app.delegate->didFinishLaunching();
        EXPECT_EQ(sendCard(app.endpoint().path, "Groceries"), ToolReply::added("Groceries", Landing::bottom));
        EXPECT_EQ(app.desk.calls, QStringList({"add Groceries"}));
    }
    // No desk yet: held, then refused when its wait runs out.
    {
        App app;
        app.deskStarts = false;
        app.delegate->didFinishLaunching();
        EXPECT_EQ(app.delegate->answer(AddCard {"Early", {}, {}}), std::nullopt);
    }
}

TEST(AppDelegateTest, TheFirstRunOpensTheNotesAndRecordsNothing)
{
    App app(false);
    app.delegate->didFinishLaunching();
    EXPECT_TRUE(app.delegate->hasDesk());
    EXPECT_TRUE(app.defaults->value(DefaultsKey::welcomeSeen).isUndefined());
    EXPECT_TRUE(app.defaults->value(DefaultsKey::tourSeen).isUndefined());
}

TEST(AppDelegateTest, TextSizeStepsAndBeepsAtTheEnds)
{
    App app;
    app.delegate->didFinishLaunching();
    app.delegate->perform(MenuAction::defaultTextSize);
    app.delegate->perform(MenuAction::biggerText);
    EXPECT_EQ(TextSizes::current(), TextSize::large);
    app.delegate->perform(MenuAction::biggerText);
    EXPECT_EQ(TextSizes::current(), TextSize::large);
    EXPECT_EQ(app.system.count("beep"), 1);
    app.delegate->perform(MenuAction::smallerText);
    app.delegate->perform(MenuAction::smallerText);
    app.delegate->perform(MenuAction::smallerText);
    EXPECT_EQ(TextSizes::current(), TextSize::small);
    EXPECT_EQ(app.system.count("beep"), 2);
    app.delegate->perform(MenuAction::defaultTextSize);
    EXPECT_EQ(TextSizes::current(), TextSize::standard);
}

TEST(AppDelegateTest, ShowingAndHandingOver)
{
    App app;
    app.delegate->didFinishLaunching();
    app.delegate->perform(MenuAction::openStack);
    EXPECT_EQ(app.desk.calls, QStringList({"show all", "focus stack"}));
    app.desk.calls.clear();
    // A second start for the same notes asks this one to show itself.
    bool answered = false;
    std::thread second([&] { answered = AppDelegate::askRunningToReopen(app.endpoint()); });
    ASSERT_TRUE(spinUntil([&] { return app.desk.calls.contains("show all"); }));
    second.join();
    EXPECT_TRUE(answered);
    EXPECT_TRUE(app.system.contains("activate"));
}
