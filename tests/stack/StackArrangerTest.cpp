/*
 * Checks the list that reorders and shows stacked cards: first its plain rules for keys and drop
 * positions, then the whole list under simulated keys and mouse. In the fixture the arranger's
 * commands go to a fake desk, which changes its rows and hands them straight back through apply,
 * so an assertion right after a key press sees the settled list. Spoken messages and change
 * notices are collected beside the commands. A change made directly to the desk's rows reaches the
 * arranger once the test calls apply itself.
 */
#include "stack/StackArranger.h"
#include "platform/Popover.h"
#include "stack/ArrangerKey.h"
#include "stack/ArrangerTable.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QTest>
#include <QWidget>

#include <memory>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// The modifiers must match exactly, except that the keypad flag is ignored: Qt sets it for keypad
// Enter and, on macOS, for the arrow keys too. An empty result means the key is no command of the
// arranger.
TEST(ArrangerKeyTest, Table)
{
    struct Case {
        int key;
        Qt::KeyboardModifiers mods;
        std::optional<ArrangerKey> want;
    };
    const Case cases[] = {
        {Qt::Key_Up, Qt::AltModifier, ArrangerKey::moveUp},
        {Qt::Key_Down, Qt::AltModifier, ArrangerKey::moveDown},
        {Qt::Key_Up, Qt::AltModifier | Qt::KeypadModifier, ArrangerKey::moveUp},
        {Qt::Key_Left, Qt::AltModifier, std::nullopt},
        {Qt::Key_Return, Qt::AltModifier, std::nullopt},
        {Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier, std::nullopt},
        {Qt::Key_Up, Qt::AltModifier | Qt::ControlModifier, std::nullopt},
        {Qt::Key_Return, Qt::NoModifier, ArrangerKey::show},
        {Qt::Key_Enter, Qt::KeypadModifier, ArrangerKey::show},
        {Qt::Key_Space, Qt::NoModifier, ArrangerKey::show},
        {Qt::Key_Escape, Qt::NoModifier, ArrangerKey::close},
        {Qt::Key_Return, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Escape, Qt::ControlModifier, std::nullopt},
        {Qt::Key_Escape, Qt::MetaModifier, std::nullopt},
        {Qt::Key_Up, Qt::NoModifier, std::nullopt}, // plain arrows move the selection
        {Qt::Key_A, Qt::NoModifier, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ArrangerKeys::from(c.key, c.mods), c.want) << c.key << " " << c.mods;
}

// A gap is a place between rows, counted from 0 above the first row to the row count below the
// last. gapAt turns a height into a gap, and dropTarget turns a gap into the index the row ends up
// at.
TEST(ArrangerTableTest, DropGapsAndTargets)
{
    struct Gap {
        double y;
        int rows;
        int gap;
    };
    // With rows 24 high the gap changes at the middle of a row: 11.9 is still above row 0, 12 is
    // below it. Heights outside the list are held to its ends, so 500 gives gap 4 for four rows
    // and gap 0 for none.
    const Gap gaps[] = {
        {0, 4, 0}, {11.9, 4, 0}, {12, 4, 1}, {35.9, 4, 1}, {36, 4, 2}, {-30, 4, 0}, {500, 4, 4}, {500, 0, 0}};
    for (const Gap& g : gaps)
        EXPECT_EQ(ArrangerTable::gapAt(g.y, 24, g.rows), g.gap) << g.y;

    struct Target {
        int from;
        int gap;
        std::optional<int> target;
    };
    // Taking the row out shifts those below it up by one, so a gap further down loses one: row 1
    // to gap 3 lands at index 2. A gap further up is the index itself. The two gaps that touch the
    // row would leave it in place and give no target.
    const Target targets[] = {
        {0, 0, std::nullopt}, // just above itself
        {0, 1, std::nullopt}, // just below itself
        {2, 2, std::nullopt},
        {2, 3, std::nullopt},
        {0, 4, 3}, // the first of four below the last
        {3, 0, 0},
        {2, 1, 1},
        {1, 3, 2},
    };
    for (const Target& t : targets)
        EXPECT_EQ(ArrangerTable::dropTarget(t.from, t.gap), t.target) << t.from << " → gap " << t.gap;
}

// The desk side of the arranger: it applies the commands and renders back.
struct FakeDesk {
    QList<StackRow> rows;
    std::optional<CardID> current;
    QList<Command> sent;
    StackArranger* arranger = nullptr;

    Arrangement arrangement() const
    {
        Arrangement a;
        a.rows = rows;
        a.current = current;
        return a;
    }

    // Runs inside the arranger's own call: the command is recorded and carried out, and apply
    // re-enters the arranger before send returns. The arranger pointer must be set before the
    // first command.
    void send(const Command& command)
    {
        sent.append(command);
        if (const auto* arrange = std::get_if<commands::Arrange>(&command)) {
            // Stays -1 for an id that is not in the rows, and the order is then left alone.
            qsizetype at = -1;
            for (qsizetype i = 0; i < rows.size(); ++i)
                if (rows[i].id == arrange->id)
                    at = i;
            // QList::move leaves the card at the given index of the finished list, which is the
            // index dropTarget works out. A found card means at least one row, so the upper bound
            // of the clamp is never below 0.
            if (at >= 0)
                rows.move(at, std::clamp<qsizetype>(arrange->at, 0, rows.size() - 1));
        } else if (const auto* show = std::get_if<commands::ShowStacked>(&command)) {
            current = show->id;
        }
        arranger->apply(arrangement());
    }
};

CardID id(int n)
{
    return CardID(u"card %1"_s.arg(n));
}

QList<StackRow> rowsOf(int count)
{
    QList<StackRow> rows;
    for (int i = 0; i < count; ++i)
        rows.append(StackRow {id(i), u"Card %1"_s.arg(i)});
    return rows;
}

// The arranger is declared last and so destroyed first, while the badge, the desk and the lists
// its callbacks write to still exist. The ribbon is the badge's parent and deletes it.
struct ArrangerFixture : testing::Test {
    QWidget ribbon;
    QWidget* badge = new QWidget(&ribbon);
    FakeDesk desk;
    QStringList spoken;
    int changes = 0;
    std::unique_ptr<StackArranger> arranger;

    void SetUp() override
    {
        ribbon.resize(300, 240);
        badge->setGeometry(200, 15, 30, 17);
        ribbon.show();
        arranger = std::make_unique<StackArranger>(
            badge, [this](const Command& c) { desk.send(c); }, [this](const QString& s) { spoken.append(s); },
            [this] { ++changes; });
        // Set after construction because the desk and the arranger need each other: the send
        // callback reaches the desk, and the desk answers through this pointer.
        desk.arranger = arranger.get();
    }

    // The rows are applied before the toggle, since the arranger opens on what it was last given
    // and stays shut on an empty stack. Without a current index no card counts as shown.
    void open(int count, std::optional<int> current = std::nullopt)
    {
        desk.rows = rowsOf(count);
        desk.current = current ? std::optional(id(*current)) : std::nullopt;
        arranger->apply(desk.arrangement());
        arranger->toggle(QRect(3, 0, 294, 40), badge->geometry(), &ribbon);
    }

    ArrangerTable* table() { return arranger->table(); }
    // A point in viewport coordinates, as visualRect gives them: 10 in from the right edge lies on
    // the grip, 40 in from the left lies on the row's body.
    QPoint rowPoint(int row, bool grip)
    {
        const QRect r = table()->visualRect(table()->model()->index(row, 0));
        return QPoint(grip ? r.right() - 10 : r.left() + 40, r.center().y());
    }
};

TEST_F(ArrangerFixture, OpensOnTheShownCardOrTheFirstRowAtTheListsSize)
{
    open(5, 3);
    ASSERT_TRUE(arranger->isShown());
    EXPECT_EQ(arranger->selectedID(), id(3));
    EXPECT_EQ(changes, 1);
    // Five rows of 24 plus 12 make 132. Twelve rows below get 252, which is ten rows plus 12, so a
    // longer list scrolls.
    EXPECT_EQ(arranger->popover()->content()->size(), QSize(260, 132));
    arranger->close();
    EXPECT_EQ(changes, 2);

    open(12);
    // Card 3 was selected before and is in these rows too, but a new opening starts from the
    // current card, or from the first row when there is none.
    EXPECT_EQ(arranger->selectedID(), id(0));
    EXPECT_EQ(arranger->popover()->content()->size(), QSize(260, 252));
    arranger->close();
    open(3);
    EXPECT_EQ(arranger->popover()->content()->size(), QSize(260, 84));
}

TEST_F(ArrangerFixture, TheFirstOpeningScrollsTheShownCardIntoViewWithoutTakingItToTheTop)
{
    // Far enough down that the list could put it at the top, but the least scrolling shows it at the
    // bottom, rows above it still in view.
    open(30, 12);
    ASSERT_TRUE(arranger->isShown());
    const QRect row = table()->visualRect(table()->model()->index(12, 0));
    const int viewport = table()->viewport()->height();
    EXPECT_GT(row.top(), 0);
    // QRect::bottom() is the last pixel inside the rectangle, so a row flush with the lower edge
    // ends at the height less one.
    EXPECT_EQ(row.bottom(), viewport - 1) << row.top() << " of " << viewport;
}

TEST_F(ArrangerFixture, AnEmptyStackOpensNothing)
{
    open(0);
    EXPECT_FALSE(arranger->isShown());
}

TEST_F(ArrangerFixture, AltArrowsMoveTheSelectedCardAndSayWhereItWent)
{
    open(5, 2);
    QTest::keyClick(table(), Qt::Key_Up, Qt::AltModifier);
    ASSERT_EQ(desk.sent.size(), 1);
    // Points into desk.sent, so it is good only until the next command is appended.
    const auto* arrange = std::get_if<commands::Arrange>(&desk.sent[0]);
    ASSERT_TRUE(arrange);
    EXPECT_EQ(arrange->id, id(2));
    EXPECT_EQ(arrange->at, 1);
    // Positions are spoken counting from one: index 1 is heard as 2.
    EXPECT_EQ(spoken, QStringList {u"Moved to 2 of 5"_s});
    // The list follows without losing the selection.
    EXPECT_EQ(table()->currentIndex().row(), 1);
    EXPECT_EQ(table()->model()->index(1, 0).data().toString(), u"Card 2"_s);

    // The first press takes the card from index 1 to 0. The second finds it at the top, so it
    // sends nothing and only speaks, which leaves two commands.
    QTest::keyClick(table(), Qt::Key_Up, Qt::AltModifier);
    QTest::keyClick(table(), Qt::Key_Up, Qt::AltModifier);
    EXPECT_EQ(desk.sent.size(), 2);
    EXPECT_EQ(spoken.last(), u"Already at the top"_s);

    QTest::keyClick(table(), Qt::Key_Up, Qt::AltModifier | Qt::ShiftModifier);
    QTest::keyClick(table(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_EQ(desk.sent.size(), 2);
}

TEST_F(ArrangerFixture, AltDownAtTheBottomIsRefused)
{
    open(3, 2);
    QTest::keyClick(table(), Qt::Key_Down, Qt::AltModifier);
    EXPECT_TRUE(desk.sent.isEmpty());
    EXPECT_EQ(spoken, QStringList {u"Already at the bottom"_s});
}

TEST_F(ArrangerFixture, ReturnShowsTheSelectedCardAndEscapeCloses)
{
    open(4);
    QTest::keyClick(table(), Qt::Key_Down); // the list's own selection move
    EXPECT_EQ(arranger->selectedID(), id(1));
    QTest::keyClick(table(), Qt::Key_Return);
    ASSERT_EQ(desk.sent.size(), 1);
    // The row chosen with the arrow is sent, not the desk's current card, which is unset here.
    // Showing a card leaves the list open for another choice.
    EXPECT_EQ(std::get<commands::ShowStacked>(desk.sent[0]).id, id(1));
    EXPECT_TRUE(arranger->isShown());
    QTest::keyClick(table(), Qt::Key_Escape);
    EXPECT_FALSE(arranger->isShown());
}

// The press is handed to toggle along with the call, so that one press on the badge cannot both
// close the list and open it again. A second press event then opens it as usual.
TEST_F(ArrangerFixture, APressOnTheBadgeWhileOpenOnlyCloses)
{
    open(4);
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(5, 5), badge->mapToGlobal(QPointF(5, 5)),
        Qt::LeftButton, Qt::LeftButton, {});
    arranger->toggle(QRect(3, 0, 294, 40), badge->geometry(), &ribbon, &press);
    EXPECT_FALSE(arranger->isShown());
    QMouseEvent later(QEvent::MouseButtonPress, QPointF(5, 5), badge->mapToGlobal(QPointF(5, 5)),
        Qt::LeftButton, Qt::LeftButton, {});
    arranger->toggle(QRect(3, 0, 294, 40), badge->geometry(), &ribbon, &later);
    EXPECT_TRUE(arranger->isShown());
}

TEST_F(ArrangerFixture, RemovingTheSelectedCardMovesTheSelectionAndTheLastOneCloses)
{
    open(4, 2);
    // Moves the selection off the current card, so the fallback to card 2 can be told from a
    // selection that never moved.
    QTest::keyClick(table(), Qt::Key_Down);
    ASSERT_EQ(arranger->selectedID(), id(3));
    desk.rows.removeAt(3);
    arranger->apply(desk.arrangement());
    EXPECT_EQ(arranger->selectedID(), id(2)); // the current card
    EXPECT_EQ(table()->currentIndex().row(), 2);

    // With no current card the selection goes to the first row. Its old neighbour, card 1, would
    // also be there to take it, so card 0 proves the rule.
    desk.current.reset();
    desk.rows.removeAt(2);
    arranger->apply(desk.arrangement());
    EXPECT_EQ(arranger->selectedID(), id(0)); // no current card: the first row
    EXPECT_EQ(table()->model()->rowCount(), 2);

    desk.rows.clear();
    arranger->apply(desk.arrangement());
    EXPECT_FALSE(arranger->isShown());
}

TEST_F(ArrangerFixture, ClicksShowTheCardExceptOnTheGrip)
{
    open(3);
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowPoint(1, true));
    EXPECT_TRUE(desk.sent.isEmpty());
    QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, rowPoint(1, false));
    ASSERT_EQ(desk.sent.size(), 1);
    EXPECT_EQ(std::get<commands::ShowStacked>(desk.sent[0]).id, id(1));
    EXPECT_TRUE(arranger->isShown());
}

