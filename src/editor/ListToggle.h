#pragma once

#include "model/ListRules.h"
#include "model/Note.h"

#include <QList>

namespace pinwick {

// What a list button (bulleted, numbered, checklist) does to the lines the
// selection touches: when every touched line already is of that kind the list
// is switched off (plain text at level 0), otherwise every touched line takes
// the kind and keeps its level; a checklist starts with open to-dos. Nothing
// happens when the selection touches no body line. Used by the editor and its
// format bar alike.
namespace ListToggle {

Typing::Outcome outcome(const QList<LineShape>& shapes, LineRange touched, LineKind kind);

} // namespace ListToggle

} // namespace pinwick
