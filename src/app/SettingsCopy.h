#pragma once

#include "app/StatusLine.h"
#include "handoff/AITool.h"
#include "settings/HotKeyProblem.h"
#include "settings/Shortcut.h"
#include "settings/Updates.h"

#include <array>
#include <QList>
#include <QString>

#include <optional>
#include <utility>

namespace pinwick {

// The sections of the settings window, in sidebar order.
enum class SettingsSection { shortcut, colors, size, mcp, updates, privacy };

// The settings window's own words.
namespace SettingsCopy {

inline constexpr std::array<SettingsSection, 6> sections
    = {SettingsSection::shortcut, SettingsSection::colors, SettingsSection::size, SettingsSection::mcp,
        SettingsSection::updates, SettingsSection::privacy};
std::optional<SettingsSection> section(int index);

QString title(SettingsSection section);
// The sentence under a pane's title; none for the privacy page.
std::optional<QString> lead(SettingsSection section);

namespace Shortcut {
// How a typed text is named: a no-break space, a space, or the text in quotes.
QString character(const QString& typed);
// Why the wanted shortcut did not take, and which one stays in use.
QString rejection(
    const HotKeyProblem& problem, const pinwick::Shortcut& wanted, const pinwick::Shortcut& kept);
QString typesWarning(const pinwick::Shortcut& shortcut, const QString& typed);
} // namespace Shortcut

namespace MCP {
QString toolName(AITool tool);
QString limitName();
QString instructionCaption();
std::optional<SettingsStatus> connectStatus(bool isTemporary, std::optional<AITool> copied);
std::optional<SettingsStatus> instructionStatus(bool refused);
} // namespace MCP

namespace Updates {
// Why this run does not check for updates.
QString runStatus(const UpdatePlan& plan);
} // namespace Updates

struct PrivacyPage {
    QString headline;
    QList<std::pair<QString, QString>> items; // term and text
};

namespace Privacy {
PrivacyPage page();
} // namespace Privacy

} // namespace SettingsCopy

} // namespace pinwick
