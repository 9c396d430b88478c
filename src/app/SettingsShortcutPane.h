#pragma once

#include "app/SettingsPane.h"
#include "look/SettingsButton.h"
#include "settings/Shortcut.h"

#include <functional>
#include <memory>
#include <optional>

namespace pinwick {

class HotKey;
class StatusLine;

// The button that records the global shortcut. While it records it takes every key of the
// application before anything else does (the application's own shortcuts included, so
// Ctrl+Q is recorded rather than quitting), and a click anywhere ends recording.
class ShortcutField : public SettingsButton {
    Q_OBJECT
public:
    explicit ShortcutField(QWidget* parent = nullptr);
    ~ShortcutField() override;

    const Shortcut& shortcut() const { return shortcut_; }
    void setShortcut(const Shortcut& shortcut) { shortcut_ = shortcut; }
    bool recording() const { return monitor_ != nullptr; }

    std::function<void(const QString&)> onReject = [](const QString&) {};
    std::function<void()> onRecordingStart = [] {};
    std::function<void(std::optional<Shortcut>)> onRecordingEnd = [](std::optional<Shortcut>) {};

    void beginRecording();
    // Ends recording with the recorded shortcut, or none when it was cancelled.
    void finish(std::optional<Shortcut> shortcut);

    // The X state bit for Caps Lock in a key event's native modifiers.
    static constexpr quint32 capsLockBit = 0x2;

protected:
    bool isRecording() const override { return recording(); }

private:
    class Monitor;
    friend class Monitor;
    // True when the event is taken.
    bool keyDown(QKeyEvent* event);
    void modifiersChanged(Qt::KeyboardModifiers held);
    void showTitle(const QString& title);

    Shortcut shortcut_ = Shortcut::defaultShortcut();
    std::unique_ptr<Monitor> monitor_;
};

// The pane of the global shortcut: the recorder, Use Default, and what went wrong.
class ShortcutPane : public SettingsPane {
    Q_OBJECT
public:
    ShortcutPane(HotKey& hotKey, std::function<void()> refreshAll, Announce announce);

    void refresh() override;
    void windowDidResignKey() override;

    ShortcutField* recorder() const { return recorder_; }
    SettingsButton* useDefault() const { return useDefault_; }
    StatusLine* status() const { return status_; }

private:
    void recordingStarted();
    void recordingEnded(std::optional<Shortcut> shortcut);
    void useDefaultShortcut();

    HotKey& hotKey_;
    ShortcutField* recorder_;
    SettingsButton* useDefault_;
    StatusLine* status_;
    std::optional<QString> refusal_;
    bool releasedForRecording_ = false;
};

} // namespace pinwick
