/*
 * Runs tables of notes, titles and dates through Document and DocumentTitle and compares the
 * results with expected values. The tests for heading and spoken check text clean-up and chip
 * replacement alone; the section tests then build a whole Document and check which cards and lines
 * remain. Runs and lines are compared as strings made by the show overloads, so one comparison
 * covers text, style, kind, level and the borders between runs. The date test changes the default
 * locale of the whole process and must set it back before it ends.
 */
#include "Fixtures.h"

#include "documents/Document.h"
#include "documents/DocumentTitle.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

// Writes each run as [style:text]. An empty run still leaves its brackets, so a run that was
// emptied differs from one that was dropped.
std::string show(const QList<Run>& runs)
{
    std::string s;
    for (const Run& r : runs)
        s += "[" + std::to_string(r.style.rawValue) + ":" + r.text.toStdString() + "]";
    return s;
}

// Writes each line as (kind/level[style:text]...), with enum and style values as numbers. No lines
// give an empty string, which is what a card with only a title must match.
std::string show(const QList<Line>& lines)
{
    std::string s;
    for (const Line& l : lines)
        s += "(" + std::to_string(int(l.shape().kind.which())) + "/"
            + std::to_string(l.shape().level.rawValue) + show(l.runs()) + ")";
    return s;
}

} // namespace

TEST(Document, HeadingIsOneTrimmedLineWithChipsAsWords)
{
    struct Case {
        QString title, heading;
    };
    const Case cases[] = {
        {u"{new} ideas"_s, u"New ideas"_s},
        {u"  Plan\nB  "_s, u"Plan B"_s},
        {u"   "_s, u""_s},
        {u"\t\u00A0x\u3000 "_s, u"x"_s}, // tabs and every Zs space
        {u"a\r\nb"_s, u"a b"_s}, // CR LF is one break
        {u"a\n\rb"_s, u"a  b"_s}, // LF CR is two
        {u"1\u000B2\u000C3\u00854\u20285\u20296\r7"_s, u"1 2 3 4 5 6 7"_s},
        {u"\nx\n"_s, u"x"_s}, // breaks at the edges become spaces, then go
        {u"in\tside"_s, u"in\tside"_s},
        {u"{pop}{stack}{hide}{spread}{more}"_s,
            u"Pop this card outReturn to stackHide allSpreadSettings and quit"_s},
        {u"{New} {news} { new}"_s, u"{New} {news} { new}"_s},
        {u"😀 {more}"_s, u"😀 Settings and quit"_s},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Document::heading(c.title), c.heading) << c.title.toStdString();
}

