#include "manage/ManageCopy.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace pinwick;

TEST(ManageCopy, Sentences)
{
    struct Case {
        QString got;
        const char16_t* want;
    };
    const Case cases[] = {
        {ManageCopy::movedTo(0, 4), u"Moved to 1 of 4"},
        {ManageCopy::movedTo(2, 5), u"Moved to 3 of 5"},
        {ManageCopy::movedTo(1233, 2000), u"Moved to 1234 of 2000"},
        {ManageCopy::orderRow(u"Groceries"_qs, 1, 4), u"Groceries, 2 of 4"},
        {ManageCopy::saved(u"Notes.docx"_qs, 0), u"Saved \u201CNotes.docx\u201D."},
        {ManageCopy::saved(u"Notes.docx"_qs, 1),
            u"Saved \u201CNotes.docx\u201D. 1 card was gone, so it isn't in it."},
        {ManageCopy::saved(u"Ideas.md"_qs, 12),
            u"Saved \u201CIdeas.md\u201D. 12 cards were gone, so they aren't in it."},
        {ManageCopy::deleteQuestion(1).title, u"Delete this card?"},
        {ManageCopy::deleteQuestion(1).body, u"It goes to the Trash."},
        {ManageCopy::deleteQuestion(2).title, u"Delete 2 cards?"},
        {ManageCopy::deleteQuestion(2).body, u"They go to the Trash."},
        {ManageCopy::deleteQuestion(1500).title, u"Delete 1500 cards?"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.got, QString::fromUtf16(c.want));
}
