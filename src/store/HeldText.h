#pragma once

#include "model/Note.h"

namespace pinwick {

// Whether the text of `ours` holds all of `theirs`: each line of theirs, in order, is a line of
// ours or grew there at one place, as when theirs is an earlier state of ours and only typing came
// since. A word of theirs that ours lacks is never taken as held.
bool holdsText(const Note& ours, const Note& theirs);

} // namespace pinwick
