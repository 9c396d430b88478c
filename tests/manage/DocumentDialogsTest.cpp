/*
 * Drives the dialogs for making a document from cards: the save dialog, the sheet that sets title
 * and order, and the functions that open them for a window. The widgets are real and mostly get
 * key presses and clicks, while alerts go to a hook that records them and answers at once. draftOf
 * supplies the cards, and a sheet reports its outcome through onEnd, with a confirmed draft or
 * without one. Tests that measure or draw wait until the window is exposed, since sizes aren't
 * settled before that.
 */
#include "manage/DocumentDialogs.h"

#include "FakePiles.h"
#include "FileHelpers.h"
#include "look/SettingsButton.h"
#include "look/SettingsStyle.h"
#include "look/SettingsTextField.h"
#include "manage/MakeDocumentSheet.h"
#include "QtPrinters.h"
#include "stack/ArrangerTable.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace pinwick;
using pinwick::test::FakePiles;

namespace {

// The cards get the IDs "1", "2" and so on, in order, so a test can check an arrangement by its
// IDs. Title and default title start out equal, which lets a typed change show up in one and not
// the other.
DocumentDraft draftOf(int cards, const Pile& source = Pile::current())
{
    DocumentDraft draft;
    draft.source = source;
    for (int i = 1; i <= cards; ++i)
        draft.cards << FakePiles::card(QString::number(i), "Card " + QString::number(i));
    draft.title = draft.defaultTitle = "Ideas";
    return draft;
}

// The order of the members matters: notes and folders are initialised from dir, so dir has to come
// first. GoogleTest builds a new fixture for each test, so the alerts start empty.
struct SaveDialogFixture : ::testing::Test {
    QTemporaryDir dir;
    // Only a path so far; a test that needs the folder has to create it.
    QString notes = dir.path() + "/notes";
    std::shared_ptr<DocumentFolders> folders
        = std::make_shared<DocumentFolders>(Preferences(), dir.path(), notes, std::nullopt);
    QList<AlertSpec> alerts;
    // The index of the button that the next alert is answered with: in the question about
    // replacing a file, 0 cancels and 1 replaces.
    int answer = 0;

    std::unique_ptr<DocumentSaveDialog> dialog(const QString& folder, const QString& name)
    {
        auto d = std::make_unique<DocumentSaveDialog>(
            SaveRequest {name, folder, {DocumentFormat::word, DocumentFormat::markdown}}, folders);
        // Stands in for showing the alert. The answer is read at the time of the call, so a test
        // can change it between two calls of accept().
        d->present = [this](const AlertSpec& spec) {
            alerts << spec;
            return answer;
        };
        return d;
    }
};

TEST_F(SaveDialogFixture, OffersWordThenMarkdownWithTheSuggestedName)
{
    auto d = dialog(dir.path(), "Ideas");
    // The format test looks up child widgets by the names they have in Qt's own file dialog, which
    // a native dialog wouldn't have.
    EXPECT_TRUE(d->testOption(QFileDialog::DontUseNativeDialog));
    EXPECT_EQ(d->nameFilters(), QStringList({"Word Document (*.docx)", "Markdown (*.md *.markdown)"}));
    EXPECT_EQ(d->chosenFormat(), DocumentFormat::word);
    EXPECT_EQ(d->directory().absolutePath(), dir.path());
    ASSERT_TRUE(d->choice());
    // The suggested name has no extension; choice() adds the one that belongs to the chosen
    // format.
    EXPECT_EQ(d->choice()->path, dir.path() + "/Ideas.docx");
}

TEST_F(SaveDialogFixture, AskedBeforeReplacingTheFileThatWillReallyBeWritten)
{
    // The user's name is plain "Notes", but "Notes.docx" would be overwritten. The check has to
    // use the name with its extension, or the file would be replaced without a question.
    test::putFile(dir.path() + "/Notes.docx", "old");
    auto d = dialog(dir.path(), "Notes");
    d->show();
    answer = 0; // Cancel
    d->accept();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, "\u201CNotes.docx\u201D already exists. Do you want to replace it?");
    // A result of 0 could also mean the dialog was rejected, so the visibility check is needed to
    // show that it is still open.
    EXPECT_EQ(d->result(), 0);
    EXPECT_TRUE(d->isVisible());

