/*
 * Records a new global shortcut and hands it to the hot key. Starting a recording installs an
 * event filter on the whole application, which passes keys to the field until an accepted
 * shortcut, a plain Escape, a left click or the window losing its active state leads to finish().
 * The field knows nothing of the hot key and reports through three callbacks that the pane fills
 * in. The pane unregisters the hot key for the length of the recording and claims it again
 * afterwards. A refused choice is kept in refusal_, which refresh() shows ahead of any other
 * status.
 */
#include "app/SettingsShortcutPane.h"

#include "app/StatusLine.h"
#include "look/SettingsControl.h"
#include "look/SettingsText.h"
#include "settings/HotKey.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPointer>

namespace pinwick {

namespace {

const QString typeShortcut = QStringLiteral("Type shortcut…");

// These keys only change the title shown while recording; any other key press is tried as a
// shortcut by keyDown().
bool isModifierKey(int key)
{
    switch (key) {
    case Qt::Key_Shift:
    case Qt::Key_Control:
    case Qt::Key_Alt:
    case Qt::Key_AltGr:
    case Qt::Key_Meta:
    case Qt::Key_Super_L:
    case Qt::Key_Super_R:
    case Qt::Key_Hyper_L:
    case Qt::Key_Hyper_R:
    case Qt::Key_CapsLock:
    case Qt::Key_NumLock:
        return true;
    default:
        return false;
    }
}

// Masks out other flags, such as the one for the numeric keypad, so they neither count as part of
// a shortcut nor stop Escape from cancelling.
constexpr Qt::KeyboardModifiers shortcutModifiers
    = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

} // namespace

// Sees every event of the application while the field records.
class ShortcutField::Monitor : public QObject {
public:
    explicit Monitor(ShortcutField* field)
        : field_(field)
    {
        qApp->installEventFilter(this);
    }
    ~Monitor() override { qApp->removeEventFilter(this); }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        // The field can be destroyed while a finished monitor still waits for its deferred
        // deletion.
        if (!field_)
            return false;
        switch (event->type()) {
        case QEvent::ShortcutOverride:
            // Keeps the application's shortcuts from firing: the key press comes here next.
            event->accept();
            return true;
        case QEvent::KeyPress: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isModifierKey(key->key())) {
                Qt::KeyboardModifiers held = key->modifiers();
                // The event's modifiers may not yet include the Super key that is going down, so
                // it is added by hand: Super pressed with Ctrl held gives Ctrl and Meta.
                if (key->key() == Qt::Key_Super_L || key->key() == Qt::Key_Super_R)
                    held |= Qt::MetaModifier;
                field_->modifiersChanged(held);
                return false;
            }
            // keyDown() takes the press on every path, so no widget sees it.
            return field_->keyDown(key);
        }
        case QEvent::KeyRelease: {
            auto* key = static_cast<QKeyEvent*>(event);
            if (isModifierKey(key->key())) {
                Qt::KeyboardModifiers held = key->modifiers();
                // The reverse of the press: the Super key being let go must no longer count as
                // held.
                if (key->key() == Qt::Key_Super_L || key->key() == Qt::Key_Super_R)
                    held &= ~Qt::MetaModifier;
                field_->modifiersChanged(held);
            }
            return false;
        }
        case QEvent::MouseButtonPress:
            // The click still does what it does.
            if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton)
                field_->finish(std::nullopt);
            return false;
        default:
            return false;
        }
    }

private:
    QPointer<ShortcutField> field_;
};

ShortcutField::ShortcutField(QWidget* parent)
    : SettingsButton(Look::recorder, Shortcut::defaultShortcut().display(), parent)
{
    setAccessibleName(QStringLiteral("Shortcut"));
    setAccessibleDescription(shortcut_.spoken());
    connect(this, &QAbstractButton::clicked, this, [this] { beginRecording(); });
}

// Defined here because destroying monitor_ needs the complete Monitor type, which the header only
// declares.
ShortcutField::~ShortcutField() = default;

// The description depends on recording(), so monitor_ must be set or released before this is
// called.
void ShortcutField::showTitle(const QString& title)
{
    setText(title);
    setAccessibleDescription(recording() ? typeShortcut : shortcut_.spoken());
    update();
}

// The monitor comes first, so that recording() is already true for showTitle() and for the
// callback. A second call during a recording does nothing.
void ShortcutField::beginRecording()
{
    if (recording())
        return;
    monitor_ = std::make_unique<Monitor>(this);
    showTitle(typeShortcut);
    onRecordingStart();
}

// Releasing monitor_ makes recording() false before the callback runs, which lets the pane's
// refresh() write the title again. The title first goes back to the old shortcut; an accepted one
// appears once the pane has chosen it. Without a running recording the call does nothing.
void ShortcutField::finish(std::optional<Shortcut> shortcut)
{
    if (!monitor_)
        return;
    // Removed after this event: the filter may be running right now.
    monitor_.release()->deleteLater();
    showTitle(shortcut_.display());
    onRecordingEnd(shortcut);
}

