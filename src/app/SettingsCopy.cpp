/*
 * Supplies the wording of the settings window as plain functions from a state to a text or a
 * status. Nothing here keeps state or touches a widget: callers pass in what they know, such as a
 * section, a shortcut or the tool just copied, and show what comes back. Where an optional is
 * returned, an empty one means there is nothing to say. Shared pieces such as toolName and
 * limitName are reused inside longer sentences, so a change to one shows in all of them.
 */
#include "app/SettingsCopy.h"

namespace pinwick {

// Maps a row index to its section: 2 gives size, while -1 and 6 give nothing. Negative values must
// be turned away before the cast to size_t, which would make them huge.
std::optional<SettingsSection> SettingsCopy::section(int index)
{
    if (index < 0 || index >= int(sections.size()))
        return std::nullopt;
    return sections[size_t(index)];
}

// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// section added later. The empty string after it is reached just by a value outside the enum.
QString SettingsCopy::title(SettingsSection section)
{
    switch (section) {
    case SettingsSection::shortcut:
        return QStringLiteral("Shortcut");
    case SettingsSection::colors:
        return QStringLiteral("Colors");
    case SettingsSection::size:
        return QStringLiteral("Size");
    case SettingsSection::mcp:
        return QStringLiteral("MCP");
    case SettingsSection::updates:
        return QStringLiteral("Updates");
    case SettingsSection::privacy:
        return QStringLiteral("Privacy");
    }
    return {};
}

std::optional<QString> SettingsCopy::lead(SettingsSection section)
{
    switch (section) {
    case SettingsSection::shortcut:
        return QStringLiteral("Hides or shows every card, from any app.");
    case SettingsSection::colors:
        return QStringLiteral("Give each card a color, shown as a stripe on its left edge.");
    case SettingsSection::size:
        return QStringLiteral("Make the text on your cards, or the cards themselves, bigger or smaller.");
    case SettingsSection::mcp:
        return QStringLiteral("Let AI tools like Claude Code add cards to Pinwick. They connect through MCP, "
                              "a standard way for AI tools to reach apps.");
    case SettingsSection::updates:
        // Nothing here can check: a newer version comes the way this one was installed.
        return QStringLiteral("Pinwick never checks for new versions.");
    case SettingsSection::privacy:
        return std::nullopt;
    }
    return std::nullopt;
}

QString SettingsCopy::Shortcut::character(const QString& typed)
{
    // Tested first because QChar::isSpace also accepts U+00A0, so the loop below would call it an
    // ordinary space.
    if (typed == QString(QChar(0x00A0)))
        return QStringLiteral("a non-breaking space");
    bool blank = true;
    // Walks whole code points, so a character stored as a surrogate pair is tested as one. Text
    // counts as blank only if all of it is whitespace: a tab gives "a space", while "é" comes back
    // in quotes. Empty text skips the loop and is named a space too.
    for (const char32_t c : typed.toUcs4())
        blank = blank && QChar::isSpace(c);
    if (blank)
        return QStringLiteral("a space");
    return QStringLiteral("“") + typed + QStringLiteral("”");
}

// Joins two sentences, so problem.text must end its own with a full stop. The parameters are
// written pinwick::Shortcut because plain Shortcut means the namespace in here.
QString SettingsCopy::Shortcut::rejection(
    const HotKeyProblem& problem, const pinwick::Shortcut& wanted, const pinwick::Shortcut& kept)
{
    return problem.text(wanted) + QStringLiteral(" Still using ") + kept.display() + QStringLiteral(".");
}

QString SettingsCopy::Shortcut::typesWarning(const pinwick::Shortcut& shortcut, const QString& typed)
{
    return shortcut.display() + QStringLiteral(" types ") + character(typed)
        + QStringLiteral(" on this keyboard. While it is the shortcut, it hides or shows the cards instead, "
                         "in every app.");
}

QString SettingsCopy::MCP::toolName(AITool tool)
{
    switch (tool) {
    case AITool::claudeCode:
        return QStringLiteral("Claude Code");
    case AITool::codex:
        return QStringLiteral("Codex");
    case AITool::claudeDesktop:
        return QStringLiteral("Claude Desktop");
    }
    return {};
}

// Fixed wording, not worked out from Instruction::byteLimit, which is what the pane enforces. If
// that limit changes, this text has to change with it.
QString SettingsCopy::MCP::limitName()
{
    return QStringLiteral("100") + QStringLiteral(" KB");
}

QString SettingsCopy::MCP::instructionCaption()
{
    return QStringLiteral(
               "Pinwick gives an AI tool this text when a session starts, so an edit reaches it at its next ")
        + QStringLiteral("session. It holds up to ") + limitName() + QStringLiteral(".");
}

// The temporary warning wins over a recent copy, since a setup copied from such a place would stop
// working. Otherwise the answer depends on the tool copied last, and with none there is no status.
std::optional<SettingsStatus> SettingsCopy::MCP::connectStatus(bool isTemporary, std::optional<AITool> copied)
{
    if (isTemporary) {
        return SettingsStatus {SettingsStatus::Kind::warning,
            QStringLiteral(
                "Pinwick is running from a temporary folder, a removable disk or an AppImage, so a setup "
                "copied now would point at a path that goes away. Install Pinwick on this computer, open "
                "it from there, then copy a setup.")};
    }
    if (!copied)
        return std::nullopt;
    QString next;
    // Each tool takes its setup in a different place, so the next step is worded per tool and then
    // added after "Copied for" and the tool's name.
    switch (*copied) {
    case AITool::claudeCode:
        next = QStringLiteral("Paste it into a terminal and press Return.");
        break;
    case AITool::codex:
        next = QStringLiteral("Paste it at the end of ~/.codex/config.toml, then restart Codex.");
        break;
    case AITool::claudeDesktop:
        next = QStringLiteral(
            "In Claude Desktop, open Settings › Developer › Edit Config and paste it into the file. "
            "If the file already has \"mcpServers\", add only the \"pinwick\" entry to it. Then "
            "quit and reopen Claude Desktop.");
        break;
    }
    return SettingsStatus {SettingsStatus::Kind::success,
        QStringLiteral("Copied for ") + toolName(*copied) + QStringLiteral(". ") + next};
}

std::optional<SettingsStatus> SettingsCopy::MCP::instructionStatus(bool refused)
{
    if (!refused)
        return std::nullopt;
    return SettingsStatus {SettingsStatus::Kind::error,
        QStringLiteral("That change would pass the ") + limitName()
            + QStringLiteral(" limit, so Pinwick did not make it.")};
}

// The scratch-run sentence needs both a plan that does not check and that exact reason; every
// other plan gets the general advice.
QString SettingsCopy::Updates::runStatus(const UpdatePlan& plan)
{
    if (!plan.isCheck() && plan.reason == UpdatePlan::Reason::scratchRun)
        return QStringLiteral("A scratch run (-TesselFolder) doesn't check for updates.");
    return QStringLiteral("Install a newer version the way you installed this one.");
}

SettingsCopy::PrivacyPage SettingsCopy::Privacy::page()
{
    return {QStringLiteral("Nothing leaves your computer."),
        {
            {QStringLiteral("No update checks"),
                QStringLiteral("Pinwick never asks a server whether a newer version exists. A newer version "
                               "is installed the way this one was.")},
            {QStringLiteral("Nothing else"),
                QStringLiteral("Your notes stay on your computer. No analytics, no crash reports.")},
        }};
}

} // namespace pinwick
