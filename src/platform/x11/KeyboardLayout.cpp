/*
 * Turns a key code and shortcut modifiers into the text they type, working from a private copy of
 * the server's keymap. One call fetches the map and the active group and packs both into a
 * returned function, which can then answer without asking the server again. That function
 * translates key to keysym, then keysym to text. A later layout or group switch does not reach it,
 * so a fresh one has to be taken.
 */
#include "platform/x11/KeyboardLayout.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>

#include <iterator>
#include <memory>

namespace pinwick::x11::KeyboardLayout {

namespace {

// The dead keys from dead_grave (0xfe50) on, as the accent each one types before a space.
constexpr char16_t deadAccents[] = {u'`', u'\u00b4', u'^', u'~', u'\u00af', u'\u02d8', u'\u02d9', u'\u00a8',
    u'\u02da', u'\u02dd', u'\u02c7', u'\u00b8', u'\u02db'};
constexpr quint32 firstDeadKey = 0xfe50;

} // namespace

QString keysymText(quint32 keysym)
{
    char32_t codePoint = 0;
    // Return (0xff0d) matches no range and stays 0, giving empty text; 0x010020ac gives U+20AC,
    // and 0xfe51 gives index 1, the acute accent.
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        codePoint = keysym;
    else if (keysym >= 0x01000100 && keysym <= 0x0110ffff)
        codePoint = keysym - 0x01000000;
    else if (keysym >= firstDeadKey && keysym < firstDeadKey + std::size(deadAccents))
        codePoint = deadAccents[keysym - firstDeadKey];
    return codePoint ? QString::fromUcs4(&codePoint, 1) : QString();
}

std::optional<Shortcut::KeyLayout> current()
{
    if (!qGuiApp || QGuiApplication::platformName() != QLatin1String("xcb"))
        return std::nullopt;
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return std::nullopt;
    XkbDescPtr map = XkbGetMap(display, XkbAllClientInfoMask, XkbUseCoreKbd);
    if (!map)
        return std::nullopt;
    // Copies of the returned function share the map, and the last one to go frees it.
    const std::shared_ptr<XkbDescRec> keymap(
        map, [](XkbDescPtr held) { XkbFreeKeyboard(held, XkbAllComponentsMask, True); });
    // Zeroed first, so a failed query leaves group 0.
    XkbStateRec state {};
    XkbGetState(display, XkbUseCoreKbd, &state);
    const int group = state.group;
    return Shortcut::KeyLayout([keymap, group](quint32 keyCode, quint32 modifiers) -> std::optional<QString> {
        unsigned int mods = 0;
        if (modifiers & Shortcut::shift)
            mods |= ShiftMask;
        if (modifiers & Shortcut::control)
            mods |= ControlMask;
        if (modifiers & Shortcut::option)
            mods |= Mod1Mask;
        if (modifiers & Shortcut::command)
            mods |= Mod4Mask;
        unsigned int consumed = 0;
        KeySym keysym = NoSymbol;
        // The range check comes before the cast to KeyCode, which keeps only 8 bits: 300 would
        // pass as key 44. No value means the key has no keysym here, unlike the empty text of a
        // key that types nothing.
        if (keyCode < keymap->min_key_code || keyCode > keymap->max_key_code
            || !XkbTranslateKeyCode(
                keymap.get(), KeyCode(keyCode), XkbBuildCoreState(mods, group), &consumed, &keysym))
            return std::nullopt;
        // Alt that chose no level of the key leaves the key a command: nothing is typed.
        if ((mods & Mod1Mask) && !(consumed & Mod1Mask))
            return QString();
        return keysymText(quint32(keysym));
    });
}

} // namespace pinwick::x11::KeyboardLayout
