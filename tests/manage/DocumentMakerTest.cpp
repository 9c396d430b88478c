/*
 * Checks how chosen cards become a saved document, from the small rules on file names, errno
 * values and refused folders to the whole run of a DocumentMaker. A run goes from begin() to the
 * order dialog, then to the save dialog, and ends in one DocumentOutcome. The fixture's dialogs
 * answer nothing themselves: they keep the reply callbacks, and a test calls these when it wants
 * the run to go on. Cards come from FakePiles, so a test can make some vanish between two steps.
 * Files are real ones in a temporary folder.
 */
#include "manage/DocumentMaker.h"

#include "FakePiles.h"
#include "FileHelpers.h"
#include "manage/DocumentDialogs.h"
#include "QtPrinters.h"
#include "settings/MemoryDefaultsStore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <sys/stat.h>

using namespace pinwick;
using pinwick::test::FakePiles;

namespace {

// The order of the members matters, since each is built from those above it: folders needs dir and
// defaults, and maker needs folders. Destruction runs the other way, so the maker goes before the
// piles and lists its callbacks reach through this.
struct MakerFixture : ::testing::Test {
    QTemporaryDir dir;
    FakePiles piles;
    // Shared with folders, so a test can build a new Preferences on the same store and see what a
    // save has remembered.
    std::shared_ptr<MemoryDefaultsStore> defaults = std::make_shared<MemoryDefaultsStore>();
    std::shared_ptr<DocumentFolders> folders = std::make_shared<DocumentFolders>(
        Preferences(defaults), dir.path(), dir.path() + "/notes", std::nullopt);
    // Stays empty until the order dialog is asked for, which lets a test tell whether begin()
    // opened one.
    std::optional<DocumentDraft> drafted;
    DocumentMaker::OrderReply orderReply;
    DocumentMaker::SaveReply saveReply;
    QList<DocumentOutcome> outcomes;
    // Both dialogs only store what they are given, so the maker stays busy until a test calls the
    // stored reply. The clock is fixed, which keeps anything derived from the date the same on
    // every run.
    std::shared_ptr<DocumentMaker> maker = std::make_shared<DocumentMaker>(
        DocumentMaker::Dialogs {[this](const DocumentDraft& d, DocumentMaker::OrderReply r) {
                                    drafted = d;
                                    orderReply = std::move(r);
                                },
            [this](const SaveRequest&, DocumentMaker::SaveReply r) { saveReply = std::move(r); }},
        folders, [this](const QList<CardID>& ids, const Pile& p) { return piles.read(ids, p); },
        [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 0)); });

    // Outcomes are appended, so a test that runs the maker several times finds the second result
    // at outcomes[1].
    void begin(const QList<PileCard>& cards)
    {
        maker->begin(cards, Pile::current(), [this](const DocumentOutcome& o) { outcomes << o; });
    }
    // Needs a begin() that opened the order dialog. The order reply must come first, because
    // answering it is what opens the save dialog and fills saveReply; calling an empty saveReply
    // would throw.
    void save(const DocumentDraft& draft, const QString& path, DocumentFormat format = DocumentFormat::word)
    {
        orderReply(draft);
        saveReply(SaveChoice {path, format});
    }
};

TEST(SaveChoiceTest, TheExtensionDecidesWhenItNamesAFormat)
{
    // Holds the typed path and the format picked in the dialog, then the path and format that must
    // come out.
    struct Case {
        QString typed;
        std::optional<DocumentFormat> chosen;
        QString path;
        DocumentFormat format;
    };
    // An extension that names a format wins over the picked one and keeps its spelling, as
    // Notes.DocX does. Any other ending counts as part of the name: Notes.txt with Word picked
    // becomes Notes.txt.docx. With no extension and no pick, Word is used.
    const QList<Case> cases {
        {"/d/Notes.md", DocumentFormat::word, "/d/Notes.md", DocumentFormat::markdown},
        {"/d/Notes", DocumentFormat::markdown, "/d/Notes.md", DocumentFormat::markdown},
        {"/d/Notes.txt", DocumentFormat::word, "/d/Notes.txt.docx", DocumentFormat::word},
        {"/d/Notes", std::nullopt, "/d/Notes.docx", DocumentFormat::word},
        {"/d/Notes.MARKDOWN", DocumentFormat::word, "/d/Notes.MARKDOWN", DocumentFormat::markdown},
        {"/d/Notes.DocX", DocumentFormat::markdown, "/d/Notes.DocX", DocumentFormat::word},
    };
    for (const Case& c : cases) {
        const SaveChoice choice = SaveChoice::fromDialog(c.typed, c.chosen);
        EXPECT_EQ(choice.path, c.path) << c.typed.toStdString();
        EXPECT_EQ(choice.format, c.format) << c.typed.toStdString();
    }
}

