/*
 * Runs one table of cases through ListToggle::outcome, which takes the shapes of the body lines,
 * the touched range and the requested kind, and returns either Swallow or the new shapes of the
 * whole body. Touched lines switch to plain text if all of them already have the kind, and
 * otherwise all take it; levels are then tidied over the whole body, untouched lines included.
 */
#include "editor/ListToggle.h"

#include <gtest/gtest.h>

using namespace pinwick;

namespace {

LineShape text(int level = 0)
{
    return {LineKind::text(), {level}};
}
LineShape bullet(int level = 0)
{
    return {LineKind::bullet(), {level}};
}
LineShape numbered(int level = 0)
{
    return {LineKind::numbered(), {level}};
}
LineShape todo(bool done, int level = 0)
{
    return {LineKind::todo(done), {level}};
}

struct ToggleCase {
    const char* what;
    QList<LineShape> shapes;
    LineRange touched;
    LineKind kind;
    Typing::Outcome outcome;
};

class ListToggleRule : public testing::TestWithParam<ToggleCase> { };

TEST_P(ListToggleRule, GivesTheOutcome)
{
    const ToggleCase& c = GetParam();
    EXPECT_EQ(ListToggle::outcome(c.shapes, c.touched, c.kind), c.outcome) << c.what;
}

// With only the first of bullets 0, 1, 2 switched off, the second has no parent left and drops to
// 0, and the third follows to 1. Whether a to-do is done does not count when kinds are compared,
// and lines turned into to-dos start open.
const ToggleCase cases[] = {
    {"title only", {bullet()}, {0, 0}, LineKind::bullet(), Typing::Swallow {}},
    {"no body", {}, {0, 1}, LineKind::bullet(), Typing::Swallow {}},
    {"all bullets switch off", {bullet(0), bullet(1)}, {0, 2}, LineKind::bullet(),
        Typing::Reshape {{text(), text()}}},
    {"mixed become bullets keeping levels", {bullet(0), text(1), bullet(2)}, {0, 3}, LineKind::bullet(),
        Typing::Reshape {{bullet(0), bullet(1), bullet(2)}}},
    {"levels tidied after", {text(0), text(2)}, {0, 2}, LineKind::numbered(),
        Typing::Reshape {{numbered(0), numbered(1)}}},
    {"done and open to-dos switch off", {todo(true), todo(false)}, {0, 2}, LineKind::todo(false),
        Typing::Reshape {{text(), text()}}},
    {"to-do and bullet become open to-dos", {todo(true), bullet()}, {0, 2}, LineKind::todo(false),
        Typing::Reshape {{todo(false), todo(false)}}},
    {"a done to-do asked as done still opens", {bullet()}, {0, 1}, LineKind::todo(true),
        Typing::Reshape {{todo(false)}}},
    {"untouched lines keep their shapes", {numbered(), text(), bullet(1)}, {1, 2}, LineKind::numbered(),
        Typing::Reshape {{numbered(), numbered(), bullet(1)}}},
    {"switching off leaves deeper lines below tidied", {bullet(0), bullet(1), bullet(2)}, {0, 1},
        LineKind::bullet(), Typing::Reshape {{text(), bullet(0), bullet(1)}}},
    {"numbered over bullets", {bullet(), bullet()}, {0, 2}, LineKind::numbered(),
        Typing::Reshape {{numbered(), numbered()}}},
    {"range past the end is cut", {text()}, {0, 5}, LineKind::bullet(), Typing::Reshape {{bullet()}}},
};

// ValuesIn copies the table while statics are being initialised, so the table has to be defined
// above this line.
INSTANTIATE_TEST_SUITE_P(Table, ListToggleRule, testing::ValuesIn(cases));

} // namespace