TEST(Document, SpokenRebuildsEachRunAroundTheChips)
{
    struct Case {
        const char* name;
        // Inside a TEST body plain Run would find the member function of testing::Test, so the
        // type needs its namespace.
        QList<pinwick::Run> in, out;
    };
    // The whole word goes to the run where the chip's brace opens and takes that run's style;
    // later runs lose only their share of the chip. "{sp" and "read}" become "Spread" and an empty
    // bold run, so the number of runs stays the same.
    const Case cases[] = {
        {"chip inside a run", {plain(u"Press {pop}"_s), bold(u" now"_s)},
            {plain(u"Press Pop this card out"_s), bold(u" now"_s)}},
        {"chip across two runs lands where it starts", {plain(u"{sp"_s), bold(u"read}"_s)},
            {plain(u"Spread"_s), bold(u""_s)}},
        {"chip across three runs", {plain(u"a{h"_s), italic(u"id"_s), bold(u"e}b"_s)},
            {plain(u"aHide all"_s), italic(u""_s), bold(u"b"_s)}},
        {"two chips in one run", {italic(u"{new}-{new}"_s)}, {italic(u"New-New"_s)}},
        {"chip in the second run", {bold(u"x "_s), plain(u"y {stack}."_s)},
            {bold(u"x "_s), plain(u"y Return to stack."_s)}},
        {"no chip keeps the runs", {bold(u"a"_s), plain(u"{b}"_s), boldItalic(u"c"_s)},
            {bold(u"a"_s), plain(u"{b}"_s), boldItalic(u"c"_s)}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(show(Document::spoken(c.in)), show(c.out)) << c.name;
}

TEST(Document, SectionsKeepWhatACardSays)
{
    struct Case {
        const char* name;
        Note note;
        std::optional<Document::Section> section; // none: the card is left out
    };
    // Unlike spoken, a section drops runs left empty. Levels are settled after blank items have
    // gone, each at most one deeper than the item before: with the empty level 1 item removed, b
    // falls from 2 to 1 below a, and c may then stay at 2.
    const Case cases[] = {
        {"blank edges and empty list items go; inner blank text lines stay",
            {u"T"_s,
                {textLine(u""_s), textLine(u"x"_s), textLine(u" "_s), bullet(u"   "_s), bullet(u"y"_s),
                    textLine(u""_s)}},
            section(u"T"_s, {textLine(u"x"_s), textLine(u" "_s), bullet(u"y"_s)})},
        {"a title with only blank lines",
            {u"Only title"_s, {textLine(u""_s), todo(u" "_s, true), textLine(u"\t"_s)}},
            section(u"Only title"_s, {})},
        {"a blank title gives no heading", {u" \t "_s, {textLine(u"words"_s)}},
            section(std::nullopt, {textLine(u"words"_s)})},
        {"a blank card gives nothing", {u"  "_s, {textLine(u""_s), bullet(u" "_s), numbered(u"\u3000"_s)}},
            std::nullopt},
        {"an empty card gives nothing", {}, std::nullopt},
        {"line breaks in runs become spaces, styles kept",
            {u""_s, {textLine({plain(u"a\r\nb"_s), bold(u"c\u2028d"_s)})}},
            section(std::nullopt, {textLine({plain(u"a b"_s), bold(u"c d"_s)})})},
        {"chips in lines become words", {u"{hide}"_s, {bullet(u"Click {new} and {spread}"_s)}},
            section(u"Hide all"_s, {bullet(u"Click New and Spread"_s)})},
        {"a chip split over runs leaves the next run empty and dropped",
            {u"x"_s, {textLine({plain(u"{sp"_s), bold(u"read}"_s)})}},
            section(u"x"_s, {textLine(u"Spread"_s)})},
        {"levels are tidied once empty items are gone",
            {u"L"_s, {bullet(u"a"_s), bullet(u""_s, 1), bullet(u"b"_s, 2), numbered(u"c"_s, 2)}},
            section(u"L"_s, {bullet(u"a"_s), bullet(u"b"_s, 1), numbered(u"c"_s, 2)})},
    };
    for (const Case& c : cases) {
        const Document d(u"Title"_s, {c.note});
        if (!c.section) {
            EXPECT_TRUE(d.sections.isEmpty()) << c.name;
            continue;
        }
        // Stops here if the card was lost, since the lines below index the first section.
        ASSERT_EQ(d.sections.size(), 1) << c.name;
        EXPECT_EQ(d.sections[0].heading, c.section->heading) << c.name;
        EXPECT_EQ(show(d.sections[0].body), show(c.section->body)) << c.name;
    }
}

TEST(Document, KeepsTheCardsInOrderAndLeavesOutBlankOnes)
{
    // The second card is blank and must vanish without leaving a gap, so four cards give three
    // sections. The third has a body but no title, and its heading is absent rather than an empty
    // string.
    const Document d(u"  {new} list \n"_s,
        {{u"one"_s, {}}, {u" "_s, {textLine(u" "_s)}}, {u""_s, {bullet(u"two"_s)}}, {u"three"_s, {}}});
    EXPECT_EQ(d.title, u"New list"_s);
    ASSERT_EQ(d.sections.size(), 3);
    EXPECT_EQ(d.sections[0].heading, u"one"_s);
    EXPECT_EQ(d.sections[1].heading, std::nullopt);
    EXPECT_EQ(d.sections[2].heading, u"three"_s);

    // With every card left out the document still has its title.
    const Document blanks(u"T"_s, {Note {}, {u" "_s, {textLine(u"\t"_s)}}});
    EXPECT_TRUE(blanks.sections.isEmpty());
    EXPECT_EQ(blanks.title, u"T"_s);
}

TEST(DocumentTitle, StandardIsTheDateInEnglishInTheGivenZone)
{
    // Whatever the user's locale, the month is English.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // Half an hour before midnight in UTC, so the zone decides the day: one hour east it is 00:30
    // on the 15th, while New York, five hours behind in December, has 18:30 on the 14th.
    const QDateTime lateEvening(QDate(2026, 12, 14), QTime(23, 30), QTimeZone::utc());
    EXPECT_EQ(DocumentTitle::standard(lateEvening, QTimeZone::utc()), u"Ideas — 14 December 2026"_s);
    // The number is an offset from UTC in seconds, here one hour east.
    EXPECT_EQ(DocumentTitle::standard(lateEvening, QTimeZone(3600)), u"Ideas — 15 December 2026"_s);
    EXPECT_EQ(
        DocumentTitle::standard(lateEvening, QTimeZone("Europe/Berlin")), u"Ideas — 15 December 2026"_s);
    EXPECT_EQ(
        DocumentTitle::standard(lateEvening, QTimeZone("America/New_York")), u"Ideas — 14 December 2026"_s);
    // Without this, tests that run later in the same process would get German as their default
    // locale.
    QLocale::setDefault(QLocale::c());

    const char* const months[] = {"January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December"};
    for (int m = 1; m <= 12; ++m) {
        // The first of the month also shows that the day is written without a leading zero.
        const QDateTime at(QDate(2027, m, 1), QTime(12, 0), QTimeZone::utc());
        EXPECT_EQ(DocumentTitle::standard(at, QTimeZone::utc()),
            u"Ideas — 1 "_s + QLatin1String(months[m - 1]) + u" 2027"_s);
    }
}
