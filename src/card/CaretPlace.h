#pragma once

#include "editor/EditorText.h"
#include "model/Note.h"

namespace pinwick {

// Where the caret goes when another program's text replaces the card's under it: at the same place in
// the text both share before it or after it, and else at the end of the text that came in, so that it
// never lands inside words the user did not type there.
EditorText::Place caretAfterReplacing(const Note& before, const Note& after, EditorText::Place caret);

} // namespace pinwick
