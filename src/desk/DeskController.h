#pragma once

#include "card/EnlargeLimits.h"
#include "desk/DeskWindows.h"
#include "desk/Enlarged.h"
#include "handoff/AddCard.h"
#include "handoff/ToolReply.h"
#include "model/Desk.h"
#include "model/Faces.h"
#include "model/Grid.h"
#include "model/Landing.h"
#include "platform/AlertPresenter.h"
#include "platform/AlertSpec.h"
#include "platform/Announcer.h"
#include "platform/Notice.h"
#include "store/Library.h"
#include "store/Pile.h"

#include <QDateTime>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>

#include <chrono>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QMenu;
class QScreen;
class QWidget;

namespace pinwick {

class CardColorsSetting;
class KeyCard;
class EnlargeSizeSetting;
class FolderWatch;
class GridShapeSetting;

// A single-shot timer on the monotonic clock; starting it again replaces the
// pending run.
class DeskTimer {
public:
    virtual ~DeskTimer() = default;
    virtual void start(std::chrono::milliseconds after, std::function<void()> run) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

// What the desk controller needs of the system. Each has a working default
// (standard()); tests replace them.
struct DeskServices {
    // The alert that asks before quitting without a save.
    PresentAlert present;
    // Alerts about the notes folder that come up by themselves, maybe in the middle of a word.
    ShowNotice notify;
    // The pointer, in the desk's y-up screen space.
    std::function<UpPoint()> pointer;
    // Which of our windows shows at that point, as the window system stacks them: none over
    // the bare desktop or another program's window. Without it a window's frame alone decides.
    std::function<QWidget*(UpPoint)> windowAt;
    std::function<void()> beep;
    // An accessibility announcement with high priority.
    Announce announce;
    // Brings the application forward.
    std::function<void()> activate;
    std::function<bool()> isActive;
    // The primary screen in y-up space; none without a screen.
    std::function<std::optional<Screen>()> primaryScreen;
    std::function<QDateTime()> now;
    std::function<std::unique_ptr<DeskTimer>()> makeTimer;
    // Runs the closure on a later turn of the event loop.
    std::function<void(std::function<void()>)> later;
    // How long a move of many cards may hold one turn of the event loop
    // before it goes on in the next.
    std::chrono::milliseconds moveTurn {20};
    // The user's Documents folder, for the privacy hint of the alerts.
    QString documentsFolder;
    // Where cards the notes folder could not take at the end are kept for the next start, most
    // wanted first. `writing` when a file is to go there: a folder is made only then.
    std::function<QStringList(bool writing)> rescuePlaces;

    static DeskServices standard();
    // Every place an earlier end may have kept cards in, whichever it would choose now: the state
    // folder (as set and by default), and each private folder of ours it may have fallen back to, the
    // runtime folder (`runtime`, else /run/user/<uid>), the one in the temporary folder, those of a fresh
    // name beside it, and <home>/.cache/pinwick. Nothing is made.
    static QStringList rescuePlacesToLook(const QString& home, const QString& runtime = {});
};

// The settings the desk follows; they outlive the controller.
struct DeskSettings {
    CardColorsSetting& colors;
    GridShapeSetting& gridShape;
    EnlargeSizeSetting& enlargeSize;
};

// One card on its way between the desk, the shelves and the Trash.
struct Carried {
    CardID id;
    CardFile file;
    std::optional<CardColor> color;
    std::optional<Place> place;
    std::optional<Note> note;
};

// The one controller of the running desk. It owns the Desk value, the slot
// grid, one window per card out on the desktop and the stack window, and is
// the only place the desk changes: every change is one Command through send(),
// followed by a save a second later and a render that makes the windows match
// the model. Main thread only.
class DeskController : public QObject {
    Q_OBJECT
public:
    // Loads the desk from the library, shows its windows, starts the folder
    // watch and schedules the first save a second after start.
    DeskController(std::unique_ptr<Library> library, DeskSettings settings, std::function<QMenu*()> appMenu,
        std::unique_ptr<DeskWindows> windows, DeskServices services = DeskServices::standard(),
        std::function<void(const SpreadPicker&)> openPicker = {});
    ~DeskController() override;

    const Desk& desk() const { return m_desk; }
    const Visibility& visibility() const { return m_visibility; }
    const std::optional<Enlarged>& enlarged() const { return m_enlarged; }
    Library& library() { return *m_library; }
    Grid grid() const;

    // Applies a command, saves later, re-renders, and focuses or beeps as the command asks.
    void send(const Command& command);
    // Like send, but shows every card first when the command changes a hidden desk.
    void perform(const Command& command);

    // Brings our visible windows to the front in their current order, the key window last.
    void raiseGroup();
    // The card window's frame: the live one while it is dragged, else where it was placed.
    std::optional<UpRect> cardFrame(const CardID& id) const;
    // Ends any input-method composition in any of our windows.
    void commitComposition();

