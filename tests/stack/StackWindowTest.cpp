/*
 * Drives a whole stack window with keys, wheel steps and clicks and checks the commands that come
 * out of its send hook. A test first gives the window a face, an arrangement and a visibility
 * through apply, then acts on it. Nothing carries the commands out, so the face stays as the test
 * set it and several flips can be tried from the same state. Tests that depend on focus, exposure
 * or the open list also show the window.
 */
#include "stack/StackWindow.h"
#include "card/CardView.h"
#include "editor/CardTextView.h"
#include "stack/CountBadge.h"
#include "stack/StackArranger.h"
#include "stack/StackView.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <QScrollBar>
#include <QTest>

using namespace Qt::StringLiterals;

using namespace pinwick;

namespace {

// The window is declared after the command list and so destroyed before it, since its hook appends
// to that list.
struct WindowFixture : testing::Test {
    QList<Command> sent;
    std::unique_ptr<StackWindow> window;

    void SetUp() override
    {
        StackWindow::Hooks hooks;
        hooks.send = [this](const Command& c) { sent.append(c); };
        window = std::make_unique<StackWindow>(hooks);
        window->resize(300, 240);
    }

    // Rows with the ids c0, c1 and so on, and no selected card; a test that needs a card's text
    // sets that itself.
    StackFace face(int stacked)
    {
        StackFace f;
        for (int i = 0; i < stacked; ++i)
            f.stacked.append(StackRow {CardID(u"c%1"_s.arg(i)), u"Card %1"_s.arg(i)});
        return f;
    }

    // Looks at the last command alone, and is empty both when nothing was sent and when the last
    // command was of another kind. An earlier flip keeps answering, so tests also compare the
    // count or clear the list first.
    std::optional<Direction> lastFlip() const
    {
        if (sent.isEmpty())
            return std::nullopt;
        if (const auto* flip = std::get_if<commands::FlipStack>(&sent.last()))
            return flip->direction;
        return std::nullopt;
    }
};

TEST_F(WindowFixture, ArrowsFlipOnlyWithoutModifiersAndWhileThePageShows)
{
    window->apply(face(3), {}, Visibility::all(), std::nullopt);
    QTest::keyClick(window.get(), Qt::Key_Left);
    EXPECT_EQ(lastFlip(), Direction::previous);
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_EQ(lastFlip(), Direction::next);
    QTest::keyClick(window.get(), Qt::Key_Right, Qt::AltModifier);
    // The last flip would still read as next after a wrong third command, so the count is what
    // shows that Alt+Right did nothing.
    EXPECT_EQ(sent.size(), 2);
    window->apply(face(3), {}, Visibility::hideAll(), std::nullopt);
    QTest::keyClick(window.get(), Qt::Key_Right);
    EXPECT_EQ(sent.size(), 2);
}

// The return value says whether the window took the step. A step swallowed by the pause still
// counts as taken, while a vertical one is left to others.
TEST_F(WindowFixture, WheelStepsFlipOncePerBurstAndVerticalPassesOn)
{
    window->apply(face(3), {}, Visibility::all(), std::nullopt);
    EXPECT_TRUE(window->scrolled({-15, 0, false, false, false, 1.0}));
    EXPECT_EQ(lastFlip(), Direction::next);
    // 0.2 s after the flip at 1.0 this is part of the same burst: taken, but no new command. The
    // step at 1.3 is far enough from that flip and goes the other way.
    EXPECT_TRUE(window->scrolled({-15, 0, false, false, false, 1.2}));
    EXPECT_EQ(sent.size(), 1);
    EXPECT_TRUE(window->scrolled({15, 0, false, false, false, 1.3}));
    EXPECT_EQ(lastFlip(), Direction::previous);
    EXPECT_FALSE(window->scrolled({0, 15, false, false, false, 2.0}));
    window->apply(face(3), {}, Visibility::hideAll(), std::nullopt);
    // At 5.0 the pause is long over, so it is the hidden page that refuses the step.
    EXPECT_FALSE(window->scrolled({-15, 0, false, false, false, 5.0}));
}

TEST_F(WindowFixture, ClicksOnTheFlipBandsFlip)
{
    window->apply(face(3), {}, Visibility::all(), std::nullopt);
    StackView* view = window->stackView();
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(5, 150)); // the left band
    EXPECT_EQ(lastFlip(), Direction::previous);
    QTest::mouseClick(view, Qt::LeftButton, {}, QPoint(150, 150)); // the page: no band
    EXPECT_EQ(sent.size(), 1);
}