    answer = 1; // Replace
    d->accept();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    EXPECT_EQ(d->choice()->path, dir.path() + "/Notes.docx");
}

TEST_F(SaveDialogFixture, MarkdownInTheNotesFolderIsRefusedAndTheDialogStaysOpen)
{
    // The folder has to exist, as the dialog is opened in it.
    QDir().mkpath(notes);
    auto d = dialog(notes, "Ideas");
    d->selectNameFilter(DocumentSaveDialog::filter(DocumentFormat::markdown));
    d->show();
    d->accept();
    ASSERT_EQ(alerts.size(), 1);
    EXPECT_EQ(alerts[0].message, "Pinwick can't save a Markdown document there.");
    EXPECT_TRUE(d->isVisible());
    EXPECT_NE(d->result(), int(QDialog::Accepted));

    // Word is fine there.
    d->selectNameFilter(DocumentSaveDialog::filter(DocumentFormat::word));
    d->accept();
    EXPECT_EQ(d->result(), int(QDialog::Accepted));
    // Still the one alert from the Markdown attempt: saving as Word raised no other.
    EXPECT_EQ(alerts.size(), 1);
}

TEST_F(SaveDialogFixture, ChoosingAFormatKeepsTheNameAndSwapsOnlyADocumentExtension)
{
    // How the user picks the format: an arrow key on the closed list, or Return on
    // an entry of the open list (the format already chosen too).
    enum class Pick { arrow, list };
    // One change of format. The name typed while "from" is selected must read "shown" in the field
    // afterwards, and "written" is the file name that choice() returns. They differ when the name
    // has no document extension: "plan v2.0" stays as typed but is written as "plan v2.0.md",
    // because ".0" is not taken for an extension.
    struct Case {
        QString typed;
        DocumentFormat from;
        DocumentFormat to;
        Pick pick;
        QString shown;
        QString written;
    };
    constexpr auto word = DocumentFormat::word;
    constexpr auto markdown = DocumentFormat::markdown;
    const Case cases[] = {
        {"plan v2.0 & notes", word, markdown, Pick::arrow, "plan v2.0 & notes", "plan v2.0 & notes.md"},
        {"plan v2.0", word, markdown, Pick::arrow, "plan v2.0", "plan v2.0.md"},
        {"Notes.docx", word, markdown, Pick::arrow, "Notes.md", "Notes.md"},
        {"Notes.DOCX", word, markdown, Pick::arrow, "Notes.md", "Notes.md"},
        {"a.b.c", markdown, word, Pick::arrow, "a.b.c", "a.b.c.docx"},
        {"Ideas.Markdown", markdown, word, Pick::arrow, "Ideas.docx", "Ideas.docx"},
        {"Ideas.md", markdown, word, Pick::arrow, "Ideas.docx", "Ideas.docx"},
        {"Ideas", word, markdown, Pick::arrow, "Ideas", "Ideas.md"},
        {"plan v2.0 & notes", word, markdown, Pick::list, "plan v2.0 & notes", "plan v2.0 & notes.md"},
        {"plan v2.0 & notes", word, word, Pick::list, "plan v2.0 & notes", "plan v2.0 & notes.docx"},
        {"plan v2.0 & notes", markdown, markdown, Pick::list, "plan v2.0 & notes", "plan v2.0 & notes.md"},
        {"Notes.md", word, word, Pick::list, "Notes.docx", "Notes.docx"},
    };
    for (const Case& c : cases) {
        // Some names occur with both ways of picking, so the label says which one failed.
        const std::string row = c.typed.toStdString() + (c.pick == Pick::list ? " from the list" : "");
        auto d = dialog(dir.path(), "Start");
        // The starting format is set before the name is typed, so that this change can't alter the
        // typed text.
        d->selectNameFilter(DocumentSaveDialog::filter(c.from));
        d->show();
        auto* formats = d->findChild<QComboBox*>("fileTypeCombo");
        auto* name = d->findChild<QLineEdit*>("fileNameEdit");
        ASSERT_TRUE(formats && name);
        name->setText(c.typed);
        if (c.pick == Pick::arrow) {
            // Word is the first entry and Markdown the second, so Down leads from Word to Markdown
            // and Up leads back.
            QTest::keyClick(formats, c.to == DocumentFormat::markdown ? Qt::Key_Down : Qt::Key_Up);
        } else {
            formats->showPopup();
            QAbstractItemView* list = formats->view();
            // The popup is a window of its own and has to be on screen before it gets the key
            // press.
            ASSERT_TRUE(QTest::qWaitForWindowExposed(list->window())) << row;
            // This just moves the highlight; the Return that follows makes the choice. That also
            // covers picking the format already in use, which changes no index but must still turn
            // "Notes.md" into "Notes.docx".
            list->setCurrentIndex(list->model()->index(c.to == DocumentFormat::word ? 0 : 1, 0));
            QTest::keyClick(list, Qt::Key_Return);
            QCoreApplication::processEvents();
            ASSERT_FALSE(list->window()->isVisible()) << row;
        }
        ASSERT_EQ(d->chosenFormat(), c.to) << row;
        EXPECT_EQ(name->text(), c.shown) << row;
        ASSERT_TRUE(d->choice()) << row;
        EXPECT_EQ(d->choice()->path, dir.path() + "/" + c.written) << row;
        EXPECT_EQ(d->choice()->format, c.to) << row;
    }
}