    // Saving.
    bool saveNow(bool alertLater);
    void cancelPendingSave();
    bool savePending() const;
    // Whether the application may quit: saves at once and asks when that fails.
    bool shouldQuit();
    // The last save when the application ends without asking (a signal, the session's end): when it
    // fails, the cards it could not write are kept elsewhere until the next start brings them back.
    // Gives what the user is to be told, none when everything was saved.
    std::optional<QString> saveAtEnd();
    // The application went to the background (or is told to stop): save at once.
    void resignActive();
    // The application came forward: raise our windows, then take in outside changes.
    void becomeActive();
    // Takes in card files that other programs added, changed or removed.
    void takeInOutsideChanges();
    // The folder watch saw something change: takes it in unless it was our own writing.
    void outsideChangeReported();

    // Hiding, hover, enlarging, screens.
    void setHidden(bool hide);
    bool isHidden() const { return m_visibility.hidden; }
    void updateHover();
    std::optional<UpRect> hoverCorner(const CardID& id) const;
    void setEnlarged(const Movable& item, bool on);
    // Ctrl+Shift+E toggles the window's enlargement; Escape shrinks it back.
    // Gives whether the key was used.
    bool takeEnlargeKey(int key, Qt::KeyboardModifiers modifiers, const std::optional<Movable>& target);
    void screensChanged();
    void showBlankPage();
    static QList<Command> turnToBlankPage(const Desk& desk);
    QSet<CardID> heldHover;

    // Spreading and AI-tool cards.
    void spread();
    void respond(const SpreadPickerAction& action);
    ToolReply add(const AddCard& card, Landing landing);

    // Pile operations for Manage Cards.
    PileList list(const Pile& pile);
    QList<PileCard> read(const QList<CardID>& ids, const Pile& pile);
    Shift shift(const QList<CardID>& ids, const Pile& from, const Location& to);
    Shift undo(const Shift& shift);
    // The same, a part at a time across turns of the event loop when there
    // is much to move: `done` gets the shift at the end, at once when it all
    // fits in one turn. A move asked for while one runs waits for it; the
    // forms above finish every waiting move first.
    using ShiftDone = std::function<void(const Shift&)>;
    void shiftLater(const QList<CardID>& ids, const Pile& from, const Location& to, ShiftDone done);
    void undoLater(const Shift& shift, ShiftDone done);
    bool isMoving() const { return !m_carrying.empty(); }

    // The windows, for the tour and tests.
    DeskStackWindow& stackWindow();
    DeskCardWindow* cardWindow(const CardID& id) const;

    // Called after every render and every step of a window drag.
    std::function<void()> onSettle;
    // The piles may have changed: desk after every render, folder after outside changes.
    std::function<void(PileChange)> onPilesChange;

    // The alert texts.
    static QString documentsHint(const QString& folder, const QString& documents);
    static QString unreadFolderText(const QString& folder, const QString& documents);
    static AlertSpec tooLargeAlert(const QList<Library::TooLarge>& files);
    static AlertSpec replacedLinksAlert(const QList<Library::ReplacedLink>& links);
    // A card whose file could not go to the Trash, so that it stays.
    static AlertSpec trashFailureAlert();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    void render();
    DeskCardWindow& neverHiddenWindow(const CardID& id);
    DeskCardWindow& makeCardWindow(const CardID& id);
    WindowDragHooks windowDrag(const Movable& item);
    void dragMoved(const Movable& item, const UpRect& frame);
    void dragDropped(const Movable& item, const UpRect& frame);
    void resized(const Movable& item, const UpRect& frame);
    EnlargeLimits limits() const;
    void setEnlarged(std::optional<Enlarged> value);
    bool isEnlarged(const Movable& item) const;
    DeskWindow* windowOf(const Movable& item) const;
    std::optional<Movable> itemOf(const QWidget* widget) const;
    void front(DeskWindow& window);
    void makeKey(DeskWindow& window);
    void forget(DeskWindow* window);

    void watchScreens();
    void watchScreen(QScreen* screen);
    void scheduleSave();
    void scheduleRetry();
    void lookAgainForMissingFiles();
    // Cards an earlier end could not save come back onto the desk.
    void takeBackRescued();
    // The card typed in within the last second, whose text the store never
    // replaces under the keys.
    QSet<CardID> beingTyped() const;
    // Makes the desk match what the store last met in the folder, and names files too large for cards.
    void takeInStoreNews();
    void warnIfLayoutIsLocked();
    // Names files too large to be cards, with those the open notice names already.
    void tellTooLarge(const QList<Library::TooLarge>& files);
    // Names card files that were links a save replaced, with those the open notice names already.
    void tellReplacedLinks(const QList<Library::ReplacedLink>& links);
    AlertSpec saveFailureAlert() const;
    // Shows the save-failure alert, or leaves it where it is while it is still open.
    void tellSaveFails(bool later);
    void showSaveNotice();

