#pragma once

#include "model/Note.h"

#include <ostream>
#include <string>

// Readable failures for card notes: each line's shape, then its runs as
// «text» with a style number after styled ones.
namespace pinwick {

inline void PrintTo(const LineShape& shape, std::ostream* os)
{
    static const char* const names[] = {"todo", "text", "bullet", "numbered"};
    *os << names[int(shape.kind.which())] << (shape.kind.done() ? "(x)" : "") << "@" << shape.level.rawValue;
}

inline void PrintTo(const Run& run, std::ostream* os)
{
    *os << "«" << run.text.toStdString() << "»";
    if (!run.style.isPlain())
        *os << "/" << int(run.style.rawValue);
}

inline void PrintTo(const Line& line, std::ostream* os)
{
    PrintTo(line.shape(), os);
    for (const Run& run : line.runs()) {
        *os << " ";
        PrintTo(run, os);
    }
}

inline void PrintTo(const Note& note, std::ostream* os)
{
    *os << "header «" << note.header.toStdString() << "»";
    for (const Line& line : note.body) {
        *os << "\n  ";
        PrintTo(line, os);
    }
}

} // namespace pinwick