TEST(MakeDocumentSheetTest, ListHeightsAndTheArchiveBox)
{
    // The three heights fit 24 points a row plus 2, with the rows held between one and six: 3 × 24
    // + 2 = 74, nine cards show as six with 6 × 24 + 2 = 146, and an empty list keeps one row, 26.
    EXPECT_EQ(MakeDocumentSheet::listHeight(3), 74);
    EXPECT_EQ(MakeDocumentSheet::listHeight(9), 146);
    EXPECT_EQ(MakeDocumentSheet::listHeight(0), 26);

    MakeDocumentSheet fromArchive(draftOf(2, Pile::shelf(Shelf::archive)));
    EXPECT_TRUE(fromArchive.archiveBox()->isHidden());
    // Checks the hidden box from code on purpose: cards that already come from the archive must
    // not be reported as to be archived, whatever state the box is in.
    fromArchive.archiveBox()->setChecked(true);
    std::optional<MakeDocumentSheet::Ending> ended;
    fromArchive.onEnd = [&](const MakeDocumentSheet::Ending& e) { ended = e; };
    fromArchive.confirm();
    ASSERT_TRUE(ended && ended->confirmed);
    EXPECT_FALSE(ended->confirmed->archives);
}

// 456 points wide, and what the sheet draws keeps 24 points from either side; the list scrolls
// with the slim bar.
TEST(MakeDocumentSheetTest, TheSheetKeepsEqualMarginsAndASlimBar)
{
    // Nine cards are more than the list shows at once, so it has to scroll.
    MakeDocumentSheet sheet(draftOf(9));
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    EXPECT_EQ(sheet.width(), 456);
    // Gives the left and right margins of what a widget draws, which lies inset points inside its
    // rectangle. QRect::right() is the last pixel inside, hence the width minus 1: in a sheet of
    // 456, drawing that ends at pixel 431 leaves 455 - 431 = 24.
    const auto span = [&](const QWidget* widget, int inset) {
        const QRect r(widget->mapTo(&sheet, QPoint(0, 0)), widget->size());
        return std::pair(r.left() + inset, sheet.width() - 1 - (r.right() - inset));
    };
    const std::pair margins(24, 24);
    EXPECT_EQ(span(sheet.titleField(), SettingsStyle::inset), margins);
    EXPECT_EQ(span(sheet.table()->parentWidget(), 0), margins);
    EXPECT_EQ(span(sheet.saveButton(), SettingsStyle::inset).second, 24);
    EXPECT_EQ(span(sheet.archiveBox(), SettingsStyle::inset).first, 24);

    // The slim bar is the scroll bar directly under the table that is neither of the table's own
    // two. The table's vertical one must stay hidden, or two bars would show.
    QScrollBar* bar = nullptr;
    for (auto* child : sheet.table()->findChildren<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly))
        if (child != sheet.table()->verticalScrollBar() && child != sheet.table()->horizontalScrollBar())
            bar = child;
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(bar->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, bar), 6);
    EXPECT_FALSE(sheet.table()->verticalScrollBar()->isVisible());
}

