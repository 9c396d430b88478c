/*
 * Checks the rules for lists on a card: which levels lines may have, which numbers they show, and
 * what Tab, Backtab, Return and a typed prefix do. The rules work on line shapes alone, a kind and
 * a level, without any text. The key handlers return an outcome: new shapes for the lines there
 * are, the shape for the next line, or no change with the key passed on or swallowed. The tables
 * write shapes as short strings, which shapes() turns into lists, and describe() spells an outcome
 * out when a row fails.
 */
#include "model/ListRules.h"
#include "NotePrinters.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// Shapes written compactly: t text, b bullet, n numbered, o open to-do,
// x done to-do, each followed by its level digit (text has none).
QList<LineShape> shapes(const char* spec)
{
    QList<LineShape> result;
    for (const char* p = spec; *p; ++p) {
        LineKind kind;
        switch (*p) {
        case 't':
            // Text takes no digit, so this entry ends here without the extra step over a level
            // below.
            result.append({LineKind::text(), Level {0}});
            continue;
        case 'b':
            kind = LineKind::bullet();
            break;
        case 'n':
            kind = LineKind::numbered();
            break;
        case 'o':
            kind = LineKind::todo(false);
            break;
        case 'x':
            kind = LineKind::todo(true);
            break;
        default:
            continue; // spaces between entries
        }
        // A list marker must have its digit right behind it: this step moves onto the digit, and
        // the loop's own step then moves past it.
        ++p;
        result.append({kind, Level {*p - '0'}});
    }
    return result;
}

std::string describe(const Typing::Outcome& outcome)
{
    std::ostringstream os;
    if (const auto* r = std::get_if<Typing::Reshape>(&outcome)) {
        os << "reshape";
        for (const LineShape& s : r->shapes) {
            os << " ";
            PrintTo(s, &os);
        }
    } else if (const auto* c = std::get_if<Typing::ContinueWith>(&outcome)) {
        os << "continueWith ";
        PrintTo(c->shape, &os);
    } else if (std::holds_alternative<Typing::PassThrough>(outcome)) {
        os << "passThrough";
    } else {
        os << "swallow";
    }
    return os.str();
}

const Typing::Outcome passThrough = Typing::PassThrough {};
const Typing::Outcome swallow = Typing::Swallow {};

Typing::Outcome reshape(const char* spec)
{
    return Typing::Reshape {shapes(spec)};
}

Typing::Outcome continueWith(const char* spec)
{
    // Only the first shape counts, and the spec must hold at least one, as first() needs a list
    // that is not empty.
    return Typing::ContinueWith {shapes(spec).first()};
}

} // namespace

