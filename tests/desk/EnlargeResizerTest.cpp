/*
 * Sends real mouse events to a shown window and checks what the resizer makes of them: which
 * presses it keeps for itself, how the window's geometry follows a drag, and what its two
 * callbacks report. The fixture's content widget fills the window and counts the presses that get
 * through, so a press either starts a resize or shows up in that count. Resizing is off until
 * enlarge() sets limits, which a test must call before it drags or hovers an edge.
 */
#include "card/EnlargeResizer.h"
#include "platform/ResizeTracker.h"
#include "platform/ScreenSpace.h"

#include <gtest/gtest.h>
#include <QMouseEvent>
#include <QTest>
#include <QWidget>
#include <QWindow>

#include <memory>

using namespace pinwick;

namespace {

class Pressable : public QWidget {
public:
    using QWidget::QWidget;
    int presses = 0;

protected:
    // The event stays accepted because the base handler, which would ignore it, is not called; the
    // press therefore ends here and is counted once.
    void mousePressEvent(QMouseEvent*) override { ++presses; }
};

class EnlargeResizerTest : public testing::Test {
protected:
    void SetUp() override
    {
        // Without a frame the window's geometry is its whole outline, so the expected rectangles
        // need no allowance for decorations.
        window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->setGeometry(100, 100, 400, 300);
        content = new Pressable(window.get());
        content->setGeometry(0, 0, 400, 300);
        resizer = new EnlargeResizer(
            window.get(), [this](const UpRect& frame) { finished.append(frame); },
            [this](bool holding) { holds.append(holding); });
        window->show();
        // The window must be on screen before events are sent to it; a failure here keeps the test
        // body from running.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    void enlarge()
    {
        // The limits take the room in the upward coordinates of ScreenSpace, so the Qt rectangle
        // is converted first. One cell is 200 by 150, half the window's size in each direction.
        const ScreenSpace space = ScreenSpace::current();
        resizer->setLimits(EnlargeLimits {QSizeF(200, 150), space.toUp(QRectF(0, 0, 1000, 800))});
    }

    // The native window exists only once the widget has been created on screen, so this is for use
    // after SetUp has shown it.
    QWindow* handle() const { return window->windowHandle(); }

    std::unique_ptr<QWidget> window;
    Pressable* content = nullptr;
    EnlargeResizer* resizer = nullptr;
    QList<UpRect> finished;
    QList<bool> holds;
};

TEST_F(EnlargeResizerTest, DraggingTheRightEdgeResizesWithinTheRoomAndReportsOnce)
{
    enlarge();
    // x = 397 is 3 points inside the right edge of the 400 wide window, close enough to grab it.
    QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(397, 150));
    EXPECT_TRUE(resizer->isResizing());
    QTest::mouseMove(handle(), QPoint(447, 150));
    EXPECT_EQ(window->geometry(), QRect(100, 100, 450, 300));
    // Past the room's right edge (x = 1000) it stops there.
    QTest::mouseMove(handle(), QPoint(997, 150));
    // The pointer has gone 600 from the press, which would make the window 1000 wide and end it at
    // x = 1100; the room leaves 1000 - 100 = 900.
    EXPECT_EQ(window->geometry(), QRect(100, 100, 900, 300));
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(997, 150));

    EXPECT_FALSE(resizer->isResizing());
    // One hold spans the whole drag: the two moves in between add no entries.
    EXPECT_EQ(holds, (QList<bool> {true, false}));
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(ScreenSpace::current().toQtRect(finished[0]), QRect(100, 100, 900, 300));
    EXPECT_EQ(content->presses, 0);
}

TEST_F(EnlargeResizerTest, TheTopLeftCornerSnapsToOneCellNearIt)
{
    enlarge();
    // 1.1 cells in both directions: one cell, the bottom right corner staying.
    QTest::mousePress(handle(), Qt::LeftButton, {}, QPoint(2, 2));
    QTest::mouseMove(handle(), QPoint(182, 137));
    QTest::mouseRelease(handle(), Qt::LeftButton, {}, QPoint(182, 137));
    ASSERT_EQ(finished.size(), 1);
    // Moving the corner by (180, 135) leaves 220 by 165, which snaps to 200 by 150. The bottom
    // right corner stays at (500, 400), so the new origin is (300, 250).
    EXPECT_EQ(ScreenSpace::current().toQtRect(finished[0]), QRect(300, 250, 200, 150));
}

TEST_F(EnlargeResizerTest, PressesThatAreNotAResizeReachTheContent)
{
    // Not enlarged: the edge belongs to the content.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(397, 150));
    EXPECT_EQ(content->presses, 1);
    enlarge();
    // The middle of an enlarged window.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(200, 150));
    EXPECT_EQ(content->presses, 2);
    // A click on an edge that does not move it resizes nothing and reports nothing.
    QTest::mouseClick(handle(), Qt::LeftButton, {}, QPoint(397, 150));
    // The count stays at 2: the resizer keeps a press on the edge even when no drag follows.
    EXPECT_EQ(content->presses, 2);
    EXPECT_TRUE(finished.isEmpty());
    EXPECT_EQ(window->geometry(), QRect(100, 100, 400, 300));
}

TEST_F(EnlargeResizerTest, HoveringAnEdgeShowsItsSizeCursorUntilThePointerLeavesOrTheWindowShrinks)
{
    enlarge();
    // Qt drops a move to where the pointer already is: start from elsewhere.
    QTest::mouseMove(handle(), QPoint(200, 151));
    QTest::mouseMove(handle(), QPoint(397, 150));
    EXPECT_TRUE(resizer->showsCursor());
    EXPECT_EQ(handle()->cursor().shape(), Qt::SizeHorCursor);
    QTest::mouseMove(handle(), QPoint(200, 150));
    EXPECT_FALSE(resizer->showsCursor());
    QTest::mouseMove(handle(), QPoint(2, 2));
    EXPECT_EQ(handle()->cursor().shape(), Qt::SizeFDiagCursor);
    // The pointer is still on the corner, so the cursor has to go with the limits themselves,
    // without waiting for another move.
    resizer->setLimits(std::nullopt);
    EXPECT_FALSE(resizer->showsCursor());
}

TEST(EnlargeResizer, CursorsFollowTheEdges)
{
    using E = ResizeEdges;
    // Opposite edges together keep the cursor of their axis, and two adjacent edges take the
    // diagonal through their corner. The function is static, so no window is needed.
    struct Case {
        ResizeEdges edges;
        Qt::CursorShape cursor;
    };
    const Case cases[] = {
        {E::top | E::left, Qt::SizeFDiagCursor},
        {E::bottom | E::right, Qt::SizeFDiagCursor},
        {E::top | E::right, Qt::SizeBDiagCursor},
        {E::bottom | E::left, Qt::SizeBDiagCursor},
        {E::top, Qt::SizeVerCursor},
        {E::bottom, Qt::SizeVerCursor},
        {E::bottom | E::top, Qt::SizeVerCursor},
        {E::left, Qt::SizeHorCursor},
        {E::right, Qt::SizeHorCursor},
        {E::left | E::right, Qt::SizeHorCursor},
    };
    for (const Case& c : cases)
        EXPECT_EQ(EnlargeResizer::cursor(c.edges), c.cursor) << c.edges.rawValue();
}

} // namespace
