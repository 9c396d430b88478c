#include "onboarding/TourLine.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace pinwick;

namespace {

using TText = TourLine::Text;
using TChip = TourLine::Chip;
using TKey = TourLine::Key;

} // namespace

TEST(TourLine, RunsAreNormalisedWhenTheLineIsMade)
{
    struct Case {
        TourLine line;
        QList<TourLine::Run> runs;
    };
    const Case cases[] = {
        {TourLine(u""), {}},
        {TourLine(QList<TourLine::Run> {TText {u"a"_qs}, TText {u"b"_qs}}), {TText {u"ab"_qs}}},
        {TourLine(QList<TourLine::Run> {
             TText {}, TChip {Glyph::plus}, TText {}, TText {u" x"_qs}, TText {u"y"_qs}}),
            {TChip {Glyph::plus}, TText {u" xy"_qs}}},
        {TourLine {u"Done: more under ", Glyph::more, u""},
            {TText {u"Done: more under "_qs}, TChip {Glyph::more}}},
        // Keys are never merged, not even with text or with each other.
        {TourLine {TKey {u"\u2190"_qs}, TKey {u"\u2192"_qs}, u"", u" or"},
            {TKey {u"\u2190"_qs}, TKey {u"\u2192"_qs}, TText {u" or"_qs}}},
        {TourLine {Glyph::hide, Glyph::show}, {TChip {Glyph::hide}, TChip {Glyph::show}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line.runs(), c.runs);
}

TEST(TourLine, SpokenFormSaysEachChipOnceAndKeysAsWritten)
{
    struct Case {
        TourLine line;
        QString spoken;
    };
    const Case cases[] = {
        {TourLine(u""), u""_qs},
        {TourLine {u"Done: more under ", Glyph::more, u""}, u"Done: more under Settings and quit"_qs},
        {TourLine {u"Click ", Glyph::plus, u" on the stack"}, u"Click New on the stack"_qs},
        // The text after the chip already names it: the chip adds nothing and the gap goes.
        {TourLine {u"Click ", Glyph::plus, u"  New card"}, u"Click New card"_qs},
        {TourLine {Glyph::hide, u"Hide all now"}, u"Hide all now"_qs},
        // Only a name at the very start counts.
        {TourLine {Glyph::plus, u" a New"}, u"New a New"_qs},
        {TourLine {Glyph::pop, Glyph::trash}, u"Pop this card outDelete this card"_qs},
        {TourLine {u"Or press ", TKey {u"Ctrl+Alt+P"_qs}, u" from any app."},
            u"Or press Ctrl+Alt+P from any app."_qs},
        {TourLine {Glyph::returnToStack, TKey {u"Return to stack"_qs}}, u"Return to stackReturn to stack"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.line.spoken(), c.spoken);
}