TEST(ListRules, TidyLevels)
{
    struct Case {
        const char* in;
        const char* out;
    };
    // An item may be at most one level deeper than the item above it as already tidied, and an
    // item at the start or after text goes to level 0. In "b2 b2 b0 b2" the first becomes 0, the
    // second 1, the third stays 0 and the last becomes 1. Going back up by several levels is
    // allowed.
    const Case cases[] = {
        {"b2 b2 b0 b2", "b0 b1 b0 b1"},
        {"b1 b1 t b1", "b0 b1 t b0"},
        {"n0 n1 n2 n2 x1 o2", "n0 n1 n2 n2 x1 o2"},
        {"t o2 n2 b2 b2", "t o0 n1 b2 b2"},
        {"b0 b2 b1 b2", "b0 b1 b1 b2"},
        {"b0 b1 b2 b0 b2", "b0 b1 b2 b0 b1"},
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(tidyLevels(shapes(c.in)), shapes(c.out)) << c.in;

    // Out-of-range levels from a careless caller land inside 0-2.
    EXPECT_EQ(tidyLevels({{LineKind::bullet(), Level {-3}}, {LineKind::bullet(), Level {9}},
                  {LineKind::text(), Level {5}}}),
        shapes("b0 b1 t"));
}

TEST(ListRules, ListNumbers)
{
    using N = QList<std::optional<int>>;
    const auto none = std::nullopt;
    struct Case {
        const char* in;
        N numbers;
    };
    // Each level counts for itself. Deeper items do not break a count, so "n0 b1 n0" goes on to 2,
    // but text or another kind at the same level does. An item further out starts the deeper
    // counts again: in "n0 n1 n1 n0 n1" the last item is 1, not 3.
    const Case cases[] = {
        {"n0 n0 b0 n0", {1, 2, none, 1}},
        {"n0 n1 n1 n0 n1", {1, 1, 2, 2, 1}},
        {"n0 t n0", {1, none, 1}},
        {"n0 o0 n0 x0 n0", {1, none, 1, none, 1}},
        {"n0 n1 n2 n2 n1 n2 n0 n1", {1, 1, 1, 2, 2, 1, 2, 1}},
        {"n0 b1 n0", {1, none, 2}},
        {"n1 n1 b1 n1 n0 n1", {1, 2, none, 1, 1, 1}},
        {"t b0 t", {none, none, none}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(listNumbers(shapes(c.in)), c.numbers) << c.in;
}

TEST(ListRules, Tab)
{
    struct Case {
        const char* in;
        LineRange touching;
        bool caret;
        Typing::Outcome outcome;
    };
    // Ranges leave out their upper end. When no item may go deeper for want of one above, a caret
    // passes the key on but a selection swallows it. The move is all or nothing: one item that
    // cannot move, or a nested one that would pass level 2, holds back the others. In "x0 o0 o1"
    // the last item is both selected and nested under a selected one, yet moves one level only.
    const Case cases[] = {
        // An item with no item above it cannot be indented.
        {"b0 b0", {0, 1}, true, passThrough},
        {"t b0 b0", {1, 2}, true, passThrough},
        {"b0 b0", {0, 1}, false, swallow},
        {"t b0", {1, 2}, false, swallow},
        // Text only: the key does its ordinary thing.
        {"t t", {0, 2}, false, passThrough},
        {"b0 t", {1, 2}, true, passThrough},
        // Nested items move with their parent.
        {"b0 b0 b1 b1 b0", {1, 2}, true, reshape("b0 b1 b2 b2 b0")},
        {"b0 n0 n1 t", {1, 2}, false, reshape("b0 n1 n2 t")},
        // Nothing passes level 2.
        {"b0 b1 b2", {2, 3}, true, swallow},
        {"b0 b0 b1 b2", {1, 2}, true, swallow},
        // A selection over several items, text lines skipped.
        {"b0 b0 t b0 b0", {1, 5}, false, swallow},
        {"b0 b0 b0 t", {1, 4}, false, reshape("b0 b1 b1 t")},
        {"x0 o0 o1", {1, 3}, false, reshape("x0 o1 o2")},
        // A range past the end touches only what is there.
        {"b0 b0", {1, 9}, true, reshape("b0 b1")},
        {"b0 b0", {5, 9}, true, passThrough},
    };
    for (const Case& c : cases) {
        const Typing::Outcome got = Typing::onTab(shapes(c.in), c.touching, c.caret);
        EXPECT_EQ(got, c.outcome) << c.in << " [" << c.touching.lower << "," << c.touching.upper << ") caret "
                                  << c.caret << ": " << describe(got);
    }
}

TEST(ListRules, Backtab)
{
    struct Case {
        const char* in;
        LineRange touching;
        Typing::Outcome outcome;
    };
    // Unlike Tab, Backtab over text alone is swallowed. Nested items move up with their parent,
    // once each even when they are selected too. In "b2 b2" the second item steps out to 1, then
    // tidying takes the first to 0, and 1 is allowed under it.
    const Case cases[] = {
        {"t t", {0, 2}, swallow},
        {"b0 b1", {1, 2}, reshape("b0 b0")},
        // A top-level item becomes text and lifts its nested items.
        {"b0 b1 b2 b0", {0, 1}, reshape("t b0 b1 b0")},
        {"t n0 n1", {1, 2}, reshape("t t n0")},
        {"b0 b1 b2", {1, 2}, reshape("b0 b0 b1")},
        // A sibling and its nested item stay where they are.
        {"b0 b1 b1 b2", {1, 2}, reshape("b0 b0 b1 b2")},
        // The result is tidied, whatever the lines were before.
        {"b2 b2", {1, 2}, reshape("b0 b1")},
        {"o0 x1 o2 t", {0, 4}, reshape("t x0 o1 t")},
    };
    for (const Case& c : cases) {
        const Typing::Outcome got = Typing::onBacktab(shapes(c.in), c.touching);
        EXPECT_EQ(got, c.outcome) << c.in << ": " << describe(got);
    }
}

TEST(ListRules, Return)
{
    struct Case {
        const char* in;
        std::optional<qsizetype> at;
        bool empty;
        Typing::Outcome outcome;
    };
    // A missing or out-of-range index continues as text. A filled item passes on its kind and
    // level, but a done to-do is followed by an open one. Return on an empty item adds no line: it
    // reshapes the lines there are, nested ones following, so "n0 n1 n2" gives "n0 n0 n1".
    const Case cases[] = {
        {"b0", std::nullopt, false, continueWith("t")},
        {"t b0", 0, false, continueWith("t")},
        {"t b0", 7, false, continueWith("t")},
        {"b0 b1", 1, false, continueWith("b1")},
        {"n0 n1 n2", 2, false, continueWith("n2")},
        {"b0 x1", 1, false, continueWith("o1")},
        {"o0", 0, false, continueWith("o0")},
        // An empty item steps out one level; at the top it becomes text.
        {"b0 b1", 1, true, reshape("b0 b0")},
        {"t o0", 1, true, reshape("t t")},
        {"n0 n1 n2", 1, true, reshape("n0 n0 n1")},
        {"t", 0, true, continueWith("t")},
    };
    for (const Case& c : cases) {
        const Typing::Outcome got = Typing::onReturn(shapes(c.in), c.at, c.empty);
        EXPECT_EQ(got, c.outcome) << c.in << ": " << describe(got);
    }
}

TEST(ListRules, ListKindOfATypedPrefix)
{
    struct Case {
        QString prefix;
        std::optional<LineKind> kind;
    };
    // The prefix has to match as a whole, which rules out "--" and "1.2."; a number may have
    // several digits but needs its full stop.
    const Case cases[] = {
        {u"-"_s, LineKind::bullet()},
        {u"*"_s, LineKind::bullet()},
        {u"[]"_s, LineKind::todo(false)},
        {u"[ ]"_s, LineKind::todo(false)},
        {u"1."_s, LineKind::numbered()},
        {u"12."_s, LineKind::numbered()},
        {u"1)"_s, std::nullopt},
        {u"+"_s, std::nullopt},
        {u"[x]"_s, std::nullopt},
        {u"."_s, std::nullopt},
        {u"1"_s, std::nullopt},
        {u"a."_s, std::nullopt},
        {u"1.2."_s, std::nullopt},
        {u"\u0661."_s, std::nullopt}, // an Arabic-Indic one is not an ASCII digit
        {u"--"_s, std::nullopt},
        {u""_s, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Typing::listKind(c.prefix), c.kind) << c.prefix.toStdString();
}
