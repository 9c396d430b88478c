#include "platform/x11/KeyText.h"

#include "platform/x11/WindowHints.h"

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <X11/XKBlib.h>
#include <X11/Xlib.h>

namespace pinwick::x11 {

namespace {

// Latin-1 keysyms are their own code points, and newer keysyms carry the code point
// with 0x01000000 set; older national keysyms are named by X itself.
QString textOf(KeySym keysym)
{
    if ((keysym >= 0x20 && keysym <= 0x7e) || (keysym >= 0xa0 && keysym <= 0xff))
        return QString(QChar(char16_t(keysym)));
    if ((keysym & 0xff000000) == 0x01000000) {
        const char32_t code = char32_t(keysym & 0x00ffffff);
        return QString::fromUcs4(&code, 1);
    }
    const char* name = XKeysymToString(keysym);
    return name ? QString::fromLatin1(name) : QString();
}

} // namespace

QString keyText(quint32 keyCode)
{
    if (!isX11() || keyCode < 8 || keyCode > 255)
        return {};
    auto* x11 = qGuiApp->nativeInterface<QNativeInterface::QX11Application>();
    Display* display = x11 ? x11->display() : nullptr;
    if (!display)
        return {};
    XkbStateRec state {};
    const unsigned group = XkbGetState(display, XkbUseCoreKbd, &state) == Success ? state.group : 0;
    const KeySym keysym = XkbKeycodeToKeysym(display, KeyCode(keyCode), int(group), 0);
    return keysym == NoSymbol ? QString() : textOf(keysym);
}

} // namespace pinwick::x11
