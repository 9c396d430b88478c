/*
 * Runs the line-by-line rules of LevelTidier and ListNumberer over whole lists, and decides what
 * Tab, Shift-Tab, Return and a typed prefix do. The key handlers keep no state and leave their
 * input alone: each takes the card's line shapes and returns an Outcome for the caller to carry
 * out. Tab and Shift-Tab collect the touched list lines, widen them to the items nested below, and
 * shift a copy that tidyLevels then checks or repairs.
 */
#include "model/ListRules.h"

#include "text/Text.h"

#include <algorithm>
#include <array>

namespace pinwick {

// One tidier must see the lines in order, as each line's limit comes from the one before: levels
// 0, 2, 2 become 0, 1, 2.
QList<LineShape> tidyLevels(const QList<LineShape>& shapes)
{
    QList<LineShape> result;
    result.reserve(shapes.size());
    LevelTidier tidier;
    for (const LineShape& shape : shapes)
        result.append(tidier.next(shape));
    return result;
}

// Numbered items at levels 0, 1, 0, then a bullet at 0 and a numbered item at 0 give 1, 1, 2,
// nothing, 1.
QList<std::optional<int>> listNumbers(const QList<LineShape>& shapes)
{
    QList<std::optional<int>> result;
    result.reserve(shapes.size());
    ListNumberer numberer;
    for (const LineShape& shape : shapes)
        result.append(numberer.next(shape));
    return result;
}

namespace Typing {

namespace {

// The touched list lines, in order.
QList<qsizetype> touchedListLines(const QList<LineShape>& shapes, LineRange touching)
{
    QList<qsizetype> roots;
    // Cuts the range to the list, so that the indexing below stays in bounds.
    const qsizetype lower = std::max<qsizetype>(touching.lower, 0);
    const qsizetype upper = std::min(touching.upper, shapes.size());
    for (qsizetype i = lower; i < upper; ++i) {
        if (shapes[i].kind.isList())
            roots.append(i);
    }
    return roots;
}

// Each root with the list lines nested under it.
QList<bool> block(const QList<qsizetype>& roots, const QList<LineShape>& shapes)
{
    QList<bool> taken(shapes.size(), false);
    for (qsizetype r : roots) {
        taken[r] = true;
        for (qsizetype i = r + 1; i < shapes.size(); ++i) {
            // With levels 0, 1, 2, 1 and the second line as root, lines two and three are taken. A
            // line reached from two roots is still marked once, so it shifts once.
            if (!shapes[i].kind.isList() || shapes[i].level <= shapes[r].level)
                break;
            taken[i] = true;
        }
    }
    return taken;
}

} // namespace

Outcome onTab(const QList<LineShape>& shapes, LineRange touching, bool isCaret)
{
    const QList<qsizetype> roots = touchedListLines(shapes, touching);
    if (roots.isEmpty())
        return PassThrough {};
    if (isCaret) {
        const qsizetype first = roots.first();
        // An item with no list line above has nothing to nest under. Testing for 0 first keeps the
        // index from going negative.
        if (first == 0 || shapes[first - 1].kind.isText())
            return PassThrough {};
    }
    const QList<bool> taken = block(roots, shapes);
    QList<LineShape> shifted = shapes;
    for (qsizetype i = 0; i < shifted.size(); ++i) {
        if (!taken[i])
            continue;
        // One item already at level 2 refuses the whole shift, so a block never loses its inner
        // depths.
        if (shifted[i].level.rawValue + 1 > 2)
            return Swallow {};
        shifted[i].level.rawValue += 1;
    }
    // A shift that tidying would alter is refused: levels 0, 0 may become 0, 1, but 0, 1 may not
    // become 0, 2.
    if (tidyLevels(shifted) == shifted)
        return Reshape {shifted};
    return Swallow {};
}

Outcome onBacktab(const QList<LineShape>& shapes, LineRange touching)
{
    const QList<qsizetype> roots = touchedListLines(shapes, touching);
    if (roots.isEmpty())
        return Swallow {};
    const QList<bool> taken = block(roots, shapes);
    QList<LineShape> shifted = shapes;
    for (qsizetype i = 0; i < shifted.size(); ++i) {
        if (!taken[i])
            continue;
        // A top-level item has no level left to give up, so it turns into text.
        if (shifted[i].level.rawValue >= 1)
            shifted[i].level.rawValue -= 1;
        else
            shifted[i] = {LineKind::text(), Level {0}};
    }
    return Reshape {tidyLevels(shifted)};
}

Outcome onReturn(const QList<LineShape>& shapes, std::optional<qsizetype> at, bool isEmpty)
{
    const LineShape textLine {LineKind::text(), Level {0}};
    if (!at || *at < 0 || *at >= shapes.size() || shapes[*at].kind.isText())
        return ContinueWith {textLine};
    // An empty item steps out one level with each Return, and from level 0 becomes text. Items
    // nested under it move along.
    if (isEmpty)
        return onBacktab(shapes, LineRange {*at, *at + 1});
    const LineShape& shape = shapes[*at];
    if (shape.kind.isTodo())
        return ContinueWith {{LineKind::todo(false), shape.level}};
    return ContinueWith {shape};
}

std::optional<LineKind> listKind(QStringView prefix)
{
    if (prefix == u"-" || prefix == u"*")
        return LineKind::bullet();
    if (prefix == u"[]" || prefix == u"[ ]")
        return LineKind::todo(false);
    // The size test matters: a lone "." would leave no digits, and all_of holds for an empty
    // range.
    if (prefix.size() >= 2 && prefix.endsWith(u'.')) {
        const QStringView digits = prefix.chopped(1);
        if (std::all_of(digits.begin(), digits.end(), text::isAsciiDigit))
            return LineKind::numbered();
    }
    return std::nullopt;
}

} // namespace Typing

} // namespace pinwick
