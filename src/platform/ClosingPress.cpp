#include "platform/ClosingPress.h"

#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QWidget>
#include <QWindow>

#include <utility>

namespace pinwick::ClosingPress {

namespace {

// Follows a handed-on press to its release. The X server gives a quick click's
// release, like its press, to the pop-up that held the pointer when it came. The
// release of that button goes to the window that got the press, as an implicit
// grab would give it, wherever it arrives.
class ReleaseFollower final : public QObject {
public:
    static ReleaseFollower* instance()
    {
        static QPointer<ReleaseFollower> shared;
        if (!shared && qApp) {
            shared = new ReleaseFollower;
            shared->setParent(qApp);
            qApp->installEventFilter(shared);
        }
        return shared;
    }

    void follow(QWindow* target, Qt::MouseButton button)
    {
        m_target = target;
        m_button = button;
    }

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (!m_target || !watched->isWindowType())
            return false;
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            if (event->spontaneous())
                m_target = nullptr;
            return false;
        case QEvent::MouseButtonRelease:
            break;
        default:
            return false;
        }
        const auto* release = static_cast<const QMouseEvent*>(event);
        if (release->button() != m_button)
            return false;
        const QPointer<QWindow> target = std::exchange(m_target, nullptr);
        if (watched == target)
            return false;
        const QPointF local = target->mapFromGlobal(release->globalPosition());
        QMouseEvent again(QEvent::MouseButtonRelease, local, local, release->globalPosition(),
            release->button(), release->buttons(), release->modifiers(), release->pointingDevice());
        again.setTimestamp(release->timestamp());
        QCoreApplication::sendEvent(target, &again);
        return true;
    }

private:
    QPointer<QWindow> m_target;
    Qt::MouseButton m_button = Qt::NoButton;
};

// Watches one menu's presses.
class MenuWatch final : public QObject {
public:
    static constexpr const char* name = "pinwick-closing-press";

    explicit MenuWatch(QMenu* menu)
        : QObject(menu)
        , m_menu(menu)
    {
        setObjectName(name);
        menu->installEventFilter(this);
    }

    QPointer<QWidget> control;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != m_menu || m_handling
            || (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick))
            return false;
        const auto* press = static_cast<const QMouseEvent*>(event);
        const QPoint global = press->globalPosition().toPoint();
        if (m_menu->rect().contains(m_menu->mapFromGlobal(global)))
            return false;
        const bool onControl
            = control && control->isVisible() && control->rect().contains(control->mapFromGlobal(global));
        // The menu closes itself; the press goes on once it has.
        const QPointer<QMenu> menu = m_menu;
        m_handling = true;
        QCoreApplication::sendEvent(m_menu, event);
        if (menu)
            m_handling = false;
        if (!onControl && (!menu || !menu->isVisible()))
            handOn(*press);
        return true;
    }

private:
    QPointer<QMenu> m_menu;
    bool m_handling = false;
};

} // namespace

void handOn(const QMouseEvent& press)
{
    const QPoint global = press.globalPosition().toPoint();
    QWidget* target = QApplication::widgetAt(global);
    if (!target || target->window()->windowType() == Qt::Popup)
        return;
    QWidget* top = target->window();
    const QPointer<QWindow> window = top->windowHandle();
    if (!window)
        return;
    // As a click does, it activates the window; and it arrives now, so that the
    // release after it (perhaps already waiting) finds it delivered.
    if (!(window->flags() & Qt::WindowDoesNotAcceptFocus) && !top->isActiveWindow())
        top->activateWindow();
    const QPointF local = window->mapFromGlobal(press.globalPosition());
    QMouseEvent again(QEvent::MouseButtonPress, local, local, press.globalPosition(), press.button(),
        press.buttons(), press.modifiers(), press.pointingDevice());
    again.setTimestamp(press.timestamp());
    if (ReleaseFollower* follower = ReleaseFollower::instance())
        follower->follow(window, press.button());
    QCoreApplication::sendEvent(window, &again);
}

void install(QMenu* menu, QWidget* control)
{
    if (!menu)
        return;
    auto* watch = static_cast<MenuWatch*>(
        menu->findChild<QObject*>(QString::fromLatin1(MenuWatch::name), Qt::FindDirectChildrenOnly));
    if (!watch)
        watch = new MenuWatch(menu);
    watch->control = control;
}

} // namespace pinwick::ClosingPress
