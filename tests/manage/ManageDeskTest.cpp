/*
 * Runs the manage window against a real desk controller with card files in a folder, where only
 * the two document dialogs are replaced. Clicks on rows and buttons go through the window to the
 * desk, and the tests then look at the status text, the controller's lists and the folders on
 * disk. Saved documents are also read back with pandoc and python-docx, so their form is judged by
 * other programs. The fixture's choice and archives must be set before the document button is
 * clicked.
 */
#include "manage/ManageWindow.h"

#include "FakeDesk.h"
#include "FileHelpers.h"
#include "look/SettingsButton.h"
#include "look/SettingsText.h"
#include "manage/CardList.h"
#include "manage/CardRow.h"
#include "manage/DestinationButton.h"
#include "Tools.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

using namespace pinwick;
using namespace pinwick::test;

namespace {

// Reads the document back the way its readers do: pandoc, and python-docx
// for Word. Each gives plain text that must hold every heading and line.
// The tools are found by the tests, which skip (saying why) without them.
QString throughPandoc(const QString& pandoc, const QString& path, const QString& from)
{
    const ToolRun run = runTool(pandoc, {u"-f"_s, from, u"-t"_s, u"plain"_s, path});
    // A non-fatal check, since the fatal kind can't be used in a function that returns a value. A
    // failed run still returns its output, and the caller's own checks then fail as well.
    EXPECT_TRUE(run.ok()) << run.describe();
    return QString::fromUtf8(run.out);
}

QString throughPythonDocx(const QString& python, const QString& path)
{
    // The script prints each paragraph as its style name, a bar and its text, for example Heading
    // 2|Alpha. That lets a test check the heading level, which plain text would lose.
    const ToolRun run = runTool(python,
        {u"-c"_s,
            u"import docx, sys\nfor p in docx.Document(sys.argv[1]).paragraphs: print(p.style.name + '|' + p.text)"_s,
            path});
    EXPECT_TRUE(run.ok()) << run.describe();
    return QString::fromUtf8(run.out);
}

class ManageDeskTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The cards are written before the desk starts, so it finds them when it first reads the
        // folder. Between them they cover a bullet, a numbered line with bold text, and a ticked
        // box with a chip.
        desk.putCard("Alpha", "# Alpha\n\n- first thing\n");
        desk.putCard("Beta", "# Beta\n\n1. second **bold**\n");
        desk.putCard("Gamma", "# Gamma\n\n- [x] third {new}\n");
        DeskController& controller = desk.start();
        // The fixture owns the controller; the window only borrows it.
        std::shared_ptr<DeskController> borrowed(std::shared_ptr<void>(), &controller);
        DocumentSetup setup;
        setup.folders
            = std::make_shared<DocumentFolders>(Preferences(), out.path(), desk.folder, std::nullopt);
        // Both dialogs answer at once, so a click on the document button returns only after the
        // replies are given. They read archives and choice at that moment, through this, and not
        // when the window is built.
        setup.dialogs
            = DocumentMaker::Dialogs {[this](const DocumentDraft& d, DocumentMaker::OrderReply reply) {
                                          DocumentDraft edited = d;
                                          edited.title = u"Week"_s;
                                          edited.archives = archives;
                                          reply(edited);
                                      },
                [this](const SaveRequest&, DocumentMaker::SaveReply reply) { reply(choice); }};
        window = std::make_unique<ManageWindow>(
            deskPileService(borrowed), [](const QString&) {}, setup);
        window->open();
    }

    // Gives every row one plain click. A plain click toggles a tick, so this ticks all the rows
    // only when none was ticked before.
    void tickAll()
    {
        for (CardRow* row : window->list()->rows())
            QTest::mouseClick(row, Qt::LeftButton, {}, QPoint(4, 4));
    }

    // Declared before the window, so it is destroyed after it. The window holds only a borrowed
    // controller, which must still exist while the window is being taken down.
    DeskFixture desk;
    QTemporaryDir out;
    bool archives = true;
    // Left empty, it answers the save dialog as a cancel.
    std::optional<SaveChoice> choice;
    std::unique_ptr<ManageWindow> window;
};

