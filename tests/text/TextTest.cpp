#include "text/Text.h"

#include <gtest/gtest.h>

#include <random>

using namespace Qt::StringLiterals;

using namespace pinwick::text;

TEST(Text, WhiteSpaceIsTheUnicodeProperty)
{
    for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', U'\u0085', U'\u00A0', U'\u1680', U'\u2000',
             U'\u200A', U'\u2028', U'\u2029', U'\u202F', U'\u205F', U'\u3000'})
        EXPECT_TRUE(isWhiteSpace(c)) << std::hex << uint32_t(c);
    for (char32_t c : {U'a', U'\u200B', U'\u180E', U'\uFEFF', U'\u0000', U'\U0001F600'})
        EXPECT_FALSE(isWhiteSpace(c)) << std::hex << uint32_t(c);
    EXPECT_TRUE(isAllWhiteSpace(u""));
    EXPECT_TRUE(isAllWhiteSpace(u" \t\u00A0\n"));
    EXPECT_FALSE(isAllWhiteSpace(u" x "));
}

TEST(Text, TrimmingSpacesAndTabsKeepsLineBreaks)
{
    EXPECT_EQ(trimSpacesAndTabs(u"\t \u00A0a b\u3000 \t"), u"a b");
    EXPECT_EQ(trimSpacesAndTabs(u"\na\n"), u"\na\n");
    EXPECT_EQ(trimWhiteSpace(u"\n a \r\n"), u"a");
}

TEST(Text, GraphemeClusters)
{
    const QString family = QStringLiteral("👨‍👩‍👧"); // one cluster, 8 UTF-16 units
    const QString accented = QStringLiteral("e\u0301"); // e + combining acute
    EXPECT_EQ(graphemeCount(family + accented + QStringLiteral("x")), 3);
    EXPECT_EQ(graphemeCount(u""), 0);
    EXPECT_EQ(clipGraphemes(family + accented + QStringLiteral("x"), 2), family + accented);
    // A byte limit never splits a cluster: "é" decomposed takes 3 bytes.
    EXPECT_EQ(clipGraphemes(QStringLiteral("ab") + accented, -1, 4), u"ab");
    EXPECT_EQ(clipGraphemes(QStringLiteral("ab") + accented, -1, 5), QStringLiteral("ab") + accented);
}

// Qt 6.4 finds boundaries inside surrogate pairs and clusters after Indic, Thai and similar text of the same
// run; whole characters never split a pair, and are found from the white space before a place on.
TEST(Text, WholeCharactersAfterIndicAndThaiText)
{
    const QString indic = QStringLiteral("नमस्ते 😀😀");
    const QList<qsizetype> bounds = graphemeBoundaries(indic);
    for (qsizetype at : bounds)
        EXPECT_FALSE(at > 0 && at < indic.size() && indic[at].isLowSurrogate()) << at;

    struct Case {
        QString text;
        qsizetype at;
        bool forward;
        qsizetype edge;
    };
    const qsizetype n = indic.size();
    const QString thai = QStringLiteral("สวัสดี😀😀");
    const QString family = QStringLiteral("a 👨‍👩‍👧 b");
    const Case cases[] = {
        {indic, n - 1, false, n - 2}, // inside the last emoji
        {indic, n - 1, true, n},
        {indic, n - 2, false, n - 2}, // between the emoji
        {indic, 0, true, 0},
        {indic, n, false, n},
        {thai, thai.size() - 1, false, thai.size() - 2},
        {thai, thai.size() - 3, true, thai.size() - 2},
        {family, 4, false, 2}, // inside a joined family: its start or end
        {family, 4, true, 10},
        {QStringLiteral("e\u0301x"), 1, true, 2},
    };
    for (const Case& c : cases)
        EXPECT_EQ(wholeCharacterEdge(c.text, c.at, c.forward), c.edge)
            << c.text.toStdString() << " at " << c.at << (c.forward ? " forward" : " back");
}

TEST(Text, LoneSurrogatesBecomeReplacementCharacters)
{
    const QChar high(0xD83D);
    const QChar low(0xDE00);
    EXPECT_EQ(withoutLoneSurrogates(QString(high) + low), QString(high) + low);
    EXPECT_EQ(withoutLoneSurrogates(QString(low) + QChar(u'a') + high), QStringLiteral("\uFFFDa\uFFFD"));
    EXPECT_EQ(withoutLoneSurrogates(QString(high) + high + low), QStringLiteral("\uFFFD") + high + low);
    EXPECT_EQ(withoutLoneSurrogates(QString()), QString());
}

TEST(Text, CodePointOrderDiffersFromUtf16Order)
{
    // U+FF5E sorts below U+1F600 by code point, above it by UTF-16 unit.
    const QString fullwidth = QStringLiteral("\uFF5E");
    const QString emoji = QStringLiteral("😀");
    EXPECT_TRUE(codePointLess(fullwidth, emoji));
    EXPECT_FALSE(codePointLess(emoji, fullwidth));
    EXPECT_TRUE(fullwidth > emoji); // what QString would have said
    EXPECT_EQ(compareCodePoints(u"ab", u"ab"), 0);
    EXPECT_LT(compareCodePoints(u"a", u"ab"), 0);
    EXPECT_GT(compareCodePoints(u"b", u"ab"), 0);
}

