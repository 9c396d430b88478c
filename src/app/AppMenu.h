#pragma once

#include <QString>

#include <functional>
#include <optional>

class QMenu;
class QWidget;

namespace pinwick {

// The two places the application menu shows: the tray icon's menu and the stack's menu button.
enum class MenuSurface { statusItem, stackWindow };

enum class MenuAction {
    showAll,
    hideAll,
    openStack,
    manageCards,
    quit,
    checkForUpdates,
    biggerText,
    smallerText,
    defaultTextSize,
    showTour,
    showLessons,
    openSettings,
};

// What the menu's enabling and titles depend on, read each time a menu opens.
struct MenuFacts {
    bool hasDesk = false;
    bool welcomeUp = false;
    bool hasTour = false;
    bool tourRunning = false; // the tour's flow has a current stop
    bool tourOnLastPage = false;
    bool updaterCanCheck = false;
    QString updatesTitle = QStringLiteral("Check for Updates…");
};

struct MenuItemState {
    bool enabled = true;
    std::optional<QString> title; // a new title, when the item takes one

    friend bool operator==(const MenuItemState&, const MenuItemState&) = default;
};

namespace AppMenu {

MenuItemState validate(MenuAction action, const MenuFacts& facts);
bool canOpenLessons(const MenuFacts& facts);

// A new menu for the surface. Each opening validates every item; a chosen item calls perform.
QMenu* make(MenuSurface surface, std::function<void(MenuAction)> perform, std::function<MenuFacts()> facts,
    QWidget* parent = nullptr);

} // namespace AppMenu

} // namespace pinwick
