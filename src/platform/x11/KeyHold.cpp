#include "platform/x11/KeyHold.h"

#include <QGuiApplication>
#include <QWindow>

#include <utility>

namespace pinwick::x11 {

namespace KeyHold {

namespace {

bool handling = false;
std::optional<quint32> asked;
std::function<void()> keeper;
// The window the keys wait for, until Qt has taken its focus in.
std::optional<quint32> awaited;

// Qt tells of the new focus window once it has activated it and moved the focus widget and the
// input method there: the keys then meet the card as typed keys would.
void watchFocus()
{
    static bool watching = false;
    if (watching || !qGuiApp)
        return;
    watching = true;
    QObject::connect(qGuiApp, &QGuiApplication::focusWindowChanged, qGuiApp, [](QWindow* window) {
        if (awaited && window && window->handle() && quint32(window->winId()) == *awaited) {
            awaited.reset();
            release();
        }
    });
}

} // namespace

void ask(quint32 window)
{
    if (!handling)
        return;
    asked = window;
    awaited = window ? std::optional(window) : std::nullopt;
}

void release()
{
    if (keeper)
        keeper();
}

std::optional<quint32> handle(const std::function<void()>& handle)
{
    // A press handled inside another's handling (a nested event loop) asks for itself alone.
    const bool outerHandling = std::exchange(handling, true);
    const std::optional<quint32> outerAsked = std::exchange(asked, std::nullopt);
    handle();
    handling = outerHandling;
    return std::exchange(asked, outerAsked);
}

void setKeeper(std::function<void()> release)
{
    keeper = std::move(release);
    awaited.reset();
    if (keeper)
        watchFocus();
}

} // namespace KeyHold

bool HeldKeys::anyDown() const
{
    return !down().isEmpty();
}

QList<quint8> HeldKeys::down() const
{
    QList<quint8> down;
    for (const Key& key : m_keys) {
        if (key.press && !down.contains(key.code))
            down.append(key.code);
        else if (!key.press)
            down.removeAll(key.code);
    }
    return down;
}

QList<HeldKeys::Key> HeldKeys::take()
{
    QList<Key> typed;
    QSet<quint8> down;
    for (const Key& key : std::exchange(m_keys, {})) {
        if (key.press)
            down.insert(key.code);
        else if (!down.remove(key.code))
            continue;
        typed.append(key);
    }
    // In the order they went down.
    QList<Key> ups;
    for (const Key& key : std::as_const(typed)) {
        if (key.press && down.remove(key.code))
            ups.append({false, key.code, key.state});
    }
    return typed + ups;
}

} // namespace pinwick::x11
