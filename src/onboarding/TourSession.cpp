#include "onboarding/TourSession.h"

#include "desk/DeskController.h"
#include "onboarding/FolderOpener.h"
#include "onboarding/TourScript.h"
#include "platform/x11/WindowHints.h"
#include "settings/HotKey.h"
#include "settings/Shortcut.h"
#include "stack/StackWindow.h"

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>
#include <QPointer>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

#include <cmath>

namespace pinwick {

namespace {

constexpr double widestPanel = 364;
constexpr double narrowestPanel = 240;

// Switching workspaces changes _NET_CURRENT_DESKTOP on the root window; the
// window manager sets it, so this is how we see the user move to another one.
class WorkspaceWatch final : public QAbstractNativeEventFilter {
public:
    explicit WorkspaceWatch(std::function<void()> switched)
        : m_switched(std::move(switched))
    {
        auto* native = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11::isX11() || !native)
            return;
        m_connection = native->connection();
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data;
        if (!screen)
            return;
        m_root = screen->root;
        static const char name[] = "_NET_CURRENT_DESKTOP";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, sizeof name - 1, name), nullptr);
        if (!atom)
            return;
        m_atom = atom->atom;
        free(atom);
        // Add property changes to what we already hear from the root; never take away Qt's own.
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            m_connection, xcb_get_window_attributes(m_connection, m_root), nullptr);
        if (!attributes)
            return;
        const uint32_t mask = attributes->your_event_mask | XCB_EVENT_MASK_PROPERTY_CHANGE;
        free(attributes);
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
        qGuiApp->installNativeEventFilter(this);
        m_installed = true;
    }
    ~WorkspaceWatch() override
    {
        if (m_installed && qGuiApp)
            qGuiApp->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override
    {
        if (type != "xcb_generic_event_t")
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7f) != XCB_PROPERTY_NOTIFY)
            return false;
        const auto* property = static_cast<const xcb_property_notify_event_t*>(message);
        if (property->window == m_root && property->atom == m_atom)
            m_switched();
        return false;
    }

private:
    std::function<void()> m_switched;
    xcb_connection_t* m_connection = nullptr;
    xcb_window_t m_root = 0;
    xcb_atom_t m_atom = 0;
    bool m_installed = false;
};

StackWindow* stackWindowOf(DeskController& controller)
{
    return qobject_cast<StackWindow*>(controller.stackWindow().widget());
}

} // namespace

TourSources TourSources::live(DeskController& c, HotKey* hotKey, const QString& notesFolder,
    std::function<void()> openLessons, std::function<void()> backToWelcome,
    std::function<void(bool)> runningChanged)
{
    QPointer<DeskController> controller(&c);
    TourSources s;
    s.world = [controller, hotKey, notesFolder]() {
        ShortcutReading shortcut;
        if (hotKey) {
            const Shortcut& key = hotKey->shortcut();
            shortcut.display = Shortcut::glyphs(key.modifiers) + Shortcut::keyName(key.keyCode);
            shortcut.works = !hotKey->problem().has_value();
        }
        StackWindow* stack = controller ? stackWindowOf(*controller) : nullptr;
        TourWorld world = controller
            ? TourWorld(controller->desk(), controller->grid(), controller->visibility(), shortcut,
                stack && stack->arrangerShown())
            : TourWorld(Desk(), Grid(Screen {}, GridShape::standard), Visibility::all(), shortcut, false);
        world.notesFolder = notesFolder;
        return world;
    };
    s.measure = [controller](const Measure& m) -> std::optional<UpRect> {
        if (!controller)
            return std::nullopt;
        StackWindow* stack = stackWindowOf(*controller);
        switch (m.which()) {
        case Measure::Case::control:
            return stack ? stack->screenRect(m.ribbonControl()) : std::nullopt;
        case Measure::Case::hoverCorner:
            return controller->hoverCorner(m.cardID());
        case Measure::Case::card:
            return controller->cardFrame(m.cardID());
        case Measure::Case::countBadge:
            return stack ? stack->screenRectOfCountBadge() : std::nullopt;
        case Measure::Case::stack: {
            DeskStackWindow& window = controller->stackWindow();
            return window.isDragging() ? window.frame() : window.placed();
        }
        }
        return std::nullopt;
    };
    s.holdHover = [controller](const QSet<CardID>& ids) {
        if (!controller)
            return;
        controller->heldHover = ids;
        controller->updateHover();
    };
    s.showBlankPage = [controller] {
        if (controller)
            controller->showBlankPage();
    };
    s.closeArranger = [controller] {
        if (!controller)
            return;
        if (StackWindow* stack = stackWindowOf(*controller); stack && stack->arrangerShown())
            stack->closeArranger();
    };
    s.isActive = [] { return QGuiApplication::applicationState() == Qt::ApplicationActive; };
    s.watch = [controller](Send send) -> std::function<void()> {
        if (controller)
            controller->onSettle = [send] { send(TourInput::deskSettled()); };
        auto workspaces
            = std::make_shared<WorkspaceWatch>([send] { send(TourInput::happened(TourEvent::space)); });
        QMetaObject::Connection activation;
        if (qGuiApp) {
            activation = QObject::connect(qGuiApp, &QGuiApplication::applicationStateChanged, qGuiApp,
                [send](Qt::ApplicationState state) {
                    if (state == Qt::ApplicationActive)
                        send(TourInput::happened(TourEvent::cardsFront));
                    else if (state == Qt::ApplicationInactive)
                        send(TourInput::happened(TourEvent::appFront));
                });
        }
        return [controller, workspaces, activation]() mutable {
            if (controller)
                controller->onSettle = nullptr;
            QObject::disconnect(activation);
            workspaces.reset();
        };
    };
    s.openNotesFolder = [notesFolder] { return FolderOpener::open(notesFolder); };
    s.openLessons = std::move(openLessons);
    s.backToWelcome = std::move(backToWelcome);
    s.runningChanged = std::move(runningChanged);
    return s;
}