bool ShortcutField::keyDown(QKeyEvent* event)
{
    const Qt::KeyboardModifiers flags = event->modifiers() & shortcutModifiers;
    // Qt has no modifier flag for Caps Lock, so it is read from the native state.
    const bool capsLock = event->nativeModifiers() & capsLockBit;
    // Only a bare Escape cancels. With a modifier held or Caps Lock on, it is tried as a shortcut
    // like any other key.
    if (event->key() == Qt::Key_Escape && flags == Qt::NoModifier && !capsLock) {
        finish(std::nullopt);
        return true;
    }
    // X keycodes run from 8 to 255; without one the key can't be grabbed.
    const quint32 keyCode = event->nativeScanCode();
    const bool known = keyCode >= 8 && keyCode <= 255;
    if (known) {
        if (const std::optional<Shortcut> shortcut
            = Shortcut::fromEvent(keyCode, flags, event->isAutoRepeat())) {
            finish(shortcut);
            return true;
        }
    }
    // A refusal leaves the recording running, so another key can be tried. Holding the key down
    // does not repeat the message. A code outside the range, such as 0, is passed on as none.
    if (!event->isAutoRepeat())
        onReject(Shortcut::refusal(known ? std::optional<quint32>(keyCode) : std::nullopt, flags));
    return true;
}

// When the last modifier is let go, bits is 0 and the prompt returns.
void ShortcutField::modifiersChanged(Qt::KeyboardModifiers held)
{
    const quint32 bits = Shortcut::carbonModifiers(held & shortcutModifiers);
    showTitle(bits ? Shortcut::glyphs(bits) + QStringLiteral("…") : typeShortcut);
}

ShortcutPane::ShortcutPane(HotKey& hotKey, std::function<void()> refreshAll, Announce announce)
    : SettingsPane(SettingsSection::shortcut, std::move(refreshAll), announce)
    , hotKey_(hotKey)
    , recorder_(new ShortcutField)
    , useDefault_(new SettingsButton(SettingsButton::Look::button, QStringLiteral("Use Default")))
    , status_(new StatusLine(std::nullopt, announce))
{
    addGroup({
        Item::control(SettingsControl::row({recorder_, useDefault_}, SettingsControl::RowAlignment::natural)),
        Item::caption(captionText(QStringLiteral("Click the shortcut, then press the new keys."))),
        Item::caption(status_),
    });
    recorder_->onReject = [this](const QString& text) {
        refusal_ = text;
        refresh();
    };
    recorder_->onRecordingStart = [this] { recordingStarted(); };
    recorder_->onRecordingEnd = [this](std::optional<Shortcut> shortcut) { recordingEnded(shortcut); };
    connect(useDefault_, &QAbstractButton::clicked, this, [this] { useDefaultShortcut(); });
}

// The result of unregister() is remembered, so that recordingEnded() claims the hot key again only
// if it was given up here.
void ShortcutPane::recordingStarted()
{
    // Let the current shortcut reach the recorder instead of hiding the cards.
    releasedForRecording_ = hotKey_.unregister();
    refusal_.reset();
    if (announce_)
        announce_(QStringLiteral("Recording. Press the new keys, or Escape to cancel."));
    refresh();
}

// A cancelled recording brings no shortcut and leaves refusal_ as it was, so the reason for the
// last refused key stays visible.
void ShortcutPane::recordingEnded(std::optional<Shortcut> shortcut)
{
    if (shortcut) {
        const std::optional<HotKey::Problem> problem = hotKey_.choose(*shortcut);
        refusal_.reset();
        if (problem)
            refusal_ = SettingsCopy::Shortcut::rejection(*problem, *shortcut, hotKey_.shortcut());
    }
    // Comes after choose(), so what is claimed is the shortcut that is current once the choice has
    // been made or refused.
    if (releasedForRecording_) {
        releasedForRecording_ = false;
        hotKey_.claimCurrent();
    }
    refresh();
}

// A left press on the button during a recording ends it through the monitor, so recordingEnded()
// has run before the click arrives here.
void ShortcutPane::useDefaultShortcut()
{
    const Shortcut wanted = Shortcut::defaultShortcut();
    const std::optional<HotKey::Problem> problem = hotKey_.choose(wanted);
    refusal_.reset();
    if (problem)
        refusal_ = SettingsCopy::Shortcut::rejection(*problem, wanted, hotKey_.shortcut());
    refreshAll_();
}

void ShortcutPane::refresh()
{
    const Shortcut current = hotKey_.shortcut();
    recorder_->setShortcut(current);
    // During a recording the title holds the prompt or the held modifiers, which a refresh after a
    // refused key must not overwrite.
    if (!recorder_->recording()) {
        recorder_->setText(current.display());
        recorder_->setAccessibleDescription(current.spoken());
    }
    useDefault_->setEnabled(current != Shortcut::defaultShortcut());

    // The first match wins: a refused choice, then a problem with the current hot key, then a
    // warning that the shortcut also types text. With none of these the status line is given an
    // empty status.
    std::optional<SettingsStatus> status;
    if (refusal_) {
        status = SettingsStatus {SettingsStatus::Kind::error, *refusal_};
    } else if (const std::optional<HotKey::Problem>& problem = hotKey_.problem()) {
        status = SettingsStatus {SettingsStatus::Kind::error,
            problem->text(current) + QStringLiteral(" There is no shortcut until you pick another.")};
    } else if (const std::optional<QString> typed = current.typedText(Shortcut::currentLayout())) {
        status = SettingsStatus {
            SettingsStatus::Kind::warning, SettingsCopy::Shortcut::typesWarning(current, *typed)};
    }
    status_->show(status);
}

// Cancels the recording, so that the hot key released for it is claimed again when the user moves
// to another window.
void ShortcutPane::windowDidResignKey()
{
    if (recorder_->recording())
        recorder_->finish(std::nullopt);
}

} // namespace pinwick
