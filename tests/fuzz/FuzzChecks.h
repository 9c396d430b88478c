#pragma once

#include "model/Note.h"

#include <cstdio>
#include <cstdlib>

namespace pinwick::fuzz {

// Stops the run with a message libFuzzer shows beside the input that did it.
[[noreturn]] inline void fail(const char* what)
{
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what)
{
    if (!ok)
        fail(what);
}

// What every line given to a note must be: levels 0 to 2, runs normalised.
inline void checkLine(const Line& line)
{
    check(line.shape().level.rawValue >= 0 && line.shape().level.rawValue <= 2, "level out of range");
    for (qsizetype i = 0; i < line.runs().size(); ++i) {
        check(!line.runs()[i].text.isEmpty(), "empty run");
        check(i == 0 || line.runs()[i - 1].style != line.runs()[i].style, "neighbouring runs share a style");
    }
}

} // namespace pinwick::fuzz