TourSession::TourSession(TourSources sources, std::unique_ptr<TourScreen> screen, TourPointer pointer)
    : m_sources(std::move(sources))
    , m_screen(std::move(screen))
    , m_pointer(pointer ? std::move(pointer) : TourPointer(layout))
    , m_self(std::make_shared<TourSession*>(this))
{
    m_screen->setOnInput(sender());
}

TourSession::~TourSession()
{
    // Closures still held elsewhere (the controller's onSettle) find no session.
    *m_self = nullptr;
}

TourSources::Send TourSession::sender()
{
    std::weak_ptr<TourSession*> weak = m_self;
    return [weak](TourInput input) {
        if (const auto self = weak.lock(); self && *self)
            (*self)->receive(input);
    };
}

void TourSession::receive(TourInput input)
{
    // The session's own change of the desk answers itself afterwards.
    if (m_acting)
        return;
    if (input.which() == TourInput::Case::begin) {
        if (!m_stopWatching)
            m_stopWatching = m_sources.watch(sender());
    } else {
        if (!m_flow.stop) {
            if (m_toldRunning) {
                m_toldRunning = false;
                m_sources.runningChanged(false);
            }
            return;
        }
        switch (input.which()) {
        case TourInput::Case::next:
        case TourInput::Case::back:
        case TourInput::Case::skip:
        case TourInput::Case::finish:
        case TourInput::Case::openLessons:
            m_sources.closeArranger();
            break;
        default:
            break;
        }
    }

    TourWorld world = m_sources.world();
    const std::optional<Stop> before = m_flow.stop;
    // Kept for a finish that may have to stay on the last page.
    const std::optional<TourFlow> unfinished
        = input.which() == TourInput::Case::finish ? std::optional<TourFlow>(m_flow) : std::nullopt;
    const std::optional<TourEffect> effect = m_flow.apply(input, world);
    if (!effect) {
        redraw(world);
        closeArrangerLeftOpen(before, world);
    } else {
        switch (*effect) {
        case TourEffect::backToWelcome:
            end();
            m_sources.backToWelcome();
            break;
        case TourEffect::openNotesFolder:
            if (m_sources.openNotesFolder() || !unfinished) {
                end();
                break;
            }
            // Nothing showed the folder: the panel the user just pressed says where the notes are.
            m_flow = *unfinished;
            m_flow.stop->folderUnopened = true;
            redraw(world);
            break;
        case TourEffect::openLessons:
            end();
            m_sources.openLessons();
            break;
        case TourEffect::showBlankPage:
            m_acting = true;
            m_sources.showBlankPage();
            m_acting = false;
            receive(TourInput::deskSettled());
            break;
        }
    }

    const bool running = m_flow.stop.has_value();
    if (running != m_toldRunning) {
        m_toldRunning = running;
        m_sources.runningChanged(running);
    }
}