TEST(Text, StrictUtf8)
{
    struct Case {
        QByteArray bytes;
        bool valid;
    };
    const Case cases[] = {
        {"plain", true}, {"caf\xc3\xa9", true}, {"\xf0\x9f\x98\x80", true}, {"", true},
        {"caf\xe9", false}, // Latin-1
        {"\xc0\xaf", false}, // overlong slash
        {"\xed\xa0\x80", false}, // encoded surrogate
        {"\xf4\x90\x80\x80", false}, // above U+10FFFF
        {"ab\xe2\x82", false}, // cut short
    };
    for (const Case& c : cases)
        EXPECT_EQ(decodeUtf8Strict(c.bytes).has_value(), c.valid) << c.bytes.toHex().constData();
    EXPECT_EQ(decodeUtf8Strict("caf\xc3\xa9").value(), QStringLiteral("café"));
}

TEST(Text, SplitLinesAtEveryBreak)
{
    struct Case {
        QString text;
        QStringList lines;
    };
    const Case cases[] = {
        {u""_s, {u""_s}},
        {u"a"_s, {u"a"_s}},
        {u"a\n"_s, {u"a"_s, u""_s}},
        {u"a\r\nb"_s, {u"a"_s, u"b"_s}},
        {u"a\r\rb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"a\n\rb"_s, {u"a"_s, u""_s, u"b"_s}},
        {u"1\u000B2\u000C3\u00854\u20285\u20296"_s, {u"1"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s}},
    };
    for (const Case& c : cases) {
        QStringList got;
        for (QStringView line : splitLines(c.text))
            got.append(line.toString());
        EXPECT_EQ(got, c.lines) << c.text.toStdString();
    }
}

TEST(Text, ScansAgreeWithAUnitByUnitWalkWhereverTheUnitsFall)
{
    // The scans look at several units at once; every break or looked-for mark
    // must be found in any place of a block, and near misses must not be.
    const char16_t units[]
        = {u'a', u'a', u'a', u'a', u'*', u'\\', u'`', u'<', u'\n', u'\r', u'\v', u'\f', 0x85, 0x2028, 0x2029,
            u'\t', 0x00, 0x0E, 0x84, 0x86, 0x2027, 0x202A, 0x800D, 0xD83D, 0xFFFF, 0x2A2A, 0x5C00, 0x603C};
    const auto breaksAt = [](QStringView s) {
        QList<QStringView> lines;
        qsizetype start = 0;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (!isLineBreak(s[i]))
                continue;
            lines.append(s.sliced(start, i - start));
            if (s[i] == u'\r' && i + 1 < s.size() && s[i + 1] == u'\n')
                ++i;
            start = i + 1;
        }
        lines.append(s.sliced(start));
        return lines;
    };
    std::mt19937 random(11);
    for (int round = 0; round < 20000; ++round) {
        QString s;
        for (int n = int(random() % 41); n > 0; --n)
            s += QChar(units[random() % std::size(units)]);
        ASSERT_EQ(splitLines(s), breaksAt(s)) << round;
        for (qsizetype from = 0; from <= s.size(); ++from) {
            qsizetype expected = from;
            while (expected < s.size() && s[expected] != u'*' && s[expected] != u'\\' && s[expected] != u'`'
                && s[expected] != u'<')
                ++expected;
            ASSERT_EQ((indexOfAny<u'*', u'\\', u'`', u'<'>(s, from)), expected) << round << " from " << from;
        }
    }
}

TEST(Text, CodePointOrderAgreesWithUcs4OnRandomStrings)
{
    // Units from every range that matters: ASCII, below and above the surrogates, and pairs.
    const QList<QString> pieces = {u"a"_s, u"z"_s, u"\u00E9"_s, u"\uD7FF"_s, u"\uE000"_s, u"\uFF5E"_s,
        u"\uFFFF"_s, QStringLiteral("😀"), QStringLiteral("😁"), QStringLiteral("\U00010000"),
        QStringLiteral("\U0010FFFF")};
    std::mt19937 random(7);
    auto make = [&] {
        QString s;
        for (int n = int(random() % 4); n > 0; --n)
            s += pieces[random() % pieces.size()];
        return s;
    };
    for (int round = 0; round < 5000; ++round) {
        const QString a = make();
        const QString b = make();
        const QList<uint> x = a.toUcs4();
        const QList<uint> y = b.toUcs4();
        const int expected = x < y ? -1 : (y < x ? 1 : 0);
        ASSERT_EQ(compareCodePoints(a, b), expected) << a.toStdString() << " / " << b.toStdString();
    }
}
