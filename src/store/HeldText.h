#pragma once

#include "model/Note.h"

#include <optional>

namespace pinwick {

// Whether the text of `ours` holds all of `theirs`: each line of theirs, in order, is a line of
// ours or grew there at one place, as when theirs is an earlier state of ours and only typing came
// since. A word of theirs that ours lacks is never taken as held.
bool holdsText(const Note& ours, const Note& theirs);

// The text of `later` with the lines of `earlier` that it lacks put back where they stood, but for
// those that `kept` holds: a copy that follows another computer's versions keeps the lines only it
// showed, and leaves out this desk's own, which its card keeps. None when they cannot be joined so.
std::optional<Note> joinedText(const Note& earlier, const Note& later, const Note& kept);

} // namespace pinwick
