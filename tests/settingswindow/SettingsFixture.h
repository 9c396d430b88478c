/*
 * Builds what the settings window works with, all in memory, and records what the window does to
 * the outside. Tests create a SettingsFixture, pass collaborators() to a SettingsWindow, act on
 * the window and then read the fixture's objects and lists. The window works on the fixture's own
 * settings objects, so the fixture has to outlive it.
 */
#pragma once

#include "app/SettingsWindow.h"
#include "handoff/HelperCommand.h"
#include "settings/AIToolsChoice.h"
#include "settings/BuildInfo.h"
#include "settings/CardColorsSetting.h"
#include "settings/GridShapeSetting.h"
#include "settings/HotKey.h"
#include "settings/MemoryDefaultsStore.h"
#include "settings/TextSizeSetting.h"
#include "settings/Updates.h"

#include <QList>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace pinwick::test {

// Grabs what it is told, refuses what is marked taken, and remembers what is held.
class FakeHotKeyBackend : public HotKeyBackend {
public:
    // The HotKey's id is ignored, since no press is ever sent through this backend.
    Claim claim(const Shortcut& shortcut, quint32) override
    {
        // A refused shortcut gets no registration number and is not added to what is held.
        if (taken.contains(shortcut))
            return HotKeyProblem::taken();
        const Registration registration = next++;
        held.append({registration, shortcut});
        return registration;
    }
    void release(Registration registration) override
    {
        // Looks for the number, not the shortcut; a number that is not held removes nothing.
        held.removeIf([&](const auto& entry) { return entry.first == registration; });
    }
    bool holds(const Shortcut& shortcut) const
    {
        return std::any_of(
            held.begin(), held.end(), [&](const auto& entry) { return entry.second == shortcut; });
    }

    QList<Shortcut> taken;
    QList<std::pair<Registration, Shortcut>> held;
    Registration next = 1;
};

// Every collaborator of the settings window, in memory; announcements, copies, beeps and
// scheduled work are recorded.
struct SettingsFixture {
    // The store comes first because the preferences are built on it, and the settings below are
    // built on the preferences. Keep this order when adding members.
    std::shared_ptr<MemoryDefaultsStore> store = std::make_shared<MemoryDefaultsStore>();
    Preferences preferences {store};
    std::shared_ptr<FakeHotKeyBackend> backend = std::make_shared<FakeHotKeyBackend>();
    HotKey hotKey {preferences, [] {}, backend};
    Updates updates {BuildInfo::current(), false};
    AIToolsChoice aiTools {preferences};
    CardColorsSetting colors {preferences};
    TextSizeSetting textSize {preferences};
    GridShapeSetting gridShape {preferences};
    HelperCommand command = HelperCommand::forApp(QStringLiteral("/usr/bin/pinwick"), std::nullopt);

    QStringList announced;
    QStringList copied;
    int beeps = 0;
    // Work the window wanted done later. Nothing runs by itself: a test calls an entry to let its
    // time pass.
    QList<std::function<void()>> scheduled;

    // The fixed height of 640 keeps tests independent of the screen; nullopt lets the window
    // measure the screen instead. A test that needs another helper command sets it before calling
    // this.
    SettingsWindow::Collaborators collaborators(std::optional<int> maxContentHeight = 640)
    {
        return {
            .hotKey = hotKey,
            .updates = updates,
            .aiTools = aiTools,
            .colors = colors,
            .textSize = textSize,
            .gridShape = gridShape,
            .connect = command,
            .copy = [this](const QString& text) { copied << text; },
            .announce = [this](const QString& text) { announced << text; },
            .beep = [this] { ++beeps; },
            .maxContentHeight = maxContentHeight,
            .later = [this](int, std::function<void()> run) { scheduled << std::move(run); },
        };
    }

    SettingsFixture()
    {
        // The current text size is shared by the whole process, so a size left by an earlier test
        // is put back first.
        TextSizes::setCurrent(TextSize::standard);
        // The default shortcut is held from the start, as in a running application; the recording
        // tests check that it is let go and taken again.
        hotKey.claimCurrent();
    }
};

} // namespace pinwick::test