TEST(MakeDocumentSheetTest, AltArrowsMoveTheSelectedCard)
{
    // Declared before the sheet, whose callback refers to it, so that it is destroyed after the
    // sheet.
    QStringList said;
    MakeDocumentSheet sheet(draftOf(4), [&](const QString& t) { said << t; });
    sheet.show();
    ASSERT_EQ(sheet.selectedID(), CardID("1"));
    sheet.table()->setFocus();
    QTest::keyClick(sheet.table(), Qt::Key_Up, Qt::AltModifier);
    // A move that can't be made is still announced, and the order stays as it was.
    EXPECT_EQ(said, QStringList({"Already at the top"}));
    EXPECT_EQ(sheet.draft().ids().first(), CardID("1"));

    sheet.select(CardID("2"));
    QTest::keyClick(sheet.table(), Qt::Key_Down, Qt::AltModifier);
    // The position spoken counts from 1, while the model row checked below counts from 0: row 2 is
    // "3 of 4". The selection follows the card, not the row, so pressing the key again would move
    // the same card on.
    EXPECT_EQ(said.last(), "Moved to 3 of 4");
    EXPECT_EQ(sheet.draft().ids(), QList<CardID>({CardID("1"), CardID("3"), CardID("2"), CardID("4")}));
    EXPECT_EQ(sheet.selectedID(), CardID("2"));
    EXPECT_EQ(sheet.table()->model()->index(2, 0).data(Qt::AccessibleTextRole).toString(), "Card 2, 3 of 4");

    sheet.select(CardID("4"));
    QTest::keyClick(sheet.table(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_EQ(said.last(), "Already at the bottom");
}

TEST(MakeDocumentSheetTest, DraggingByTheGripMovesTheRow)
{
    MakeDocumentSheet sheet(draftOf(4));
    sheet.show();
    ArrangerTable* table = sheet.table();
    // Calls the table's drag callbacks directly, in the order of a real drag. Rows and gaps count
    // from 0, and gap n lies above row n. For row 1, gaps 1 and 2 would leave it where it is; gap
    // 3 puts Card 2 between Card 3 and Card 4.
    ASSERT_TRUE(table->onDragStart(1));
    EXPECT_FALSE(table->canDrop(1)); // just above itself
    EXPECT_FALSE(table->canDrop(2)); // just below itself
    ASSERT_TRUE(table->canDrop(3));
    table->onDrop(3);
    table->onDragEnd();
    EXPECT_EQ(sheet.draft().ids(), QList<CardID>({CardID("1"), CardID("3"), CardID("2"), CardID("4")}));
}

TEST(MakeDocumentSheetTest, ALongTitleWrapsAndItsRowGrowsWithIt)
{
    DocumentDraft draft = draftOf(3);
    // About three lines at 368 points.
    draft.cards[1].note.header
        = QString("A title that goes on and on about everything ").repeated(3).trimmed();
    MakeDocumentSheet sheet(draft);
    sheet.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sheet));
    ArrangerTable* table = sheet.table();
    const auto rowRect = [&](int row) { return table->visualRect(table->model()->index(row, 0)); };

    const int lineHeight = QFontMetrics(SettingsStyle::font(SettingsStyle::TextRole::body)).lineSpacing();
    EXPECT_EQ(rowRect(0).height(), MakeDocumentSheet::rowHeight);
    // A lower bound of two lines plus 4 points, since the exact number of lines depends on the
    // font.
    EXPECT_GE(rowRect(1).height(), 2 * lineHeight + 4);
    // QRect::bottom() is the last pixel inside the row, so the next row starts one further down,
    // with no gap or overlap.
    EXPECT_EQ(rowRect(2).top(), rowRect(1).bottom() + 1);
    // The whole title is drawn: no ellipsis in the row's pixels is hard to see, but its lines are all
    // there: the row shows ink on its second line too.
    const QImage shot = table->viewport()->grab().toImage();
    bool inkOnSecondLine = false;
    // Scans the 368 points of the title's width, from 8 up to 376, at half the height of the
    // second line. A pixel with a lightness below 160 counts as ink.
    for (int x = 8; x < 376 && !inkOnSecondLine; ++x)
        inkOnSecondLine
            = QColor(shot.pixel(x, rowRect(1).top() + 2 + lineHeight + lineHeight / 2)).lightness() < 160;
    EXPECT_TRUE(inkOnSecondLine);

    // A drop finds its gap among rows of different heights: just below the tall row's middle is the
    // gap after it, not the middle of a 24-point row further down.
    const int tallMiddle = rowRect(1).center().y();
    // The middle of a row decides: just above it the drop goes into the gap before the row, just
    // below it into the gap after. Past the middle of the last row that is gap 3, the end of the
    // list.
    EXPECT_EQ(table->gapAt(tallMiddle - 2), 1);
    EXPECT_EQ(table->gapAt(tallMiddle + 2), 2);
    EXPECT_EQ(table->gapAt(rowRect(2).center().y() + 2), 3);
}

