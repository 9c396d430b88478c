#pragma once

#include "editor/EditorText.h"
#include "NotePrinters.h"

#include <ostream>

// Readable failures.
namespace pinwick {
namespace EditorText {
inline void PrintTo(const ParagraphRange& r, std::ostream* os)
{
    *os << r.lower << "..<" << r.upper;
}
} // namespace EditorText
} // namespace pinwick
