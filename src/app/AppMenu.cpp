/*
 * Builds the application menu for either surface and decides which of its items can be chosen.
 * make lays out a fixed table of items and stores each action's enum value in its QAction. When
 * the menu is about to show, it fetches fresh facts, runs each item that is not a separator
 * through validate and applies the result. A chosen item travels back to the caller through a
 * queued call to perform.
 */
#include "app/AppMenu.h"

#include "platform/ClosingPress.h"

#include <QAction>
#include <QCoreApplication>
#include <QMenu>

namespace pinwick::AppMenu {

// A running tour holds the lessons back until its last page: with hasDesk, hasTour and tourRunning
// set and welcomeUp clear, the answer is simply tourOnLastPage.
bool canOpenLessons(const MenuFacts& facts)
{
    if (!facts.hasDesk || facts.welcomeUp)
        return false;
    if (!facts.hasTour || !facts.tourRunning)
        return true;
    return facts.tourOnLastPage;
}

MenuItemState validate(MenuAction action, const MenuFacts& facts)
{
    switch (action) {
    case MenuAction::checkForUpdates:
        return {facts.updaterCanCheck, facts.updatesTitle};
    case MenuAction::showTour:
        return {facts.hasTour && !facts.welcomeUp, std::nullopt};
    case MenuAction::manageCards:
        return {facts.hasDesk && !facts.welcomeUp, std::nullopt};
    case MenuAction::showLessons:
        return {canOpenLessons(facts), std::nullopt};
    // Actions with no condition, such as quit, stay enabled and keep their title.
    default:
        return {true, std::nullopt};
    }
}

QMenu* make(MenuSurface surface, std::function<void(MenuAction)> perform, std::function<MenuFacts()> facts,
    QWidget* parent)
{
    struct Item {
        const char* title;
        std::optional<MenuAction> action; // none: a separator
        bool statusItemOnly;
    };
    static const Item items[] = {
        {"Show All", MenuAction::showAll, true},
        {"Hide All", MenuAction::hideAll, true},
        {"Open Stack", MenuAction::openStack, true},
        {"Manage Cards…", MenuAction::manageCards, false},
        {nullptr, std::nullopt, false},
        {"Tour", MenuAction::showTour, false},
        {"Lessons", MenuAction::showLessons, false},
        {"Settings", MenuAction::openSettings, false},
        {"Check for Updates…", MenuAction::checkForUpdates, true},
        {nullptr, std::nullopt, false},
        {"Quit", MenuAction::quit, false},
    };
    auto* menu = new QMenu(parent);
    // The click that closes it acts on the card or window it lands on.
    ClosingPress::install(menu);
    for (const Item& item : items) {
        // For stackWindow this leaves Manage Cards, Tour, Lessons, Settings, Quit and both
        // separators; statusItem gets all eleven entries.
        if (item.statusItemOnly && surface != MenuSurface::statusItem)
            continue;
        if (!item.action) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(QString::fromUtf8(item.title));
        const MenuAction which = *item.action;
        action->setData(int(which));
        // Queued: the menu closes before the action opens windows or asks questions.
        QObject::connect(action, &QAction::triggered, menu, [perform, which] {
            // The application is the receiver, not the menu, so a menu deleted before the queued
            // call runs does not cancel it.
            QMetaObject::invokeMethod(
                QCoreApplication::instance(), [perform, which] { perform(which); }, Qt::QueuedConnection);
        });
    }
    QObject::connect(menu, &QMenu::aboutToShow, menu, [menu, facts] {
        const MenuFacts now = facts();
        for (QAction* action : menu->actions()) {
            if (action->isSeparator())
                continue;
            const MenuItemState state = validate(MenuAction(action->data().toInt()), now);
            action->setEnabled(state.enabled);
            if (state.title)
                action->setText(*state.title);
        }
    });
    return menu;
}

} // namespace pinwick::AppMenu