// The scroll bar lies over the right flip band, so a click there must reach the band's flip and
// not end in the bar.
TEST_F(WindowFixture, TheRightBandOfALongCardFlipsOverItsScrollBar)
{
    StackFace f = face(3);
    QString markdown = u"# Long\n\n"_s;
    // Forty lines are more than the window's height of 240 can show, so the text has something to
    // scroll.
    for (int i = 0; i < 40; ++i)
        markdown += u"line %1\n"_s.arg(i);
    f.selected = CardFace {CardID(u"c0"_s), Note::fromMarkdown(markdown), std::nullopt, std::nullopt};
    window->apply(f, {}, Visibility::all(), std::nullopt);
    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    // Direct children only: the editor has a scroll bar of its own deeper in the tree, and a full
    // search could return that one.
    QScrollBar* bar
        = window->stackView()->cardView()->findChild<QScrollBar*>(QString(), Qt::FindDirectChildrenOnly);
    // The slim bar shows while the text scrolls.
    window->stackView()->cardView()->editor()->verticalScrollBar()->setValue(1);
    ASSERT_TRUE(bar && bar->isVisible());
    // As the window system delivers it: to whatever lies under the pointer.
    for (const int y : {bar->height() / 4, bar->height() / 2, bar->height() - 4}) {
        const QPoint at = bar->mapTo(window.get(), QPoint(bar->width() / 2, y));
        sent.clear();
        // Sent to the native window, so Qt picks the widget under the point. A click sent to the
        // stack view itself would bypass the bar and prove nothing.
        QTest::mouseClick(window->windowHandle(), Qt::LeftButton, {}, at);
        EXPECT_EQ(lastFlip(), Direction::next) << y;
    }
}

TEST_F(WindowFixture, AfterHideAndShowTheArrowsStillFlipAndTheBadgeHasNoRing)
{
    window->apply(face(3), {}, Visibility::all(), std::nullopt);
    window->show();
    window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(window.get()));
    window->stackView()->cardView()->editor()->setFocus(Qt::MouseFocusReason);
    ASSERT_TRUE(window->stackView()->cardView()->editor()->hasFocus());

    window->apply(face(3), {}, Visibility::hideAll(), std::nullopt);
    // Qt passes focus along the tab order when the focused widget is hidden. The badge must not be
    // the one to receive it.
    EXPECT_NE(window->focusWidget(), static_cast<QWidget*>(window->stackView()->badge()));
    window->apply(face(3), {}, Visibility::all(), std::nullopt);
    sent.clear();
    // Goes through the native window, so the key reaches whatever really holds the focus after the
    // page came back.
    QTest::keyClick(window->windowHandle(), Qt::Key_Right);
    EXPECT_EQ(lastFlip(), Direction::next);

    // Reached by Tab the badge shows its ring, and the arrows still flip.
    CountBadge* badge = window->stackView()->badge();
    // The picture without focus, against which both ways of focusing are compared. A click gives
    // focus without a ring, and Tab gives it with one.
    const QImage plain = badge->grab().toImage();
    badge->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(badge->grab().toImage(), plain);
    // Setting focus on a widget that already has it sends no new focus event, so the Tab reason
    // would go unnoticed without this.
    badge->clearFocus();
    badge->setFocus(Qt::TabFocusReason);
    EXPECT_NE(badge->grab().toImage(), plain);
    sent.clear();
    QTest::keyClick(window->windowHandle(), Qt::Key_Left);
    EXPECT_EQ(lastFlip(), Direction::previous);
    EXPECT_TRUE(badge->hasFocus());
}

TEST_F(WindowFixture, TheBadgeCountsAndOpensTheArranger)
{
    CountBadge* badge = window->stackView()->badge();
    window->apply(face(0), {}, Visibility::all(), std::nullopt);
    EXPECT_FALSE(badge->isEnabled());
    EXPECT_EQ(badge->text(), u"0"_s);
    EXPECT_EQ(badge->accessibleName(), u"0 cards in the stack"_s);
    window->apply(face(1), {}, Visibility::all(), std::nullopt);
    EXPECT_EQ(badge->accessibleName(), u"1 card in the stack"_s);
    // The badge counts the rows of the face, but the list opens on the arrangement, so both get
    // twelve. An empty arrangement would leave the list shut.
    Arrangement twelve;
    twelve.rows = face(12).stacked;
    window->apply(face(12), twelve, Visibility::all(), std::nullopt);
    EXPECT_EQ(badge->accessibleName(), u"12 cards in the stack"_s);
    EXPECT_GE(badge->width(), 30);
    window->show();
    badge->click();
    EXPECT_TRUE(window->arrangerShown());

    // Too narrow for the badge: it hides and the open list closes.
    window->resize(110, 240);
    EXPECT_TRUE(badge->isHidden());
    EXPECT_FALSE(window->arrangerShown());
}

TEST_F(WindowFixture, ScreenRectanglesNeedAPlacedWindowAndAShownBadge)
{
    window->apply(face(2), {}, Visibility::all(), std::nullopt);
    EXPECT_FALSE(window->screenRectOfCountBadge());
    window->setPlaced(UpRect {100, 200, 300, 240});
    const auto badge = window->screenRectOfCountBadge();
    ASSERT_TRUE(badge);
    const QRect local = window->stackView()->badge()->geometry();
    EXPECT_EQ(badge->x, 100 + local.x());
    // UpRect measures y upwards from the bottom, widget geometry downwards from the top. A badge
    // 15 down and 17 high in this window has its lower edge at 200 + 240 - 15 - 17 = 408.
    EXPECT_EQ(badge->y, 200 + 240 - local.y() - local.height());
    EXPECT_TRUE(window->screenRect(RibbonControl::more));
}

} // namespace
