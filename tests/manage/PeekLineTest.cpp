/*
 * Checks how PeekLine::lines turns a parsed note into the lines of a preview: one per body line,
 * each with a marker, an indent level and styled runs. Notes are written as Markdown and parsed by
 * Note::fromMarkdown, so the expectations depend on that parser as well.
 */
#include "manage/PeekLine.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

using M = PeekLine::Marker;

Note noteOf(const QString& markdown)
{
    return Note::fromMarkdown(markdown);
}

} // namespace

TEST(PeekLine, OneLinePerBodyLineWithItsMarkerLevelAndRuns)
{
    const Note note = noteOf(u"# Title\n"
                             "Plain **bold** text\n"
                             "- bullet\n"
                             "1. first\n"
                             "    1. inner one\n"
                             "    2. inner two\n"
                             "2. second\n"
                             "- [ ] open\n"
                             "- [x] done\n"
                             "Text again\n"
                             "1. restarts\n"_s);
    const QList<PeekLine> lines = PeekLine::lines(note);
    ASSERT_EQ(lines.size(), note.body.size());

    // Entry i belongs to body line i, and the title has no entry. Four spaces of indent give level
    // 1, and the outer list goes on with 2 after the inner one.
    const QList<std::pair<M, int>> expected = {
        {M::none(), 0},
        {M::bullet(), 0},
        {M::number(1), 0},
        {M::number(1), 1},
        {M::number(2), 1},
        {M::number(2), 0},
        {M::box(false), 0},
        {M::box(true), 0},
        {M::none(), 0},
        {M::number(1), 0},
    };
    // The loop indexes both lists with the same i, so a difference in length has to end the test
    // here.
    ASSERT_EQ(lines.size(), expected.size());
    for (qsizetype i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(lines[i].marker, expected[i].first) << "line " << i;
        EXPECT_EQ(lines[i].level, expected[i].second) << "line " << i;
        EXPECT_EQ(lines[i].runs, note.body[i].runs()) << "line " << i;
    }
    // The title never shows in the preview; styled runs come through as they are.
    ASSERT_EQ(lines[0].runs.size(), 3);
    EXPECT_EQ(lines[0].runs[1].text, u"bold");
    EXPECT_EQ(lines[0].runs[1].style, Style::bold);
}

TEST(PeekLine, ANoteWithoutBodyHasNoLines)
{
    EXPECT_TRUE(PeekLine::lines(noteOf(u"# Only a title\n"_s)).isEmpty());
    EXPECT_TRUE(PeekLine::lines(Note::blank()).isEmpty());
}
