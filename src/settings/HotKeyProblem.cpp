/*
 * Words a failed claim for the user, with the shortcut's display text in each sentence and the
 * error code only for a refusal.
 */
#include "settings/HotKeyProblem.h"

namespace pinwick {

QString HotKeyProblem::text(const Shortcut& shortcut) const
{
    const QString keys = shortcut.display();
    switch (kind) {
    case Kind::taken:
        return keys + QStringLiteral(" is already taken.");
    case Kind::refused:
        return QStringLiteral("The X server refused ") + keys + QStringLiteral(" (error %1).").arg(code);
    case Kind::noDisplay:
        return keys + QStringLiteral(" can't work here: global shortcuts need an X11 display.");
    }
    // Reached only by a value outside the enumerators.
    return {};
}

} // namespace pinwick
