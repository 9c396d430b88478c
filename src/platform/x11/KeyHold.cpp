#include "platform/x11/KeyHold.h"

#include <utility>

namespace pinwick::x11 {

namespace KeyHold {

namespace {

bool handling = false;
std::optional<quint32> asked;
std::function<void()> keeper;

} // namespace

void ask(quint32 window)
{
    if (handling)
        asked = window;
}

void release()
{
    if (keeper)
        keeper();
}

std::optional<quint32> handle(const std::function<void()>& handle)
{
    handling = true;
    asked.reset();
    handle();
    handling = false;
    return std::exchange(asked, std::nullopt);
}

void setKeeper(std::function<void()> release)
{
    keeper = std::move(release);
}

} // namespace KeyHold

bool HeldKeys::anyDown() const
{
    QSet<quint8> down;
    for (const Key& key : m_keys) {
        if (key.press)
            down.insert(key.code);
        else
            down.remove(key.code);
    }
    return !down.isEmpty();
}

QList<HeldKeys::Key> HeldKeys::take(const QSet<quint8>& modifiers)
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
        if (key.press && down.remove(key.code) && !modifiers.contains(key.code))
            ups.append({false, key.code, key.state});
    }
    return typed + ups;
}

} // namespace pinwick::x11
