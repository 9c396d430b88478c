/*
 * Works out what a list button does to the touched lines and returns it as a value; the shapes
 * passed in stay unchanged.
 */
#include "editor/ListToggle.h"

#include <algorithm>

namespace pinwick::ListToggle {

Typing::Outcome outcome(const QList<LineShape>& shapes, LineRange touched, LineKind kind)
{
    const qsizetype lower = std::max<qsizetype>(touched.lower, 0);
    const qsizetype upper = std::min(touched.upper, shapes.size());
    if (upper <= lower)
        return Typing::Swallow {};
    // A to-do counts whether done or not.
    const bool all = std::all_of(shapes.begin() + lower, shapes.begin() + upper,
        [&](const LineShape& shape) { return shape.kind.which() == kind.which(); });
    // In a mixed selection a done to-do comes out open, since every touched line gets this kind.
    const LineKind wanted = kind.isTodo() ? LineKind::todo(false) : kind;
    QList<LineShape> next = shapes;
    for (qsizetype i = lower; i < upper; ++i)
        next[i] = all ? LineShape {LineKind::text(), {0}} : LineShape {wanted, shapes[i].level};
    return Typing::Reshape {tidyLevels(next)};
}

} // namespace pinwick::ListToggle
