/*
 * Runs the application between its start-up and its exit, joining the settings, the AI-tool inbox,
 * the menus and the desk through optional function hooks. didFinishLaunching() opens the inbox
 * before the launch sequence reaches openNotes(), so a card can arrive with no desk to take it;
 * answer() then gives none and the card is held until openNotes() has set m_desk and releases it.
 * Menu actions, the global shortcut and a second start give way to the welcome window while it is
 * up. The two ways out, quit() and saveAndExit(), share m_leaving, so that once one has committed
 * to leaving the other does nothing.
 */
#include "app/AppDelegate.h"

#include "app/MainMenu.h"
#include "app/StatusItem.h"
#include "app/TerminationSignals.h"
#include "desk/DeskController.h"
#include "fs/Folders.h"
#include "handoff/InstanceLock.h"
#include "handoff/LineReader.h"
#include "handoff/PathKind.h"
#include "handoff/Socket.h"

#include <QGuiApplication>
#include <QMenu>
#include <QSessionManager>
#include <QTimer>

#include <cstdio>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace pinwick {

namespace {

const ToolReply turnedOff {QStringLiteral("Turned off in Pinwick's Settings"), true};

// Lets callers use a hook without testing it first. An empty hook that returns nothing is skipped,
// and an empty hook with a result gives that type's default: with no welcomeUp hook, for example,
// welcomeUp() is false and the menu actions go on to the desk.
template <typename F, typename... Args> auto call(const F& f, Args&&... args)
{
    using Result = decltype(f(std::forward<Args>(args)...));
    if constexpr (std::is_void_v<Result>) {
        if (f)
            f(std::forward<Args>(args)...);
    } else {
        return f ? f(std::forward<Args>(args)...) : Result {};
    }
}

// Why no socket could be opened at the path, in the log: each cause by its name.
void tellWhyNoInbox(const QString& path)
{
    // The order matters: a wrong kind of file at the path is named first, then a path too long to
    // be an address, and after these a connection is tried. If the connection succeeds, another
    // process is listening; the descriptor has served its purpose then and is closed at once.
    if (const std::optional<QString> taken = PathKind::unlike(path, S_IFSOCK)) {
        qWarning("Pinwick: %s; this Pinwick takes no cards from AI tools until it is removed",
            qUtf8Printable(*taken));
    } else if (!Socket::address(path)) {
        qWarning("Pinwick: the socket path %s is longer than the %d bytes a socket path may have; this "
                 "Pinwick takes no cards from AI tools. Set XDG_RUNTIME_DIR to a folder of your own with a "
                 "shorter path.",
            qUtf8Printable(path), int(Socket::longestPath));
    } else if (const std::optional<int> served = Socket::connect(path)) {
        ::close(*served);
        qInfo("Pinwick: another process serves %s; this one takes no cards from AI tools",
            qUtf8Printable(path));
    } else {
        qWarning("Pinwick: Pinwick couldn't listen at %s; this Pinwick takes no cards from AI tools",
            qUtf8Printable(path));
    }
}

} // namespace

// Members are initialised in the order the header declares them, so m_launch and m_preferences are
// filled before the settings objects that read them; the parameters of the same meaning are
// already moved from by then. The lessons callback is made before m_services exists, which is
// sound as long as it is not called during construction: it captures this and reads the hook when
// it runs.
AppDelegate::AppDelegate(Launch launch, Preferences preferences, Services services)
    : m_launch(std::move(launch))
    , m_preferences(std::move(preferences))
    , m_updates(BuildInfo::current(), m_launch.isScratch())
    , m_aiTools(m_preferences)
    , m_cardColors(m_preferences)
    , m_textSize(m_preferences)
    , m_gridShape(m_preferences)
    , m_enlargeSize(m_preferences)
    , m_lessons(m_preferences, [this] { call(m_services.onboarding.presentLessons); })
    , m_services(std::move(services))
{ }

AppDelegate::~AppDelegate()
{
    // The inbox's callbacks reach m_desk, which is declared after m_inbox and so destroyed before
    // it. Closing here comes before the destruction of either.
    closeInbox();
}

HotKey* AppDelegate::hotKey()
{
    if (!m_hotKey && m_services.hotKeyBackend)
        m_hotKey = std::make_unique<HotKey>(
            m_preferences, [this] { shortcutPressed(); }, m_services.hotKeyBackend);
    return m_hotKey.get();
}

