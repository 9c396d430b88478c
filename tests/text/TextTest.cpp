#include "text/Text.h"

#include <gtest/gtest.h>

#include <QTextBoundaryFinder>

#include <algorithm>
#include <random>

using namespace Qt::StringLiterals;

using namespace pinwick::text;

namespace {

qsizetype graphemeCount(QStringView s)
{
    return graphemeBoundaries(s).size() - 1;
}

// The edge of a character in a whole text.
qsizetype wholeCharacterEdge(QStringView s, qsizetype at, bool forward)
{
    return *wholeCharacterEdgeIn(s, at, forward, true, true);
}

} // namespace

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
// run; whole characters never split a pair.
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

// Our own cluster rules, rule by rule: each text with the boundaries inside it.
TEST(Text, GraphemeClusterRules)
{
    struct Case {
        QString text;
        QList<qsizetype> inner;
    };
    const Case cases[] = {
        {u"\r\n\r\r"_s, {2, 3}}, // CR LF is one character, lone CRs are one each
        {u"a\u0301\u0302b"_s, {3}}, // marks extend
        {u"\u0915\u093F\u0915"_s, {2}}, // a spacing vowel sign joins its consonant
        {u"\u0600\u0661\u0662"_s, {2}}, // a prepended sign joins what follows
        {u"\u1100\u1161\u11A8\uAC00\u11A8\u1100"_s, {3, 5}}, // Hangul jamo and syllables
        {u"👍🏽x"_s, {4}}, // a skin tone extends its emoji
        {u"👨\u200D👩\u200D👧x"_s, {8}}, // emoji joined by ZWJ
        {u"👩🏽\u200D💻x"_s, {7}}, // an emoji with a skin tone joins the next by ZWJ
        {u"a\u200D😀"_s, {2}}, // a ZWJ after a letter joins no emoji to it
        {u"🇩🇪🇫🇷🇮"_s, {4, 8}}, // regional indicators go in pairs
        {u"a\n\u0301"_s, {1, 2}}, // nothing extends a line break
        {QString(QChar(0xDC00)) + QChar(0x0301) + u"b"_s, {1, 2}}, // a lone surrogate stands alone
    };
    for (const Case& c : cases) {
        const QList<qsizetype> expected = QList<qsizetype> {0} + c.inner + QList<qsizetype> {c.text.size()};
        EXPECT_EQ(graphemeBoundaries(c.text), expected) << c.text.toStdString();
    }
}

// The edge of a character is found from where a cluster surely starts, however far back that is; Qt's own
// boundaries of the same text are wrong where an Indic word touches an emoji. Every place of every text is
// held to the boundaries of the whole text, and every window around it that gives an answer to them too.
TEST(Text, WholeCharacterEdgesAgreeWithTheWholeText)
{
    const QString family = u"👨\u200D👩\u200D👧"_s;
    const QString indicThenFamily = u"नमस्ते"_s + family + u"नमस्ते"_s + family;
    const QStringList texts {
        indicThenFamily, u"สวัสดี"_s + family + u"👍🏽"_s,
        u"x"_s + u"🇩🇪"_s.repeated(40) + u"🇮 b"_s, // the pairs' count reaches far back
        u"b"_s + QString(300, QChar(0x0301)) + u" c"_s, // a character far longer than any fixed window
        u"\u1100"_s.repeated(100) + u"\u1161\u11A8"_s, u"a\r\nb\u200D😀😀"_s,
        u"a\u0600\u0600\u0661b"_s, // prepended signs join what follows
    };
    // Qt's boundaries cut the family after the Devanagari word; ours must not follow them.
    QTextBoundaryFinder qt(QTextBoundaryFinder::Grapheme, indicThenFamily);
    bool qtCuts = false;
    for (qsizetype at = 7; at < 6 + family.size(); ++at) {
        qt.setPosition(at);
        qtCuts = qtCuts || qt.isAtBoundary();
    }
    EXPECT_TRUE(qtCuts) << "Qt's boundaries no longer differ: the row shows nothing";

    for (const QString& s : texts) {
        const QList<qsizetype> bounds = graphemeBoundaries(s);
        ASSERT_EQ(nextGraphemeBoundary(s, 0), bounds[1]) << s.toStdString();
        for (qsizetype at = 0; at <= s.size(); ++at) {
            const auto next = std::lower_bound(bounds.begin(), bounds.end(), at);
            const qsizetype after = *next;
            const qsizetype before = after == at ? at : *(next - 1);
            ASSERT_EQ(wholeCharacterEdge(s, at, false), before) << s.toStdString() << " at " << at;
            ASSERT_EQ(wholeCharacterEdge(s, at, true), after) << s.toStdString() << " at " << at;
            for (const qsizetype reach : {1, 3, 17}) {
                const qsizetype from = std::max<qsizetype>(at - reach, 0);
                const qsizetype to = std::min<qsizetype>(at + reach, s.size());
                const QStringView window = QStringView(s).sliced(from, to - from);
                for (const bool forward : {false, true}) {
                    const std::optional<qsizetype> edge
                        = wholeCharacterEdgeIn(window, at - from, forward, from == 0, to == s.size());
                    if (edge) {
                        ASSERT_EQ(from + *edge, forward ? after : before)
                            << s.toStdString() << " at " << at << " reach " << reach;
                    }
                }
            }
        }
        // The whole text as its own window always answers.
        EXPECT_TRUE(wholeCharacterEdgeIn(s, 1, true, true, true).has_value());
    }
}

// Qt's editor steps over words between white space and ASCII marks; the underscore is part of a word.
TEST(Text, WordUnitsAreWhatQtsWordKeysSee)
{
    for (const char16_t u : {u' ', u'\t', u'\u00A0', u'\u3000', u'\u2029'})
        EXPECT_EQ(wordUnit(u), WordUnit::space) << int(u);
    for (const char16_t u : u"!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~")
        if (u) {
            EXPECT_EQ(wordUnit(u), WordUnit::mark) << int(u);
        }
    for (const char16_t u :
        {u'a', u'Z', u'0', u'_', u'\u00B7', u'\u3002', u'\u6C49', char16_t(0xD83D), u'\uFFFC'})
        EXPECT_EQ(wordUnit(u), WordUnit::letter) << int(u);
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
