/*
 * Translates a Qt key press into an arranger command, judging the modifiers before the key.
 */
#include "stack/ArrangerKey.h"

namespace pinwick::ArrangerKeys {

std::optional<ArrangerKey> from(int key, Qt::KeyboardModifiers modifiers)
{
    // The keypad bit only says where a key sits, so keypad Enter counts like Return.
    modifiers &= ~Qt::KeypadModifier;
    if (modifiers & (Qt::ControlModifier | Qt::MetaModifier | Qt::ShiftModifier))
        return std::nullopt;
    // Alt with Return, Space or Escape gives none, as the switch below is reached only without
    // Alt.
    if (modifiers & Qt::AltModifier) {
        if (key == Qt::Key_Up)
            return ArrangerKey::moveUp;
        if (key == Qt::Key_Down)
            return ArrangerKey::moveDown;
        return std::nullopt;
    }
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return ArrangerKey::show;
    case Qt::Key_Escape:
        return ArrangerKey::close;
    default:
        return std::nullopt;
    }
}

} // namespace pinwick::ArrangerKeys
