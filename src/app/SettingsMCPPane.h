#pragma once

#include "app/SettingsPane.h"
#include "handoff/AITool.h"
#include "handoff/HelperCommand.h"

#include <QList>

#include <functional>
#include <optional>

namespace pinwick {

struct AIToolsChoice;
class SettingsButton;
class SettingsEditorWell;
class StatusLine;

// Connects AI tools: copies each tool's setup, turns their cards on or off, chooses where
// the cards land, and edits the instruction they are given (at most 100,000 bytes).
class MCPPane : public SettingsPane {
    Q_OBJECT
public:
    // Puts a text on the clipboard.
    using Copy = std::function<void(const QString&)>;
    // Runs the function once after the milliseconds, on the main thread.
    using Later = std::function<void(int milliseconds, std::function<void()>)>;

    MCPPane(AIToolsChoice& aiTools, HelperCommand command, Copy copy, std::function<void()> refreshAll,
        Announce announce, Later later = nullptr);

    void refresh() override;

    SettingsButton* connectButton(AITool tool) const;
    SettingsButton* allow() const { return allow_; }
    const QList<SettingsButton*>& landing() const { return landing_; }
    SettingsEditorWell* editor() const { return editor_; }
    SettingsButton* reset() const { return reset_; }
    StatusLine* connectStatus() const { return connectStatus_; }
    StatusLine* instructionStatus() const { return instructionStatus_; }
    std::optional<AITool> copied() const { return copied_; }

private:
    void copySetup(AITool tool);
    bool shouldChange(int start, int end, const QString& replacement);
    void textDidChange();

    AIToolsChoice& aiTools_;
    HelperCommand connect_;
    Copy copy_;
    Later later_;
    QList<std::pair<AITool, SettingsButton*>> connectButtons_;
    StatusLine* connectStatus_;
    SettingsButton* allow_;
    QList<SettingsButton*> landing_;
    SettingsEditorWell* editor_;
    StatusLine* instructionStatus_;
    SettingsButton* reset_;
    std::optional<AITool> copied_;
    bool instructionRefused_ = false;
    bool updatingText_ = false;
};

} // namespace pinwick
