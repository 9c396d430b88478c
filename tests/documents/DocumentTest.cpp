#include "Fixtures.h"

#include "documents/Document.h"
#include "documents/DocumentTitle.h"

#include <QLocale>
#include <QTimeZone>

#include <gtest/gtest.h>

using namespace pinwick;
using namespace pinwick::test;

namespace {

std::string show(const QList<Run>& runs)
{
    std::string s;
    for (const Run& r : runs)
        s += "[" + std::to_string(r.style.rawValue) + ":" + r.text.toStdString() + "]";
    return s;
}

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
        {u"{new} ideas"_qs, u"New ideas"_qs},
        {u"  Plan\nB  "_qs, u"Plan B"_qs},
        {u"   "_qs, u""_qs},
        {u"\t\u00A0x\u3000 "_qs, u"x"_qs}, // tabs and every Zs space
        {u"a\r\nb"_qs, u"a b"_qs}, // CR LF is one break
        {u"a\n\rb"_qs, u"a  b"_qs}, // LF CR is two
        {u"1\u000B2\u000C3\u00854\u20285\u20296\r7"_qs, u"1 2 3 4 5 6 7"_qs},
        {u"\nx\n"_qs, u"x"_qs}, // breaks at the edges become spaces, then go
        {u"in\tside"_qs, u"in\tside"_qs},
        {u"{pop}{stack}{hide}{spread}{more}"_qs,
            u"Pop this card outReturn to stackHide allSpreadSettings and quit"_qs},
        {u"{New} {news} { new}"_qs, u"{New} {news} { new}"_qs},
        {u"😀 {more}"_qs, u"😀 Settings and quit"_qs},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Document::heading(c.title), c.heading) << c.title.toStdString();
}

