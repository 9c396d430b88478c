/*
 * Checks how a left press on a text view becomes either a click or a drag of its window. The edit
 * offers a press to the shared PressTracker before QTextEdit sees it; the tracker then follows the
 * moves and the release, and reports a drag through moved and dropped or gives a short press back
 * to the text. Events are sent at global points, since the window moves under the pointer during a
 * drag. The fixture records the reported frames, which tests compare with the window's start at
 * (200, 150).
 */
#include "platform/PressTracker.h"

#include <gtest/gtest.h>
#include <QApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTextEdit>

#include <memory>

using namespace pinwick;

namespace {

// A text view whose first line drags its window, as a card's title does.
class TitleDragEdit : public QTextEdit {
public:
    explicit TitleDragEdit(PressTracker& tracker)
        : m_tracker(tracker)
    { }
    int pressesHandled = 0;

protected:
    void mousePressEvent(QMouseEvent* event) override
    {
        // True means the tracker holds the press and the text must not act on it. If it turns out
        // to be a click, the press comes here again, and begin() must then answer false for the
        // caret to be placed.
        if (m_tracker.begin(viewport(), window(), event))
            return;
        ++pressesHandled;
        QTextEdit::mousePressEvent(event);
    }

private:
    PressTracker& m_tracker;
};

// Sends a mouse event at a global position, mapped into the widget where it is now.
void send(QWidget* to, QEvent::Type type, const QPointF& global, Qt::MouseButtons buttons)
{
    const QPointF local = to->mapFromGlobal(global);
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(
        type, local, to->window()->mapFromGlobal(global), global, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(to, &event);
}

class PressTrackerTest : public testing::Test {
protected:
    void SetUp() override
    {
        window = std::make_unique<QWidget>(nullptr, Qt::FramelessWindowHint);
        window->setGeometry(200, 150, 300, 200);
        edit = new TitleDragEdit(tracker);
        edit->setParent(window.get());
        edit->setGeometry(0, 0, 300, 200);
        edit->setPlainText(QStringLiteral("A title to click into\nand a body line"));
        window->show();
        tracker.moved = [this](const QRect& frame) { moves.append(frame); };
        tracker.dropped = [this](const QRect& frame) { drops.append(frame); };
    }

    QWidget* viewport() const { return edit->viewport(); }
    // A global point on the word "click" of the first line.
    QPointF inTitle() const
    {
        // The found cursor stands at the end of its selection, position 16 here, so this is the
        // caret's narrow rectangle just after "click".
        const QRect r = edit->cursorRect(edit->document()->find(QStringLiteral("click")));
        return viewport()->mapToGlobal(QPointF(r.center()));
    }

    // Declared before the window so that it is destroyed after it: the edit keeps a reference to
    // it.
    PressTracker tracker;
    std::unique_ptr<QWidget> window;
    TitleDragEdit* edit = nullptr;
    QList<QRect> moves;
    QList<QRect> drops;
};

TEST_F(PressTrackerTest, APressThatTravelsLessThanFourPointsIsAClickThatPlacesTheCaret)
{
    const QPointF at = inTitle();
    const int expected = edit->cursorForPosition(viewport()->mapFromGlobal(at).toPoint()).position();
    // The caret starts at 0, so an expected position of 0 would pass even if the click did
    // nothing.
    ASSERT_GT(expected, 0);
    send(viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    EXPECT_TRUE(tracker.isTracking());
    EXPECT_EQ(edit->pressesHandled, 0);
    send(viewport(), QEvent::MouseMove, at + QPointF(3.9, 0), Qt::LeftButton);
    send(viewport(), QEvent::MouseButtonRelease, at + QPointF(3.9, 0), Qt::NoButton);

    EXPECT_FALSE(tracker.isTracking());
    EXPECT_EQ(edit->pressesHandled, 1);
    EXPECT_EQ(edit->textCursor().position(), expected);
    EXPECT_EQ(window->pos(), QPoint(200, 150));
    EXPECT_TRUE(moves.isEmpty());
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(PressTrackerTest, FourPointsStartADragThatKeepsThePressOffset)
{
    // Put away from the pressed word, so a press leaking through to the text would show as a moved
    // caret.
    edit->moveCursor(QTextCursor::End);
    const int caret = edit->textCursor().position();
    const QPointF at = inTitle();
    send(viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(viewport(), QEvent::MouseMove, at + QPointF(0, 4), Qt::LeftButton);
    ASSERT_TRUE(tracker.isDragging());
    // The first step moves by the travel, not by more: no jump.
    ASSERT_EQ(moves.size(), 1);
    EXPECT_EQ(moves[0], QRect(200, 154, 300, 200));
    EXPECT_EQ(window->pos(), QPoint(200, 154));

    send(viewport(), QEvent::MouseMove, at + QPointF(50, 30), Qt::LeftButton);
    EXPECT_EQ(moves.last(), QRect(250, 180, 300, 200));
    // No move to this point comes first: the release's own position sets the drop, 200 + 60 = 260
    // and 150 + 30 = 180.
    send(viewport(), QEvent::MouseButtonRelease, at + QPointF(60, 30), Qt::NoButton);

    ASSERT_EQ(drops.size(), 1);
    EXPECT_EQ(drops[0], QRect(260, 180, 300, 200));
    EXPECT_FALSE(tracker.isTracking());
    // The text never saw the press.
    EXPECT_EQ(edit->pressesHandled, 0);
    EXPECT_EQ(edit->textCursor().position(), caret);
}

TEST_F(PressTrackerTest, AMoveWithoutTheButtonEndsTheDragWhereItIs)
{
    const QPointF at = inTitle();
    send(viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(viewport(), QEvent::MouseMove, at + QPointF(10, 0), Qt::LeftButton);
    ASSERT_TRUE(tracker.isDragging());
    // The release went to another window (a grab moved on).
    tracker.move(at + QPointF(20, 0), Qt::NoButton);
    EXPECT_FALSE(tracker.isTracking());
    ASSERT_EQ(drops.size(), 1);
    // The move that reveals the missing button still counts: 200 + 20 = 220, not the 210 of the
    // step before.
    EXPECT_EQ(drops[0].topLeft(), QPoint(220, 150));
}

TEST_F(PressTrackerTest, AWindowThatGoesAwayMidDragEndsItWithoutADrop)
{
    const QPointF at = inTitle();
    send(viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(viewport(), QEvent::MouseMove, at + QPointF(10, 0), Qt::LeftButton);
    window.reset();
    // The edit is gone with the window, so the tracker is called directly; it must notice the lost
    // window even though the button is still held.
    tracker.move(at + QPointF(40, 0), Qt::LeftButton);
    EXPECT_FALSE(tracker.isTracking());
    EXPECT_FALSE(tracker.release(at + QPointF(50, 0)));
    EXPECT_TRUE(drops.isEmpty());
}

TEST_F(PressTrackerTest, TakesOnlyALeftPressAndOneAtATime)
{
    const QPointF global = inTitle();
    const QPointF at = viewport()->mapFromGlobal(global);
    QMouseEvent right(
        QEvent::MouseButtonPress, at, at, global, Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    // A refused press must leave the tracker free, or the left press below would be refused as
    // well.
    EXPECT_FALSE(tracker.begin(viewport(), window.get(), &right));
    QMouseEvent left(
        QEvent::MouseButtonPress, at, at, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    EXPECT_TRUE(tracker.begin(viewport(), window.get(), &left));
    EXPECT_FALSE(tracker.begin(viewport(), window.get(), &left));
    tracker.cancel();
    EXPECT_FALSE(tracker.isTracking());
}

TEST_F(PressTrackerTest, AClickCanGoToAHandlerInstead)
{
    int clicks = 0;
    QPointF pressedAt;
    // With this handler set, the click goes to it with both events, and the press is not given
    // back to the text.
    tracker.clicked = [&](const QMouseEvent& press, const QMouseEvent& release) {
        ++clicks;
        pressedAt = press.position();
        EXPECT_EQ(release.type(), QEvent::MouseButtonRelease);
    };
    const QPointF at = inTitle();
    send(viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton);
    send(viewport(), QEvent::MouseButtonRelease, at, Qt::NoButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(pressedAt, viewport()->mapFromGlobal(at));
    EXPECT_EQ(edit->pressesHandled, 0);
}

} // namespace