void AppDelegate::didFinishLaunching()
{
    // Text size first: every window made below uses it.
    const TextSize stored = m_preferences.textSize();
    // Windows are told of a change when the stored size differs from the current one, not on each
    // start.
    if (stored != TextSizes::current()) {
        TextSizes::setCurrent(stored);
        Q_EMIT TextSizeNotifier::instance().didChange();
    }

    m_mainMenu = std::make_unique<MainMenu>([this](MenuAction action) { perform(action); });
    // The tray icon comes after the desk's windows: looking for a tray (and the session bus behind it)
    // must not hold up the first cards on screen.
    if (m_services.statusItem)
        QTimer::singleShot(0, this, [this] {
            // This runs on a later turn of the event loop, when the application may already be
            // leaving, hence the test of m_leaving. With this as the timer's context, the call is
            // dropped if the delegate is destroyed first.
            if (!m_statusItem && !m_leaving)
                m_statusItem = std::make_unique<StatusItem>(makeAppMenu(MenuSurface::statusItem));
        });

    // A run on a chosen folder leaves the global shortcut alone.
    if (!m_launch.isScratch()) {
        if (HotKey* key = hotKey(); key && !key->isRegistered())
            key->claimCurrent();
    }

    const Endpoint endpoint
        = m_services.endpoint ? *m_services.endpoint : Endpoint::forFolder(m_launch.folder);
    // The instruction is read from the settings when the inbox asks for it, so an edit made while
    // the application runs counts without opening the inbox again.
    m_inbox = ToolInbox::open(
        endpoint, [this] { return m_aiTools.value.instruction.edited.value_or(Instruction::builtIn()); },
        [this](const HandOffRequest& request, ToolInbox::Reply reply) {
            // The reply travels with a held card, so the tool gets its answer later, through
            // m_held, and not an error now.
            if (std::optional<ToolReply> now = answer(request.card))
                reply(*now);
            else
                m_held.hold(request, std::move(reply));
        },
        ToolInbox::Limits {}, [this] { reopen(); });
    // Without a path main said why at start.
    if (!m_inbox && !endpoint.path.isEmpty())
        tellWhyNoInbox(endpoint.path);

    // A logout ends us with SIGTERM: that must save like a quit, not lose the last second of typing.
    if (m_services.signals)
        m_signals = std::make_unique<TerminationSignals>([this](int) { saveAndExit(); });
    watchLifecycle();

    const OnboardingHooks& onboarding = m_services.onboarding;
    // Without a welcome window the notes open at once; nothing records that a welcome was seen, since
    // that record means the user agreed to the Terms.
    const auto welcome = onboarding.showWelcome
        ? onboarding.showWelcome
        : std::function<void(WelcomeKind, Launch::WelcomeHandler)>(
            [this](WelcomeKind, const Launch::WelcomeHandler&) { openNotes(); });
    m_launch.run(
        m_preferences, m_lessons, welcome, [this] { openNotes(); },
        [this](TourStart start) { call(m_services.onboarding.beginTour, start); });
}

void AppDelegate::openNotes()
{
    if (m_desk)
        return;
    const QString folder = m_launch.folder.value_or(defaultNotesFolder());
    if (m_services.startDesk)
        m_desk = m_services.startDesk(*this, folder);
    // Must follow the setting of m_desk: before that, answer() would give none again for the held
    // cards.
    m_held.release([this](const AddCard& card) { return answer(card); });
    if (m_updates.hasController())
        m_updates.start();
    if (!m_launch.inBackground)
        call(m_services.activate);
}

// The switch is tested before the desk, so with AI tools turned off a card is refused at once,
// even during start-up. Settings are read on each call: a card held while the switch was on is
// refused at release if it has been turned off meanwhile.
std::optional<ToolReply> AppDelegate::answer(const AddCard& card)
{
    const AIToolSettings settings = m_aiTools.value;
    if (!settings.enabled)
        return turnedOff;
    if (!m_desk || !m_desk->add)
        return std::nullopt;
    return m_desk->add(card, settings.landing);
}

bool AppDelegate::welcomeUp() const
{
    return call(m_services.onboarding.welcomeUp);
}

// True means the welcome window has taken the request, and the caller must stop there.
bool AppDelegate::bringWelcomeForward()
{
    if (!welcomeUp())
        return false;
    call(m_services.activate);
    call(m_services.onboarding.raiseWelcome);
    return true;
}