void TourSession::redraw(const TourWorld& world)
{
    if (!m_flow.stop) {
        end();
        return;
    }
    const Stop& stop = *m_flow.stop;
    const HintCard card = stop.card(world);
    const PhaseScript& script = TourScript::script(stop.phase);

    const std::optional<RingTarget> ring = script.aim.ring;
    const QList<CardID> buttons = world.cardsWithButtons(ring);
    const QSet<CardID> wanted(buttons.begin(), buttons.end());
    if (wanted != m_heldHover) {
        m_heldHover = wanted;
        m_sources.holdHover(wanted);
    }

    std::optional<Side> keep;
    if (m_heldSide && m_heldSide->page == script.page && m_heldSide->anchor == script.aim.anchor)
        keep = m_heldSide->side;
    TourScreen* screen = m_screen.get();
    HintCard resting = card;
    resting.moreShown = false;
    HintCard tallest = card;
    tallest.moreShown = card.more.has_value();
    const auto sized = [screen](const HintCard& shown) {
        return [screen, &shown](double width) { return screen->panelSize(shown, width); };
    };
    // The side suits the page's tallest panel, so that More never sends the panel elsewhere; an open
    // panel grows from where the closed one stands, its link and buttons staying under the pointer.
    if (tallest != resting)
        keep = m_pointer(script.aim, world, m_sources.measure, keep, sized(tallest)).notch.side;
    Pointing pointing = m_pointer(script.aim, world, m_sources.measure, keep, sized(resting));
    if (card.moreShown) {
        const double height = screen->panelSize(card, panelWidth(world.grid())).height();
        pointing = TourLayout::grownTo(pointing, height, world.grid().reachable());
    }
    m_heldSide = HeldSide {script.page, script.aim.anchor, pointing.notch.side};

    const TourScene scene {card, pointing, m_heldHover};
    if (m_lastScene && *m_lastScene == scene)
        return;
    m_lastScene = scene;

    // The panel takes the keyboard once per visit of the last page, so that Return finishes the tour.
    bool takesKey = false;
    if (stop.phase == TourPhase::done) {
        if (!m_tookKey && m_sources.isActive()) {
            m_tookKey = true;
            takesKey = true;
        }
    } else {
        m_tookKey = false;
    }
    m_screen->show(scene, takesKey);
}

void TourSession::end()
{
    if (m_stopWatching) {
        const std::function<void()> stop = std::move(m_stopWatching);
        m_stopWatching = nullptr;
        stop();
    }
    if (!m_heldHover.isEmpty()) {
        m_heldHover.clear();
        m_sources.holdHover({});
    }
    m_lastScene.reset();
    m_tookKey = false;
    m_heldSide.reset();
    m_screen->hide();
}

void TourSession::closeArrangerLeftOpen(const std::optional<Stop>& before, const TourWorld& world)
{
    if (!world.arrangerIsOpen() || !m_flow.stop)
        return;
    if (before && *before == *m_flow.stop)
        return;
    // A phase that waits for the arranger to open never starts with it open.
    if (TourScript::script(m_flow.stop->phase).waitsFor.contains(TourEvent::arrangerOpened)) {
        m_sources.closeArranger();
        receive(TourInput::deskSettled());
    }
}

double TourSession::panelWidth(const Grid& grid)
{
    const double w = grid.area().width;
    if (w >= 1300)
        return widestPanel;
    const double columns = grid.shape().which() == GridShape::bigger ? 4 : 5;
    // std::round rounds halves away from zero.
    return std::max(narrowestPanel, std::min(widestPanel, std::round(w / columns) - 28));
}

Pointing TourSession::layout(const Aim& aim, const TourWorld& world, const Measuring& measure,
    std::optional<Side> side, const std::function<QSizeF(double)>& size)
{
    const Surfaces surfaces = Surfaces::make(world, aim, measure);
    return TourLayout::point(aim, surfaces, size(panelWidth(world.grid())), side);
}

} // namespace pinwick
