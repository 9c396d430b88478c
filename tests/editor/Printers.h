#pragma once

#include "editor/EditorText.h"
#include "model/Note.h"

#include <ostream>

// Readable failures: notes in their Markdown form.
namespace pinwick {
inline void PrintTo(const Note& note, std::ostream* os)
{
    *os << "\n" << note.markdown().toStdString();
}
namespace EditorText {
inline void PrintTo(const ParagraphRange& r, std::ostream* os)
{
    *os << r.lower << "..<" << r.upper;
}
} // namespace EditorText
} // namespace pinwick