TEST(Document, SpokenRebuildsEachRunAroundTheChips)
{
    struct Case {
        const char* name;
        QList<pinwick::Run> in, out;
    };
    const Case cases[] = {
        {"chip inside a run", {plain(u"Press {pop}"_qs), bold(u" now"_qs)},
            {plain(u"Press Pop this card out"_qs), bold(u" now"_qs)}},
        {"chip across two runs lands where it starts", {plain(u"{sp"_qs), bold(u"read}"_qs)},
            {plain(u"Spread"_qs), bold(u""_qs)}},
        {"chip across three runs", {plain(u"a{h"_qs), italic(u"id"_qs), bold(u"e}b"_qs)},
            {plain(u"aHide all"_qs), italic(u""_qs), bold(u"b"_qs)}},
        {"two chips in one run", {italic(u"{new}-{new}"_qs)}, {italic(u"New-New"_qs)}},
        {"chip in the second run", {bold(u"x "_qs), plain(u"y {stack}."_qs)},
            {bold(u"x "_qs), plain(u"y Return to stack."_qs)}},
        {"no chip keeps the runs", {bold(u"a"_qs), plain(u"{b}"_qs), boldItalic(u"c"_qs)},
            {bold(u"a"_qs), plain(u"{b}"_qs), boldItalic(u"c"_qs)}},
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
    const Case cases[] = {
        {"blank edges and empty list items go; inner blank text lines stay",
            {u"T"_qs,
                {textLine(u""_qs), textLine(u"x"_qs), textLine(u" "_qs), bullet(u"   "_qs), bullet(u"y"_qs),
                    textLine(u""_qs)}},
            section(u"T"_qs, {textLine(u"x"_qs), textLine(u" "_qs), bullet(u"y"_qs)})},
        {"a title with only blank lines",
            {u"Only title"_qs, {textLine(u""_qs), todo(u" "_qs, true), textLine(u"\t"_qs)}},
            section(u"Only title"_qs, {})},
        {"a blank title gives no heading", {u" \t "_qs, {textLine(u"words"_qs)}},
            section(std::nullopt, {textLine(u"words"_qs)})},
        {"a blank card gives nothing",
            {u"  "_qs, {textLine(u""_qs), bullet(u" "_qs), numbered(u"\u3000"_qs)}}, std::nullopt},
        {"an empty card gives nothing", {}, std::nullopt},
        {"line breaks in runs become spaces, styles kept",
            {u""_qs, {textLine({plain(u"a\r\nb"_qs), bold(u"c\u2028d"_qs)})}},
            section(std::nullopt, {textLine({plain(u"a b"_qs), bold(u"c d"_qs)})})},
        {"chips in lines become words", {u"{hide}"_qs, {bullet(u"Click {new} and {spread}"_qs)}},
            section(u"Hide all"_qs, {bullet(u"Click New and Spread"_qs)})},
        {"a chip split over runs leaves the next run empty and dropped",
            {u"x"_qs, {textLine({plain(u"{sp"_qs), bold(u"read}"_qs)})}},
            section(u"x"_qs, {textLine(u"Spread"_qs)})},
        {"levels are tidied once empty items are gone",
            {u"L"_qs, {bullet(u"a"_qs), bullet(u""_qs, 1), bullet(u"b"_qs, 2), numbered(u"c"_qs, 2)}},
            section(u"L"_qs, {bullet(u"a"_qs), bullet(u"b"_qs, 1), numbered(u"c"_qs, 2)})},
    };
    for (const Case& c : cases) {
        const Document d(u"Title"_qs, {c.note});
        if (!c.section) {
            EXPECT_TRUE(d.sections.isEmpty()) << c.name;
            continue;
        }
        ASSERT_EQ(d.sections.size(), 1) << c.name;
        EXPECT_EQ(d.sections[0].heading, c.section->heading) << c.name;
        EXPECT_EQ(show(d.sections[0].body), show(c.section->body)) << c.name;
    }
}

TEST(Document, KeepsTheCardsInOrderAndLeavesOutBlankOnes)
{
    const Document d(u"  {new} list \n"_qs,
        {{u"one"_qs, {}}, {u" "_qs, {textLine(u" "_qs)}}, {u""_qs, {bullet(u"two"_qs)}}, {u"three"_qs, {}}});
    EXPECT_EQ(d.title, u"New list"_qs);
    ASSERT_EQ(d.sections.size(), 3);
    EXPECT_EQ(d.sections[0].heading, u"one"_qs);
    EXPECT_EQ(d.sections[1].heading, std::nullopt);
    EXPECT_EQ(d.sections[2].heading, u"three"_qs);

    const Document blanks(u"T"_qs, {Note {}, {u" "_qs, {textLine(u"\t"_qs)}}});
    EXPECT_TRUE(blanks.sections.isEmpty());
    EXPECT_EQ(blanks.title, u"T"_qs);
}

TEST(DocumentTitle, StandardIsTheDateInEnglishInTheGivenZone)
{
    // Whatever the user's locale, the month is English.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    const QDateTime lateEvening(QDate(2026, 12, 14), QTime(23, 30), QTimeZone::utc());
    EXPECT_EQ(DocumentTitle::standard(lateEvening, QTimeZone::utc()), u"Ideas — 14 December 2026"_qs);
    EXPECT_EQ(DocumentTitle::standard(lateEvening, QTimeZone(3600)), u"Ideas — 15 December 2026"_qs);
    EXPECT_EQ(
        DocumentTitle::standard(lateEvening, QTimeZone("Europe/Berlin")), u"Ideas — 15 December 2026"_qs);
    EXPECT_EQ(
        DocumentTitle::standard(lateEvening, QTimeZone("America/New_York")), u"Ideas — 14 December 2026"_qs);
    QLocale::setDefault(QLocale::c());

    const char* const months[] = {"January", "February", "March", "April", "May", "June", "July", "August",
        "September", "October", "November", "December"};
    for (int m = 1; m <= 12; ++m) {
        const QDateTime at(QDate(2027, m, 1), QTime(12, 0), QTimeZone::utc());
        EXPECT_EQ(DocumentTitle::standard(at, QTimeZone::utc()),
            u"Ideas — 1 "_qs + QLatin1String(months[m - 1]) + u" 2027"_qs);
    }
}
