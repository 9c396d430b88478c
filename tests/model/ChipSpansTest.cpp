#include "model/ChipSpans.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {
QList<ChipSpan> scan(const QString& text)
{
    return ChipSpans(text).spans();
}
} // namespace

TEST(ChipSpans, ScannerFindsOnlyTheSixWords)
{
    struct Case {
        QString text;
        QList<ChipSpan> chips;
    };
    const Case cases[] = {
        {u"Press {new} now"_s, {{ChipCode::new_, {6, 5}}}},
        {u"{new}{pop}"_s, {{ChipCode::new_, {0, 5}}, {ChipCode::pop, {5, 5}}}},
        {u"{{new}"_s, {{ChipCode::new_, {1, 5}}}},
        {u"{spread}{more}{stack}{hide}"_s,
            {{ChipCode::spread, {0, 8}}, {ChipCode::more, {8, 6}}, {ChipCode::stack, {14, 7}},
                {ChipCode::hide, {21, 6}}}},
        {u"{spreads}"_s, {}},
        {u"{News} { new} {NEW} {newx} {}"_s, {}},
        {u"ends {new"_s, {}},
        {u"😀{pop}"_s, {{ChipCode::pop, {2, 5}}}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(scan(c.text), c.chips) << c.text.toStdString();
}

TEST(ChipSpans, ScansOnlyTheTouchedParagraphs)
{
    const QString text = u"{new}\nx {pop}\r\n{more}"_s;
    EXPECT_EQ(ChipSpans(text, TextRange {7, 0}).spans(), (QList<ChipSpan> {{ChipCode::pop, {8, 5}}}));
    EXPECT_EQ(ChipSpans(text, TextRange {3, 6}).size(), 2);
    EXPECT_EQ(ChipSpans(text).size(), 3);
}

TEST(ChipSpans, Outside)
{
    const ChipSpans chips(u"a{new}b"_s);
    EXPECT_TRUE(chips.outside({2, 3}).isEmpty());
    EXPECT_EQ(chips.outside({0, 7}), (QList<TextRange> {{0, 1}, {6, 1}}));
    EXPECT_EQ(chips.outside({6, 1}), (QList<TextRange> {{6, 1}}));
}

TEST(ChipSpans, SnappingKeepsSelectionsOffAChipsInside)
{
    const ChipSpans chips(u"a{new}b"_s); // chip 1 ..< 6
    struct Case {
        TextRange next, old;
        bool byPointer;
        TextRange expected;
    };
    const Case cases[] = {
        {{5, 0}, {6, 0}, false, {1, 0}}, // left arrow into the chip
        {{2, 0}, {1, 0}, false, {6, 0}}, // right arrow into the chip
        {{3, 0}, {0, 0}, true, {6, 0}}, // a click inside
        {{3, 0}, {6, 0}, true, {6, 0}}, // a click is never "moving left"
        {{0, 2}, {0, 1}, false, {0, 6}}, // extending joins the chip whole
        {{0, 5}, {0, 6}, false, {0, 1}}, // shrinking from the right drops it
        {{2, 3}, {0, 7}, false, {1, 5}}, // both ends moved: the chip whole
        {{2, 5}, {1, 6}, false, {6, 1}}, // start moved right, end kept
        {{2, 5}, {0, 7}, false, {6, 1}}, // shrinking from the left
        {{1, 5}, {0, 0}, false, {1, 5}}, // edges are outside
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chips.snapped(c.next, c.old, c.byPointer), c.expected)
            << c.next.location << "+" << c.next.length << " from " << c.old.location << "+" << c.old.length;
    }
}