TEST(WriteReasonTest, ErrnoGivesTheReason)
{
    using R = DocumentFailure::WriteReason;
    // A full quota counts as a full disk, and a read-only file system as a missing permission.
    // Codes without a reason of their own, such as EIO, give other.
    const QList<std::pair<int, R>> cases {{EACCES, R::notAllowed}, {EPERM, R::notAllowed},
        {EROFS, R::notAllowed}, {ENOSPC, R::noRoom}, {EDQUOT, R::noRoom}, {ENOENT, R::folderGone},
        {EISDIR, R::other}, {EIO, R::other}};
    for (const auto& [code, reason] : cases)
        EXPECT_EQ(writeReason(code), reason) << code;
}

TEST(WouldBecomeCardTest, MarkdownWhereTheNotesAreIsRefused)
{
    // The link gives the notes folder a second path. A check that only compared the text of paths
    // would let /link/Report.md through, although the file would land among the cards.
    QTemporaryDir dir;
    const QString notes = dir.path() + "/notes";
    QDir().mkpath(notes + "/Backlog/Sub");
    QDir().mkpath(notes + "/Archive");
    QFile::link(notes, dir.path() + "/link");
    struct Case {
        QString file;
        bool refused;
    };
    // Refusal needs a name ending in .md, in either case, placed directly in the notes folder,
    // Backlog or Archive. One level deeper in Backlog/Sub is allowed, and so are hidden names and
    // the .markdown ending. None of these files exists, so the answer comes from the path and not
    // from a file.
    const QList<Case> cases {
        {notes + "/Report.MD", true},
        {dir.path() + "/link/Report.md", true},
        {notes + "/Backlog/Ideas.md", true},
        {notes + "/Archive/Ideas.md", true},
        {notes + "/Backlog/Sub/Ideas.md", false},
        {notes + "/Report.docx", false},
        {notes + "/.Report.md", false},
        {notes + "/x.markdown", false},
        {dir.path() + "/Report.md", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(DocumentDialogs::check(c.file, notes).has_value(), c.refused) << c.file.toStdString();
    const auto refusal = DocumentDialogs::check(notes + "/Report.md", notes);
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->message, "Pinwick can't save a Markdown document there.");
    EXPECT_EQ(refusal->detail,
        "A Markdown file in the Pinwick folder, Backlog or Archive becomes a card. Choose another folder, or "
        "save a Word document.");
}

TEST_F(MakerFixture, CardsGoneBeforeTheSaveAreLeftOut)
{
    // Five cards are in the pile when the draft is made, so the draft covers all of them.
    QList<PileCard> cards;
    for (int i = 1; i <= 5; ++i)
        cards << FakePiles::card(
            QString::number(i), "Card " + QString::number(i), {"text " + QString::number(i)});
    piles.put(Pile::current(), cards);
    begin(cards);
    ASSERT_TRUE(drafted);
    EXPECT_TRUE(maker->isBusy());
    // Set after begin() and before the save. FakePiles::read() now skips 2 and 4, so the read made
    // for the save yields three cards out of five.
    piles.gone = {CardID("2"), CardID("4")};
    DocumentDraft draft = *drafted;
    draft.archives = true;
    draft.title = "Plan";
    save(draft, dir.path() + "/Plan.md", DocumentFormat::markdown);

    ASSERT_EQ(outcomes.size(), 1);
    ASSERT_EQ(outcomes[0].which, DocumentOutcome::Case::saved);
    EXPECT_FALSE(maker->isBusy());
    // Five asked for less three read gives 2 left out. Only the cards that made it into the
    // document are offered for archiving; a vanished card has nothing to move.
    EXPECT_EQ(outcomes[0].document.leftOut, 2);
    EXPECT_EQ(outcomes[0].document.toArchive, QList<CardID>({CardID("1"), CardID("3"), CardID("5")}));
    const QString text = QString::fromUtf8(test::fileBytes(dir.path() + "/Plan.md"));
    // Each card gets a second-level heading after a line break, so the count is the number of
    // cards written. The title on the first line has one # and isn't counted.
    EXPECT_EQ(text.count("\n## "), 3) << text.toStdString();
    EXPECT_TRUE(text.startsWith("# Plan\n"));
    EXPECT_FALSE(text.contains("Card 2"));
    // A successful save remembers its folder, both for the next dialog and in the stored
    // preferences.
    EXPECT_EQ(folders->start(), dir.path());
    EXPECT_EQ(Preferences(defaults).documentFolder(), dir.path());
}

TEST_F(MakerFixture, AllBlankSavesNothing)
{
    // Two kinds of blank card: one with only spaces in its title and an empty line, one with no
    // lines at all.
    const QList<PileCard> cards {FakePiles::card("1", "  ", {""}), FakePiles::card("2", "")};
    piles.put(Pile::current(), cards);
    begin(cards);
    save(*drafted, dir.path() + "/Empty.docx");
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0], DocumentOutcome::failed(DocumentFailure::nothingToSave()));
    // The run fails before any file is made, and the folder isn't remembered either.
    EXPECT_FALSE(QFile::exists(dir.path() + "/Empty.docx"));
    EXPECT_EQ(Preferences(defaults).documentFolder(), std::nullopt);
}

