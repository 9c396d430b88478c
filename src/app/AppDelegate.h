#pragma once

#include "app/AppMenu.h"
#include "bridge/HeldCards.h"
#include "bridge/ToolInbox.h"
#include "handoff/Endpoint.h"
#include "model/Landing.h"
#include "onboarding/OnboardingHooks.h"
#include "settings/AIToolsChoice.h"
#include "settings/CardColorsSetting.h"
#include "settings/EnlargeSizeSetting.h"
#include "settings/GridShapeSetting.h"
#include "settings/HotKey.h"
#include "settings/Launch.h"
#include "settings/LessonsProgress.h"
#include "settings/Preferences.h"
#include "settings/TextSizeSetting.h"
#include "settings/TourStart.h"
#include "settings/Updates.h"

#include <QObject>

#include <functional>
#include <memory>
#include <optional>

class QMenu;

namespace pinwick {

class DeskController;
class MainMenu;
class StatusItem;
class TerminationSignals;

// What the application asks of the running desk. Made once, at desk start, around the desk controller.
struct DeskHooks {
    std::function<ToolReply(const AddCard&, Landing)> add; // adds, saves at once, says what happened
    std::function<bool()> shouldQuit; // the final save; asks "Quit without saving?" when it fails
    std::function<void()> saveAtOnce; // a save without a question: the session manager asks
    // The final save without a question (a signal): what the user is to be told, none when all is saved.
    std::function<std::optional<QString>()> saveAtEnd;
    std::function<void()> becameActive; // raise our windows, take in outside changes
    std::function<void()> resignedActive; // save at once
    std::function<void()> showAll; // every card shows, our windows come up
    std::function<void()> hideAll;
    std::function<void()> focusStack; // the stack window key and front
    std::function<bool()> allShown;
    std::function<void(bool hidden)> setHidden;
    std::function<void()> endEnlargement;

    std::shared_ptr<QObject> owner; // keeps the desk alive as long as the hooks
};

// Owns every long-lived object of the application: the settings objects, the desk, the AI-tool inbox
// and the cards it holds, the tray icon, the menus; runs the start-up, the menu actions and the quit.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    struct Services {
        // Opens the notes folder and starts the desk; none when it could not start.
        std::function<std::optional<DeskHooks>(AppDelegate&, const QString& folder)> startDesk;
        std::function<void(AppDelegate&)> openSettings;
        std::function<void(AppDelegate&)> openManageCards;
        OnboardingHooks onboarding;
        std::function<void()> activate;
        std::function<void(int code)> exit;
        std::function<void()> beep;
        // A line for standard error; none writes it there.
        std::function<void(const QString&)> tell;
        std::shared_ptr<HotKeyBackend> hotKeyBackend; // none: no global shortcut
        bool statusItem = true;
        bool signals = true;
        // Where AI tools reach us: the socket the lock names, worked out before Qt could make a missing
        // runtime folder. None: worked out at start.
        std::optional<Endpoint> endpoint;
    };

    AppDelegate(Launch launch, Preferences preferences, Services services);
    ~AppDelegate() override;

    // The start-up sequence, once the event loop runs.
    void didFinishLaunching();

    // A reply for an AI tool's card now, or none to hold it until the desk starts.
    std::optional<ToolReply> answer(const AddCard& card);
    void perform(MenuAction action);
    MenuFacts menuFacts() const;
    QMenu* makeAppMenu(MenuSurface surface);

    // The running application started again for the same notes folder.
    void reopen();
    // Session end or a signal: save without asking and leave with status 0.
    void saveAndExit();
    // The session manager asks us to save.
    void commitData();

    const Launch& launch() const { return m_launch; }
    Preferences& preferences() { return m_preferences; }
    AIToolsChoice& aiTools() { return m_aiTools; }
    CardColorsSetting& cardColors() { return m_cardColors; }
    TextSizeSetting& textSize() { return m_textSize; }
    GridShapeSetting& gridShape() { return m_gridShape; }
    EnlargeSizeSetting& enlargeSize() { return m_enlargeSize; }
    LessonsProgress& lessons() { return m_lessons; }
    Updates& updates() { return m_updates; }
    HotKey* hotKey(); // made on first use; none without a backend
    HeldCards& held() { return m_held; }
    ToolInbox* inbox() const { return m_inbox.get(); }
    StatusItem* statusItem() const { return m_statusItem.get(); }
    bool hasDesk() const { return m_desk.has_value(); }
    const std::optional<DeskHooks>& desk() const { return m_desk; }

    // The hooks of a running desk controller, which they keep alive.
    static DeskHooks deskHooks(std::shared_ptr<DeskController> controller);

    // The text a second start sends the running instance, and the asking itself; false when no running
    // instance answered.
    static bool askRunningToReopen(const Endpoint& endpoint);

private:
    void openNotes();
    bool welcomeUp() const;
    bool bringWelcomeForward();
    void shortcutPressed();
    void quit();
    void stepTextSize(int step);
    void closeInbox();
    void watchLifecycle();

    Launch m_launch;
    Preferences m_preferences;
    Updates m_updates;
    AIToolsChoice m_aiTools;
    CardColorsSetting m_cardColors;
    TextSizeSetting m_textSize;
    GridShapeSetting m_gridShape;
    EnlargeSizeSetting m_enlargeSize;
    LessonsProgress m_lessons;
    std::unique_ptr<HotKey> m_hotKey;
    // After the settings and the hot key: the windows it keeps (Settings, Manage Cards with the desk)
    // use them until they go.
    Services m_services;
    HeldCards m_held;
    std::unique_ptr<ToolInbox> m_inbox;
    std::unique_ptr<TerminationSignals> m_signals;
    std::unique_ptr<StatusItem> m_statusItem;
    std::unique_ptr<MainMenu> m_mainMenu;
    std::optional<DeskHooks> m_desk;
    bool m_leaving = false;
};

} // namespace pinwick