// Presses, moves in four equal steps and releases. The moves are built by hand so that they report
// the left button as held, and the last one lands exactly on the target: a way of 80 is covered at
// 20, 40, 60 and 80.
void dragTo(QWidget* viewport, QPoint from, QPoint to)
{
    QTest::mousePress(viewport, Qt::LeftButton, {}, from);
    for (int step = 1; step <= 4; ++step) {
        const QPoint at = from + (to - from) * step / 4;
        QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton, Qt::LeftButton, {});
        QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, {}, to);
}

TEST_F(ArrangerFixture, RowsMoveOnlyByTheirGrip)
{
    open(4);
    QWidget* viewport = table()->viewport();
    // Two pixels above the end of the fourth row, 94, which is nearest to gap 4. The height 26
    // used further down is nearest to gap 1, directly below row 0.
    const int bottom = 4 * 24 - 2;
    dragTo(viewport, rowPoint(0, false), QPoint(rowPoint(0, false).x(), bottom));
    EXPECT_TRUE(desk.sent.isEmpty());

    // Just below itself is refused.
    dragTo(viewport, rowPoint(0, true), QPoint(rowPoint(0, true).x(), 26));
    EXPECT_TRUE(desk.sent.isEmpty());

    dragTo(viewport, rowPoint(0, true), QPoint(rowPoint(0, true).x(), bottom));
    ASSERT_EQ(desk.sent.size(), 1);
    const auto& arrange = std::get<commands::Arrange>(desk.sent[0]);
    EXPECT_EQ(arrange.id, id(0));
    // Row 0 dropped in gap 4 ends at index 3, once its own removal is counted.
    EXPECT_EQ(arrange.at, 3);
    EXPECT_EQ(spoken.last(), u"Moved to 4 of 4"_s);
    EXPECT_FALSE(table()->isDragging());
}

} // namespace
