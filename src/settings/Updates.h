#pragma once

#include "settings/BuildInfo.h"

#include <QString>

#include <optional>

namespace pinwick {

// Update checks. This program does not update itself on Linux: there is no update
// framework behind this, so nothing is ever checked and nothing leaves the computer.
// It keeps the state the menu and the Updates pane read.
class Updates {
public:
    Updates(BuildInfo build, bool isScratch);

    const BuildInfo& build() const { return build_; }
    const UpdatePlan& plan() const { return plan_; }

    // Whether an updater exists (never here): every request below is then skipped.
    bool hasController() const { return false; }
    // Starts the scheduled checks at desk start.
    void start() { }
    void checkNow() { }
    bool canCheckNow() const { return false; }
    bool automaticallyChecks() const { return false; }
    void setAutomaticallyChecks(bool) { }

    // The version of an update found by a scheduled check that waits for the user.
    const std::optional<QString>& waiting() const { return waiting_; }
    // "Update to 1.4 (87)…" while an update waits, else "Check for Updates…".
    QString menuTitle() const;
    bool menuEnabled() const { return hasController() && canCheckNow(); }

    // What an updater asks and tells.
    std::optional<QString> feedAddress() const;
    void willShowUpdate(const QString& displayVersion, const QString& version, bool userInitiated);
    void didDrawAttention() { waiting_.reset(); }
    void didFinishUpdate() { waiting_.reset(); }
    // The build number follows every version shown, so two builds of one version differ.
    static QString versionText(const QString& displayVersion, const QString& version);

private:
    BuildInfo build_;
    UpdatePlan plan_;
    std::optional<QString> waiting_;
};

} // namespace pinwick
