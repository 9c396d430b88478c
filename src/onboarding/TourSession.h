#pragma once

#include "model/CardID.h"
#include "onboarding/HintCard.h"
#include "onboarding/TourFlow.h"
#include "onboarding/TourLayout.h"
#include "onboarding/TourWorld.h"

#include <QSet>
#include <QSizeF>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace pinwick {

class DeskController;
class HotKey;

// Everything the screen shows for one stop; two equal scenes look the same.
struct TourScene {
    HintCard card;
    Pointing pointing;
    QSet<CardID> heldHover;
    friend bool operator==(const TourScene&, const TourScene&) = default;
};

// The hint panel and the overlay, as the session sees them.
class TourScreen {
public:
    virtual ~TourScreen() = default;
    // Where the panel's buttons send their input.
    virtual void setOnInput(std::function<void(TourInput)> onInput) = 0;
    virtual void show(const TourScene& scene, bool takesKey) = 0;
    virtual void hide() = 0;
    // The size the panel needs for the card when the layout offers it a width.
    virtual QSizeF panelSize(const HintCard& card, double width) = 0;
};

// The closures through which the session reaches the application; all are
// called on the main thread, and some call back into the session at once.
struct TourSources {
    using Send = std::function<void(TourInput)>;

    std::function<TourWorld()> world;
    Measuring measure;
    std::function<void(const QSet<CardID>&)> holdHover;
    std::function<void()> showBlankPage;
    std::function<void()> closeArranger;
    std::function<bool()> isActive;
    // Starts observing the desk and the system; gives the closure that stops it.
    std::function<std::function<void()>(Send send)> watch;
    // Shows the notes folder; false when nothing could.
    std::function<bool()> openNotesFolder;
    std::function<void()> openLessons;
    std::function<void()> backToWelcome;
    std::function<void(bool)> runningChanged;

    // The application's sources over its desk controller and global shortcut
    // (none: the shortcut does not work); the last three are the caller's.
    static TourSources live(DeskController& controller, HotKey* hotKey, const QString& notesFolder,
        std::function<void()> openLessons, std::function<void()> backToWelcome,
        std::function<void(bool)> runningChanged);
};

// Computes where the hint panel and the rings go: aim, world, measuring,
// the side to keep, and the panel size for an offered width.
using TourPointer = std::function<Pointing(const Aim&, const TourWorld&, const Measuring&,
    std::optional<Side>, const std::function<QSizeF(double)>&)>;

// Connects the tour's flow to the running desk and the tour's windows: turns
// desk and system changes into inputs, carries out the flow's effects and keeps
// the screen in step. It does nothing until it receives begin.
class TourSession {
public:
    TourSession(TourSources sources, std::unique_ptr<TourScreen> screen, TourPointer pointer = layout);
    ~TourSession();
    TourSession(const TourSession&) = delete;
    TourSession& operator=(const TourSession&) = delete;

    // The only way in: the panel's buttons, the observations, the application.
    void receive(TourInput input);

    // A tour runs exactly while flow().stop is present.
    const TourFlow& flow() const { return m_flow; }
    TourScreen& screen() const { return *m_screen; }

    // The default placement.
    static Pointing layout(const Aim& aim, const TourWorld& world, const Measuring& measure,
        std::optional<Side> side, const std::function<QSizeF(double)>& size);
    // The panel width the layout offers on a grid.
    static double panelWidth(const Grid& grid);

private:
    struct HeldSide {
        int page = 0;
        Anchor anchor;
        Side side = Side::above;
    };

    void redraw(const TourWorld& world);
    void end();
    void closeArrangerLeftOpen(const std::optional<Stop>& before, const TourWorld& world);
    TourSources::Send sender();

    TourFlow m_flow;
    TourSources m_sources;
    std::unique_ptr<TourScreen> m_screen;
    TourPointer m_pointer;
    std::function<void()> m_stopWatching;
    std::optional<TourScene> m_lastScene;
    QSet<CardID> m_heldHover;
    bool m_acting = false;
    bool m_tookKey = false;
    bool m_toldRunning = false;
    std::optional<HeldSide> m_heldSide;
    // Closures handed out hold the session weakly through this.
    std::shared_ptr<TourSession*> m_self;
};

} // namespace pinwick
