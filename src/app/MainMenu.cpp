/*
 * Creates one QAction per keyboard shortcut and shares the set among the application's windows.
 * The constructor installs the object as a filter on the application, eventFilter catches windows
 * as they show, and attach adds the actions to them. Triggering any of them calls perform
 * directly.
 */
#include "app/MainMenu.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QWidget>

namespace pinwick {

MainMenu::MainMenu(std::function<void(MenuAction)> perform, QObject* parent)
    : QObject(parent)
{
    const struct {
        const char* title;
        QKeySequence key;
        MenuAction action;
    } items[] = {
        {"Settings…", QKeySequence(Qt::CTRL | Qt::Key_Comma), MenuAction::openSettings},
        {"Quit Pinwick", QKeySequence(Qt::CTRL | Qt::Key_Q), MenuAction::quit},
        {"Bigger Text", QKeySequence(Qt::CTRL | Qt::Key_Plus), MenuAction::biggerText},
        {"Bigger Text", QKeySequence(Qt::CTRL | Qt::Key_Equal), MenuAction::biggerText},
        {"Smaller Text", QKeySequence(Qt::CTRL | Qt::Key_Minus), MenuAction::smallerText},
        {"Default Text Size", QKeySequence(Qt::CTRL | Qt::Key_0), MenuAction::defaultTextSize},
    };
    for (const auto& item : items) {
        auto* action = new QAction(QString::fromUtf8(item.title), this);
        action->setShortcut(item.key);
        // With this context a shortcut fires when a window carrying the action is active, which is
        // why the actions must be attached to each window.
        action->setShortcutContext(Qt::WindowShortcut);
        const MenuAction which = item.action;
        connect(action, &QAction::triggered, this, [perform, which] { perform(which); });
        m_actions.append(action);
    }
    if (qApp)
        qApp->installEventFilter(this);
}

void MainMenu::attach(QWidget* window) const
{
    for (QAction* action : m_actions) {
        // A window that is hidden and shown again comes back here with its actions already on it.
        if (!window->actions().contains(action))
            window->addAction(action);
    }
}

bool MainMenu::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Show && watched->isWidgetType()) {
        auto* widget = static_cast<QWidget*>(watched);
        const Qt::WindowType type = widget->windowType();
        if (widget->isWindow() && type != Qt::Popup && type != Qt::ToolTip)
            attach(widget);
    }
    // Returning false lets the event carry on to its widget; the filter just observes.
    return false;
}

} // namespace pinwick