TEST(MakeDocumentSheetTest, EndsOnceWithTheTypedTitle)
{
    DocumentDraft draft = draftOf(2);
    // A blank header still needs a name in the list, both on screen and for a screen reader.
    draft.cards[1].note.header = " ";
    MakeDocumentSheet sheet(draft);
    EXPECT_EQ(sheet.table()->model()->index(1, 0).data().toString(), "Untitled");
    EXPECT_EQ(
        sheet.table()->model()->index(1, 0).data(Qt::AccessibleTextRole).toString(), "Untitled, 2 of 2");
    QList<MakeDocumentSheet::Ending> endings;
    sheet.onEnd = [&](const MakeDocumentSheet::Ending& e) { endings << e; };
    sheet.show();
    sheet.titleField()->setFocus();
    // The keys are added after the title already there, giving "Ideas two"; the default title must
    // keep its old value.
    QTest::keyClicks(sheet.titleField(), " two");
    sheet.archiveBox()->click();
    QTest::keyClick(sheet.titleField(), Qt::Key_Return);
    ASSERT_EQ(endings.size(), 1);
    ASSERT_TRUE(endings[0].confirmed);
    EXPECT_EQ(endings[0].confirmed->title, "Ideas two");
    EXPECT_TRUE(endings[0].confirmed->archives);
    EXPECT_EQ(endings[0].confirmed->defaultTitle, "Ideas");

    MakeDocumentSheet other(draftOf(1));
    endings.clear();
    other.onEnd = [&](const MakeDocumentSheet::Ending& e) { endings << e; };
    other.show();
    QTest::keyClick(&other, Qt::Key_Escape);
    // The sheet has already ended with Escape. The click on Save must not report a second ending,
    // so the count below stays at 1 and the one ending has no confirmed draft.
    other.saveButton()->click();
    ASSERT_EQ(endings.size(), 1);
    EXPECT_FALSE(endings[0].confirmed);
}

TEST(LiveDialogsTest, AGoneWindowAnswersNoneAtOnceAndAnswersComeLater)
{
    QTemporaryDir dir;
    auto folders = std::make_shared<DocumentFolders>(Preferences(), dir.path(), dir.path(), std::nullopt);
    auto* window = new QWidget;
    const DocumentMaker::Dialogs live = DocumentDialogs::live(window, folders);
    // The window is deleted after the dialogs were made for it, so both calls have to notice that
    // it is gone instead of using the old pointer.
    delete window;
    int answers = 0;
    // An empty answer adds 1 and a real one 10, so a total of 2 means that both callbacks ran once
    // and empty. No events are processed before the check, so they must have run inside the calls.
    live.order(draftOf(1), [&](std::optional<DocumentDraft> d) { answers += d ? 10 : 1; });
    live.destination(SaveRequest {}, [&](std::optional<SaveChoice> c) { answers += c ? 10 : 1; });
    EXPECT_EQ(answers, 2);

    QWidget owner;
    owner.show();
    const DocumentMaker::Dialogs dialogs = DocumentDialogs::live(&owner, folders);
    // The outer optional tells whether an answer has come, the inner one whether it holds a draft.
    // With a single optional, a cancelled sheet would look the same as no answer yet.
    std::optional<std::optional<DocumentDraft>> got;
    dialogs.order(draftOf(2), [&](std::optional<DocumentDraft> d) { got = d; });
    auto* sheet = owner.findChild<MakeDocumentSheet*>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    sheet->confirm();
    EXPECT_FALSE(got); // not inside the sheet's own ending
    // The answer is delivered from the event loop, so it arrives only once events are processed.
    QApplication::processEvents();
    ASSERT_TRUE(got && *got);
    EXPECT_EQ((*got)->cards.size(), 2);
}

} // namespace
