#pragma once

#include "app/SettingsCopy.h"
#include "handoff/HelperCommand.h"
#include "look/SettingsLookWindow.h"

#include <QList>
#include <QScrollArea>

#include <functional>
#include <optional>

namespace pinwick {

struct AIToolsChoice;
class CardColorsSetting;
class GridShapeSetting;
class HotKey;
class SettingsPane;
class SettingsSidebar;
class TextSizeSetting;
class Updates;

// The scrolling host of the panes: one pane shows at a time, from its top.
class PaneHost : public QScrollArea {
    Q_OBJECT
public:
    explicit PaneHost(QWidget* parent = nullptr);
    void install(const QList<SettingsPane*>& panes);
    void show(SettingsSection section);

private:
    QWidget* document_;
    QList<SettingsPane*> panes_;
};

// The settings window: the sidebar of six sections and the pane of the selected one. Built
// once by the application and kept; it opens on the Shortcut section every time.
class SettingsWindow : public SettingsLookWindow {
    Q_OBJECT
public:
    using Announce = std::function<void(const QString&)>;

    struct Collaborators {
        HotKey& hotKey;
        Updates& updates;
        AIToolsChoice& aiTools;
        CardColorsSetting& colors;
        TextSizeSetting& textSize;
        GridShapeSetting& gridShape;
        HelperCommand connect; // how AI tools start pinwick-mcp
        // Puts a text on the clipboard; none: the system clipboard.
        std::function<void(const QString&)> copy = nullptr;
        // Speaks a status; none: the platform announcer.
        Announce announce = nullptr;
        // Sounds the error beep (text-size keys past either end); none: the system beep.
        std::function<void()> beep = nullptr;
        // A fixed upper bound of the content height instead of the screen's.
        std::optional<int> maxContentHeight = std::nullopt;
        // Schedules the return of "Copied" buttons; none: a timer.
        std::function<void(int, std::function<void()>)> later = nullptr;
    };

    static constexpr int contentWidth = 640;
    static constexpr int contentHeight = 640;

    explicit SettingsWindow(Collaborators collaborators, QWidget* parent = nullptr);

    // Centres the window on its screen, shows it and makes it the active window.
    void showSettings();
    void select(SettingsSection section);

    SettingsSection selected() const { return selected_; }
    SettingsSidebar* sidebar() const { return sidebar_; }
    PaneHost* host() const { return host_; }
    const QList<SettingsPane*>& panes() const { return panes_; }
    SettingsPane* pane(SettingsSection section) const { return panes_.at(int(section)); }

    void refreshAll();
    // The content height on a screen with that much room (none: no screen at all).
    static int fittedHeight(
        std::optional<int> maxContentHeight, std::optional<int> availableHeight, int frameExtra);
    // The pane's controls in Tab order, after the sidebar's list.
    QList<QWidget*> keyViews() const;

protected:
    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool focusNextPrevChild(bool next) override;

private:
    void fitScreen();
    void stepTextSize(int step);

    SettingsSidebar* sidebar_;
    PaneHost* host_;
    QList<SettingsPane*> panes_;
    std::optional<int> maxContentHeight_;
    SettingsSection selected_ = SettingsSection::shortcut;
    TextSizeSetting& textSize_;
    std::function<void()> beep_;
};

} // namespace pinwick
