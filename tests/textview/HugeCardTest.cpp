#include "editor/CardTextView.h"

#include <gtest/gtest.h>

#include <QAbstractTextDocumentLayout>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTextBlock>
#include <QTextDocument>

using namespace Qt::StringLiterals;

using namespace pinwick;

// A card of many short lines lies far taller than the 8,388,607 pixels Qt lays a page out to: once taken
// in, every line is laid out, in order, also after the card gets a new width (the time it takes is the
// benchmark's).
TEST(HugeCardTest, ManyShortLinesAreLaidOutPastQtsLargestPage)
{
    Note note {u"Long"_s, {}};
    const LineShape plain {LineKind::text(), {0}};
    for (int i = 0; i < 400'000; ++i)
        note.body.append(Line(plain, {{u"x"_s, Style::plain}}));
    CardTextView view;
    view.resize(280, 320);
    view.QTextEdit::show();
    view.show(note);
    const QDeadlineTimer deadline(300'000);
    while (view.isLoading() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
    ASSERT_FALSE(view.isLoading()) << "the card was not whole after five minutes";
    for (const int width : {280, 240}) {
        SCOPED_TRACE(width);
        view.resize(width, 320);
        QAbstractTextDocumentLayout& layout = *view.document()->documentLayout();
        const QTextBlock last = view.document()->lastBlock();
        const QRectF end = layout.blockBoundingRect(last);
        EXPECT_GT(end.top(), 8'388'607);
        EXPECT_GT(end.top(), layout.blockBoundingRect(last.previous()).top());
        ASSERT_EQ(last.layout()->lineCount(), 1);
        EXPECT_EQ(view.document()->blockCount(), 400'001);
    }
}
