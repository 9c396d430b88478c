#pragma once

#include "settings/Shortcut.h"

#include <QString>

namespace pinwick {

// Why a shortcut could not be claimed.
struct HotKeyProblem {
    enum class Kind {
        taken, // another client already grabs the combination
        refused, // the X server answered with another error
        noDisplay, // no X11 display to grab keys on
    };
    Kind kind = Kind::taken;
    qint32 code = 0; // the X error code, for refused

    static HotKeyProblem taken() { return {Kind::taken, 0}; }
    static HotKeyProblem refused(qint32 code) { return {Kind::refused, code}; }
    static HotKeyProblem noDisplay() { return {Kind::noDisplay, 0}; }

    QString text(const Shortcut& shortcut) const;

    friend bool operator==(const HotKeyProblem&, const HotKeyProblem&) = default;
};

} // namespace pinwick