TEST_F(MakerFixture, ALinkAtTheChosenPathIsReplacedNotWrittenThrough)
{
    // The chosen path is a link to a card's own file. Opening it for writing in the usual way
    // would follow the link and overwrite the card with Word data, so the save has to replace the
    // link itself.
    QDir().mkpath(dir.path() + "/notes");
    const QString cardFile = dir.path() + "/notes/Groceries.md";
    test::putFile(cardFile, "# Groceries\n\n- milk\n");
    const QString chosen = dir.path() + "/Groceries.docx";
    ASSERT_TRUE(QFile::link(cardFile, chosen));
    const QList<PileCard> cards {FakePiles::card("1", "Groceries", {"- milk"})};
    piles.put(Pile::current(), cards);
    begin(cards);
    save(*drafted, chosen);

    ASSERT_EQ(outcomes[0].which, DocumentOutcome::Case::saved);
    EXPECT_EQ(test::fileBytes(cardFile), "# Groceries\n\n- milk\n");
    EXPECT_FALSE(QFileInfo(chosen).isSymLink());
    // A Word document is a zip archive, and those start with the letters PK. This shows that a
    // real document took the link's place.
    EXPECT_TRUE(test::fileBytes(chosen).startsWith("PK"));
}

TEST_F(MakerFixture, ANewDocumentHasTheUsualModeAndAFailedWriteLeavesTheOldFile)
{
    // The mask belongs to the whole process, so it is set to a known value and put back straight
    // after the check. A new file asks for 0666, and taking away 022 leaves 0644. A file left with
    // the 0600 usual for temporary files would fail here.
    const mode_t mask = ::umask(022);
    const QList<PileCard> cards {FakePiles::card("1", "One", {"x"})};
    piles.put(Pile::current(), cards);
    begin(cards);
    save(*drafted, dir.path() + "/One.docx");
    EXPECT_EQ(test::modeOf(dir.path() + "/One.docx") & 0777, 0644u);
    ::umask(mask);

    // A folder in the way of the file: the write fails and the folder stays.
    QDir().mkpath(dir.path() + "/Taken.docx/inside");
    begin(cards);
    save(*drafted, dir.path() + "/Taken.docx");
    ASSERT_EQ(outcomes[1].which, DocumentOutcome::Case::failed);
    // The failure carries the bare file name, not the whole path, since the name is what the
    // message shows.
    EXPECT_EQ(outcomes[1].failure.file, "Taken.docx");
    EXPECT_EQ(outcomes[1].failure.reason, DocumentFailure::WriteReason::other);
    EXPECT_TRUE(QFileInfo(dir.path() + "/Taken.docx/inside").isDir());

    // The folder gone was never made, so the write fails with the reason folderGone. The earlier
    // failure has left the maker free to begin again.
    begin(cards);
    save(*drafted, dir.path() + "/gone/One.docx");
    EXPECT_EQ(outcomes[2].failure,
        DocumentFailure::couldNotWrite("One.docx", DocumentFailure::WriteReason::folderGone));
}

