/*
 * Runs the settings pane that connects AI tools: copying a setup, allowing cards, choosing where
 * they land and editing the instruction. User actions write to the shared aiTools_ value, save it
 * and then refresh, and refresh redraws the controls from that value together with copied_ and
 * instructionRefused_. Edits to the instruction pass two stages: shouldChange can refuse them
 * before they happen, and textDidChange stores them afterwards. Since refresh may itself write to
 * the editor, updatingText_ keeps that write from being stored as a user's edit.
 */
#include "app/SettingsMCPPane.h"

#include "app/StatusLine.h"
#include "handoff/Instruction.h"
#include "look/SettingsButton.h"
#include "look/SettingsControl.h"
#include "look/SettingsEditorWell.h"
#include "look/SettingsText.h"
#include "settings/AIToolsChoice.h"

#include <QHBoxLayout>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace pinwick {

using SettingsStyle::inset;

namespace {

// Size in bytes once encoded, which is what the instruction's limit counts; QString::size would
// count UTF-16 units, so "é" is 1 there but 2 here.
qsizetype utf8Size(QStringView text)
{
    return text.toUtf8().size();
}

// The well keeps room for this many points of text when the window is short of height.
constexpr int shortestWell = 64;

// The editor draws edge to edge; a holder gives it the insets every piece keeps. The well scrolls
// by itself, so it is the one piece that gives up height when the status lines above it grow: the
// button under it stays in the window at its resting size.
QWidget* withInsets(QWidget* view)
{
    // The minimum is capped by the view's own maximum so the two cannot conflict: a maximum of 200
    // gives a minimum of 64, a maximum of 40 gives 40.
    view->setMinimumHeight(std::min(shortestWell, view->maximumHeight()));
    view->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    auto* holder = new QWidget;
    auto* layout = new QHBoxLayout(holder);
    layout->setContentsMargins(inset, 0, inset, 0);
    layout->addWidget(view);
    holder->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Maximum);
    return holder;
}

} // namespace

MCPPane::MCPPane(AIToolsChoice& aiTools, HelperCommand command, Copy copy, std::function<void()> refreshAll,
    Announce announce, Later later)
    : SettingsPane(SettingsSection::mcp, std::move(refreshAll), announce)
    , aiTools_(aiTools)
    , connect_(std::move(command))
    , copy_(std::move(copy))
    , later_(std::move(later))
    , connectStatus_(
          new StatusLine(QStringLiteral("Each button copies a tool's setup, for you to paste. Pinwick "
                                        "never edits another app's config files."),
              announce))
    , allow_(SettingsControl::checkbox(QStringLiteral("Let AI tools add cards")))
    , editor_(SettingsControl::editor())
    , instructionStatus_(new StatusLine(SettingsCopy::MCP::instructionCaption(), announce))
    , reset_(new SettingsButton(SettingsButton::Look::button, QStringLiteral("Reset to Default")))
{
    // Fallback when the caller supplies no scheduler. The pane is the timer's context object, so
    // Qt drops the call if the pane is destroyed first.
    if (!later_) {
        later_ = [this](int milliseconds, std::function<void()> run) {
            QTimer::singleShot(milliseconds, this, std::move(run));
        };
    }
    QList<QWidget*> buttons;
    for (const AITool tool : AITools::allCases) {
        const QString name = SettingsCopy::MCP::toolName(tool);
        auto* button = new SettingsButton(SettingsButton::Look::button, name);
        button->setSymbol(QStringLiteral("doc.on.doc"));
        // As wide as it needs for "Copied" too, so it keeps its width.
        button->setMinimumControlWidth(std::max(
            button->controlSize(name).width(), button->controlSize(QStringLiteral("Copied")).width()));
        button->setAccessibleName(QStringLiteral("Copy setup for ") + name);
        connect(button, &QAbstractButton::clicked, this, [this, tool] { copySetup(tool); });
        connectButtons_.append({tool, button});
        buttons << button;
    }
    SettingsControl::Segments landing
        = SettingsControl::segments({QStringLiteral("Top"), QStringLiteral("Bottom")});
    // Order matters from here on: the first button is Top and the last is Bottom, and both the
    // click handler and refresh rely on it.
    landing_ = landing.buttons;
    editor_->setAccessibleName(QStringLiteral("Instruction for AI tools"));
    editor_->setShouldChange([this](int start, int end, const QString& replacement) {
        return shouldChange(start, end, replacement);
    });

    addGroup({
        Item::label(labelText(QStringLiteral("Connect an AI tool"))),
        Item::control(SettingsControl::row(buttons, SettingsControl::RowAlignment::natural)),
        Item::caption(connectStatus_),
    });
    addGroup({
        Item::control(allow_),
        Item::control(
            SettingsControl::row({labelText(QStringLiteral("Cards from AI tools go to:")), landing.row},
                SettingsControl::RowAlignment::natural)),
    });
    addGroup({
        Item::label(labelText(QStringLiteral("Instruction for AI tools"))),
        Item::caption(instructionStatus_),
        Item::control(withInsets(editor_)),
        Item::control(reset_),
    });

    // Listens to clicked and not toggled: the setChecked calls in refresh do not emit clicked, so
    // redrawing cannot trigger another save. The landing buttons work the same way.
    connect(allow_, &QAbstractButton::clicked, this, [this] {
        aiTools_.value.enabled = allow_->isChecked();
        aiTools_.save();
        refreshAll_();
    });
    for (SettingsButton* button : landing_) {
        connect(button, &QAbstractButton::clicked, this, [this, button] {
            aiTools_.value.landing = button == landing_.last() ? Landing::bottom : Landing::top;
            aiTools_.save();
            refreshAll_();
        });
    }
    connect(editor_, &QPlainTextEdit::textChanged, this, [this] { textDidChange(); });
    // Changes just the editor's text; storing the result is left to textDidChange, which follows
    // from textChanged.
    connect(reset_, &QAbstractButton::clicked, this, [this] { editor_->replaceAll(Instruction::builtIn()); });
}