    void showPicker();
    // What a card or the stack window asks: a card deleted there goes through deleteCard.
    void fromWindow(const Command& command);
    void deleteCard(const CardID& id);
    // One move of Manage Cards: its cards, how far it went and what it found.
    struct Carrying {
        Location from = Location::trash();
        Location to = Location::trash();
        // Finds the cards when the move begins (a shelf is listed then).
        std::function<void(Carrying&)> prepare;
        // Whether the desk is saved first (not for a move that has nothing to do).
        bool saves = true;
        // How many cards were asked for: a few go in one turn whatever the clock says.
        qsizetype asked = 0;
        QList<Carried> cards;
        // Cards that could not even start: their shelf is unreadable or no longer lists them.
        QList<Shift::Stayed> missing;
        ShiftDone done;

        enum class Stage { saving, moving, colors, restoring, reporting };
        Stage stage = Stage::saving;
        // Turns of the event loop it had so far.
        int turns = 0;
        qsizetype next = 0;
        Library::MoveBatch batch;
        QList<Shift::Moved> moved;
        QList<Shift::Stayed> gone;
        QList<Shift::Stayed> failed;
        QList<ReturningCard> returning;
    };
    std::unique_ptr<Carrying> carrying(const QList<CardID>& ids, const Pile& from, const Location& to);
    std::unique_ptr<Carrying> carrying(const Shift& shift);
    // Every waiting move and then this one, at once.
    Shift carryNow(std::unique_ptr<Carrying> job);
    void startCarrying(std::unique_ptr<Carrying> job);
    // The first waiting move goes on for one turn, and the next turn is asked for.
    void carryTurn();
    // The first waiting move goes on for one turn, or wholly.
    void carryOn(bool wholly);
    void carryPart(Carrying& job, const std::function<bool()>& turnIsOver);
    void finishMoves();

    std::unique_ptr<Library> m_library;
    DeskSettings m_settings;
    std::function<QMenu*()> m_appMenu;
    std::unique_ptr<DeskWindows> m_windows;
    DeskServices m_services;
    std::function<void(const SpreadPicker&)> m_openPicker;

    Desk m_desk;
    Screen m_screen;
    Visibility m_visibility;
    std::optional<Enlarged> m_enlarged;
    std::map<CardID, std::unique_ptr<DeskCardWindow>> m_cardWindows;
    std::unique_ptr<DeskStackWindow> m_stackWindow;
    std::unique_ptr<DeskSlotGuide> m_guide;
    // The save a second after the last change, and the one that caps its wait.
    std::unique_ptr<DeskTimer> m_saveTimer;
    std::unique_ptr<DeskTimer> m_saveCapTimer;
    // Tries a failed save again; the pause doubles while saves fail.
    std::unique_ptr<DeskTimer> m_retryTimer;
    std::chrono::milliseconds m_retryDelay {0};
    // Reads the folder again when a rescan missed card files that a sync engine may be replacing.
    std::unique_ptr<DeskTimer> m_lookAgainTimer;
    // The card last typed in, and when.
    std::optional<CardID> m_typedCard;
    QDateTime m_typedAt;
    bool m_saveFailing = false;
    std::unique_ptr<Notice> m_saveNotice;
    // When a failing save first found its alert dismissed: it comes again a while later.
    std::optional<QDateTime> m_saveNoticeGone;
    // What the save notice last shown says, and whether it said that every card is saved.
    AlertSpec m_saveNoticeShows;
    bool m_saveNoticeSaidCardsSaved = false;
    bool m_warnedAboutLayout = false;
    std::unique_ptr<Notice> m_layoutNotice;
    std::unique_ptr<Notice> m_tooLargeNotice;
    std::unique_ptr<Notice> m_trashNotice;
    std::unique_ptr<Notice> m_rescueNotice;
    // The files of cards an earlier end kept, removed once a save has them in the notes folder.
    QStringList m_rescued;
    QList<Library::TooLarge> m_tooLargeNamed;
    std::unique_ptr<Notice> m_linkNotice;
    QList<Library::ReplacedLink> m_linksNamed;
    std::unique_ptr<FolderWatch> m_folderWatch;
    // The card being typed in, which gets the keyboard back whenever one of our windows lets it go.
    std::unique_ptr<KeyCard> m_keyCard;
    // Our own record of the windows' stacking order: Qt cannot tell it.
    QHash<const DeskWindow*, quint64> m_raisedAt;
    quint64 m_raises = 0;
    bool m_rendering = false;
    // Moves of Manage Cards under way, the first one going on.
    std::deque<std::unique_ptr<Carrying>> m_carrying;
    bool m_carryPending = false;
    // Outside changes reported while a move went on, taken in after it.
    enum class OutsideWaiting { none, check, takeIn };
    OutsideWaiting m_outsideWaiting = OutsideWaiting::none;
};

} // namespace pinwick