MenuFacts AppDelegate::menuFacts() const
{
    MenuFacts facts;
    facts.hasDesk = m_desk.has_value();
    facts.welcomeUp = welcomeUp();
    facts.hasTour = call(m_services.onboarding.hasTour);
    facts.tourRunning = call(m_services.onboarding.tourRunning);
    facts.tourOnLastPage = call(m_services.onboarding.tourOnLastPage);
    facts.updaterCanCheck = m_updates.menuEnabled();
    facts.updatesTitle = m_updates.menuTitle();
    return facts;
}

QMenu* AppDelegate::makeAppMenu(MenuSurface surface)
{
    // The menu gets a function for the facts, not a snapshot, so it can ask again after the desk,
    // the tour or the updater has changed.
    return AppMenu::make(
        surface, [this](MenuAction action) { perform(action); }, [this] { return menuFacts(); });
}

void AppDelegate::perform(MenuAction action)
{
    switch (action) {
    case MenuAction::showAll:
        if (bringWelcomeForward() || !m_desk)
            return;
        call(m_desk->showAll);
        call(m_services.activate);
        return;
    case MenuAction::hideAll:
        if (bringWelcomeForward() || !m_desk)
            return;
        call(m_desk->hideAll);
        return;
    case MenuAction::openStack:
        if (bringWelcomeForward() || !m_desk)
            return;
        call(m_desk->showAll);
        call(m_services.activate);
        // Focus comes last, after the other windows have been brought up, so that the stack ends
        // as the key window.
        call(m_desk->focusStack);
        return;
    case MenuAction::manageCards:
        if (bringWelcomeForward() || !m_desk)
            return;
        call(m_services.openManageCards, *this);
        return;
    case MenuAction::quit:
        quit();
        return;
    case MenuAction::checkForUpdates:
        if (m_updates.hasController())
            m_updates.checkNow();
        return;
    case MenuAction::biggerText:
        stepTextSize(+1);
        return;
    case MenuAction::smallerText:
        stepTextSize(-1);
        return;
    case MenuAction::defaultTextSize:
        m_textSize.setValue(TextSize::standard);
        return;
    case MenuAction::showTour:
        // Unlike the desk actions above, this one does not raise the welcome window; it just does
        // nothing while that is up.
        if (welcomeUp() || !m_desk || !call(m_services.onboarding.hasTour))
            return;
        call(m_desk->showAll);
        call(m_services.activate);
        call(m_desk->endEnlargement);
        call(m_services.onboarding.beginTour, TourStart::firstPage);
        return;
    case MenuAction::showLessons: {
        const MenuFacts facts = menuFacts();
        if (!AppMenu::canOpenLessons(facts))
            return;
        // A running tour shows the lessons itself; otherwise they are opened through their own
        // progress object.
        if (facts.hasTour && facts.tourRunning)
            call(m_services.onboarding.tourOpenLessons);
        else
            m_lessons.open();
        return;
    }
    case MenuAction::openSettings:
        call(m_services.activate);
        call(m_services.openSettings, *this);
        return;
    }
}

void AppDelegate::stepTextSize(int step)
{
    // The step is taken from the size in use. Where there is no further size, the setting stays
    // unchanged and the user hears a beep.
    const std::optional<TextSize> next = TextSizes::stepped(TextSizes::current(), step);
    if (!next) {
        call(m_services.beep);
        return;
    }
    m_textSize.setValue(*next);
}

void AppDelegate::shortcutPressed()
{
    if (bringWelcomeForward() || !m_desk || !m_desk->setHidden)
        return;
    // A toggle that favours showing: with all cards shown, allShown gives true and they are
    // hidden; with even one hidden it gives false, and all are shown. A missing allShown hook also
    // counts as false.
    m_desk->setHidden(call(m_desk->allShown));
}

void AppDelegate::reopen()
{
    perform(MenuAction::showAll);
}

void AppDelegate::quit()
{
    if (m_leaving)
        return;
    // Asked before m_leaving is set, so a refusal leaves the application fully running and a later
    // quit can ask again. Without a desk there is nothing to save and the quit goes ahead.
    if (m_desk && m_desk->shouldQuit && !m_desk->shouldQuit())
        return; // the user kept the application running
    m_leaving = true;
    closeInbox();
    call(m_services.exit, 0);
}