// Returns null for a tool that has no button.
SettingsButton* MCPPane::connectButton(AITool tool) const
{
    for (const auto& [each, button] : connectButtons_) {
        if (each == tool)
            return button;
    }
    return nullptr;
}

// Can be called at any time to bring the controls in line with the stored value. At most one
// connect button reads "Copied", because copied_ holds a single tool, and all of them are disabled
// while the application runs from a temporary place.
void MCPPane::refresh()
{
    const AIToolSettings& value = aiTools_.value;
    const bool temporary = connect_.isTemporary();
    for (const auto& [tool, button] : connectButtons_) {
        const bool copied = copied_ == tool;
        button->setText(copied ? QStringLiteral("Copied") : SettingsCopy::MCP::toolName(tool));
        button->setSymbol(copied ? QStringLiteral("checkmark") : QStringLiteral("doc.on.doc"));
        button->setEnabled(!temporary);
    }
    connectStatus_->show(SettingsCopy::MCP::connectStatus(temporary, copied_));

    allow_->setChecked(value.enabled);
    landing_.first()->setChecked(value.landing == Landing::top);
    landing_.last()->setChecked(value.landing == Landing::bottom);
    // The landing choice stays visible but cannot be changed while AI tools may not add cards.
    for (SettingsButton* button : landing_)
        button->setEnabled(value.enabled);

    // Replaced only when it differs, so a refresh never disturbs typing or the selection.
    const QString shown = value.instruction.edited.value_or(Instruction::builtIn());
    if (editor_->text() != shown) {
        // setPlainText emits textChanged at once, so the flag must be up during the call for
        // textDidChange to ignore it.
        updatingText_ = true;
        editor_->setPlainText(shown);
        updatingText_ = false;
    }
    reset_->setEnabled(value.instruction.edited.has_value());
    editor_->setShowsError(instructionRefused_);
    instructionStatus_->show(SettingsCopy::MCP::instructionStatus(instructionRefused_));
}

// Marks the tool as copied and schedules the way back after two seconds. Copying for another tool
// in between makes the earlier callback do nothing: with Claude Code copied at 0 s and Codex at 1
// s, the call at 2 s finds Codex and leaves it, and the one at 3 s clears it.
void MCPPane::copySetup(AITool tool)
{
    copy_(AITools::setup(tool, connect_));
    copied_ = tool;
    refresh();
    // Only the last copy of this tool puts its button back.
    const QPointer<MCPPane> self(this);
    // A supplied scheduler knows nothing of the pane's lifetime, so the callback checks the
    // QPointer before it touches any member.
    later_(2000, [self, tool] {
        if (self && self->copied_ == tool) {
            self->copied_.reset();
            self->refresh();
        }
    });
}

// Works out the size the text would have without making the change: all bytes, less those
// replaced, plus those inserted. In "né", 3 bytes, replacing "é" with "ee" gives 3 - 2 + 2 = 3.
// Landing exactly on the limit is allowed.
bool MCPPane::shouldChange(int start, int end, const QString& replacement)
{
    const QString text = editor_->text();
    start = std::clamp(start, 0, int(text.size()));
    // Clamped against the corrected start, so the length passed to mid cannot be negative.
    end = std::clamp(end, start, int(text.size()));
    const qsizetype after
        = utf8Size(text) - utf8Size(QStringView(text).mid(start, end - start)) + utf8Size(replacement);
    if (after <= Instruction::byteLimit)
        return true;
    // Stays set, with the error showing, until textDidChange accepts a later edit.
    instructionRefused_ = true;
    refresh();
    return false;
}

void MCPPane::textDidChange()
{
    if (updatingText_)
        return;
    Instruction edited = aiTools_.value.instruction;
    edited.edit(editor_->text());
    // An input method's composing text changes nothing stored.
    if (edited == aiTools_.value.instruction && !instructionRefused_)
        return;
    // Stored before refresh runs, which would otherwise find the editor differing from the old
    // value and write that back over the typing.
    aiTools_.value.instruction = edited;
    aiTools_.save();
    instructionRefused_ = false;
    refresh();
}

} // namespace pinwick
