// A line the card has back as an earlier file held it is written with that file's bytes: which
// file, and which of its lines, when several read alike.

#include "model/FilePatch.h"
#include "model/Note.h"

#include <gtest/gtest.h>

#include <memory>

using namespace Qt::StringLiterals;
using namespace pinwick;

namespace {

// The card as `card` reads, saved over `source` with the files before it (oldest first).
QString saved(const QString& card, const QString& source, const QStringList& earlier,
    std::shared_ptr<CardMarkdown::EarlierReads> reads = {})
{
    const Note read = Note::fromMarkdown(card);
    Note note {read.header, read.body};
    note.source = source;
    note.earlier = earlier;
    note.earlierReads = std::move(reads);
    return note.markdown();
}

} // namespace

TEST(EarlierFiles, ALineComesBackFromTheLatestFileThatHasItAndItsNearestLineThere)
{
    struct Row {
        const char* what;
        QStringList earlier;
        QString source;
        QString card;
        QString expected;
    };
    const Row rows[] = {
        {"the latest file of two", {u"# T\n\n- a\nb\n"_s, u"# T\n\n* a\nb\n"_s}, u"# T\n\nx\nb\n"_s,
            u"# T\n\n- a\nb\n"_s, u"# T\n\n* a\nb\n"_s},
        {"the latest file, though an older one has the line nearer",
            {u"# T\n\nb\n- a\n"_s, u"# T\n\n* a\nc\nd\nb\n"_s}, u"# T\n\nb\nx\n"_s, u"# T\n\nb\n- a\n"_s,
            u"# T\n\nb\n* a\n"_s},
        {"the nearest of two lines alike", {u"# T\n\n- a\nb\nc\n* a\nd\n"_s}, u"# T\n\nb\nc\nd\nx\n"_s,
            u"# T\n\nb\nc\nd\n- a\n"_s, u"# T\n\nb\nc\nd\n* a\n"_s},
        {"the nearest of two lines alike, the farther first in the file",
            {u"# T\n\n* a\nb\nc\nd\ne\nf\n- a\n"_s}, u"# T\n\nb\nc\nd\ne\nf\nx\n"_s,
            u"# T\n\nb\nc\nd\ne\nf\n* a\n"_s, u"# T\n\nb\nc\nd\ne\nf\n- a\n"_s},
        {"of two as near, the one after it", {u"# T\n\n+ a\nb\n* a\n"_s}, u"# T\n\nb\nx\nc\n"_s,
            u"# T\n\nb\n- a\nc\n"_s, u"# T\n\nb\n* a\nc\n"_s},
        {"a line that reads otherwise there is passed over", {u"# T\n\n* a\nb\n"_s, u"# T\n\n- **a**\nb\n"_s},
            u"# T\n\nx\nb\n"_s, u"# T\n\n+ a\nb\n"_s, u"# T\n\n* a\nb\n"_s},
        // A backslash break comes back so too: from the latest file that has it, and only before the
        // line that followed it there.
        {"a break from the latest file of two",
            {u"# T\n\nRoses  \\\nViolets\n"_s, u"# T\n\nRoses\\\nViolets\n"_s},
            u"# T\n\nRoses\n\nViolets\n"_s, u"# T\n\nRoses\nViolets\n"_s, u"# T\n\nRoses\\\nViolets\n"_s},
        {"no break before a line that merely begins like the one after it there",
            {u"# T\n\nRoses\\\nViolets are blue\n"_s}, u"# T\n\nRoses\n\nViolets\n"_s,
            u"# T\n\nRoses\nViolets\n"_s, u"# T\n\nRoses\nViolets\n"_s},
        // A backslash break that ends its paragraph now stays where an earlier file had that very line
        // at its paragraph's end (its last line counts, line break or not), and goes where a line there
        // only begins or ends with its bytes.
        {"a break kept for the last line there", {u"# T\n\nfoo\\"_s}, u"# T\n\nfoo\\\nbar\n"_s,
            u"# T\n\nfoo\n"_s, u"# T\n\nfoo\\\n"_s},
        {"a break kept for a line there at its paragraph's end, though one of its bytes before goes on",
            {u"# T\n\nfoo\\\nbar\n\nfoo\\\n\nbaz\n"_s}, u"# T\n\nfoo\\\nbar\n"_s, u"# T\n\nfoo\n"_s,
            u"# T\n\nfoo\\\n"_s},
        {"no break kept for a line given back from there whose paragraph went on",
            {u"# T\n\nRoses\\\nViolets\n"_s}, u"# T\n\nx\n"_s, u"# T\n\nRoses\n"_s, u"# T\n\nRoses\n"_s},
        {"no break kept for a last line there that goes on", {u"# T\n\nfoo\\x"_s}, u"# T\n\nfoo\\\nbar\n"_s,
            u"# T\n\nfoo\n"_s, u"# T\n\nfoo\n"_s},
        {"no break kept for a line there that goes on", {u"# T\n\nfoo\\x\n\nbaz\n"_s},
            u"# T\n\nfoo\\\nbar\n"_s, u"# T\n\nfoo\n"_s, u"# T\n\nfoo\n"_s},
        {"no break kept for a line there that ends with its bytes", {u"# T\n\nsofoo\\"_s},
            u"# T\n\nfoo\\\nbar\n"_s, u"# T\n\nfoo\n"_s, u"# T\n\nfoo\n"_s},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        EXPECT_EQ(saved(row.card, row.source, row.earlier), row.expected);
        // Kept from save to save, what the files read as chooses the same.
        const auto reads = std::make_shared<CardMarkdown::EarlierReads>();
        EXPECT_EQ(saved(row.card, row.source, row.earlier, reads), row.expected);
        EXPECT_EQ(saved(row.card, row.source, row.earlier, reads), row.expected);
    }
}

TEST(EarlierFiles, WhatAFileReadAsIsKeptForThatFileAlone)
{
    // Two earlier files of one size, met one after the other by saves that share what they keep.
    const auto reads = std::make_shared<CardMarkdown::EarlierReads>();
    const QString card = u"# T\n\n- a\nb\n"_s;
    const QString source = u"# T\n\nx\nb\n"_s;
    EXPECT_EQ(saved(card, source, {u"# T\n\n* a\nb\n"_s}, reads), u"# T\n\n* a\nb\n"_s);
    EXPECT_EQ(saved(card, source, {u"# T\n\n+ a\nb\n"_s}, reads), u"# T\n\n+ a\nb\n"_s);
    // The file saved over, last of the earlier ones as the store keeps them, read as the save reads it.
    const QString over = u"# T\n\n+ a\nb\n"_s;
    EXPECT_EQ(saved(u"# T\n\nb\n- a\n"_s, over, {u"# T\n\n* a\nb\n"_s, over}, reads), u"# T\n\nb\n+ a\n"_s);
}