TEST_F(ManageDeskTest, AWordDocumentThatArchivesItsCardsAndAnUndoThatKeepsIt)
{
    ASSERT_EQ(window->list()->rows().size(), 3);
    tickAll();
    const QString path = out.path() + u"/Week.docx"_s;
    choice = SaveChoice {path, DocumentFormat::word};
    window->makeDocumentButton()->click();

    ASSERT_TRUE(QFile::exists(path));
    // One status line covers both steps: first the save, then the move to Archive that the draft
    // asked for.
    EXPECT_EQ(window->status()->text(), u"Saved \u201CWeek.docx\u201D. 3 cards moved to Archive."_s);
    EXPECT_EQ(desk.controller->list(Pile::shelf(Shelf::archive)).cards.size(), 3);
    EXPECT_TRUE(desk.controller->list(Pile::current()).cards.isEmpty());
    // Looks at the disk as well as the controller's list, so the files themselves must have moved.
    // The filter leaves out names without .md.
    EXPECT_EQ(namesIn(desk.folder + u"/Archive"_s).filter(u".md"_s).size(), 3);

    // Undo takes back the move but not the save: the cards return to Current and the document
    // stays.
    window->undo();
    EXPECT_EQ(desk.controller->list(Pile::current()).cards.size(), 3);
    EXPECT_TRUE(desk.controller->list(Pile::shelf(Shelf::archive)).cards.isEmpty());
    EXPECT_TRUE(QFile::exists(path));

    // The document the undo kept, read back by each reader that is installed.
    QStringList missing;
    if (const QString python = pythonWithDocx(); !python.isEmpty()) {
        const QString docx = throughPythonDocx(python, path);
        // The title is a first-level heading and each card's title a second-level one. Below, the
        // bold marks have become formatting, so the text reads second bold, and the chip {new} has
        // become New.
        EXPECT_TRUE(docx.contains(u"Heading 1|Week"_s)) << docx.toStdString();
        for (const QString& heading : {u"Alpha"_s, u"Beta"_s, u"Gamma"_s})
            EXPECT_TRUE(docx.contains(u"Heading 2|"_s + heading)) << docx.toStdString();
        EXPECT_TRUE(docx.contains(u"first thing"_s));
        EXPECT_TRUE(docx.contains(u"second bold"_s));
        EXPECT_TRUE(docx.contains(u"third New"_s));
    } else {
        missing << u"python3 with python-docx"_s;
    }
    if (const QString pandoc = findTool(u"pandoc"_s); !pandoc.isEmpty()) {
        const QString plain = throughPandoc(pandoc, path, u"docx"_s);
        for (const QString& text : {u"Alpha"_s, u"first thing"_s, u"second"_s, u"third New"_s})
            EXPECT_TRUE(plain.contains(text)) << plain.toStdString();
    } else {
        missing << u"pandoc"_s;
    }
    // Comes last, because a skip leaves the test at once. Whatever could be checked without the
    // absent tool has been checked by then.
    if (!missing.isEmpty())
        GTEST_SKIP() << "not installed: " << missing.join(u", "_s).toStdString()
                     << "; the Word document was not read back through it";
}

TEST_F(ManageDeskTest, AMarkdownDocumentReadsBackThroughPandoc)
{
    // Without archiving, the status stops after the save sentence and the three cards stay in
    // Current.
    archives = false;
    tickAll();
    const QString path = out.path() + u"/Week.md"_s;
    choice = SaveChoice {path, DocumentFormat::markdown};
    window->makeDocumentButton()->click();
    ASSERT_TRUE(QFile::exists(path));
    EXPECT_EQ(window->status()->text(), u"Saved \u201CWeek.md\u201D."_s);
    EXPECT_EQ(desk.controller->list(Pile::current()).cards.size(), 3);
    const QString pandoc = findTool(u"pandoc"_s);
    if (pandoc.isEmpty())
        GTEST_SKIP() << "pandoc is not installed: the Markdown document was not read back";
    const QString plain = throughPandoc(pandoc, path, u"markdown"_s);
    for (const QString& text :
        {u"Week"_s, u"Alpha"_s, u"Beta"_s, u"Gamma"_s, u"first thing"_s, u"second bold"_s, u"third New"_s})
        EXPECT_TRUE(plain.contains(text)) << plain.toStdString();
}

TEST_F(ManageDeskTest, MovesGoThroughTheDesk)
{
    tickAll();
    // The window shows Current, which isn't offered as its own destination, so the first button is
    // Backlog.
    window->destinationButtons()[0]->click(); // Backlog
    EXPECT_EQ(window->status()->text(), u"3 cards moved to Backlog."_s);
    EXPECT_EQ(namesIn(desk.folder + u"/Backlog"_s).filter(u".md"_s).size(), 3);
    window->undo();
    // The window still shows Current, so the returned cards must be back in its rows without a new
    // visit to the pile.
    EXPECT_EQ(window->list()->rows().size(), 3);
}

} // namespace
