/*
 * Checks how a tour line stores its texts, glyph chips and keys as runs, and what is spoken from
 * them. Each test walks a table that pairs a line with the result expected of it, so another case
 * is just another row.
 */
#include "onboarding/TourLine.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

using TText = TourLine::Text;
using TChip = TourLine::Chip;
using TKey = TourLine::Key;

} // namespace

// Empty texts vanish and neighbouring texts join, so " x" and "y" after the plus chip become the
// single run " xy". A line made only of an empty text ends up with no runs at all.
TEST(TourLine, RunsAreNormalisedWhenTheLineIsMade)
{
    struct Case {
        TourLine line;
        QList<TourLine::Run> runs;
    };
    const Case cases[] = {
        {TourLine(u""), {}},
        {TourLine(QList<TourLine::Run> {TText {u"a"_s}, TText {u"b"_s}}), {TText {u"ab"_s}}},
        {TourLine(
             QList<TourLine::Run> {TText {}, TChip {Glyph::plus}, TText {}, TText {u" x"_s}, TText {u"y"_s}}),
            {TChip {Glyph::plus}, TText {u" xy"_s}}},
        {TourLine {u"Done: more under ", Glyph::more, u""},
            {TText {u"Done: more under "_s}, TChip {Glyph::more}}},
        // Keys are never merged, not even with text or with each other.
        {TourLine {TKey {u"\u2190"_s}, TKey {u"\u2192"_s}, u"", u" or"},
            {TKey {u"\u2190"_s}, TKey {u"\u2192"_s}, TText {u" or"_s}}},
        {TourLine {Glyph::hide, Glyph::show}, {TChip {Glyph::hide}, TChip {Glyph::show}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line.runs(), c.runs);
}

// A chip is spoken by its name unless the text right after it, leading spaces aside, starts with
// that name. Nothing is put between neighbouring runs, so two chips run together. Only a text can
// silence a chip: a key with the same words is still spoken after it.
TEST(TourLine, SpokenFormSaysEachChipOnceAndKeysAsWritten)
{
    struct Case {
        TourLine line;
        QString spoken;
    };
    const Case cases[] = {
        {TourLine(u""), u""_s},
        {TourLine {u"Done: more under ", Glyph::more, u""}, u"Done: more under Settings and quit"_s},
        {TourLine {u"Click ", Glyph::plus, u" on the stack"}, u"Click New on the stack"_s},
        // The text after the chip already names it: the chip adds nothing and the gap goes.
        {TourLine {u"Click ", Glyph::plus, u"  New card"}, u"Click New card"_s},
        {TourLine {Glyph::hide, u"Hide all now"}, u"Hide all now"_s},
        // Only a name at the very start counts.
        {TourLine {Glyph::plus, u" a New"}, u"New a New"_s},
        {TourLine {Glyph::pop, Glyph::trash}, u"Pop this card outDelete this card"_s},
        {TourLine {u"Or press ", TKey {u"Ctrl+Alt+P"_s}, u" from any app."},
            u"Or press Ctrl+Alt+P from any app."_s},
        {TourLine {Glyph::returnToStack, TKey {u"Return to stack"_s}}, u"Return to stackReturn to stack"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line.spoken(), c.spoken);
}