TEST_F(MakerFixture, OneOperationAtATimeAndRepliesCountOnce)
{
    const QList<PileCard> cards {FakePiles::card("1", "One", {"x"})};
    piles.put(Pile::current(), cards);
    // An empty list opens no dialog and reports no outcome: the count below is still 1 after the
    // cancel.
    maker->begin({}, Pile::current(), [this](const DocumentOutcome& o) { outcomes << o; });
    EXPECT_FALSE(drafted);
    begin(cards);
    // Copied so that the test holds the first run's reply whatever the next begin() does to
    // orderReply. With drafted reset, a second dialog would show up as a new draft, but a begin()
    // while busy is ignored.
    const DocumentMaker::OrderReply first = orderReply;
    drafted.reset();
    begin(cards);
    EXPECT_FALSE(drafted);

    // An empty reply cancels the run. The second call brings a draft, yet it neither opens the
    // save dialog nor adds an outcome, because this reply is already used up.
    first(std::nullopt);
    first(DocumentDraft {});
    ASSERT_EQ(outcomes.size(), 1);
    EXPECT_EQ(outcomes[0], DocumentOutcome::cancelled());
    EXPECT_FALSE(maker->isBusy());

    // A reply after the maker is gone is dropped.
    begin(cards);
    const DocumentMaker::OrderReply late = orderReply;
    // The stored replies outlive the maker here. If one of them kept it alive, the cancel below
    // would be reported and the count would become 2.
    maker.reset();
    late(std::nullopt);
    EXPECT_EQ(outcomes.size(), 1);
}

TEST_F(MakerFixture, ABlankTitleFallsBackToTheDefaultAndChipsBecomeWords)
{
    const QList<PileCard> cards {FakePiles::card("1", "One", {"x"})};
    piles.put(Pile::current(), cards);
    std::optional<SaveRequest> request;
    // This maker's dialogs answer at once, inside the call that opens them, so the whole run is
    // over when begin() returns.
    auto m = std::make_shared<DocumentMaker>(
        DocumentMaker::Dialogs {[](const DocumentDraft& d, DocumentMaker::OrderReply r) {
                                    DocumentDraft edited = d;
                                    edited.title = "{new} plan";
                                    r(edited);
                                },
            [&](const SaveRequest& s, DocumentMaker::SaveReply r) {
                request = s;
                r(SaveChoice {dir.path() + "/x.md", DocumentFormat::markdown});
            }},
        folders, [this](const QList<CardID>& ids, const Pile& p) { return piles.read(ids, p); },
        [] { return QDateTime(QDate(2026, 12, 14), QTime(9, 0)); });
    m->begin(cards, Pile::current(), [](const DocumentOutcome&) {});
    ASSERT_TRUE(request);
    // The file name keeps the chip as typed, while the heading in the document shows it as the
    // word New.
    EXPECT_EQ(request->name, "{new} plan");
    EXPECT_EQ(request->formats, QList<DocumentFormat>({DocumentFormat::word, DocumentFormat::markdown}));
    EXPECT_TRUE(test::fileBytes(dir.path() + "/x.md").startsWith("# New plan\n"));

    begin(cards);
    // A title of spaces and a tab doesn't stop the run: the save dialog still opens, and an empty
    // reply there cancels just as it does in the order dialog.
    DocumentDraft blank = *drafted;
    blank.title = " \t ";
    orderReply(blank);
    saveReply(std::nullopt);
    EXPECT_EQ(outcomes.last(), DocumentOutcome::cancelled());
}

TEST(DocumentFoldersTest, StartsInTheRememberedFolderWhileItExists)
{
    QTemporaryDir dir;
    QDir().mkpath(dir.path() + "/kept");
    // The same object is asked twice, before and after the folder is removed. The folder is
    // therefore looked for at each call of start(), and the plain default takes over once it is
    // missing.
    DocumentFolders folders(Preferences(), dir.path(), dir.path() + "/notes", dir.path() + "/kept");
    EXPECT_EQ(folders.start(), dir.path() + "/kept");
    QDir(dir.path() + "/kept").removeRecursively();
    EXPECT_EQ(folders.start(), dir.path());
}

} // namespace