void AppDelegate::saveAndExit()
{
    if (m_leaving)
        return;
    // Set before the save, so that a second signal arriving meanwhile does not start another one.
    m_leaving = true;
    if (m_desk && m_desk->saveAtEnd) {
        // Nobody is asked, and the words that could not be saved are kept elsewhere: standard error
        // says where, or that they are lost.
        if (const std::optional<QString> said = m_desk->saveAtEnd()) {
            const QString line = QStringLiteral("Pinwick: ") + *said;
            if (m_services.tell)
                m_services.tell(line);
            else
                std::fprintf(stderr, "%s\n", qUtf8Printable(line));
        }
    } else if (m_desk) {
        call(m_desk->saveAtOnce);
    }
    closeInbox();
    call(m_services.exit, 0);
}

// A session end can still be cancelled after this request, so it saves without setting m_leaving
// or closing the inbox.
void AppDelegate::commitData()
{
    if (m_desk)
        call(m_desk->saveAtOnce);
}

// Reached from both ways out, from aboutToQuit and from the destructor, often more than once in a
// run. The pointer is kept after closing, so close() has to bear being repeated.
void AppDelegate::closeInbox()
{
    if (m_inbox)
        m_inbox->close();
}

void AppDelegate::watchLifecycle()
{
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (!m_desk || m_leaving)
            return;
        // Other states, such as hidden or suspended, call no hook.
        if (state == Qt::ApplicationActive)
            call(m_desk->becameActive);
        else if (state == Qt::ApplicationInactive)
            call(m_desk->resignedActive);
    });
    connect(app, &QCoreApplication::aboutToQuit, this, [this] { closeInbox(); });
    // The save runs inside the slot, so it is done before the session manager is let go on.
    connect(app, &QGuiApplication::commitDataRequest, this, [this](QSessionManager&) { commitData(); });
    // Screen changes reach the desk controller through its own watch.
}

DeskHooks AppDelegate::deskHooks(std::shared_ptr<DeskController> controller)
{
    // The hooks capture this plain pointer, and owner alone keeps the controller alive. A hook
    // copied out of the struct must therefore not outlive it.
    DeskController* c = controller.get();
    DeskHooks h;
    h.add = [c](const AddCard& card, Landing landing) { return c->add(card, landing); };
    h.shouldQuit = [c] { return c->shouldQuit(); };
    h.saveAtOnce = [c] {
        // A word still in the input method belongs to the text that is saved.
        c->commitComposition();
        // Comes after the commit, so that a delayed save the commit may have caused is dropped as
        // well; the save below covers its text.
        c->cancelPendingSave();
        c->saveNow(true);
    };
    h.saveAtEnd = [c] { return c->saveAtEnd(); };
    h.becameActive = [c] { c->becomeActive(); };
    h.resignedActive = [c] { c->resignActive(); };
    h.showAll = [c] { c->setHidden(false); };
    h.hideAll = [c] { c->setHidden(true); };
    h.focusStack = [c] { c->stackWindow().makeKeyAndOrderFront(); };
    h.allShown = [c] { return c->visibility().isAll(); };
    h.setHidden = [c](bool hidden) { c->setHidden(hidden); };
    h.endEnlargement = [c] {
        if (const auto& enlarged = c->enlarged())
            c->setEnlarged(enlarged->item, false);
    };
    h.owner = std::move(controller);
    return h;
}

bool AppDelegate::askRunningToReopen(const Endpoint& endpoint)
{
    // The running instance may still be starting: its socket comes a moment after its lock.
    const auto giveUp = Socket::Clock::now() + std::chrono::seconds(5);
    for (;;) {
        // Tried before the time is checked, so there is at least one attempt. When attempts fail
        // at once, the 50 ms pause allows about 100 of them in the 5 seconds.
        if (const std::optional<int> fd = InstanceLock::connectToHolder(endpoint.path, endpoint.lockPath())) {
            Socket::setTimeouts(*fd, std::chrono::seconds(2));
            bool answered = false;
            if (Socket::write(ToolInbox::reopenRequest, *fd)) {
                LineReader reader(*fd, 4096, Socket::Clock::now() + std::chrono::seconds(2));
                // Receiving a line within the limits is the proof of life; what it says is not
                // examined.
                answered = reader.next().has_value();
            }
            ::close(*fd);
            // Once connected there is no second try: a failed write or a silent holder gives
            // false, even with time left.
            return answered;
        }
        if (Socket::Clock::now() >= giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
}

} // namespace pinwick
